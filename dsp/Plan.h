#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quilvane::dsp {

// The vectors a battery is planned from: the named vectors with a range of
// parameters (impulses at many positions, tones on and between many bins,
// two-tone pairs, squares of many periods, the chirp, noise of many seeds).
std::vector<std::string> CandidatePool();

// catches[v][f] is 1 when vector v's result under fault f is not bit-exact
// against the model's, as the self-test judges it; on two threads.
using CatchTable = std::vector<std::vector<std::uint8_t>>;
CatchTable CatchesOf(const std::vector<std::string>& vectors, const std::vector<std::string>& faults);

struct PlannedVector {
  std::string name;
  int catches = 0;  // the faults it catches
  int counted = 0;  // those of them that still needed a catch when it was chosen
};

struct BatteryPlan {
  std::vector<PlannedVector> vectors;                            // in the order chosen
  std::vector<std::pair<std::string, std::string>> equivalent;  // fault and why no input reveals it
  std::vector<std::pair<std::string, int>> uncovered;            // fault and how often the plan catches it
  int cover = 0;
  int covered = 0;  // faults caught at least cover times
  int faults = 0;   // the faults that are not equivalent
  double boardSeconds = 0;
  bool diagnose = false;
  int pairs = 0;  // pairs of faults that some candidate vector tells apart
  int split = 0;  // those of them the plan tells apart
};

// Greedy set cover over the pool: each step takes the vector that adds the
// most catches still needed per second of board time, until every fault
// that is not equivalent is caught cover times, no vector adds a catch, or
// the next would overrun budgetSeconds (0: no budget).
// diagnose: a vector also counts each pair of faults it is the first to tell
// apart, of the pairs some candidate can, so that the plan splits them all.
BatteryPlan PlanBattery(const std::vector<std::string>& faults, int cover, double budgetSeconds, bool diagnose = false);

// A line per vector, the equivalent and uncovered faults, and the closing
// "plan: V1,V2,...; catches F of N faults, each at least K times; board time T s",
// diagnosing, followed by "; splits P of Q distinguishable pairs".
std::vector<std::string> PlanLines(const BatteryPlan& plan);

}  // namespace quilvane::dsp
