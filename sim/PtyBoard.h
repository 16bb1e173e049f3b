#pragma once

#include <string>
#include <thread>

#include "Firmware.h"

namespace quilvane::sim {

// Bytes per second on a 115200-baud 8N1 line: 86.8 us a byte.
inline constexpr double kWireBytesPerSecond = 11520.0;

// The simulated board on a pseudo-terminal: programs open DevicePath() as
// they would the board's serial port. Serves on a thread of its own.
class PtyBoard {
 public:
  PtyBoard(FirmwareOptions options, bool paced);
  ~PtyBoard();
  PtyBoard(const PtyBoard&) = delete;
  PtyBoard& operator=(const PtyBoard&) = delete;

  bool Start(std::string* error);
  void Stop();
  const std::string& DevicePath() const { return m_path; }

 private:
  void Serve();
  bool WaitStop(int ms);
  bool Send(const ReplyChunk& chunk);

  Firmware m_firmware;
  bool m_paced;
  int m_master = -1;
  int m_heldSlave = -1;
  int m_stopPipe[2] = {-1, -1};
  std::string m_path;
  std::thread m_thread;
};

}  // namespace quilvane::sim
