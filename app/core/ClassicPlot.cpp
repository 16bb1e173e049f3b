/*
 * Draws a kept spectrum again from its stored values alone, choosing the values and the title by
 * the view it was last shown in; with nothing shown it gives the empty plot.
 */
#include "ClassicPlot.h"

#include <array>
#include <cstdlib>

#include "Analysis.h"
#include "Plot.h"
#include "Protocol.h"

namespace quilvane {

QImage ClassicPlotImage(const Spectrum& spectrum) {
  if (spectrum.shown == ShownSpectrum::None) return EmptyPlotImage();
  std::array<double, kBinCount> plot{};
  std::string title;
  if (spectrum.shown == ShownSpectrum::Magnitude) {
    for (std::size_t i = 0; i < kBinCount; ++i) plot[i] = Magnitude(spectrum.re.values[i], spectrum.im.values[i]);
  } else {
    // Part(true) is the imaginary part and Part(false) the real one. The sign is dropped for the
    // plot, so a stored -5 is drawn as 5.
    const SpectrumPart& part = spectrum.Part(spectrum.shown == ShownSpectrum::Imag);
    for (std::size_t i = 0; i < kBinCount; ++i) plot[i] = static_cast<double>(std::abs(part.values[i]));
    if (spectrum.testMode) title = part.verdict;
  }
  CDrawSurface dc(kPlotWidth, kPlotHeight);
  DrawFrame(dc, kPlottedBins, 0, 0, title);
  DrawTrace(dc, 0, 0, plot.data(), kPlottedBins, kTraceColor);
  return dc.Image();
}

}  // namespace quilvane
