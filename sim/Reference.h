#pragma once

#include <string>

#include "Firmware.h"

namespace quilvane::sim {

// The test input that the sample file carries: tones and a little noise,
// fixed for good so that the reference spectra never change.
FftVector ReferenceInput();

// One value as 16 base-2 digits, two's complement, most significant first.
std::string BinaryDigits(std::int16_t value);

// Writes FixedIn.txt, ram_0_real.txt and ram_0_imag.txt into dir, one value
// per line, the spectra being what the board computes for the input.
bool WriteSampleFiles(const std::string& dir, const FftVector& input, std::string* error);
// The same for the reference input.
bool WriteReference(const std::string& dir, std::string* error);

}  // namespace quilvane::sim
