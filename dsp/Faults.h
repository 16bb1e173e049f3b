#pragma once

#include <string>
#include <vector>

#include "FixedFft.h"

namespace quilvane::dsp {

// The firmware faults a fixed-point FFT really has, by name:
//   round-truncate     shifts right without rounding where convergent rounding was meant
//   round-half-up      adds a half and shifts: ties go up instead of to even
//   no-saturate        lets a 16-bit result wrap around instead of saturating
//   twiddle-conj       the inverse transform's twiddle factors (sin with the wrong sign)
//   bitrev-slip        a wrong entry in the bit-reversal table: inputs 1 and 2 swapped
//   stage-unscaled:K   forgot the halving in stage K (1-10)
//   twiddle-index:K    an off-by-one in stage K's twiddle index (1-10)
//   swap-re-im         sends the imaginary part for "r" and the real part for "i"
//   record-shift       an off-by-one in the output loop: the block starts at bin 1
//   imag-negated       the imaginary part with the wrong sign
// Adds the fault to the variant; false, with the reason, for an unknown name.
bool AddFault(const std::string& name, FftVariant& variant, std::string* error);

// The catalogue as the fault matrix runs it, stages chosen at both ends and
// in the middle.
std::vector<std::string> FaultCatalogue();

// The faults that differ from the model in rounding only.
bool IsRoundingFault(const std::string& name);

}  // namespace quilvane::dsp
