#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "Encodings.h"

namespace quilvane {

enum class ShownSpectrum { None, Real, Imag, Magnitude };

// Whether a fetched part was compared with its reference file. Incomplete:
// its block came short, so it was not compared.
enum class Verification { None, Done, ReferenceUnreadable, Incomplete };

// One half of the board's result as the last fetch of that half left it.
struct SpectrumPart {
  bool fetched = false;
  // Records of the last fetch that arrived; they are always the first ones,
  // and the bins after them hold nothing that came from this fetch.
  int arrived = 0;
  // The half of the board's result as it stands: decoded from the last
  // block of this part, bins past `arrived` from whatever came before, as
  // the classic magnitude has always read them. Everything that shows or
  // judges a fetched part looks only at bins that Has().
  SampleArray values{};
  std::int64_t fetchedAtMs = 0;  // wall clock, ms since the epoch
  Verification verification = Verification::None;
  std::string reference;  // the file compared against, as opened
  SampleArray expected{};  // meaningful when verification is Done
  int mismatchCount = 0;   // when verification is Done
  std::string verdict;     // the classic title of the part, in test mode
  // The block's bytes as received (up to 5120; trailing bytes are not its
  // own), and which fetch of this part it was, counted from 1.
  std::vector<std::uint8_t> block;
  int fetchNumber = 0;

  // Records that arrived but are not a value (four hex digits and a
  // carriage return): missing bins, never taken for numbers.
  std::bitset<kSampleCount> garbled;

  bool Has(int bin) const {
    return fetched && bin >= 0 && bin < arrived && !garbled.test(static_cast<std::size_t>(bin));
  }
  // The values this fetch gave.
  int Values() const { return fetched ? arrived - static_cast<int>(garbled.count()) : 0; }
  // The bins from 0 that all hold values: as far as a line through them can be drawn.
  int FirstMissing() const;
  bool HasExpected(int bin) const {
    return verification == Verification::Done && bin >= 0 && bin < static_cast<int>(expected.size());
  }
};

// The board's result since the last FFT command, with where it came from and
// what was checked: what the classic plot, the panel, the CSV and the
// reports all show.
struct Spectrum {
  SpectrumPart re;
  SpectrumPart im;
  ShownSpectrum shown = ShownSpectrum::None;
  bool testMode = false;
  std::string port;
  // A live run's traces over its frames, empty where none is kept: the
  // averaged magnitude and the max and min holds, NaN where a bin never came.
  std::vector<double> average;
  std::vector<double> maxHold;
  std::vector<double> minHold;

  const SpectrumPart& Part(bool imag) const { return imag ? im : re; }
  SpectrumPart& Part(bool imag) { return imag ? im : re; }
};

// Records of a block whose first `bytes` bytes arrived: a record counts once
// its four digits are in, as those are all that is decoded of it.
int RecordsArrived(int bytes);

}  // namespace quilvane
