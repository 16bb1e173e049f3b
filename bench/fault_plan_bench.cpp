// Timed runs of the in-process fault matrix and the battery plan, as
// quilvane-cli runs them (two threads each): the median of N runs (3) of
//  1. selftest-matrix over the catalogue and over all, with the full battery;
//  2. selftest-matrix over all with the quick battery;
//  3. selftest-plan over all, cover 2.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Process.h"

using namespace quilvane::test;

namespace {

std::string LastLine(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  std::string last;
  while (std::getline(in, line)) {
    if (!line.empty()) last = line;
  }
  return last;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::vector<std::vector<std::string>> commands = {
      {"--faults", "catalogue", "selftest-matrix"},
      {"--faults", "all", "selftest-matrix"},
      {"--faults", "all", "--vectors", "quick", "selftest-matrix"},
      {"--faults", "all", "selftest-plan"},
  };
  for (const std::vector<std::string>& args : commands) {
    std::vector<std::string> cli = {BinDir() + "/cli/quilvane-cli"};
    cli.insert(cli.end(), args.begin(), args.end());
    std::vector<double> seconds;
    std::string last;
    for (int k = 0; k < runs; ++k) {
      const RunResult r = Run(cli);
      if (r.status != 0) std::fprintf(stderr, "exit %d: %s\n", r.status, r.err.c_str());
      seconds.push_back(r.seconds);
      last = LastLine(r.out);
    }
    std::sort(seconds.begin(), seconds.end());
    std::string shown;
    for (const std::string& a : args) shown += a + " ";
    std::printf("%-50s median %.2f s (min %.2f, max %.2f)\n  %s\n", shown.c_str(), seconds[seconds.size() / 2],
                seconds.front(), seconds.back(), last.c_str());
  }
}
