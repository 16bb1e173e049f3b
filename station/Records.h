#pragma once

#include "Diagnosis.h"

#include <optional>
#include <string>
#include <vector>

#include "FftResult.h"
#include "Analysis.h"
#include "Judge.h"
#include "Measurements.h"

namespace quilvane {

// What became of one command of the list on one board.
struct CommandRecord {
  std::string command;     // as given: "real", "run 5"
  std::string start;       // ISO 8601, UTC
  double seconds = 0;
  std::optional<int> bytes;            // a fetch's
  std::optional<std::string> verdict;  // a verification's
  StepOutcome outcome = StepOutcome::Passed;
  std::string message;                 // for a failure or an error, what a stop cut, why it is marginal
  // Passed, with a figure inside a marginal band of its limits.
  bool marginal = false;
  // A stop cut the command short: what it did not finish is neither passed
  // nor failed.
  bool stopped = false;
  std::vector<Mismatch> mismatches;    // of a failed verification
  // --measure or --limits: one per spectrum the command showed, a run's in
  // frame order, with its limit checks.
  std::vector<MeasureOutcome> measures;
};

// How a step ended, as the store keeps it and the reports name it: a
// record that a stop cut and nothing else judged is cut.
StepOutcome OutcomeOf(const CommandRecord& record);

// The record of a step as the judge saw it.
CommandRecord RecordOf(const StepResult& step, const Judgement& judgement);

struct IterationRecord {
  int iteration = 1;
  std::vector<CommandRecord> commands;
  // selftest --diagnose: the faults that explain what the board returned.
  std::optional<dsp::Diagnosis> diagnosis;
  bool Passed() const;
};

// A board's whole session, for the reports.
struct BoardRecord {
  std::string port;
  std::string product;
  std::string serial;
  std::string boardId;
  std::string start;
  // The unit under test (the port's USB serial number unless named), the
  // station and the operator, kept with every run and in every report.
  std::string dut;
  std::string station;
  std::string operatorName;
  // The limits file in force: its name, version and SHA-256; empty without.
  std::string limitsName;
  std::string limitsVersion;
  std::string limitsHash;
  std::vector<IterationRecord> runs;
  std::optional<Spectrum> spectrum;  // the last one shown
};

// One line for a board after repeated runs: passes, failures and the
// fastest, median and slowest time of each command.
std::string SummaryLine(const BoardRecord& board);

// ISO 8601 with milliseconds, UTC.
std::string NowIso8601();

}  // namespace quilvane
