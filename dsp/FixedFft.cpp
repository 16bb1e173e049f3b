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
  FixedPointFft(samples, real, imag, Rounding::HalfEven);
}

void FixedPointFft(const FftVector& samples, FftVector& real, FftVector& imag, Rounding rounding) {
  const auto scale = [rounding](std::int64_t x) {
    switch (rounding) {
      case Rounding::HalfUp: return Saturate16((x + (std::int64_t{1} << 15)) >> 16);
      case Rounding::Truncate: return Saturate16(x >> 16);
      case Rounding::HalfEven: break;
    }
    return Saturate16(ShiftRoundHalfEven(x, 16));
  };
  std::array<std::int32_t, kFftSize> re{};
  std::array<std::int32_t, kFftSize> im{};
  for (int i = 0; i < kFftSize; ++i) re[static_cast<std::size_t>(BitReverse10(i))] = samples[static_cast<std::size_t>(i)];
  const Twiddles& w = Table();
  for (int len = 2; len <= kFftSize; len <<= 1) {
    const int half = len / 2;
    const int step = kFftSize / len;
    for (int base = 0; base < kFftSize; base += len) {
      for (int j = 0; j < half; ++j) {
        const auto a = static_cast<std::size_t>(base + j);
        const auto b = static_cast<std::size_t>(base + j + half);
        const std::int64_t wr = w.cos[static_cast<std::size_t>(j * step)];
        const std::int64_t wi = w.sin[static_cast<std::size_t>(j * step)];
        // b times e^(-i angle) = (br + i bi)(wr - i wi)
        const std::int64_t tr = re[b] * wr + im[b] * wi;
        const std::int64_t ti = im[b] * wr - re[b] * wi;
        const std::int64_t ar = std::int64_t{re[a]} << 15;
        const std::int64_t ai = std::int64_t{im[a]} << 15;
        re[a] = scale(ar + tr);
        im[a] = scale(ai + ti);
        re[b] = scale(ar - tr);
        im[b] = scale(ai - ti);
      }
    }
  }
  for (std::size_t k = 0; k < kFftSize; ++k) {
    real[k] = static_cast<std::int16_t>(re[k]);
    imag[k] = static_cast<std::int16_t>(im[k]);
  }
}

}  // namespace quilvane::dsp
