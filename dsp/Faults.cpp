#include "Faults.h"

#include <charconv>

namespace quilvane::dsp {

namespace {

bool Stage(const std::string& text, int& out) {
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, out);
  return r.ec == std::errc() && r.ptr == end && out >= 1 && out <= 10;
}

}  // namespace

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
    v.bitReversalSlip = true;
  } else if (kind == "stage-unscaled" && Stage(arg, v.unscaledStage)) {
  } else if (kind == "twiddle-index" && Stage(arg, v.twiddleIndexStage)) {
  } else if (kind == "swap-re-im" && plain) {
    v.swapParts = true;
  } else if (kind == "record-shift" && plain) {
    v.recordShift = true;
  } else if (kind == "imag-negated" && plain) {
    v.negateImag = true;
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

bool IsRoundingFault(const std::string& name) { return name == "round-truncate" || name == "round-half-up"; }

}  // namespace quilvane::dsp
