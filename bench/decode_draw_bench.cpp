// Decoding, verifying and drawing one spectrum, as a fetch and its view do.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "Analysis.h"
#include "ClassicPlot.h"
#include "Firmware.h"
#include "FixedFft.h"
#include "Protocol.h"
#include "Reference.h"

using namespace quilvane;

namespace {

// The reference spectrum as the board sends it, and its expected values.
struct Setup {
  Setup() {
    sim::FftVector re{};
    sim::FftVector im{};
    sim::FixedPointFft(sim::ReferenceInput(), re, im);
    const auto rblock = sim::EncodeBlock(re, false);
    const auto iblock = sim::EncodeBlock(im, false);
    realBlock.assign(rblock.begin(), rblock.end());
    imagBlock.assign(iblock.begin(), iblock.end());
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = re[i];
    TakeBlock(spectrum.re, realBlock.data(), realBlock);
    TakeBlock(spectrum.im, imagBlock.data(), imagBlock);
  }
  std::vector<std::uint8_t> realBlock;
  std::vector<std::uint8_t> imagBlock;
  SampleArray expected{};
  Spectrum spectrum;
};

// A fetched block into the record: decoding, and in test mode the
// verification, as a fetch does.
void BM_TakeBlock(benchmark::State& state) {
  Setup s;
  SampleArray marks{};
  for (auto _ : state) {
    TakeBlock(s.spectrum.re, s.realBlock.data(), s.realBlock);
    if (state.range(0) != 0) VerifyPart(s.spectrum.re, false, &s.expected, marks);
    benchmark::DoNotOptimize(s.spectrum.re.values);
  }
  if (state.range(0) != 0 && s.spectrum.re.mismatchCount != 0) state.SkipWithError("reference mismatch");
}
BENCHMARK(BM_TakeBlock)->Arg(0)->Arg(1)->ArgName("verify")->Unit(benchmark::kMicrosecond);

// The classic plot drawn from the record, as the window draws each view.
void BM_ClassicPlot(benchmark::State& state) {
  Setup s;
  s.spectrum.shown = state.range(0) != 0 ? ShownSpectrum::Magnitude : ShownSpectrum::Real;
  for (auto _ : state) benchmark::DoNotOptimize(ClassicPlotImage(s.spectrum));
}
BENCHMARK(BM_ClassicPlot)->Arg(0)->Arg(1)->ArgName("magnitude")->Unit(benchmark::kMicrosecond);

void BM_DecodeBlock(benchmark::State& state) {
  Setup s;
  for (auto _ : state) {
    std::int32_t sum = 0;
    for (int i = 0; i < kBinCount; ++i) sum += ParseHex4(reinterpret_cast<const char*>(s.realBlock.data()) + kRecordSize * i);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_DecodeBlock)->Unit(benchmark::kMicrosecond);

void BM_FixedPointFft(benchmark::State& state) {
  const sim::FftVector input = sim::ReferenceInput();
  sim::FftVector re{};
  sim::FftVector im{};
  for (auto _ : state) {
    sim::FixedPointFft(input, re, im);
    benchmark::DoNotOptimize(re);
  }
}
BENCHMARK(BM_FixedPointFft)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
