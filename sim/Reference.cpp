/*
 * Builds a fixed test signal, transforms it and writes input and spectra as text files of binary
 * numbers. WriteReference chains the steps: ReferenceInput makes the samples, SampleFiles runs the
 * FFT and formats the three vectors in memory, and only then are files opened.
 */
#include "Reference.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <utility>

#include "Firmware.h"

namespace quilvane::sim {

FftVector ReferenceInput() {
  AdSignal spec;
  spec.tones = {{1907.0, 19000.0}, {4770.0, 9000.0}, {8300.0, 3000.0}};
  spec.noise = 200.0;
  spec.gaussianRms = 0.0;
  spec.harmonics.clear();
  spec.seed = 20261217;
  // SynthesiseSignal doesn't read spec.seed, so the generator has to be seeded with it here.
  std::mt19937 rng(spec.seed);
  return SynthesiseSignal(spec, rng);
}

std::string BinaryDigits(std::int16_t value) {
  const auto bits = static_cast<std::uint16_t>(value);
  std::string out(16, '0');
  for (int b = 0; b < 16; ++b) {
    // Character 0 takes bit 15, the sign: -2 gives fifteen ones and a final 0.
    if (((bits >> (15 - b)) & 1u) != 0) out[static_cast<std::size_t>(b)] = '1';
  }
  return out;
}

std::vector<SampleFile> SampleFiles(const FftVector& input) {
  FftVector real{};
  FftVector imag{};
  // No variant is passed, so faults chosen for a simulated board don't reach these spectra.
  FixedPointFft(input, real, imag);
  std::vector<SampleFile> files;
  using Named = std::pair<const char*, const FftVector*>;
  for (const auto& [name, values] : {Named{"FixedIn.txt", &input}, Named{"ram_0_real.txt", &real},
                                     Named{"ram_0_imag.txt", &imag}}) {
    std::string text;
    for (const std::int16_t v : *values) text += BinaryDigits(v) + '\n';
    files.push_back({name, std::move(text)});
  }
  return files;
}

bool WriteReference(const std::string& dir, std::string* error) {
  for (const SampleFile& file : SampleFiles(ReferenceInput())) {
    const std::string path = dir + "/" + file.name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << file.text;
    out.close();
    // Checked after close, which flushes, so a full disk shows up here; so does a failed open.
    // Files written earlier in the loop stay.
    if (!out) {
      if (error != nullptr) *error = path + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

}  // namespace quilvane::sim
