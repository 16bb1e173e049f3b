#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "FftResult.h"

namespace quilvane {

enum class Trace { Real, Imag, Magnitude, ExpectedReal, ExpectedImag, Average, MaxHold, MinHold };

inline constexpr double kDbfsFloor = -120.0;
// The first Nyquist zone: peaks are looked for in bins 1 to this one.
inline constexpr int kLastPeakBin = 511;

double BinHz(double bin);
// A bin's power and magnitude, in counts: the one definition every view,
// measurement and average uses.
double Power(double re, double im);
double Magnitude(double re, double im);

// The record of a fetched part from the half of the raw result that its
// block went into: values decoded from all 1024 records, arrived from the
// block's own length. The verification is left undone.
void TakeBlock(SpectrumPart& part, const std::uint8_t* half, const std::vector<std::uint8_t>& block);

// Verifies a part against its reference values (null: the file could not be
// read) and writes the verdict; only a whole part is compared. marks gets
// the classic 9999 where a value differs; the count and verdict agree with
// Mismatches() by construction.
void VerifyPart(SpectrumPart& part, bool imag, const SampleArray* expected, SampleArray& marks);
// 20 log10(|counts| / 32768), never below the floor (0 counts included).
double Dbfs(double counts);

// A trace's value at a bin, or nothing where the bin did not arrive, its part
// was not fetched or (for the expected traces) was not verified. The
// magnitude needs both parts.
std::optional<double> TraceValue(const Spectrum& s, Trace trace, int bin);
// The magnitude of every bin, NaN where it is missing.
std::vector<double> MagnitudeBins(const Spectrum& s);

struct Peak {
  int bin = 0;
  double hz = 0;
  // Where the parabola through the dB levels of the bin and its two
  // neighbours has its vertex, and the level there.
  double interpolatedHz = 0;
  double levelDbfs = 0;
  double levelCounts = 0;
};

// The peak at a bin, interpolated through it and its neighbours; a missing
// neighbour, or one at or below the floor, leaves it at the bin.
Peak PeakAt(std::span<const double> magnitude, int bin);

// The n largest local maxima of the magnitude, largest first: bins 1 to 511
// above their left neighbour and not below their right one. NaN is missing
// and takes part in no peak.
std::vector<Peak> FindPeaks(std::span<const double> magnitude, int n);

struct Mismatch {
  bool imag = false;
  int bin = 0;
  int expected = 0;
  std::optional<int> fetched;  // nothing where the bin did not arrive
};

// Every bin of a verified part that differs from its reference or did not
// arrive: the real part's first, each in bin order.
std::vector<Mismatch> Mismatches(const Spectrum& s);
std::vector<Mismatch> Mismatches(const Spectrum& s, bool imag);
// A fetched part against a golden board's: every bin the golden part holds
// that is missing from `fetched` or further from it than `toleranceLsb`,
// the golden value as the expected one.
std::vector<Mismatch> GoldenMismatches(const SpectrumPart& fetched, const SpectrumPart& golden, bool imag,
                                       double toleranceLsb);

// The spectrum as a table, one row per bin after a header: bin, frequency,
// the view shown, the parts, magnitude and dBFS, and in test mode the
// expected values and which parts mismatch, then a live run's average and
// holds where it kept them. Cells of anything that did not arrive are empty.
// With ',' this is the CSV file.
std::string SpectrumTable(const Spectrum& s, char separator);

// Shortest text that reads back as the same double.
std::string FormatNumber(double v);

// Readout texts: a value in counts with its dBFS, "123 (-48.5 dBFS)"; the
// change from a to b, "-9500.1 (-6.3 dB)"; "missing" for what is not there.
// Whole counts show whole, others with one decimal.
std::string ReadingText(const std::optional<double>& counts);
std::string DeltaText(const std::optional<double>& a, const std::optional<double>& b);
// The same on one scale, for a cell with room for one figure: counts ("123",
// "-9500.1") or decibels ("-48.5", a change "-6.3 dB").
std::string ReadingText(const std::optional<double>& counts, bool dbfs);
std::string DeltaText(const std::optional<double>& a, const std::optional<double>& b, bool dbfs);

}  // namespace quilvane
