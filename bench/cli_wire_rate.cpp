// A timed run of `quilvane-cli normal-input fft real` against the simulated
// board paced at 115200 baud: wall time next to the protocol's own minimum,
// and the CPU time the program used.
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "Process.h"

using namespace quilvane::test;

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::stoi(argv[1]) : 5;
  SimProcess board({"--paced"});
  // Search: 100 ms before the probe, 100 ms after it, 100 ms before the
  // buttons; 200 ms after each of the three commands; 5120 bytes at 11,520 a second.
  const double minimum = 0.300 + 3 * 0.200 + 5120.0 / 11520.0;
  double best = 1e9;
  double total = 0;
  for (int i = 0; i < runs; ++i) {
    const RunResult r = Run({BinDir() + "/cli/quilvane-cli", "--port", board.Path(), "normal-input", "fft", "real"});
    if (r.status != 0) {
      std::fprintf(stderr, "run %d failed with %d: %s\n", i, r.status, r.err.c_str());
      return 1;
    }
    best = std::min(best, r.seconds);
    total += r.seconds;
  }
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::printf("protocol minimum   %.3f s\n", minimum);
  std::printf("wall time          best %.3f s, mean %.3f s over %d runs (%+.1f%% of the minimum)\n", best,
              total / runs, runs, 100.0 * (total / runs - minimum) / minimum);
  std::printf("CPU time           %.3f s in all, %.1f%% of the wall time\n", cpu, 100.0 * cpu / total);
  return 0;
}
