#include "BoardLink.h"

#include "PtyBoard.h"

namespace quilvane {

BoardLink::BoardLink() = default;
BoardLink::~BoardLink() = default;

bool BoardLink::Prepare(const PortChoice& choice, const std::string& boardId, std::string* error) {
  if (choice.simulate) {
    sim::FirmwareOptions options;
    options.boardId = boardId;
    m_sim = std::make_unique<sim::PtyBoard>(options, false);
    if (!m_sim->Start(error)) return false;
    m_ports = SerialPortList::FromDevices({m_sim->DevicePath()});
  } else if (!choice.ports.empty()) {
    m_ports = SerialPortList::FromDevices(choice.ports);
  } else {
    m_ports = SerialPortList::FromSystem();
  }
  return true;
}

}  // namespace quilvane
