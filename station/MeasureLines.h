#pragma once

#include <optional>
#include <ostream>

#include "Records.h"

namespace quilvane {

// --measure on one spectrum: its line on out, the hint for a tone that is not
// coherent on err, and the outcome kept for the reports.
void MeasureShown(const Spectrum& spectrum, std::optional<double> fundamentalHz, CommandRecord& record,
                  std::ostream& out, std::ostream& err);

// The spread of a run's figures over its frames, after its last frame.
void PrintMeasureSummary(const CommandRecord& record, std::ostream& out);

}  // namespace quilvane
