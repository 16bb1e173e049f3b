#pragma once

#include <cstdint>
#include <string>

#include "Diagnosis.h"
#include "Quality.h"
#include "QuilvaneDlg.h"
#include "FftResult.h"

namespace quilvane {

struct SelfTestResult {
  std::string vector;
  bool complete = false;  // the upload and both fetches ran to their end
  dsp::VectorQuality quality;
  bool passed = false;  // bit-exact, or within the tolerance
  // What the board returned, the model's result as the expected values, so
  // that the mismatching bins show as they do in test mode.
  Spectrum spectrum;
  std::int64_t startMs = 0;  // wall clock
  std::int64_t endMs = 0;
};

// "selftest impulse:0: bit-exact, max 0.5 LSB, SNR 96.3 dB" or with
// "3 mismatches" (or "1 mismatch") in place of "bit-exact"; "SNR inf dB"
// when there is no error at all.
std::string SelfTestLine(const SelfTestResult& r);

// One vector of the battery on the board, through the dialog's handlers: the
// upload's test lines and pauses, "f", "r", "i"; then the result against the
// board's model and against the exact transform.
SelfTestResult RunSelfTestVector(CQuilvaneDlg& dlg, const std::string& name, const dsp::FftVector& samples,
                                 double toleranceLsb);

// What the board returned, for a diagnosis.
dsp::BoardResponse ResponseOf(const SelfTestResult& r);

// The vector's run as a step for the judge; stopped: a stop came, so a
// vector that did not finish was cut rather than failed.
StepResult VectorStep(const SelfTestResult& r, bool stopped);

}  // namespace quilvane
