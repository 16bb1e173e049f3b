#pragma once

#include <string>

#include "Encodings.h"

namespace quilvane {

inline constexpr std::int32_t kMismatchMark = 9999;

// Counts the entries where actual and expected differ and marks each of them
// with 9999 in marks; entries that agree are not written.
int CountMismatches(const SampleArray& actual, const SampleArray& expected, SampleArray& marks);

struct VerifyCase {
  const char* referenceFile;
  const char* mismatchText;  // followed directly by the line number
  const char* matchText;
  const char* notVerifiedText;  // followed by the file name and kNotReadableSuffix
  const char* incompleteText;   // followed by "N of 1024 values arrived"
};

inline constexpr const char* kNotReadableSuffix = " cannot be read";

// The real part for view mode 0, the imaginary part for any other value.
const VerifyCase& VerifyCaseFor(int viewMode);

// The verdict for the marks of a finished comparison: the first differing
// line, counted from 1, or the congratulation.
std::string VerdictText(const VerifyCase& c, int mismatchCount, const SampleArray& marks);

// The verdict when the reference file could not be read: no comparison was
// made, so nothing passed.
std::string NotVerifiedText(const VerifyCase& c, const std::string& referenceFile);

// The verdict of a part whose block came short: values that did not arrive
// are not compared, so the part neither matches nor fails.
std::string IncompleteText(const VerifyCase& c, int arrived);

}  // namespace quilvane
