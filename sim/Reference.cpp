#include "Reference.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "Firmware.h"

namespace quilvane::sim {

FftVector ReferenceInput() {
  AdSignal spec;
  spec.tones = {{1907.0, 19000.0}, {4770.0, 9000.0}, {8300.0, 3000.0}};
  spec.noise = 200.0;
  spec.seed = 20261217;
  std::mt19937 rng(spec.seed);
  return SynthesiseSignal(spec, rng);
}

std::string BinaryDigits(std::int16_t value) {
  const auto bits = static_cast<std::uint16_t>(value);
  std::string out(16, '0');
  for (int b = 0; b < 16; ++b) {
    if (((bits >> (15 - b)) & 1u) != 0) out[static_cast<std::size_t>(b)] = '1';
  }
  return out;
}

namespace {

bool WriteValues(const std::string& path, const FftVector& values, std::string* error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const std::int16_t v : values) out << BinaryDigits(v) << '\n';
  out.close();
  if (!out) {
    if (error != nullptr) *error = path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

bool WriteReference(const std::string& dir, std::string* error) {
  return WriteSampleFiles(dir, ReferenceInput(), error);
}

bool WriteSampleFiles(const std::string& dir, const FftVector& input, std::string* error) {
  FftVector real{};
  FftVector imag{};
  FixedPointFft(input, real, imag);
  return WriteValues(dir + "/FixedIn.txt", input, error) &&
         WriteValues(dir + "/ram_0_real.txt", real, error) &&
         WriteValues(dir + "/ram_0_imag.txt", imag, error);
}

}  // namespace quilvane::sim
