#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Averaging.h"
#include "BoardLink.h"

namespace quilvane {

inline constexpr int kExitOk = 0;
inline constexpr int kExitMismatch = 1;
inline constexpr int kExitNoBoard = 2;
inline constexpr int kExitShortFetch = 3;
inline constexpr int kExitUsage = 64;
inline constexpr int kExitNoInput = 66;
inline constexpr int kExitUnavailable = 69;
inline constexpr int kExitIoError = 74;

// The worse of two exit statuses, in the order that comes first when several
// apply: a board that went away (2), then 3, 66, 1; an output that could not
// be written (74) outweighs only success.
int WorseStatus(int a, int b);

struct ProgramArgs {
  PortChoice ports;
  bool help = false;
  bool version = false;
  // The window's: start with the analysis panel hidden, this time only.
  bool classic = false;
  // The command-line program's.
  std::string png;
  std::string csv;
  std::string trace;   // --trace FILE, "-" for standard error
  std::string rawDir;  // --raw DIR
  int peaks = 0;
  bool mismatches = false;
  bool measure = false;                 // --measure: the A/D figures of each spectrum
  std::optional<double> fundamentalHz;  // --fundamental HZ
  AverageSettings average;
  bool holdMax = false;
  bool holdMin = false;
  std::string dataDir;  // --data: the sample and reference files' folder
  double waitBoardSeconds = -1;  // --wait-board; below 0: not given
  bool all = false;     // every board found, each on its own thread
  std::string report;   // JUnit XML
  std::string json;
  int repeat = 1;
  std::vector<std::string> vectors;  // --vectors; empty: the default battery
  std::string faults = "catalogue";  // --faults: the fault set of the matrix and the plan
  bool faultsGiven = false;          // selftest --diagnose ranks all unless --faults says otherwise
  bool diagnose = false;             // --diagnose
  int cover = 2;                     // --cover K: the plan catches each fault K times
  double budget = 0;                 // --budget SECONDS of board time for the plan; 0: none
  double tolerance = -1;             // --tolerance LSB; below 0: bit-exact only
  std::string writeVector;           // --write-vector NAME DIR
  std::string writeVectorDir;
  bool reconnect = false;
  int fetchIdleMs = 0;     // 0: the default
  int fetchTimeoutMs = 0;  // 0: the default
  std::vector<std::string> commands;
  // serve: the board as a SCPI instrument on TCP, at --listen ADDR:PORT
  // (empty: 127.0.0.1:5025).
  bool serve = false;
  std::string listen;
  // --db PATH or postgresql://USER@HOST[:PORT]/DB: the results store; empty:
  // QUILVANE_DB, or none.
  std::string db;
  // A question to the store instead of a board: "history", "show", "export",
  // "yield" or "trend".
  std::string query;
  std::int64_t queryRun = 0;  // show RUN, export RUN
  std::string historyBoard;   // --board SERIAL|PORT
  bool historyFailed = false;  // --failed
  std::string historySince;   // --since DATE
  int historyLimit = 0;       // --limit N
  std::string until;          // --until DATE: yield and trend
  std::string trendFigure;    // trend MEASUREMENT: a key of kNamedFigures
  std::string svg;            // --svg FILE: the trend as SVG
  bool histogram = false;     // --histogram: the trend's values as a histogram
  // --golden RUN[:STEP]: each fetched part is compared with the spectrum the
  // store kept (at STEP, or the run's last), within --tolerance.
  std::int64_t goldenRun = 0;
  int goldenStep = 0;
  // --golden-partial: a kept part that came short is compared on the bins
  // it holds; without it, such a golden spectrum is refused.
  bool goldenPartial = false;
  // --limits FILE: each measured spectrum judged against a limits file;
  // with yield or trend, the name of the limits the runs met.
  std::string limits;
  // The unit under test, the station and the operator kept with each run:
  // --dut SERIAL (default: the port's USB serial number), --station NAME
  // (default: the host name), --operator NAME; with yield or trend,
  // --station picks that station's runs.
  std::string dut;
  std::string station;
  std::string operatorName;
  // Not options: the program sets them. The command line as given, for the
  // store; whether standard error is a terminal.
  std::string commandLine;
  bool terminalProgress = false;
};

enum class Program { Window, Cli };

// --port PATH (repeatable), --simulate, --help, --version; the window also
// --classic; the command-line program also --png FILE, --csv FILE,
// --peaks N, --mismatches, --average N|exp:ALPHA, --hold max|min,
// --wait-board SECONDS, --reconnect, --fetch-idle MS, --fetch-timeout MS and
// the COMMAND words ("run" takes its count with it: "run 5").
bool ParseProgramArgs(const std::vector<std::string>& args, Program program, ProgramArgs& out,
                      std::string* error);
bool IsCliCommand(const std::string& word);
// The instant an ISO 8601 date or time names (local time without a zone),
// as the store writes its times: UTC to the millisecond, so that comparing
// the texts compares the instants. Nothing for any other text.
std::optional<std::string> SinceInstant(const std::string& text);
std::string GuiUsage();
std::string CliUsage();
// A usage error of quilvane or quilvane-cli, in the user's language.
std::string UsageError(std::string_view program, const std::string& what);

}  // namespace quilvane
