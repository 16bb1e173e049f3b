// Timed runs of the test station against simulated boards:
//  1. the search over 16 candidates (15 that never answer, the board last)
//     next to the search over the board alone;
//  2. `test-input fft real imag` on 4 boards paced at 115200 baud with --all
//     next to the same on one board (each takes the 52-second upload).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Process.h"

using namespace quilvane::test;

namespace {

double Timed(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {BinDir() + "/cli/quilvane-cli"};
  argv.insert(argv.end(), args.begin(), args.end());
  const RunResult r = Run(argv);
  if (r.status != 0) std::fprintf(stderr, "exit %d: %s\n", r.status, r.err.c_str());
  return r.seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const bool uploads = argc > 1 && std::string(argv[1]) == "--uploads";
  SimProcess board({});
  std::vector<std::unique_ptr<SimProcess>> silent;
  std::vector<std::string> sixteen;
  for (int k = 0; k < 15; ++k) {
    silent.push_back(std::make_unique<SimProcess>(std::vector<std::string>{"--silent"}));
    sixteen.insert(sixteen.end(), {"--port", silent.back()->Path()});
  }
  sixteen.insert(sixteen.end(), {"--port", board.Path()});
  double one = 1e9;
  double many = 1e9;
  for (int k = 0; k < 5; ++k) {
    one = std::min(one, Timed({"--port", board.Path()}));
    many = std::min(many, Timed(sixteen));
  }
  std::printf("search, best of 5 (program start included): board alone %.3f s, 16 candidates %.3f s, ratio %.3f\n",
              one, many, many / one);
  if (!uploads) return 0;
  std::vector<std::unique_ptr<SimProcess>> paced;
  std::vector<std::string> four;
  for (int k = 0; k < 4; ++k) {
    paced.push_back(std::make_unique<SimProcess>(std::vector<std::string>{"--paced"}));
    four.insert(four.end(), {"--port", paced.back()->Path()});
  }
  const std::vector<std::string> commands = {"--data", QUILVANE_SOURCE_DIR "/data", "test-input", "fft", "real", "imag"};
  std::vector<std::string> single = {"--port", paced.front()->Path()};
  single.insert(single.end(), commands.begin(), commands.end());
  four.push_back("--all");
  four.insert(four.end(), commands.begin(), commands.end());
  const double alone = Timed(single);
  const double all = Timed(four);
  std::printf("test-input fft real imag at 115200 baud: one board %.3f s, four boards with --all %.3f s, ratio %.3f\n",
              alone, all, all / alone);
  return 0;
}
