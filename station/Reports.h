#pragma once

#include <QByteArray>
#include <vector>

#include "Records.h"

namespace quilvane {

// JUnit XML, as CI servers read it: a suite per board (named by its port,
// with its properties), a test case per command and iteration; a
// verification that does not match is a failure listing the bins, a fetch
// without a full block or a verification that could not be done an error.
QByteArray JUnitReport(const std::vector<BoardRecord>& boards);

// The same facts as JSON; absent facts are null.
QByteArray JsonReport(const std::vector<BoardRecord>& boards);

}  // namespace quilvane
