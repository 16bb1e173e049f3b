#pragma once

#include <optional>
#include <string>
#include <vector>

#include "FixedFft.h"

namespace quilvane::dsp {

// A test vector by name, 1024 16-bit samples:
//   impulse:K      32767 at sample K, zero elsewhere
//   dc:+ / dc:-    every sample full scale, 32767 or -32768
//   nyquist        +32767 and -32768 in turn
//   tone:BIN       a cosine at 0.9 of full scale, centred on the bin;
//   tone:BIN.F     between bins
//   twotone:A,B    two such cosines at 0.45 of full scale each
//   square:PERIOD  +32767 for half the period, -32768 for the other half
//   chirp          a cosine at 0.9 of full scale sweeping from 0 to Nyquist
//   noise:SEED     uniform white noise over the whole 16-bit range, the same for a seed
//   file:PATH      a sample file in the format of FixedIn.txt
// Nothing, with the reason in error, for a name that is not one of these.
std::optional<FftVector> MakeVector(const std::string& name, std::string* error);

// "quick": the plan for every fault of the universe, each caught twice
// (PlanBattery over AllFaults, cover 2), kept here so that a board's
// qualification does not depend on the planner; under three minutes of board
// time. "full": the twelve named vectors that drive the scaling, rounding and
// output paths one by one (see the README for which vector catches what),
// and quick's, so that it catches at least what quick catches.
std::vector<std::string> QuickBattery();
std::vector<std::string> FullBattery();
// What selftest and the window's dialog run unless told otherwise: quick.
std::vector<std::string> DefaultBattery();
// The battery of that name; empty for another name.
std::vector<std::string> NamedBattery(const std::string& name);


// A comma-separated list of names; "twotone:A,B" keeps its own comma.
std::vector<std::string> SplitVectorList(const std::string& list);

}  // namespace quilvane::dsp
