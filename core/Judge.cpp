/*
 * Reduces what happened in one step to an outcome, a message and a set of flags. Judge passes a
 * single Judgement through the upload, fetch, frame, vector and measurement checks, and each
 * problem goes through Raise. Severity therefore picks the outcome, while the order of the checks
 * decides only whose message stands among equals. Flags such as incomplete and mismatch are set
 * directly and stay even when another problem supplies the message.
 */
#include "Judge.h"

#include <QDateTime>
#include <algorithm>
#include <chrono>

#include "Encodings.h"
#include "Translate.h"
#include "Verify.h"

namespace quilvane {

namespace {

// The worse outcome decides, with its message; among equals the first said.
void Raise(Judgement& j, StepOutcome outcome, const std::string& message) {
  // A cut (2) followed by a failure (3) becomes failed with the failure's message; a failure
  // followed by a cut stays as it was.
  if (Severity(outcome) <= Severity(j.outcome)) return;
  j.outcome = outcome;
  j.message = message;
}

void JudgeUpload(const StepResult& s, Judgement& j) {
  if (s.sampleFileUnreadable) {
    // Nothing went: the file's warning says why.
    j.noInput = true;
    Raise(j, StepOutcome::Error, "the sample file cannot be read");
    return;
  }
  // A step that sent no samples has nothing to judge here.
  if (!s.upload) return;
  const UploadResult& u = *s.upload;
  switch (u.end) {
    case UploadEnd::Done: return;
    // A stop by the user is not marked incomplete, unlike the endings below.
    case UploadEnd::Cancelled:
      Raise(j, StepOutcome::Cut, "the upload was cut by a stop");
      return;
    case UploadEnd::NotOpen:
      // The classic handler goes on as if the lines went out; none did.
      j.incomplete = true;
      Raise(j, StepOutcome::Error, "no board is connected: no sample was sent");
      return;
    case UploadEnd::LineLost:
    case UploadEnd::Stalled: break;
  }
  // A lost line and a stall are told alike, by how far the samples got.
  j.incomplete = true;
  Raise(j, StepOutcome::Error,
        "the upload ended after " + std::to_string(u.samplesSent) + " of " + std::to_string(kSampleCount) + " samples");
}

// Needs rules.golden set and a fetched part with all its bins; JudgeFetch checks both before
// calling.
void JudgeGolden(const SpectrumPart& fetched, bool imag, const JudgeRules& rules, Judgement& j) {
  const std::string part = imag ? "imag" : "real";
  const SpectrumPart& golden = rules.golden->Part(imag);
  if (!golden.fetched) {
    // A missing golden part is an error of input, not a mismatch: nothing was compared, so the
    // board is not said to differ.
    j.noInput = true;
    j.golden = "golden: " + rules.goldenName + " kept no " + part + " part to compare with";
    Raise(j, StepOutcome::Error, *j.golden);
    return;
  }
  j.goldenMismatches = GoldenMismatches(fetched, golden, imag, rules.toleranceLsb);
  const std::string within = " (tolerance " + FormatNumber(rules.toleranceLsb) + " LSB)";
  if (j.goldenMismatches.empty()) {
    // A golden part that came short, compared because the user asked for it,
    // says on how much.
    const std::string on = golden.Values() < kBinCount ? " on " + std::to_string(golden.Values()) + " of " +
                                                               std::to_string(kBinCount) + " bins"
                                                         : std::string();
    j.golden = "golden: " + part + " matches " + rules.goldenName + on + within;
    return;
  }
  // The total is the number of bins the golden part holds, since only those could be compared: 3
  // differing against a golden part of 100 values reads "3 of 100 bins".
  j.golden = "golden: " + part + " differs from " + rules.goldenName + " in " +
             std::to_string(j.goldenMismatches.size()) + " of " + std::to_string(golden.Values()) + " bins" + within;
  j.mismatch = true;
  // Appended, so differences from the test reference found earlier stay in the list; a bin that
  // fails both comparisons can appear twice.
  j.mismatches.insert(j.mismatches.end(), j.goldenMismatches.begin(), j.goldenMismatches.end());
  Raise(j, StepOutcome::Failed, *j.golden);
}

// Judge calls this only when the step has a block. The checks run from the transport to the
// content: bytes, then records, then the reference, then the golden board.
void JudgeFetch(const StepResult& s, const JudgeRules& rules, Judgement& j) {
  const BlockResult& block = *s.block;
  const int bytes = static_cast<int>(block.bytes.size());
  if (block.end == BlockWaitEnd::Cancelled) {
    // The part was not taken: there is no verdict to give.
    Raise(j, StepOutcome::Cut, "the fetch was cut by a stop");
    return;
  }
  // No return here: the part that did arrive can still carry a verdict, though this error's
  // message stays.
  if (bytes < kBlockSize) {
    j.incomplete = true;
    Raise(j, StepOutcome::Error,
          "the fetch ended after " + std::to_string(bytes) + " of " + std::to_string(kBlockSize) + " bytes");
  }
  // Without a spectrum there are only the bytes to judge.
  if (!s.spectrum) return;
  const SpectrumPart& part = s.spectrum->Part(s.imag);
  if (bytes >= kBlockSize && part.Values() < kBinCount) {
    // Every byte came, but not every record was a value: the bins that were
    // not are missing, whether or not a reference judges the part.
    j.incomplete = true;
    const std::string missing = IncompleteText(VerifyCaseFor(s.imag ? 1 : 0), part.Values());
    // In test mode the part brings its own verdict, taken over below.
    if (!s.spectrum->testMode) j.verdict = missing;
    Raise(j, StepOutcome::Error, missing);
  }
  if (s.spectrum->testMode) {
    j.verdict = part.verdict;
    switch (part.verification) {
      case Verification::ReferenceUnreadable:
        j.noInput = true;
        // Errors rank equal, so if a short block or missing records were raised above, their
        // message is kept and this one shows only as the verdict.
        Raise(j, StepOutcome::Error, part.verdict);
        break;
      case Verification::Incomplete:
        j.incomplete = true;
        Raise(j, StepOutcome::Error, part.verdict);
        break;
      case Verification::Done:
        if (part.mismatchCount != 0) {
          j.mismatch = true;
          // An assignment, so it has to come before JudgeGolden adds its own entries.
          j.mismatches = Mismatches(*s.spectrum, s.imag);
          Raise(j, StepOutcome::Failed, part.verdict);
        }
        break;
      case Verification::None: break;
    }
  }
  // A part that came short is an error already; its missing bins would only
  // say so again.
  if (rules.golden != nullptr && bytes >= kBlockSize && part.Values() >= kBinCount) {
    JudgeGolden(part, s.imag, rules, j);
  }
}

// The magnitude's figures, held against the limits in force: a figure
// outside them fails the step, one in a marginal band leaves it passed and
// says so; a spectrum with no tone to measure meets no limit.
void JudgeMeasure(const StepResult& s, const JudgeRules& rules, Judgement& j) {
  MeasureOutcome m = Measure(*s.spectrum, rules.fundamentalHz);
  if (rules.limits != nullptr) {
    // With limits in force, a spectrum that cannot be measured fails the step; without them, the
    // outcome is left alone.
    if (!m.measurement) {
      m.limitsUnmet = true;
      j.outsideLimits = true;
      Raise(j, StepOutcome::Failed, "no measurement to hold against the limits: " + m.missing.original);
    } else {
      m.limits = CheckLimits(*m.measurement, *rules.limits);
      // The loop does not stop at the first failure, but the message does come from it, because
      // later failures rank equal.
      for (const LimitCheck& c : m.limits) {
        if (c.outcome != LimitOutcome::Failed) continue;
        j.outsideLimits = true;
        Raise(j, StepOutcome::Failed, LimitMessage(c));
      }
      j.marginal = WorstOf(m.limits) == LimitOutcome::Marginal;
      // The message is set directly, as Raise has no outcome for a marginal pass. A step that
      // already has a problem keeps that problem's message.
      if (j.marginal && j.outcome == StepOutcome::Passed) {
        const auto first = std::find_if(m.limits.begin(), m.limits.end(),
                                        [](const LimitCheck& c) { return c.outcome == LimitOutcome::Marginal; });
        // Relies on WorstOf answering Marginal only when one of the checks is marginal; otherwise
        // first would be the end iterator.
        j.message = LimitMessage(*first);
      }
    }
  }
  // Moved last, once the limits inside it have been read.
  j.measure = std::move(m);
}

}  // namespace

// Fixed English words, independent of the language chosen; StepOutcomeText gives the translated
// ones. A value outside the enumeration reads as "error", matching its rank in Severity.
const char* StepOutcomeName(StepOutcome outcome) {
  switch (outcome) {
    case StepOutcome::Passed: return "passed";
    case StepOutcome::Failed: return "failed";
    case StepOutcome::Error: return "error";
    case StepOutcome::Cut: return "cut";
    case StepOutcome::Skipped: return "skipped";
  }
  return "error";
}

QString StepOutcomeText(StepOutcome outcome) {
  switch (outcome) {
    case StepOutcome::Passed: return QTr("Quilvane", "passed", "a step's outcome");
    case StepOutcome::Failed: return QTr("Quilvane", "failed", "a step's outcome");
    case StepOutcome::Error: return QTr("Quilvane", "error", "a step's outcome");
    case StepOutcome::Cut: return QTr("Quilvane", "cut", "a step's outcome");
    case StepOutcome::Skipped: return QTr("Quilvane", "skipped", "a step's outcome");
  }
  return QTr("Quilvane", "error", "a step's outcome");
}

// The ranking Raise compares by. It is spelled out so that it does not depend on the order of the
// enumerators; a new outcome without a case here ranks as an error.
int Severity(StepOutcome outcome) {
  switch (outcome) {
    case StepOutcome::Passed: return 0;
    case StepOutcome::Skipped: return 1;
    case StepOutcome::Cut: return 2;
    case StepOutcome::Failed: return 3;
    case StepOutcome::Error: return 4;
  }
  return 4;
}

// Empty when neither the reference nor the golden board gave a verdict; with both, the reference's
// comes first.
std::optional<std::string> Judgement::Verdicts() const {
  if (verdict && golden) return *verdict + "; " + *golden;
  if (verdict) return verdict;
  return golden;
}

Judgement Judge(const StepResult& s, const JudgeRules& rules) {
  Judgement j;
  if (s.skipped) {
    // A skipped step did no work, so nothing else in it is looked at.
    Raise(j, StepOutcome::Skipped, s.skippedWhy);
    return j;
  }
  JudgeUpload(s, j);
  if (s.block) JudgeFetch(s, rules, j);
  if (s.frame && (s.frame->bad || s.frame->lineLost)) {
    j.incomplete = true;
    Raise(j, StepOutcome::Error,
          s.frame->lineLost ? "the line to the board was lost during the frame" : "a block of the frame ended short");
  }
  if (s.vector) {
    // The vector's line becomes the verdict even when it passed; it doubles as the message only on
    // an error or a failure.
    j.verdict = s.vector->line;
    if (!s.vector->complete) {
      j.incomplete = true;
      Raise(j, StepOutcome::Error, s.vector->line);
    } else if (!s.vector->passed) {
      j.mismatch = true;
      j.mismatches = s.vector->mismatches;
      Raise(j, StepOutcome::Failed, s.vector->line);
    }
  }
  // Limits force a measurement even when none was asked for, since they have nothing else to be
  // held against.
  if (s.measured && s.spectrum && (rules.measure || rules.limits != nullptr)) JudgeMeasure(s, rules, j);
  // Placed after the measurement so that a stop turns even a marginal pass into a cut, which the
  // next statement then strips of its marginal flag. A failure or an error found before the stop
  // outranks it and remains.
  if (s.cut) Raise(j, StepOutcome::Cut, s.cutWhat + " was cut by a stop");
  // Marginal qualifies a pass alone.
  j.marginal = j.marginal && j.outcome == StepOutcome::Passed;
  return j;
}

// Takes milliseconds since the Unix epoch and writes UTC: 1500 gives 1970-01-01T00:00:01.500Z.
std::string Iso8601(std::int64_t ms) {
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs).toStdString();
}

// In the unit Iso8601 takes. The system clock can be set back, so differences between two readings
// are not a dependable duration.
std::int64_t WallClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace quilvane
