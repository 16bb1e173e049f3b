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
  bool simulate = false;           // --simulate: the in-process boards alone
  int simulated = 1;               // how many
};

// The serial-port list for a run, and the in-process simulated board when
// one was asked for.
class BoardLink final : public PortSource {
 public:
  BoardLink();
  ~BoardLink() override;
  bool Prepare(const PortChoice& choice, const std::string& boardId, std::string* error);
  const SerialPortList& Ports() const override { return m_ports; }
  // The simulated board may be on a new line after a replug.
  void Refresh() override;
  // The folders where a board's device would appear, to watch for it.
  std::vector<std::string> WatchedFolders() const;
  // True when the list is the ports named with --port or the simulated board:
  // probing them again and again disturbs nothing else.
  bool NamedPorts() const { return m_choice.simulate || !m_choice.ports.empty(); }
  sim::PtyBoard* Simulator(std::size_t k = 0) const { return k < m_sims.size() ? m_sims[k].get() : nullptr; }
  // The ports named with --port, or the simulated board's line.
  std::vector<std::string> NamedPortPaths() const;

 private:
  PortChoice m_choice;
  std::vector<std::unique_ptr<sim::PtyBoard>> m_sims;
  SerialPortList m_ports;
};

}  // namespace quilvane
