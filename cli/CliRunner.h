#pragma once

#include <ostream>

#include "Clock.h"
#include "CommandLine.h"

namespace quilvane {


// Runs the start-up search and then each command through the same handlers
// as the window's buttons, paced by the clock (shared by the boards' threads
// with --all). Needs a QGuiApplication for drawing the labels.
int RunCli(const ProgramArgs& args, IClock& clock, std::ostream& out, std::ostream& err);

}  // namespace quilvane
