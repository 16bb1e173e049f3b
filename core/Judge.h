#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Analysis.h"
#include "FftResult.h"
#include "Limits.h"
#include "Measurements.h"
#include "ProtocolDriver.h"

namespace quilvane {

// How a step ended, as every front end, report and store names it.
enum class StepOutcome { Passed, Failed, Error, Cut, Skipped };
const char* StepOutcomeName(StepOutcome outcome);
// The same word in the reader's language, for the window; the store, the
// reports and the command line keep StepOutcomeName's.
QString StepOutcomeText(StepOutcome outcome);
// Error outweighs a failure, a failure a cut, a cut a skip, a skip a pass.
int Severity(StepOutcome outcome);

// What one step did, as it happened, whoever asked for it: a button, a
// command of the list, a SCPI call, a live frame or a self-test vector.
struct StepResult {
  std::string command;       // "test-input", "real", "frame 3", "selftest impulse:0"
  std::int64_t startMs = 0;  // wall clock, ms since the epoch
  std::int64_t endMs = 0;

  // Test Input: the sample file was refused, so nothing went out.
  bool sampleFileUnreadable = false;
  std::optional<UploadResult> upload;
  // A fetch: its block as it came.
  std::optional<BlockResult> block;
  bool imag = false;
  // The record as the step left it, for a step that fetched or showed.
  std::shared_ptr<const Spectrum> spectrum;
  // The step showed the magnitude (Absolute, a live frame): its spectrum's
  // A/D figures are what is measured and held against limits.
  bool measured = false;

  // A live frame: a block ended short, or the line went during the frame.
  struct Frame {
    bool bad = false;
    bool lineLost = false;
  };
  std::optional<Frame> frame;
  // A self-test vector: whether the upload and both fetches ran to their
  // end, whether the result is within tolerance, and its line.
  struct Vector {
    bool complete = false;
    bool passed = false;
    std::string line;
    std::vector<Mismatch> mismatches;
  };
  std::optional<Vector> vector;

  // A stop cut the step: what it did not finish is neither passed nor
  // failed. cutWhat names it ("the upload", "the fetch", "frame 4").
  bool cut = false;
  std::string cutWhat;
  // Nothing was checked at all (a live run stopped before any whole frame).
  bool skipped = false;
  std::string skippedWhy;
};

// The rules in force besides the reference files that test mode reads: a
// golden board's spectrum that each whole part is held against.
struct JudgeRules {
  const Spectrum* golden = nullptr;
  std::string goldenName;  // "run 5 step 3"
  double toleranceLsb = 0;
  // A measured step's figures: taken when asked for or when limits judge
  // them, of the tone nearest fundamentalHz where one is given.
  bool measure = false;
  std::optional<double> fundamentalHz = std::nullopt;
  const LimitSet* limits = nullptr;
};

// What a step's result comes to under the rules.
struct Judgement {
  StepOutcome outcome = StepOutcome::Passed;
  std::string message;  // why it is not a pass; what a stop cut
  // The reference file's verdict (test mode), and the golden comparison's
  // line; where both judged a part, both are kept and the worse decides.
  std::optional<std::string> verdict;
  std::optional<std::string> golden;
  std::vector<Mismatch> mismatches;        // against the reference file or the vector's model
  std::vector<Mismatch> goldenMismatches;  // against the golden part
  // A measured step's figures, with their limit checks under limits.
  std::optional<MeasureOutcome> measure;
  bool marginal = false;  // passed, with a figure inside a marginal band
  // Which of the exit statuses' causes the step shows.
  bool mismatch = false;    // a part or vector differs
  bool incomplete = false;  // an upload or a block came short
  bool noInput = false;     // a reference or sample file, or a golden part, was not there
  bool outsideLimits = false;  // a measured figure failed its limits, or there was none

  // Both verdicts of a part, for the one column a store or a report has.
  std::optional<std::string> Verdicts() const;
};

// The one judge: a pure function of a step's result and the rules.
Judgement Judge(const StepResult& step, const JudgeRules& rules = {});

// ISO 8601 with milliseconds, UTC, of a wall-clock time in ms since the epoch.
std::string Iso8601(std::int64_t ms);
std::int64_t WallClockMs();

}  // namespace quilvane
