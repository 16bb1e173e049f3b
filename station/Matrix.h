#pragma once

#include <QByteArray>
#include <string>
#include <vector>

#include "Diagnosis.h"

namespace quilvane {

// What the self-test battery made of one firmware fault (or of none).
struct MatrixRow {
  std::string fault;                  // "none" for the faultless model
  std::vector<std::string> caughtBy;  // the vectors that were not bit-exact
  double maxErrorLsb = 0;             // the largest over the battery, against the DFT
  bool passesTolerance2 = true;       // every vector within 2 LSB of the DFT or bit-exact
  bool complete = true;               // every vector ran to its end
  std::string equivalence;            // why no input can reveal the fault; empty when some may
  std::vector<dsp::BoardResponse> returned;  // what the board returned, vector by vector
  // With a diagnosis: how it named the fault, the size of the class, its first line.
  dsp::Naming naming = dsp::Naming::Not;
  int classSize = 0;
  std::string diagnosis;
};

struct MatrixResult {
  std::vector<MatrixRow> rows;  // the faultless model first
  int caught = 0;               // faults caught bit-exact
  int faults = 0;               // those that are not equivalent
  double boardSeconds = 0;      // the battery on a real board at the protocol's pace
  bool diagnosed = false;
};

// The battery against every fault given and against the faultless model,
// through the same self-test code as on a board: the simulator's firmware in
// the process, on a pseudo-terminal, with pauses that take no time; two
// boards at a time. error is set when a simulated board cannot start.
MatrixResult RunFaultMatrix(const std::vector<std::string>& vectors, const std::vector<std::string>& faults,
                            std::string* error);

// Each fault's board results against the dictionary of the faults given:
// whether the diagnosis names the fault first, alone or in its class.
void DiagnoseMatrix(MatrixResult& matrix, const std::vector<std::string>& vectors, const std::vector<std::string>& faults);

// The table, a line per fault, "equivalent: NAME (REASON)" for each fault
// that no input can reveal, and the closing
// "matrix: caught F of N faults; battery board time T s", N without them;
// diagnosed, a line "diagnosis FAULT: named alone|named in a class of K|not
// named (FIRST LINE)" per fault that some input reveals and the closing
// "diagnosis: named F of N faults exactly, C more within a class of K at most".
std::vector<std::string> MatrixLines(const MatrixResult& matrix);
QByteArray MatrixJson(const MatrixResult& matrix);

}  // namespace quilvane
