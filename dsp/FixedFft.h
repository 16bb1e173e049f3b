#pragma once

#include <array>
#include <cstdint>

#include "Encodings.h"

namespace quilvane::dsp {

// The board transforms the 1024 samples it holds: one size for both.
inline constexpr int kFftSize = kSampleCount;
using FftVector = std::array<std::int16_t, kFftSize>;

// The board's FFT, bit for bit: a radix-2 decimation-in-time transform of 1024
// real 16-bit samples in 10 stages. Twiddle factors are Q15,
// round(32767 cos) and round(32767 sin) of 2 pi k / 1024. Each butterfly forms
// a * 2^15 +- b * w exactly in 64 bits and shifts it right by 16 (15 for the
// Q15 product, one for the stage's scaling) with round-half-to-even, then
// saturates to 16 bits. Ten halvings make the result the DFT divided by 1024,
// with the forward sign convention X[k] = sum x[n] e^(-2 pi i k n / 1024).
void FixedPointFft(const FftVector& samples, FftVector& real, FftVector& imag);

// How a butterfly's result is brought back to 16 bits: the model's
// round-half-to-even; round-half-up (ties upwards), which differs from it at
// exact ties only; or a plain arithmetic shift (towards minus infinity), as
// firmware that truncates does, whose bias grows stage by stage.
enum class Rounding { HalfEven, HalfUp, Truncate };
void FixedPointFft(const FftVector& samples, FftVector& real, FftVector& imag, Rounding rounding);

// The model with firmware faults in it; the default is the model itself.
struct FftVariant {
  Rounding rounding = Rounding::HalfEven;
  bool saturate = true;          // false: results wrap around
  bool conjugateTwiddles = false;
  int slipA = -1;                // 0-1023: inputs A and B swapped in the bit-reversed order
  int slipB = -1;
  int unscaledStage = 0;         // 1-10: that stage does not halve
  int twiddleIndexStage = 0;     // 1-10: that stage takes the next twiddle factor
  int truncateStage = 0;         // 1-10: that stage truncates whatever the others do
  int swappedStage = 0;          // 1-10: that stage's butterflies subtract where they add
  int twiddleEntry = -1;         // 0-511: that entry's cosine one LSB too large
  bool swapParts = false;        // real and imaginary parts swapped on output
  bool recordShift = false;      // the output starts at bin 1
  bool negateImag = false;
  int zeroBin = -1;              // 0-1023: that bin always sent as zero
  int stuckBit = -1;             // 0-15: that bit of every record sent ...
  int stuckValue = 0;            // ... as this value
  // Faults no fault set holds, for showing how the diagnosis treats a board
  // whose fault is none it knows.
  int sineFlipStage = 0;         // 1-10: that stage's twiddle sines with the wrong sign
  int truncateButterflyStage = 0;  // 1-10: in that stage ...
  int truncateButterfly = -1;      // ... butterfly 0-511 (in the order computed) truncates
  bool operator==(const FftVariant&) const = default;
};
void FixedPointFft(const FftVector& samples, FftVector& real, FftVector& imag, const FftVariant& variant);

// The extremes, over every input of 16-bit samples, that any butterfly of
// the variant can produce once rounded and before it is brought into 16
// bits. Each value is bounded twice, by interval arithmetic on its inputs'
// bounds and by its exact linear dependence on the samples plus the rounding
// errors gathered so far, and the tighter bound is kept: the linear one is
// what shows that rotations do not grow a value, the interval one what keeps
// the rounding errors from adding up along the paths whose twiddles are 1 or
// -i. Saturation can act only when these leave -32768..32767.
struct ButterflyReach {
  double lowest = 0;
  double highest = 0;
  double imagLowest = 0;  // the imaginary parts' alone
  double imagHighest = 0;
  bool Fits16Bits() const { return lowest >= -32768 && highest <= 32767; }
};
ButterflyReach ReachOfButterflies(const FftVariant& variant);

// x / 2^shift rounded to nearest, ties to even.
std::int64_t ShiftRoundHalfEven(std::int64_t x, int shift);

}  // namespace quilvane::dsp
