#include "FixedFft.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quilvane::dsp {

namespace {

struct Twiddles {
  std::array<std::int32_t, kFftSize / 2> cos;
  std::array<std::int32_t, kFftSize / 2> sin;
};

const Twiddles& Table() {
  static const Twiddles table = [] {
    Twiddles t{};
    for (int k = 0; k < kFftSize / 2; ++k) {
      const double angle = 2.0 * std::numbers::pi * k / kFftSize;
      t.cos[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(std::lround(32767.0 * std::cos(angle)));
      t.sin[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(std::lround(32767.0 * std::sin(angle)));
    }
    return t;
  }();
  return table;
}

std::int32_t Saturate16(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, -32768, 32767));
}

int BitReverse10(int i) {
  int r = 0;
  for (int b = 0; b < 10; ++b) r |= ((i >> b) & 1) << (9 - b);
  return r;
}

}  // namespace

std::int64_t ShiftRoundHalfEven(std::int64_t x, int shift) {
  const std::int64_t floor = x >> shift;  // arithmetic shift: rounds toward minus infinity
  const std::int64_t rest = x - (floor << shift);
  const std::int64_t half = std::int64_t{1} << (shift - 1);
  if (rest > half || (rest == half && (floor & 1) != 0)) return floor + 1;
  return floor;
}

void FixedPointFft(const FftVector& samples, FftVector& real, FftVector& imag) {
  FixedPointFft(samples, real, imag, FftVariant{});
}

void FixedPointFft(const FftVector& samples, FftVector& real, FftVector& imag, Rounding rounding) {
  FftVariant v;
  v.rounding = rounding;
  FixedPointFft(samples, real, imag, v);
}

void FixedPointFft(const FftVector& samples, FftVector& real, FftVector& imag, const FftVariant& variant) {
  const auto scale = [&variant](std::int64_t x, int shift) {
    std::int64_t y = 0;
    switch (variant.rounding) {
      case Rounding::HalfUp: y = (x + (std::int64_t{1} << (shift - 1))) >> shift; break;
      case Rounding::Truncate: y = x >> shift; break;
      case Rounding::HalfEven: y = ShiftRoundHalfEven(x, shift); break;
    }
    // Without saturation the value wraps as a 16-bit register would.
    return variant.saturate ? Saturate16(y) : static_cast<std::int32_t>(static_cast<std::int16_t>(y));
  };
  std::array<std::int32_t, kFftSize> re{};
  std::array<std::int32_t, kFftSize> im{};
  for (int i = 0; i < kFftSize; ++i) {
    int to = BitReverse10(i);
    // The slip: inputs 1 and 2 land in each other's place.
    if (variant.bitReversalSlip && (i == 1 || i == 2)) to = BitReverse10(3 - i);
    re[static_cast<std::size_t>(to)] = samples[static_cast<std::size_t>(i)];
  }
  const Twiddles& w = Table();
  int stage = 0;
  for (int len = 2; len <= kFftSize; len <<= 1) {
    ++stage;
    const int half = len / 2;
    const int step = kFftSize / len;
    // A stage that does not halve keeps one more bit; 16 is the Q15 product and the halving.
    const int shift = stage == variant.unscaledStage ? 15 : 16;
    const int offset = stage == variant.twiddleIndexStage ? 1 : 0;
    for (int base = 0; base < kFftSize; base += len) {
      for (int j = 0; j < half; ++j) {
        const auto a = static_cast<std::size_t>(base + j);
        const auto b = static_cast<std::size_t>(base + j + half);
        const auto k = static_cast<std::size_t>((j * step + offset) % (kFftSize / 2));
        const std::int64_t wr = w.cos[k];
        const std::int64_t wi = variant.conjugateTwiddles ? -w.sin[k] : w.sin[k];
        // b times e^(-i angle) = (br + i bi)(wr - i wi)
        const std::int64_t tr = re[b] * wr + im[b] * wi;
        const std::int64_t ti = im[b] * wr - re[b] * wi;
        const std::int64_t ar = std::int64_t{re[a]} << 15;
        const std::int64_t ai = std::int64_t{im[a]} << 15;
        re[a] = scale(ar + tr, shift);
        im[a] = scale(ai + ti, shift);
        re[b] = scale(ar - tr, shift);
        im[b] = scale(ai - ti, shift);
      }
    }
  }
  for (std::size_t k = 0; k < kFftSize; ++k) {
    const std::size_t from = variant.recordShift ? (k + 1) % kFftSize : k;
    std::int32_t r = re[from];
    std::int32_t i = im[from];
    if (variant.negateImag) i = -i;
    if (variant.swapParts) std::swap(r, i);
    real[k] = static_cast<std::int16_t>(r);
    imag[k] = static_cast<std::int16_t>(i);
  }
}

}  // namespace quilvane::dsp
