#pragma once

#include <QByteArray>
#include <QString>
#include <string>
#include <vector>

#include "Records.h"

namespace quilvane {

// What the reports say of the run as a whole, beside each board's record.
struct RunFacts {
  std::string host;       // the machine the boards hang on
  double seconds = 0;     // wall time of the whole run, the boards side by side
  bool repeated = false;  // --repeat: a test case's name carries its iteration
};

// JUnit XML, as CI servers read it: a suite per board (named by its port,
// with its properties), a test case per command and iteration, each unique
// in the report; a verification that does not match is a failure listing
// the bins, a fetch without a full block or a verification that could not be
// done an error.
QByteArray JUnitReport(const std::vector<BoardRecord>& boards, const RunFacts& run);

// The same facts as JSON; absent facts are null.
QByteArray JsonReport(const std::vector<BoardRecord>& boards, const RunFacts& run);

// A port as one segment of a dotted JUnit class name: "/dev/pts/3" gives
// "pts_3", "/dev/ttyACM0" "ttyACM0".
QString PortSegment(const std::string& port);

}  // namespace quilvane
