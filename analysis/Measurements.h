#pragma once

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "FftResult.h"
#include "Translate.h"

namespace quilvane {

// The figures an A/D path is judged by, after IEEE Std 1241, from one
// spectrum's power P[k] = re^2 + im^2 in the first Nyquist zone (bins 1-511).
// The band the fundamental and the noise are taken from: DC and bin 1 hold
// the converter's offset and drift, Nyquist has no phase to measure.
inline constexpr int kFirstMeasuredBin = 2;
inline constexpr int kLastMeasuredBin = 511;
inline constexpr int kFirstHarmonic = 2;
inline constexpr int kLastHarmonic = 5;
// A tone further than this from its bin, in bins, leaks: not coherent.
inline constexpr double kCoherenceBins = 0.05;

struct HarmonicMark {
  int order = 0;
  int bin = 0;  // where it lands, folded into 1-511
  // Its own bins' power against the fundamental's; -inf where every one of
  // its bins belongs to the fundamental or an earlier harmonic.
  double levelDbc = 0;
};

struct Measurement {
  int fundamentalBin = 0;
  double fundamentalHz = 0;  // interpolated as the peak table does
  double levelDbfs = 0;      // a full-scale sine reads 0
  double snrDb = 0;
  double sinadDb = 0;
  double thdDbc = 0;
  double sfdrDbc = 0;
  double enobBits = 0;
  double noiseFloorDbfs = 0;  // per bin
  std::vector<HarmonicMark> harmonics;
  // Bins outside the band (DC, 1, Nyquist) that hold more than the
  // fundamental, which the figures then leave out; each with its level.
  std::vector<std::pair<int, double>> largerOutside;
  bool coherent = true;
  // The nearest frequency with a prime number of cycles in 1024 samples.
  int coherentCycles = 0;
  double coherentHz = 0;
};

// The figures by the names the reports give them, with their units and the
// decimals the lines print.
struct NamedFigure {
  const char* key;
  const char* unit;
  int decimals;
  double Measurement::*value;
  const char* label;  // as a sentence names it: "SNR 58.2 dB ..."
};
inline constexpr NamedFigure kNamedFigures[] = {
    {"fundamental_hz", "Hz", 2, &Measurement::fundamentalHz, "fundamental"},
    {"level_dbfs", "dBFS", 1, &Measurement::levelDbfs, "level"},
    {"snr_db", "dB", 1, &Measurement::snrDb, "SNR"},
    {"sinad_db", "dB", 1, &Measurement::sinadDb, "SINAD"},
    {"thd_dbc", "dBc", 1, &Measurement::thdDbc, "THD"},
    {"sfdr_dbc", "dBc", 1, &Measurement::sfdrDbc, "SFDR"},
    {"enob_bits", "bits", 1, &Measurement::enobBits, "ENOB"},
    {"noise_floor_dbfs", "dBFS", 1, &Measurement::noiseFloorDbfs, "noise floor"}};

// A measurement, or why a spectrum has none: the program's words for the
// command line, reports and SCPI, and their translation for the window.
// How a measured figure stands against its limits (Limits.h): within them,
// within them but inside a marginal band, or outside them.
enum class LimitOutcome { Passed, Marginal, Failed };

// The limits of one figure of kNamedFigures, each side optional. A value
// below low or above high fails; one within them but below marginalLow or
// above marginalHigh is marginal. A value equal to a limit is within it.
struct FigureLimit {
  std::string key;  // "snr_db"
  std::optional<double> low, high, marginalLow, marginalHigh;
};

// One figure held against its limits.
struct LimitCheck {
  FigureLimit limit;
  double value = 0;
  LimitOutcome outcome = LimitOutcome::Passed;
};

struct MeasureOutcome {
  std::optional<Measurement> measurement;
  NoteText missing;
  // Under limits, each limited figure held against them; a spectrum
  // without a measurement fails them all at once (limitsUnmet).
  std::vector<LimitCheck> limits = {};
  bool limitsUnmet = false;
};

// P of every bin, NaN where either part did not arrive.
std::vector<double> PowerBins(const Spectrum& s);

// fundamentalHz: the bin nearest it is the fundamental (it must be in bins
// 2-511); otherwise the largest in bins 2-511.
MeasureOutcome Measure(const Spectrum& s, std::optional<double> fundamentalHz = std::nullopt);
MeasureOutcome MeasurePower(std::span<const double> power, std::optional<double> fundamentalHz = std::nullopt);

// The largest prime number of cycles nearest `bins`, from 2 to 511.
int NearestPrimeCycles(double bins);

// One decimal; infinities as "inf" and "-inf"; never "-0.0".
std::string Figure(double v, int decimals = 1);

// "measure: fundamental F Hz L dBFS, SNR S dB, ..."; "measure: none (WHY)".
std::string MeasureLine(const MeasureOutcome& outcome);
// Empty for a coherent tone.
std::string CoherenceHint(const Measurement& m);

// The finite values' mean and spread, and how many were infinite (a
// spectrum without noise); only where every value was infinite is the
// mean their infinity.
struct Spread {
  double mean = 0;
  double sd = 0;  // the sample standard deviation; 0 for one value
  int plusInfinite = 0;
  int minusInfinite = 0;
};
// Mean and spread of figures as they come, for runs of any length.
class RunningSpread {
 public:
  void Add(double v);
  int Count() const { return m_count; }
  Spread Value() const;

 private:
  int m_count = 0;
  int m_finite = 0;
  double m_mean = 0;  // of the finite values
  double m_squares = 0;
  int m_plusInfinity = 0;
  int m_minusInfinity = 0;
};

// Over the frames of a run that had a measurement; with none, there is no
// figure to give.
struct MeasureSummary {
  int frames = 0;
  Spread snr, sinad, thd, sfdr, enob, level;
};
MeasureSummary Summarise(std::span<const MeasureOutcome> outcomes);
std::string MeasureSummaryLine(const MeasureSummary& summary);

}  // namespace quilvane
