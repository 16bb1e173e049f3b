/*
 * Scores a transform fetched from the board in two ways: bin by bin against the fixed-point model,
 * where any difference counts, and against a double-precision DFT, which gives the size of the
 * error. Judge computes both references from the same samples and folds the real and imaginary
 * parts into one VectorQuality. Between calls only the table of cosines and sines is kept.
 */
#include "Quality.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace quilvane::dsp {

void ScaledDft(const FftVector& samples, std::array<double, kFftSize>& real, std::array<double, kFftSize>& imag) {
  static const auto table = [] {
    std::array<std::array<double, 2>, kFftSize> t{};
    for (int k = 0; k < kFftSize; ++k) {
      const double a = 2.0 * std::numbers::pi * k / kFftSize;
      t[static_cast<std::size_t>(k)] = {std::cos(a), std::sin(a)};
    }
    return t;
  }();
  for (int k = 0; k < kFftSize; ++k) {
    double re = 0;
    double im = 0;
    for (int n = 0; n < kFftSize; ++n) {
      // The angle repeats after kFftSize steps, so the product is reduced to one turn: k = n =
      // 1023 gives 1046529, which is entry 1.
      const auto& w = table[static_cast<std::size_t>((static_cast<long>(k) * n) % kFftSize)];
      const double x = samples[static_cast<std::size_t>(n)];
      re += x * w[0];
      im -= x * w[1];
    }
    real[static_cast<std::size_t>(k)] = re / kFftSize;
    imag[static_cast<std::size_t>(k)] = im / kFftSize;
  }
}

VectorQuality Judge(const FftVector& samples, const SampleArray& re, int arrivedRe, const SampleArray& im,
                    int arrivedIm) {
  FftVector modelRe{};
  FftVector modelIm{};
  FixedPointFft(samples, modelRe, modelIm);
  std::array<double, kFftSize> dftRe{};
  std::array<double, kFftSize> dftIm{};
  ScaledDft(samples, dftRe, dftIm);
  VectorQuality q;
  double signal = 0;
  double noise = 0;
  for (int part = 0; part < 2; ++part) {
    const SampleArray& fetched = part == 0 ? re : im;
    const FftVector& model = part == 0 ? modelRe : modelIm;
    const auto& exact = part == 0 ? dftRe : dftIm;
    const int arrived = part == 0 ? arrivedRe : arrivedIm;
    for (int b = 0; b < kFftSize; ++b) {
      const auto i = static_cast<std::size_t>(b);
      signal += exact[i] * exact[i];
      // With arrived = 1000, bins 1000 to 1023 add 24 mismatches and whatever fetched holds there
      // is not read.
      if (b >= arrived) {
        ++q.mismatches;
        continue;
      }
      if (fetched[i] != model[i]) ++q.mismatches;
      // The double-precision DFT is off by far less than this where the
      // result is exact (dc:+ gives 1e-11 in bins that are 0): that is its
      // own rounding, not an error of the board's.
      constexpr double kDftRoundingLsb = 1e-6;
      const double e = std::abs(fetched[i] - exact[i]) < kDftRoundingLsb ? 0.0 : fetched[i] - exact[i];
      noise += e * e;
      q.maxErrorLsb = std::max(q.maxErrorLsb, std::abs(e));
    }
  }
  // A ratio of powers, hence the factor 10: noise at a hundredth of the signal gives 20 dB.
  q.snrDb = noise > 0 ? 10.0 * std::log10(signal / noise) : std::numeric_limits<double>::infinity();
  return q;
}

}  // namespace quilvane::dsp
