/*
 * Turns a judged step into a record and condenses a board's runs into one summary line. RecordOf
 * joins the step's timing and data with the judgement's verdict. SummaryLine counts the iterations
 * holding such records as passed or failed, then gives the spread of times for each command.
 */
#include "Records.h"

#include <QDateTime>
#include <algorithm>
#include <cstdio>
#include <map>

namespace quilvane {

// A pass that was stopped reads as cut; other outcomes stand as they are.
StepOutcome OutcomeOf(const CommandRecord& record) {
  return record.outcome == StepOutcome::Passed && record.stopped ? StepOutcome::Cut : record.outcome;
}

CommandRecord RecordOf(const StepResult& step, const Judgement& judgement) {
  CommandRecord r;
  r.command = step.command;
  r.start = Iso8601(step.startMs);
  r.seconds = static_cast<double>(step.endMs - step.startMs) / 1000.0;
  if (step.block) r.bytes = static_cast<int>(step.block->bytes.size());
  if (step.frame && step.spectrum) {
    r.bytes = static_cast<int>(step.spectrum->re.block.size() + step.spectrum->im.block.size());
  }
  // The later cases override the earlier ones. A vector counts only records that arrived in both
  // parts: 512 real and 500 imaginary make 500 times kRecordSize.
  if (step.vector && step.spectrum) {
    r.bytes = std::min(step.spectrum->re.arrived, step.spectrum->im.arrived) * kRecordSize;
  }
  r.verdict = judgement.Verdicts();
  r.outcome = judgement.outcome;
  r.message = judgement.message;
  r.stopped = judgement.outcome == StepOutcome::Cut || judgement.outcome == StepOutcome::Skipped;
  r.mismatches = judgement.mismatches;
  r.marginal = judgement.marginal;
  if (judgement.measure) r.measures.push_back(*judgement.measure);
  return r;
}

bool IterationRecord::Passed() const {
  // An iteration with no commands counts as passed.
  return std::all_of(commands.begin(), commands.end(),
                     [](const CommandRecord& c) { return c.outcome == StepOutcome::Passed; });
}

std::string NowIso8601() {
  return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
}

std::string SummaryLine(const BoardRecord& board) {
  const auto passes = std::count_if(board.runs.begin(), board.runs.end(), [](const IterationRecord& r) { return r.Passed(); });
  std::string line = "summary: " + std::to_string(board.runs.size()) + " runs, " + std::to_string(passes) +
                     " passed, " + std::to_string(static_cast<long>(board.runs.size()) - passes) + " failed";
  // Commands in the order of the list; a command given twice is timed as one.
  std::vector<std::string> order;
  std::map<std::string, std::vector<double>> times;
  for (const IterationRecord& r : board.runs) {
    for (const CommandRecord& c : r.commands) {
      // The map sorts by name, so the order of first appearance is kept separately.
      if (times.find(c.command) == times.end()) order.push_back(c.command);
      times[c.command].push_back(c.seconds);
    }
  }
  for (const std::string& command : order) {
    std::vector<double>& t = times[command];
    std::sort(t.begin(), t.end());
    // Sorted times 1, 2, 9 give 2; 1, 2, 4, 10 give the mean of the middle two, 3.
    const double median = t.size() % 2 == 1 ? t[t.size() / 2] : (t[t.size() / 2 - 1] + t[t.size() / 2]) / 2;
    char buf[160];
    std::snprintf(buf, sizeof buf, "; %s min %.3f s, median %.3f s, max %.3f s", command.c_str(), t.front(), median,
                  t.back());
    line += buf;
  }
  return line;
}

}  // namespace quilvane
