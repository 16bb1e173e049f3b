// The analysis panel taking a new 1024-bin spectrum on the GUI thread,
// offscreen: series, tables, readout and summary.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHBoxLayout>
#include <cmath>

#include "AnalysisPanel.h"

using namespace quilvane;

namespace {

Spectrum Tones(bool testMode, int frame) {
  Spectrum s;
  for (SpectrumPart* p : {&s.re, &s.im}) {
    p->fetched = true;
    p->arrived = kBinCount;
  }
  for (int b = 0; b < kBinCount; ++b) {
    const double v = 9000.0 / (1.0 + std::abs(b - 10 - frame % 3)) + 3000.0 / (1.0 + std::abs(b - 37));
    s.re.values[static_cast<std::size_t>(b)] = static_cast<int>(v);
    s.im.values[static_cast<std::size_t>(b)] = static_cast<int>(-v / 2);
  }
  if (testMode) {
    // Every fourth bin of each part fails: 512 rows in the mismatch table.
    for (SpectrumPart* p : {&s.re, &s.im}) {
      p->verification = Verification::Done;
      p->expected = p->values;
      for (int b = 0; b < kBinCount; b += 4) ++p->expected[static_cast<std::size_t>(b)];
    }
  }
  s.shown = ShownSpectrum::Magnitude;
  s.testMode = testMode;
  s.port = "/dev/ttyACM0";
  return s;
}

struct Shown {
  Shown() : panel(&host) {
    auto* layout = new QHBoxLayout(&host);
    layout->addWidget(panel.ChartPane());
    layout->addWidget(panel.TablePane());
    host.resize(1240, 760);
    host.show();
    QApplication::processEvents();
  }
  QWidget host;
  AnalysisPanel panel;
};

void BM_PanelSetSpectrum(benchmark::State& state) {
  Shown s;
  const Spectrum spectra[2] = {Tones(state.range(0) != 0, 0), Tones(state.range(0) != 0, 1)};
  int k = 0;
  for (auto _ : state) s.panel.SetSpectrum(spectra[k++ % 2]);
}
BENCHMARK(BM_PanelSetSpectrum)->Arg(0)->Arg(1)->ArgName("testmode")->Unit(benchmark::kMillisecond);

// The same, then the chart painted: what a user waits for before the new
// picture is on the screen.
void BM_PanelSetSpectrumAndPaint(benchmark::State& state) {
  Shown s;
  const Spectrum spectra[2] = {Tones(false, 0), Tones(false, 1)};
  int k = 0;
  for (auto _ : state) {
    s.panel.SetSpectrum(spectra[k++ % 2]);
    benchmark::DoNotOptimize(s.panel.Chart()->grab());
  }
}
BENCHMARK(BM_PanelSetSpectrumAndPaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
