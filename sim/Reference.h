#pragma once

#include <string>
#include <vector>

#include "Firmware.h"

namespace quilvane::sim {

// The test input that the sample file carries: tones and a little noise,
// fixed for good so that the reference spectra never change.
FftVector ReferenceInput();

// One value as 16 base-2 digits, two's complement, most significant first.
std::string BinaryDigits(std::int16_t value);

struct SampleFile {
  std::string name;
  std::string text;
};
// FixedIn.txt, ram_0_real.txt and ram_0_imag.txt for the input, one value
// per line, the spectra being what the board computes for it.
std::vector<SampleFile> SampleFiles(const FftVector& input);
// Writes the reference input's files into dir.
bool WriteReference(const std::string& dir, std::string* error);

}  // namespace quilvane::sim
