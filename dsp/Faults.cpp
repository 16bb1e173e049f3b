/*
 * Turns fault names into settings on an FftVariant, builds the named lists of faults, and explains
 * in words why a fault, or the difference between two faults, cannot show in the output. AddFault
 * is the one parser: both reason functions pass their names through it and compare the resulting
 * variants, then ask ReachOfButterflies for bounds where the settings alone do not decide. An
 * empty reason means only that nothing was shown, not that an input revealing the fault exists.
 */
#include "Faults.h"

#include <charconv>
#include <cstdio>

namespace quilvane::dsp {

namespace {

// The number must fill the whole text: for "5x" parsing stops at the x, so r.ptr is not end, and
// an empty text fails in from_chars. The range is checked after out is written, so out can hold a
// rejected number when this returns false.
bool Whole(const std::string& text, int& out, int least, int most) {
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, out);
  return r.ec == std::errc() && r.ptr == end && out >= least && out <= most;
}

bool Stage(const std::string& text, int& out) { return Whole(text, out, 1, 10); }

// "A,B" or "B:V": two whole numbers around the separator.
bool Pair(const std::string& text, char separator, int& first, int firstMost, int& second, int secondMost) {
  const std::size_t at = text.find(separator);
  return at != std::string::npos && Whole(text.substr(0, at), first, 0, firstMost) &&
         Whole(text.substr(at + 1), second, 0, secondMost);
}

// Parses into locals so that v changes only when both numbers are valid. Equal inputs are refused
// because swapping an entry with itself would leave the model unchanged.
bool Slip(const std::string& text, FftVariant& v) {
  int a = 0;
  int b = 0;
  if (!Pair(text, ',', a, kFftSize - 1, b, kFftSize - 1) || a == b) return false;
  v.slipA = a;
  v.slipB = b;
  return true;
}

// "K,J": butterfly J (0-511) of stage K (1-10).
bool ButterflyAt(const std::string& text, FftVariant& v) {
  // Pair accepts 0 for both numbers, but stage 0 stands for no fault in FftVariant, hence the
  // extra check on stage.
  int stage = 0;
  int butterfly = 0;
  if (!Pair(text, ',', stage, 10, butterfly, kFftSize / 2 - 1) || stage < 1) return false;
  v.truncateButterflyStage = stage;
  v.truncateButterfly = butterfly;
  return true;
}

}  // namespace

// Sets the fields of the named fault and leaves the rest, so calls on one variant pile up faults.
// For names with an argument the condition does the work: && runs the parser once the kind
// matches, and the parser stores the value, which is why those branches are empty. A missing,
// surplus or malformed argument falls through to the error.
bool AddFault(const std::string& name, FftVariant& v, std::string* error) {
  const std::size_t colon = name.find(':');
  const std::string kind = name.substr(0, colon);
  const std::string arg = colon == std::string::npos ? std::string() : name.substr(colon + 1);
  const bool plain = colon == std::string::npos;
  if (kind == "round-truncate" && plain) {
    v.rounding = Rounding::Truncate;
  } else if (kind == "round-half-up" && plain) {
    v.rounding = Rounding::HalfUp;
  } else if (kind == "no-saturate" && plain) {
    v.saturate = false;
  } else if (kind == "twiddle-conj" && plain) {
    v.conjugateTwiddles = true;
  } else if (kind == "bitrev-slip" && plain) {
    v.slipA = 1;
    v.slipB = 2;
  } else if (kind == "bitrev-slip" && Slip(arg, v)) {
  } else if (kind == "stage-unscaled" && Stage(arg, v.unscaledStage)) {
  } else if (kind == "twiddle-index" && Stage(arg, v.twiddleIndexStage)) {
  } else if (kind == "stage-truncate" && Stage(arg, v.truncateStage)) {
  } else if (kind == "butterfly-swap" && Stage(arg, v.swappedStage)) {
  } else if (kind == "twiddle-entry" && Whole(arg, v.twiddleEntry, 0, kFftSize / 2 - 1)) {
  } else if (kind == "swap-re-im" && plain) {
    v.swapParts = true;
  } else if (kind == "record-shift" && plain) {
    v.recordShift = true;
  } else if (kind == "imag-negated" && plain) {
    v.negateImag = true;
  } else if (kind == "bin-zero" && Whole(arg, v.zeroBin, 0, kFftSize - 1)) {
  } else if (kind == "stuck-bit" && Pair(arg, ':', v.stuckBit, 15, v.stuckValue, 1)) {
  } else if (kind == "twiddle-sine" && Stage(arg, v.sineFlipStage)) {
  } else if (kind == "butterfly-truncate" && ButterflyAt(arg, v)) {
  } else {
    if (error != nullptr) *error = "unknown firmware fault: " + name;
    return false;
  }
  return true;
}

std::vector<std::string> FaultCatalogue() {
  return {"round-truncate",   "round-half-up",    "no-saturate",      "twiddle-conj",    "bitrev-slip",
          "stage-unscaled:1", "stage-unscaled:5", "stage-unscaled:10", "twiddle-index:1", "twiddle-index:5",
          "twiddle-index:10", "swap-re-im",       "record-shift",     "imag-negated"};
}

// Yields 103 names: 8 plain ones, 40 from four kinds at ten stages, 10 twiddle entries, 5 slips, 8
// bins and 32 stuck bits.
std::vector<std::string> AllFaults() {
  std::vector<std::string> all = {"round-truncate", "round-half-up", "no-saturate",  "twiddle-conj",
                                  "bitrev-slip",    "swap-re-im",    "record-shift", "imag-negated"};
  for (const char* kind : {"stage-unscaled", "twiddle-index", "stage-truncate", "butterfly-swap"}) {
    for (int stage = 1; stage <= 10; ++stage) all.push_back(std::string(kind) + ":" + std::to_string(stage));
  }
  // Stage s first uses the entries that are odd multiples of 2^(10-s).
  all.push_back("twiddle-entry:0");
  // Halving from 256 down to 1 gives nine entries, one for each of stages 2 to 10; entry 0 above
  // stands for stage 1.
  for (int entry = kFftSize / 4; entry >= 1; entry /= 2) all.push_back("twiddle-entry:" + std::to_string(entry));
  for (const char* pair : {"0,1", "0,512", "511,512", "1022,1023", "3,1020"}) {
    all.push_back(std::string("bitrev-slip:") + pair);
  }
  for (const int bin : {0, 1, 255, 256, 511, 512, 513, 1023}) all.push_back("bin-zero:" + std::to_string(bin));
  for (int bit = 0; bit < 16; ++bit) {
    for (int value = 0; value <= 1; ++value) {
      all.push_back("stuck-bit:" + std::to_string(bit) + ":" + std::to_string(value));
    }
  }
  return all;
}

std::vector<std::string> FaultSet(const std::string& name) {
  if (name == "catalogue") return FaultCatalogue();
  if (name == "all") return AllFaults();
  return {};
}

std::string EquivalenceReason(const std::string& fault) {
  FftVariant v;
  // A fault that keeps saturation leaves here, before the costly bound is computed.
  if (!AddFault(fault, v, nullptr) || v.saturate) return {};
  // Only a fault whose one difference is the missing saturation can be set
  // aside by the reach of the butterflies.
  FftVariant saturating = v;
  saturating.saturate = true;
  if (saturating != FftVariant{}) return {};
  const ButterflyReach reach = ReachOfButterflies(v);
  if (!reach.Fits16Bits()) return {};
  char text[160];
  std::snprintf(text, sizeof text,
                "every butterfly result lies within %.0f..%.0f for any 16-bit input, so saturation never acts",
                reach.lowest, reach.highest);
  return text;
}

std::string IndistinguishableReason(const std::string& a, const std::string& b) {
  FftVariant va;
  FftVariant vb;
  if (!AddFault(a, va, nullptr) || !AddFault(b, vb, nullptr)) return {};
  if (vb.conjugateTwiddles) std::swap(va, vb);
  // What va would be with its conjugation replaced by a flipped output sign. For twiddle-conj this
  // is exactly the variant of imag-negated; the swap above makes the order of the arguments
  // irrelevant.
  FftVariant mirrored = va;
  mirrored.conjugateTwiddles = false;
  mirrored.negateImag = !mirrored.negateImag;
  // Conjugated twiddles on real samples give every value of the network
  // conjugated, so long as each step commutes with negating the imaginary
  // part: rounding half to even does, and saturation and the 16-bit
  // negation do while no imaginary part reaches -32768.
  const bool symmetric = va.rounding == Rounding::HalfEven && va.truncateStage == 0 && va.truncateButterflyStage == 0;
  if (!va.conjugateTwiddles || mirrored != vb || !symmetric) return {};
  const ButterflyReach reach = ReachOfButterflies(va);
  // -32768 has no 16-bit counterpart of opposite sign, so the imaginary range must stay within
  // -32767..32767.
  if (reach.imagLowest < -32767 || reach.imagHighest > 32767) return {};
  return "for real samples, conjugated twiddles give every value of the network conjugated, as a negated imaginary "
         "part does";
}

bool IsRoundingFault(const std::string& name) { return name == "round-truncate" || name == "round-half-up"; }

}  // namespace quilvane::dsp
