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
//   bitrev-slip:A,B    the same for inputs A and B (0-1023)
//   stage-unscaled:K   forgot the halving in stage K (1-10)
//   twiddle-index:K    an off-by-one in stage K's twiddle index (1-10)
//   stage-truncate:K   stage K shifts without rounding where the others round (1-10)
//   butterfly-swap:K   stage K's butterflies subtract where they add and add where they subtract (1-10)
//   twiddle-entry:K    entry K of the twiddle table, its cosine, one LSB too large (0-511)
//   swap-re-im         sends the imaginary part for "r" and the real part for "i"
//   record-shift       an off-by-one in the output loop: the block starts at bin 1
//   imag-negated       the imaginary part with the wrong sign
//   bin-zero:K         bin K sent as zero in both parts (0-1023)
//   stuck-bit:B:V      bit B of every record of both parts stuck at V (B 0-15, V 0 or 1)
// and two that no fault set holds, a board's fault that the diagnosis knows
// nothing of:
//   twiddle-sine:K     stage K's twiddle sines with the wrong sign (1-10)
//   butterfly-truncate:K,J  butterfly J of stage K alone truncates (K 1-10, J 0-511)
// Adds the fault to the variant; false, with the reason, for an unknown name.
bool AddFault(const std::string& name, FftVariant& variant, std::string* error);

// The catalogue as the fault matrix runs it, stages chosen at both ends and
// in the middle.
std::vector<std::string> FaultCatalogue();

// Every fault above at every stage and bit; the twiddle entries each stage
// brings in first; bit-reversal slips and zeroed bins at the ends and the
// middle of the block.
std::vector<std::string> AllFaults();

// "catalogue" or "all"; empty for another name.
std::vector<std::string> FaultSet(const std::string& name);

// Why no input whatever can reveal the fault, shown by a bound on the values
// the network reaches; empty when no such bound shows it.
std::string EquivalenceReason(const std::string& fault);

// Why no input whatever can tell faults a and b apart, shown by how the
// network treats real samples; empty when nothing shows it.
std::string IndistinguishableReason(const std::string& a, const std::string& b);

// The faults that differ from the model in rounding only.
bool IsRoundingFault(const std::string& name);

}  // namespace quilvane::dsp
