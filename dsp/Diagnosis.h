#pragma once

#include <string>
#include <utility>
#include <vector>

#include "FixedFft.h"

namespace quilvane::dsp {

// What a board returned for one vector of a battery.
struct BoardResponse {
  std::string vector;
  FftVector re{};
  FftVector im{};
  bool complete = true;  // both parts whole; a short result takes no part in a diagnosis
};

// The model's result under every fault of a universe for every vector of a
// battery, and the faultless model's: the fault dictionary, computed in the
// process rather than stored.
struct FaultDictionary {
  std::vector<std::string> vectors;
  std::vector<std::string> faults;
  std::vector<FftVector> samples;                       // per vector
  std::vector<std::vector<BoardResponse>> responses;   // [fault][vector]
  std::vector<BoardResponse> model;                     // per vector
};

// False, with the reason, for a vector or fault of an unknown name.
bool BuildDictionary(const std::vector<std::string>& vectors, const std::vector<std::string>& faults,
                     FaultDictionary& out, std::string* error);

// How far a fault's results lie from the board's over the vectors compared.
struct Candidate {
  std::string fault;
  int bins = 0;     // bins of all vectors whose real or imaginary part differs
  int largest = 0;  // the largest difference of one part, in LSB
};

struct Diagnosis {
  int compared = 0;                 // the vectors that took part
  std::vector<std::string> leftOut;  // vectors whose result came short
  bool failed = false;              // the board differs from the model on some vector
  // The faults that explain every vector exactly, in the universe's order;
  // with more than one, what would tell them apart: a candidate vector, or
  // the reason no input can (neither: no candidate vector does).
  std::vector<std::string> exact;
  std::string splitter;
  std::string inseparable;
  std::vector<Candidate> nearest;  // with no exact one: the nearest three
  // What the pattern says without a fault of the universe: the stage the
  // fault sits in (0: none shown), output bits stuck (bit, value), the bins
  // wrong on every vector.
  int stage = 0;
  std::vector<std::pair<int, int>> stuckBits;
  std::vector<int> alwaysWrong;
};

// The board's results (in the dictionary's vector order) against the
// dictionary, without running the board again.
Diagnosis Diagnose(const FaultDictionary& dictionary, const std::vector<BoardResponse>& board);

// A board's battery diagnosed over a universe of faults: the dictionary of
// the vectors it ran, built and matched. False, with the reason, for a
// vector or fault of an unknown name.
bool DiagnoseBattery(const std::vector<BoardResponse>& board, const std::vector<std::string>& faults, Diagnosis& out,
                     std::string* error);

// "diagnosis: ..." lines, each of a fixed form (see docs/selftest.md).
std::vector<std::string> DiagnosisLines(const Diagnosis& d);

// Whether the diagnosis names the fault first: alone, or within its class.
enum class Naming { Alone, InClass, Not };
Naming NamingOf(const Diagnosis& d, const std::string& fault);

}  // namespace quilvane::dsp
