// The analysis panel taking a new 1024-bin spectrum on the GUI thread,
// offscreen: series, tables, readout and summary; the A/D figures of one
// spectrum, and the waterfall taking a live frame and painting it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <cmath>
#include <numbers>
#include <random>

#include "AnalysisPanel.h"
#include "FixedFft.h"
#include "WaterfallView.h"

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

// What the board returns for a tone with a harmonic in Gaussian noise.
Spectrum NoisyTone(unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 20.0);
  dsp::FftVector x{};
  for (int n = 0; n < kBinCount; ++n) {
    const double phase = 2.0 * std::numbers::pi * 31.0 * n / kBinCount;
    x[static_cast<std::size_t>(n)] =
        static_cast<std::int16_t>(std::lround(16000.0 * std::sin(phase) + 16.0 * std::sin(3 * phase) + noise(rng)));
  }
  dsp::FftVector re{};
  dsp::FftVector im{};
  dsp::FixedPointFft(x, re, im);
  Spectrum s;
  for (auto [part, values] : {std::pair{&s.re, &re}, std::pair{&s.im, &im}}) {
    part->fetched = true;
    part->arrived = kBinCount;
    std::copy(values->begin(), values->end(), part->values.begin());
  }
  return s;
}

void BM_MeasureSpectrum(benchmark::State& state) {
  const Spectrum s = NoisyTone(1);
  for (auto _ : state) benchmark::DoNotOptimize(Measure(s));
}
BENCHMARK(BM_MeasureSpectrum)->Unit(benchmark::kMicrosecond);

// A frame into the picture, then the widget painted at the size it has in
// the panel: what each frame of a live run costs the window.
void BM_WaterfallFrame(benchmark::State& state) {
  WaterfallView view;
  view.resize(560, 420);
  QImage target(view.size(), QImage::Format_ARGB32_Premultiplied);
  const Spectrum spectra[2] = {NoisyTone(1), NoisyTone(2)};
  const MeasureOutcome measured[2] = {Measure(spectra[0]), Measure(spectra[1])};
  // Frames a tenth of a second apart on the trend's time axis.
  std::int64_t atMs = 0;
  for (int warm = 0; warm < WaterfallView::kRows; ++warm, atMs += 100) view.AddFrame(spectra[0], measured[0], atMs);
  std::size_t k = 0;
  for (auto _ : state) {
    view.AddFrame(spectra[k % 2], measured[k % 2], atMs);
    atMs += 100;
    if (state.range(0) != 0) view.render(&target);
    ++k;
  }
}
BENCHMARK(BM_WaterfallFrame)->Arg(0)->Arg(1)->ArgName("paint")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
