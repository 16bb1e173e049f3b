#pragma once

#include <QByteArray>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quilvane {

// The runs a yield or a trend is taken over: each bound may be empty.
struct YieldFilter {
  std::string since;    // ISO 8601; runs that started at or after it
  std::string until;    // ISO 8601; runs that started before it
  std::string station;  // the run's station
  std::string limits;   // the name of the limits file the run met
};

// The boards (distinct units under test) of the runs, each counted once by
// its last run; runs that name no unit are counted apart.
struct YieldCounts {
  std::int64_t runs = 0;
  std::int64_t failedRuns = 0;  // every run that did not pass, retests and units unknown included
  std::int64_t runsWithoutDut = 0;
  std::int64_t boards = 0;
  std::int64_t passedFirstTime = 0;     // first and last run passed
  std::int64_t passedAfterRetest = 0;   // last run passed, first did not
  std::int64_t failed = 0;              // last run did not pass
  std::int64_t retests = 0;             // runs after a board's first
  std::int64_t retestedBoards = 0;
};

// A board tested more than once.
struct YieldRetest {
  std::string dut;
  std::int64_t runs = 0;
  bool firstPassed = false;
  bool lastPassed = false;
};

// Why runs failed: a limit crossed ("snr_db below low"), or for a run that
// crossed none, its first step of its worst outcome ("abs error"), or
// "unfinished". A run counts once for each of its causes.
struct YieldCause {
  std::string cause;
  std::int64_t runs = 0;
};

// One measured figure under one set of limits over every measured step of
// the runs.
struct YieldFigure {
  std::string name;
  std::optional<double> low, high;
  std::int64_t count = 0;  // values that are numbers
  double mean = 0;
  std::optional<double> sd;   // sample standard deviation; none below 2 values
  std::optional<double> cpk;  // none without a spread
  std::int64_t outside = 0;   // values that failed their limits
  std::int64_t marginal = 0;
};

struct YieldReport {
  YieldCounts counts;
  std::vector<YieldRetest> retested;
  std::vector<YieldCause> causes;
  std::vector<YieldFigure> figures;
};

// Cpk = min(USL - mean, mean - LSL) / (3 sd), the side without a limit left
// out; none without a limit or a spread.
std::optional<double> Cpk(std::optional<double> low, std::optional<double> high, double mean,
                          std::optional<double> sd);
// The share of a part in a whole, as the lines print it: "75.0%"; "-" of none.
std::string Percent(std::int64_t part, std::int64_t whole);

// A figure's parts as its line prints them: its limits ("in 60..80 dB",
// ">= 60 dB"), the mean and sd to two decimals more than the figure's own
// and Cpk to two, "-" for none. The window's table shows the same.
struct FigureTexts {
  std::string limits, mean, sd, cpk;
};
FigureTexts FigureTextsOf(const YieldFigure& figure);
// How a retested board ended: "passed first time", "passed after retest" or
// "failed".
const char* RetestResult(const YieldRetest& retest);

// The lines `yield` prints, each section as it comes.
std::string YieldCountLines(const YieldCounts& counts);
std::string RetestLine(const YieldRetest& retest);
std::string CauseLine(const YieldCause& cause, std::int64_t failedRuns);
std::string FigureLine(const YieldFigure& figure);
QByteArray YieldJson(const YieldReport& report, const YieldFilter& filter);

}  // namespace quilvane
