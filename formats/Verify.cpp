/*
 * Compares a received part with its reference values and words the outcome. VerdictText searches
 * the marks that CountMismatches sets, so both need the same array, and it must be all zero before
 * the comparison or an old mark may be reported. A part with no readable reference or with values
 * missing has its own text.
 */
#include "Verify.h"

namespace quilvane {

int CountMismatches(const SampleArray& actual, const SampleArray& expected, SampleArray& marks) {
  int count = 0;
  for (std::size_t i = 0; i < actual.size(); ++i) {
    if (actual[i] != expected[i]) {
      ++count;
      marks[i] = kMismatchMark;
    }
  }
  return count;
}

const VerifyCase& VerifyCaseFor(int viewMode) {
  // Static, so that the returned reference stays valid after the call.
  static const VerifyCase kReal{"ram_0_real.txt",
                                "FFT result (real part) does not match at the line number ",
                                "Congratulation!! FFT result (real part) matches.",
                                "FFT result (real part) not verified: ",
                                "FFT result (real part) incomplete: "};
  static const VerifyCase kImag{"ram_0_imag.txt",
                                "FFT result (imag part) does not match at the line number ",
                                "Congratulation!! FFT result (imag part) matches.",
                                "FFT result (imag part) not verified: ",
                                "FFT result (imag part) incomplete: "};
  return viewMode == 0 ? kReal : kImag;
}

std::string VerdictText(const VerifyCase& c, int mismatchCount, const SampleArray& marks) {
  if (mismatchCount == 0) return c.matchText;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    if (marks[i] != 0) return c.mismatchText + std::to_string(i + 1);
  }
  // Reached when the count is not zero but no entry is marked: the text then ends without a
  // number.
  return c.mismatchText;
}

std::string NotVerifiedText(const VerifyCase& c, const std::string& referenceFile) {
  return c.notVerifiedText + referenceFile + kNotReadableSuffix;
}

std::string IncompleteText(const VerifyCase& c, int arrived) {
  return c.incompleteText + std::to_string(arrived) + " of " + std::to_string(kSampleCount) + " values arrived";
}

}  // namespace quilvane
