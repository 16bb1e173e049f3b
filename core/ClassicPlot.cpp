#include "ClassicPlot.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "Analysis.h"
#include "Plot.h"
#include "Protocol.h"

namespace quilvane {

namespace {

// A fetched part is drawn as far as its block came: bins that did not
// arrive are a gap, not the zero line or an earlier block's values.
int DrawnBins(const SpectrumPart& part) {
  return part.fetched ? std::min(part.FirstMissing(), kPlottedBins) : kPlottedBins;
}

// The magnitude pairs the halves of one result: once a part of it has been
// fetched, a bin is drawn only where both halves hold it. Before any, the
// halves stand as the last result left them, as the classic view drew them.
int DrawnMagnitudeBins(const Spectrum& s) {
  if (!s.re.fetched && !s.im.fetched) return kPlottedBins;
  const auto held = [](const SpectrumPart& p) { return p.fetched ? DrawnBins(p) : 0; };
  return std::min(held(s.re), held(s.im));
}

}  // namespace

QImage ClassicPlotImage(const Spectrum& spectrum) {
  if (spectrum.shown == ShownSpectrum::None) return EmptyPlotImage();
  std::array<double, kBinCount> plot{};
  std::string title;
  int drawn = 0;
  if (spectrum.shown == ShownSpectrum::Magnitude) {
    drawn = DrawnMagnitudeBins(spectrum);
    for (std::size_t i = 0; i < kBinCount; ++i) plot[i] = Magnitude(spectrum.re.values[i], spectrum.im.values[i]);
  } else {
    const SpectrumPart& part = spectrum.Part(spectrum.shown == ShownSpectrum::Imag);
    drawn = DrawnBins(part);
    for (std::size_t i = 0; i < kBinCount; ++i) plot[i] = static_cast<double>(std::abs(part.values[i]));
    if (spectrum.testMode) title = part.verdict;
  }
  CDrawSurface dc(kPlotWidth, kPlotHeight);
  DrawFrame(dc, kPlottedBins, 0, 0, title);
  DrawTraceUpTo(dc, plot.data(), kPlottedBins, drawn, kTraceColor);
  return dc.Image();
}

}  // namespace quilvane
