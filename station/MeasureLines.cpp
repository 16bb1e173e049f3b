#include "MeasureLines.h"

namespace quilvane {

void MeasureShown(const Spectrum& spectrum, std::optional<double> fundamentalHz, CommandRecord& record,
                  std::ostream& out, std::ostream& err) {
  MeasureOutcome outcome = Measure(spectrum, fundamentalHz);
  out << MeasureLine(outcome) << "\n";
  out.flush();
  if (outcome.measurement) {
    if (const std::string hint = CoherenceHint(*outcome.measurement); !hint.empty()) {
      err << "quilvane-cli: " << hint << std::endl;
    }
  }
  record.measures.push_back(std::move(outcome));
}

void PrintMeasureSummary(const CommandRecord& record, std::ostream& out) {
  out << MeasureSummaryLine(Summarise(record.measures)) << "\n";
  out.flush();
}

}  // namespace quilvane
