/*
 * Writes measurement results as text lines, flushing out before any hint goes to err, so the two
 * keep their order on a shared terminal.
 */
#include "MeasureLines.h"

#include "Limits.h"

namespace quilvane {

void PrintMeasure(const MeasureOutcome& outcome, std::ostream& out, std::ostream& err) {
  out << MeasureLine(outcome) << "\n";
  if (outcome.limitsUnmet) out << "limit: no measurement failed\n";
  for (const LimitCheck& c : outcome.limits) out << LimitLine(c) << "\n";
  out.flush();
  if (outcome.measurement) {
    // An empty hint means there is nothing to say.
    if (const std::string hint = CoherenceHint(*outcome.measurement); !hint.empty()) {
      err << "quilvane-cli: " << hint << std::endl;
    }
  }
}

void PrintMeasureSummary(const CommandRecord& record, std::ostream& out) {
  out << MeasureSummaryLine(Summarise(record.measures)) << "\n";
  out.flush();
}

}  // namespace quilvane
