// The fault dictionary of the quick battery over all, computed from the
// model, and one board's results matched against it: a board whose fault is
// in the universe, and one whose fault is not, which reads its stage too.
#include <benchmark/benchmark.h>

#include "Diagnosis.h"
#include "Faults.h"
#include "Vectors.h"

using namespace quilvane::dsp;

namespace {

std::vector<BoardResponse> BoardWith(const FaultDictionary& d, const std::string& fault) {
  FftVariant v;
  AddFault(fault, v, nullptr);
  std::vector<BoardResponse> board(d.vectors.size());
  for (std::size_t i = 0; i < d.vectors.size(); ++i) {
    board[i].vector = d.vectors[i];
    FixedPointFft(d.samples[i], board[i].re, board[i].im, v);
  }
  return board;
}

void BM_DictionaryQuickOverAll(benchmark::State& state) {
  for (auto _ : state) {
    FaultDictionary d;
    benchmark::DoNotOptimize(BuildDictionary(QuickBattery(), AllFaults(), d, nullptr));
  }
}
BENCHMARK(BM_DictionaryQuickOverAll)->Unit(benchmark::kMillisecond);

void BM_Diagnose(benchmark::State& state, const char* fault) {
  FaultDictionary d;
  BuildDictionary(QuickBattery(), AllFaults(), d, nullptr);
  const std::vector<BoardResponse> board = BoardWith(d, fault);
  for (auto _ : state) benchmark::DoNotOptimize(Diagnose(d, board));
}
BENCHMARK_CAPTURE(BM_Diagnose, in_the_universe, "stage-truncate:3")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Diagnose, one_butterfly, "butterfly-truncate:5,300")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
