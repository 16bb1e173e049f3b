// A timed run of `quilvane-cli normal-input fft real` against the simulated
// board paced at 115200 baud: wall time next to the protocol's own minimum,
// the CPU time the program used, and the same with --trace writing every
// byte to a file.
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Process.h"

using namespace quilvane::test;

namespace {

struct Timing {
  double best = 1e9;
  double total = 0;
  double cpu = 0;
};

bool Measure(const SimProcess& board, int runs, const std::vector<std::string>& extra, Timing& t) {
  const double cpuBefore = ChildCpuSeconds();
  for (int i = 0; i < runs; ++i) {
    std::vector<std::string> argv = {BinDir() + "/cli/quilvane-cli", "--port", board.Path()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    for (const char* c : {"normal-input", "fft", "real"}) argv.push_back(c);
    const RunResult r = Run(argv);
    if (r.status != 0) {
      std::fprintf(stderr, "run %d failed with %d: %s\n", i, r.status, r.err.c_str());
      return false;
    }
    t.best = std::min(t.best, r.seconds);
    t.total += r.seconds;
  }
  t.cpu = ChildCpuSeconds() - cpuBefore;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::stoi(argv[1]) : 5;
  SimProcess board({"--paced"});
  // Search: 100 ms before the probe, 100 ms after it, 100 ms before the
  // buttons; 200 ms after each of the three commands; 5120 bytes at 11,520 a second.
  const double minimum = 0.300 + 3 * 0.200 + 5120.0 / 11520.0;
  Timing plain;
  Timing traced;
  // Interleaved halves would be fairer to drift; the runs are short and the
  // board the same, so one after the other is close enough.
  if (!Measure(board, runs, {}, plain)) return 1;
  if (!Measure(board, runs, {"--trace", "/tmp/quilvane-bench.trace"}, traced)) return 1;
  std::remove("/tmp/quilvane-bench.trace");
  std::printf("protocol minimum   %.3f s\n", minimum);
  std::printf("wall time          best %.3f s, mean %.3f s over %d runs (%+.1f%% of the minimum)\n", plain.best,
              plain.total / runs, runs, 100.0 * (plain.total / runs - minimum) / minimum);
  std::printf("CPU time           %.3f s in all, %.1f%% of the wall time\n", plain.cpu, 100.0 * plain.cpu / plain.total);
  std::printf("with --trace       best %.3f s, mean %.3f s (%.3f x without), CPU %.3f s\n", traced.best,
              traced.total / runs, traced.total / plain.total, traced.cpu);
  return 0;
}
