#pragma once

#include <ostream>

#include "Records.h"

namespace quilvane {

// A measured spectrum as the judge left it: its measure line on out, a line
// for each limit check, and the hint for a tone that is not coherent on err.
void PrintMeasure(const MeasureOutcome& outcome, std::ostream& out, std::ostream& err);

// The spread of a run's figures over its frames, after its last frame.
void PrintMeasureSummary(const CommandRecord& record, std::ostream& out);

}  // namespace quilvane
