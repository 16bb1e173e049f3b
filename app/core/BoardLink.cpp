/*
 * Decides which serial ports the program looks at: a simulated board's, those named by the user,
 * or the system's. Prepare comes first, as it stores the choice and starts the simulation; after
 * that, the presence of m_sim outranks the named ports in each method.
 */
#include "BoardLink.h"

#include "PtyBoard.h"

#include <algorithm>
#include <filesystem>

namespace quilvane {

BoardLink::BoardLink() = default;
BoardLink::~BoardLink() = default;

bool BoardLink::Prepare(const PortChoice& choice, const std::string& boardId, std::string* error) {
  m_choice = choice;
  if (choice.simulate) {
    sim::FirmwareOptions options;
    options.boardId = boardId;
    m_sim = std::make_unique<sim::PtyBoard>(options, false);
    if (!m_sim->Start(error)) return false;
  }
  Refresh();
  return true;
}

void BoardLink::Refresh() {
  if (m_sim) {
    // An unplugged simulated board gives an empty list and does not fall back to real ports.
    m_ports = m_sim->Plugged() ? SerialPortList::FromDevices({m_sim->DevicePath()}) : SerialPortList();
  } else if (!m_choice.ports.empty()) {
    m_ports = SerialPortList::FromDevices(m_choice.ports);
  } else {
    m_ports = SerialPortList::FromSystem();
  }
}

std::vector<std::string> BoardLink::WatchedFolders() const {
  if (m_sim) return {"/dev/pts"};
  if (m_choice.ports.empty()) return {"/dev"};
  std::vector<std::string> folders;
  for (const std::string& p : m_choice.ports) {
    const std::string folder = std::filesystem::path(p).parent_path().string();
    // Each folder is listed once, and a bare name without a folder adds none: /dev/ttyUSB0,
    // /dev/ttyUSB1 and ttyS0 give just /dev.
    if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  }
  return folders;
}

}  // namespace quilvane

namespace quilvane {

// Gives the simulated board's path even while it is unplugged, unlike Refresh. An empty result
// means that no port was named.
std::vector<std::string> BoardLink::NamedPortPaths() const {
  if (m_sim) return {m_sim->DevicePath()};
  return m_choice.ports;
}

}  // namespace quilvane
