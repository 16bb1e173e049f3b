/*
 * Runs the fixed-point transform with or without faults, and bounds how far its butterfly results
 * can reach over all inputs. Both jobs take sample order, butterflies and twiddles from the same
 * helpers, so the analysis follows the very network that the transform runs. FixedPointFft works
 * in integers and applies the output faults last; ReachOfButterflies carries bounds through
 * Combine and leaves out the output faults and the cut to 16 bits.
 */
#include "FixedFft.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace quilvane::dsp {

namespace {

struct Twiddles {
  std::array<std::int32_t, kFftSize / 2> cos;
  std::array<std::int32_t, kFftSize / 2> sin;
};

// Built on the first call, and once only even if two threads arrive together. Entry 0 has cosine
// 32767, not 32768; entry 128 has 23170 in both parts.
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

// Where each sample lands before the first stage.
std::array<int, kFftSize> InputPositions(const FftVariant& v) {
  std::array<int, kFftSize> to{};
  for (int i = 0; i < kFftSize; ++i) to[static_cast<std::size_t>(i)] = BitReverse10(i);
  // Swaps destinations: with the slip 1,2 sample 1 goes to 256 and sample 2 to 512. slipA and
  // slipB must be set together, since only slipA is tested.
  if (v.slipA >= 0) std::swap(to[static_cast<std::size_t>(v.slipA)], to[static_cast<std::size_t>(v.slipB)]);
  return to;
}

// How one stage of the variant computes its butterflies.
struct StageRule {
  int shift = 16;  // the Q15 product and the halving; 15 where the stage does not halve
  int offset = 0;  // added to every twiddle index
  Rounding rounding = Rounding::HalfEven;
  bool swapped = false;
  bool sineFlipped = false;
  int truncateButterfly = -1;  // the one butterfly of the stage that truncates
};

// Stages count from 1, so a fault field left at 0 matches none. A truncating stage overrides the
// variant's general rounding.
StageRule RuleOf(const FftVariant& v, int stage) {
  StageRule r;
  r.shift = stage == v.unscaledStage ? 15 : 16;
  r.offset = stage == v.twiddleIndexStage ? 1 : 0;
  r.rounding = stage == v.truncateStage ? Rounding::Truncate : v.rounding;
  r.swapped = stage == v.swappedStage;
  r.sineFlipped = stage == v.sineFlipStage;
  if (stage == v.truncateButterflyStage) r.truncateButterfly = v.truncateButterfly;
  return r;
}

// 64 bits wide so that the butterfly's products are too: a * 2^15 reaches 2^30 and the rotated b
// about 1.41 * 2^30, together more than 32 bits hold.
struct Twiddle {
  std::int64_t re;
  std::int64_t im;
};

Twiddle TwiddleOf(const FftVariant& v, int k, const StageRule& rule) {
  const Twiddles& w = Table();
  const auto i = static_cast<std::size_t>(k);
  // Comparing the flags with != is an exclusive or, so conjugation and a flipped sine in the same
  // stage cancel. A twiddleEntry fault acts in each stage that uses that entry.
  return {w.cos[i] + (k == v.twiddleEntry ? 1 : 0), v.conjugateTwiddles != rule.sineFlipped ? -w.sin[i] : w.sin[i]};
}

// For 0.5, that is x = 32768 with shift 16, half-up gives 1 while truncation and half-even give 0;
// for -0.5 the three give 0, -1 and 0.
std::int64_t Scale(std::int64_t x, int shift, Rounding rounding) {
  switch (rounding) {
    case Rounding::HalfUp: return (x + (std::int64_t{1} << (shift - 1))) >> shift;
    case Rounding::Truncate: return x >> shift;
    case Rounding::HalfEven: break;
  }
  return ShiftRoundHalfEven(x, shift);
}

// Calls f(a, b, twiddle index, rule) for every butterfly, stage by stage.
template <typename F>
void ForEachButterfly(const FftVariant& v, F&& f) {
  // In stage 3, for example, len is 8, half 4 and step 128, so each block uses twiddles 0, 128,
  // 256 and 384. Stages must run in order because each reads what the one before left in place;
  // within a stage the pairs are disjoint.
  int stage = 0;
  for (int len = 2; len <= kFftSize; len <<= 1) {
    const StageRule rule = RuleOf(v, ++stage);
    const int half = len / 2;
    const int step = kFftSize / len;
    StageRule one = rule;
    one.rounding = Rounding::Truncate;
    int butterfly = 0;
    for (int base = 0; base < kFftSize; base += len) {
      for (int j = 0; j < half; ++j) {
        // The modulo matters only with the offset: in stage 10 the last index, 511 + 1, wraps to 0
        // and stays inside the table.
        f(static_cast<std::size_t>(base + j), static_cast<std::size_t>(base + j + half),
          (j * step + rule.offset) % (kFftSize / 2), butterfly++ == rule.truncateButterfly ? one : rule);
      }
    }
  }
}

}  // namespace

// shift must be at least 1 for half to exist. With shift 1, 5 is 2.5 and stays at the even 2, 7 is
// 3.5 and goes to 4, and -5 has floor -3 and rest 1 and goes to -2.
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

// samples is read in full before real or imag is written, so it may be the same array as one of
// them. An impulse of 1000 at sample 0 shows the rounding: it halves to 500, 250, 125, 62, 31, 16,
// 8, 4, 2 and 1, so each bin gets 1, whereas truncation ends at 0.
void FixedPointFft(const FftVector& samples, FftVector& real, FftVector& imag, const FftVariant& variant) {
  const auto scale = [&variant](std::int64_t x, const StageRule& rule) {
    const std::int64_t y = Scale(x, rule.shift, rule.rounding);
    // Without saturation the value wraps as a 16-bit register would.
    return variant.saturate ? Saturate16(y) : static_cast<std::int32_t>(static_cast<std::int16_t>(y));
  };
  std::array<std::int32_t, kFftSize> re{};
  std::array<std::int32_t, kFftSize> im{};
  const std::array<int, kFftSize> to = InputPositions(variant);
  for (std::size_t i = 0; i < kFftSize; ++i) re[static_cast<std::size_t>(to[i])] = samples[i];
  ForEachButterfly(variant, [&](std::size_t a, std::size_t b, int k, const StageRule& rule) {
    const Twiddle w = TwiddleOf(variant, k, rule);
    // b times e^(-i angle) = (br + i bi)(wr - i wi)
    const std::int64_t tr = re[b] * w.re + im[b] * w.im;
    const std::int64_t ti = im[b] * w.re - re[b] * w.im;
    // The shift gives a the Q15 scale of the products. Both a and the rotated b are taken before
    // the writes below, which overwrite them in place.
    const std::int64_t ar = std::int64_t{re[a]} << 15;
    const std::int64_t ai = std::int64_t{im[a]} << 15;
    const std::int64_t sign = rule.swapped ? -1 : 1;
    re[a] = scale(ar + sign * tr, rule);
    im[a] = scale(ai + sign * ti, rule);
    re[b] = scale(ar - sign * tr, rule);
    im[b] = scale(ai - sign * ti, rule);
  });
  // The order of the output faults matters: the imaginary part is negated before a swap, and a
  // stuck bit comes after zeroing, so it shows in a zeroed bin too.
  for (std::size_t k = 0; k < kFftSize; ++k) {
    const std::size_t from = variant.recordShift ? (k + 1) % kFftSize : k;
    std::int32_t r = re[from];
    std::int32_t i = im[from];
    if (variant.negateImag) i = -i;
    if (variant.swapParts) std::swap(r, i);
    if (static_cast<int>(k) == variant.zeroBin) r = i = 0;
    if (variant.stuckBit >= 0) {
      const std::int32_t bit = std::int32_t{1} << variant.stuckBit;
      r = variant.stuckValue != 0 ? (r | bit) : (r & ~bit);
      i = variant.stuckValue != 0 ? (i | bit) : (i & ~bit);
    }
    real[k] = static_cast<std::int16_t>(r);
    imag[k] = static_cast<std::int16_t>(i);
  }
}

namespace {

struct Interval {
  double lo = 0;
  double hi = 0;
};

Interval operator+(Interval a, Interval b) { return {a.lo + b.lo, a.hi + b.hi}; }
Interval operator*(double c, Interval a) { return c >= 0 ? Interval{c * a.lo, c * a.hi} : Interval{c * a.hi, c * a.lo}; }

// One part of one value in the network: its exact linear dependence on the
// samples, the rounding errors it has gathered, and its bounds.
struct Bound {
  // Rule kept through the stages: the value equals the sum of gain[n] times sample n plus
  // something within error, and lies within range, as long as no result was clipped or wrapped.
  std::array<double, kFftSize> gain{};
  Interval error;
  Interval range;
};

// The extremes of a linear form over 16-bit samples, -32768..32767.
Interval LinearRange(const std::array<double, kFftSize>& gain) {
  double up = 0;
  double down = 0;
  for (const double g : gain) {
    if (g > 0) {
      up += g * 32767.0;
      down -= g * 32768.0;
    } else {
      up -= g * 32768.0;
      down += g * 32767.0;
    }
  }
  return {down, up};
}

double RoundAs(double y, Rounding rounding) {
  switch (rounding) {
    case Rounding::HalfUp: return std::floor(y + 0.5);
    case Rounding::Truncate: return std::floor(y);
    case Rounding::HalfEven: break;
  }
  return std::nearbyint(y);  // the default mode breaks ties to even
}

// The rounding's own error: rounded minus exact.
Interval RoundingError(Rounding rounding) {
  return rounding == Rounding::Truncate ? Interval{-1.0, 0.0} : Interval{-0.5, 0.5};
}

// c0 x + c1 y + c2 z over the bounds, all scaled by 2^-shift.
Bound Combine(double c0, const Bound& x, double c1, const Bound& y, double c2, const Bound& z, const StageRule& rule,
              ButterflyReach& reach, bool imag) {
  const double unit = std::ldexp(1.0, -rule.shift);
  Bound out;
  for (std::size_t n = 0; n < kFftSize; ++n) out.gain[n] = unit * (c0 * x.gain[n] + c1 * y.gain[n] + c2 * z.gain[n]);
  out.error = unit * (c0 * x.error + c1 * y.error + c2 * z.error);
  // error does not yet include this butterfly's rounding, because RoundAs below applies that to
  // the ends; it is added afterwards for the next stages.
  const Interval linear = LinearRange(out.gain) + out.error;
  const Interval direct = unit * (c0 * x.range + c1 * y.range + c2 * z.range);
  // The analysis's own floating-point error is far below this margin.
  constexpr double kMargin = 1e-6;
  // Both bounds hold, so their intersection does. The margin goes on before rounding, so that an
  // end close to a tie falls to the outer side.
  const Interval exact{std::max(linear.lo, direct.lo) - kMargin, std::min(linear.hi, direct.hi) + kMargin};
  out.range = {RoundAs(exact.lo, rule.rounding), RoundAs(exact.hi, rule.rounding)};
  out.error = out.error + RoundingError(rule.rounding);
  reach.lowest = std::min(reach.lowest, out.range.lo);
  reach.highest = std::max(reach.highest, out.range.hi);
  if (imag) {
    reach.imagLowest = std::min(reach.imagLowest, out.range.lo);
    reach.imagHighest = std::max(reach.imagHighest, out.range.hi);
  }
  return out;
}

}  // namespace

ButterflyReach ReachOfButterflies(const FftVariant& variant) {
  // On the heap, since 2048 bounds of 1024 gains each take about 16 MB. The imaginary ones start
  // all zero because the samples are real.
  std::vector<Bound> re(kFftSize);
  std::vector<Bound> im(kFftSize);
  const std::array<int, kFftSize> to = InputPositions(variant);
  for (std::size_t i = 0; i < kFftSize; ++i) {
    Bound& b = re[static_cast<std::size_t>(to[i])];
    b.gain[i] = 1.0;
    b.range = {-32768.0, 32767.0};
  }
  ButterflyReach reach;
  ForEachButterfly(variant, [&](std::size_t a, std::size_t b, int k, const StageRule& rule) {
    const Twiddle w = TwiddleOf(variant, k, rule);
    const double wr = static_cast<double>(w.re);
    const double wi = static_cast<double>(w.im);
    const double sign = rule.swapped ? -1.0 : 1.0;
    // As the butterfly: a * 2^15 +- (br wr + bi wi) and +- (bi wr - br wi).
    const Bound ra = Combine(32768.0, re[a], sign * wr, re[b], sign * wi, im[b], rule, reach, false);
    const Bound ia = Combine(32768.0, im[a], sign * wr, im[b], -sign * wi, re[b], rule, reach, true);
    const Bound rb = Combine(32768.0, re[a], -sign * wr, re[b], -sign * wi, im[b], rule, reach, false);
    const Bound ib = Combine(32768.0, im[a], -sign * wr, im[b], sign * wi, re[b], rule, reach, true);
    re[a] = ra;
    im[a] = ia;
    re[b] = rb;
    im[b] = ib;
  });
  return reach;
}

}  // namespace quilvane::dsp
