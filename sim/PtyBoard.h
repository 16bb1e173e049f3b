#pragma once

#include <string>
#include <thread>

#include "Firmware.h"
#include "Protocol.h"

namespace quilvane::sim {

// Bytes per second on a 115200-baud 8N1 line: 86.8 us a byte.
inline constexpr double kWireBytesPerSecond = kBaud / 10.0;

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

  // A symbolic link kept pointing at the current line while it is plugged.
  void SetLink(std::string path) { m_link = std::move(path); }
  // Pulls the cable: the line closes and the link goes away.
  void Unplug();
  // Plugs it in again: a new line behind the same link, the board reset as
  // after a power cycle.
  bool Replug(std::string* error);
  bool Plugged() const { return m_thread.joinable(); }

 private:
  void Serve();
  bool WaitStop(int ms);
  bool Send(const ReplyChunk& chunk);

  void ResetFirmware();

  FirmwareOptions m_options;
  Firmware m_firmware;
  bool m_paced;
  std::string m_link;
  int m_master = -1;
  int m_heldSlave = -1;
  int m_stopPipe[2] = {-1, -1};
  std::string m_path;
  std::thread m_thread;
};

}  // namespace quilvane::sim
