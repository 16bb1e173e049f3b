#pragma once

#include <memory>
#include <string>
#include <vector>

#include "PortList.h"

namespace quilvane {

namespace sim {
class PtyBoard;
}

// Which serial ports the program may probe.
struct PortChoice {
  std::vector<std::string> ports;  // --port, in the order given
  bool simulate = false;           // --simulate: the in-process board alone
};

// The serial-port list for a run, and the in-process simulated board when
// one was asked for.
class BoardLink {
 public:
  BoardLink();
  ~BoardLink();
  bool Prepare(const PortChoice& choice, const std::string& boardId, std::string* error);
  const SerialPortList& Ports() const { return m_ports; }

 private:
  std::unique_ptr<sim::PtyBoard> m_sim;
  SerialPortList m_ports;
};

}  // namespace quilvane
