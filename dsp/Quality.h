#pragma once

#include <array>

#include "Encodings.h"
#include "FixedFft.h"

namespace quilvane::dsp {

// The double-precision DFT divided by 1024: what the board's FFT
// approximates, with the same sign convention.
void ScaledDft(const FftVector& samples, std::array<double, kFftSize>& real, std::array<double, kFftSize>& imag);

// How a fetched result compares with the model and with the exact transform.
struct VectorQuality {
  int mismatches = 0;        // bins of both parts that differ from the model, or never came
  double maxErrorLsb = 0;    // the largest |fetched - DFT/1024| over both parts
  double snrDb = 0;          // DFT power over error power; infinite when they agree exactly
  bool Passes(double toleranceLsb) const { return mismatches == 0 || maxErrorLsb <= toleranceLsb; }
};

// arrivedRe/arrivedIm: how many bins of each part came (the rest count as
// mismatches and take no part in the error).
VectorQuality Judge(const FftVector& samples, const SampleArray& re, int arrivedRe, const SampleArray& im,
                    int arrivedIm);

}  // namespace quilvane::dsp
