// Decoding, verifying and drawing one spectrum, as a fetch handler does.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "Firmware.h"
#include "FixedFft.h"
#include "Plot.h"
#include "QuilvaneDlg.h"
#include "Reference.h"

using namespace quilvane;

namespace {

class NullView final : public IDlgView {
 public:
  void EnableButton(int, bool) override {}
  void ShowWarning(const std::string&) override {}
  void ShowPlot(const QImage&) override {}
  void ShowProgress(const std::string&, int, int) override {}
};

class NoClock final : public IClock {
 public:
  void Sleep(int) override {}
  std::int64_t NowMs() override { return 0; }
  bool WaitForInput(CComPort&, int) override { return false; }
  bool Cancelled() const override { return false; }
};

struct Setup {
  Setup() {
    dir = std::filesystem::temp_directory_path() / ("quilvane-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string error;
    sim::WriteReference(dir.string(), &error);
    std::filesystem::current_path(dir);
    sim::FftVector re{};
    sim::FftVector im{};
    sim::FixedPointFft(sim::ReferenceInput(), re, im);
    const auto block = sim::EncodeBlock(re, false);
    std::copy(block.begin(), block.end(), dlg.m_rawSpectrum.begin());
    const auto iblock = sim::EncodeBlock(im, false);
    std::copy(iblock.begin(), iblock.end(), dlg.m_rawSpectrum.begin() + kBlockSize);
  }
  ~Setup() { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
  NullView view;
  NoClock clock;
  SerialPortList ports;
  CQuilvaneDlg dlg{view, clock, ports, "TWFFT1024"};
};

void BM_ShowComponentSpectrum(benchmark::State& state) {
  Setup s;
  s.dlg.m_bTestMode = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) s.dlg.ShowComponentSpectrum();
  if (s.dlg.m_bTestMode != 0 && s.dlg.m_nMismatchCount != 0) state.SkipWithError("reference mismatch");
}
BENCHMARK(BM_ShowComponentSpectrum)->Arg(0)->Arg(1)->ArgName("verify")->Unit(benchmark::kMicrosecond);

void BM_ShowMagnitudeSpectrum(benchmark::State& state) {
  Setup s;
  for (auto _ : state) s.dlg.ShowMagnitudeSpectrum();
}
BENCHMARK(BM_ShowMagnitudeSpectrum)->Unit(benchmark::kMicrosecond);

void BM_DecodeBlock(benchmark::State& state) {
  Setup s;
  for (auto _ : state) {
    std::int32_t sum = 0;
    for (int i = 0; i < kBinCount; ++i) {
      sum += ParseHex4(reinterpret_cast<const char*>(s.dlg.m_rawSpectrum.data()) + kRecordSize * i);
    }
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
