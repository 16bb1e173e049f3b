/*
 * Turns the port choice into the list of serial ports to probe. Prepare stores the choice, starts
 * the simulated boards if asked for and calls Refresh, which rebuilds the list from the
 * simulators, else the named ports, else the system. The folder and path queries follow the same
 * precedence.
 */
#include "BoardLink.h"

#include "PtyBoard.h"

#include <algorithm>
#include <filesystem>

namespace quilvane {

// Defined here, where PtyBoard is a complete type: the unique_ptr members cannot destroy the class
// that the header only declares.
BoardLink::BoardLink() = default;
BoardLink::~BoardLink() = default;

bool BoardLink::Prepare(const PortChoice& choice, const std::string& boardId, std::string* error) {
  m_choice = choice;
  if (choice.simulate) {
    sim::FirmwareOptions options;
    options.boardId = boardId;
    for (int k = 0; k < std::max(choice.simulated, 1); ++k) {
      m_sims.push_back(std::make_unique<sim::PtyBoard>(options, false));
      if (!m_sims.back()->Start(error)) return false;
    }
  }
  Refresh();
  return true;
}

void BoardLink::Refresh() {
  if (!m_sims.empty()) {
    std::vector<std::string> paths;
    for (const auto& board : m_sims) {
      // An unplugged board drops out of the list until a later Refresh finds it plugged again.
      if (board->Plugged()) paths.push_back(board->DevicePath());
    }
    m_ports = SerialPortList::FromDevices(paths);
  } else if (!m_choice.ports.empty()) {
    m_ports = SerialPortList::FromDevices(m_choice.ports);
  } else {
    m_ports = SerialPortList::FromSystem();
  }
}

std::vector<std::string> BoardLink::WatchedFolders() const {
  if (!m_sims.empty()) return {"/dev/pts"};
  if (m_choice.ports.empty()) return {"/dev"};
  std::vector<std::string> folders;
  for (const std::string& p : m_choice.ports) {
    const std::string folder = std::filesystem::path(p).parent_path().string();
    if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  }
  return folders;
}

}  // namespace quilvane

namespace quilvane {

std::vector<std::string> BoardLink::NamedPortPaths() const {
  if (m_sims.empty()) return m_choice.ports;
  std::vector<std::string> paths;
  for (const auto& board : m_sims) paths.push_back(board->DevicePath());
  return paths;
}

}  // namespace quilvane
