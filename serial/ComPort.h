#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace quilvane {

class TrafficLog;

// Why a device could not be opened.
enum class OpenError { None, NotFound, PermissionDenied, InUse, Other };

// How the program says that a device could not be opened, with the fix for a
// permission: the group that owns the device and that the user must log in
// again after joining it.
std::string OpenErrorText(const std::string& path, OpenError error);

// Replaces open(2), so that a test can make it fail as a device without
// permission or in use would (root passes file modes).
using OpenFunction = int (*)(const char* path, int flags);

// What a port is handed by whoever makes it, instead of reaching for
// anything process-wide: where its traffic is logged (none: nothing logged,
// nothing spent) and how devices are opened (none: open(2)).
struct PortContext {
  TrafficLog* traffic = nullptr;
  OpenFunction open = nullptr;
};

// The one channel to the analyser board: a POSIX tty opened raw and exclusive.
//
// Linux's own pending-byte count stops at the line discipline's 4095 bytes, so
// the port keeps an input queue of its own (the 8192 bytes that a driver queue
// would hold) and reports that: a 5120-byte block is visible as 5120 pending.
class CComPort {
 public:
  static constexpr int kQueueSize = 8192;
  static constexpr int kWriteWaitMs = 1000;

  explicit CComPort(PortContext context = {}) : m_context(context) {}
  ~CComPort();
  CComPort(const CComPort&) = delete;
  CComPort& operator=(const CComPort&) = delete;

  bool OpenDevice(const std::string& path, int baud);
  bool Close();
  // Takes over the other port's open device and what it has queued; the
  // other is left closed. This one closes what it had first.
  void TakeOver(CComPort& other);
  // Every byte that goes out or comes in is added to the context's
  // TrafficLog, if any: a Write as one entry, each look at the line as one.
  // Returns how many bytes went out: a byte that cannot go within the write
  // wait ends the write there, since what follows it would arrive out of
  // order; the caller learns exactly what the board was given.
  int Write(const void* buffer, int n);
  int InputPending();
  int Read(void* buffer, int limit);

  // Blocks until bytes beyond those already queued arrive, the line is lost,
  // or timeoutMs passes; true when new bytes were queued. Lets callers wait
  // for a block without polling in a loop.
  bool WaitForInput(int timeoutMs);

  // From any thread: writes waiting for a full line give up at once, and
  // later ones do not wait. For a program that is closing.
  void AbortWrites() { m_abortWrites.store(true); }

  // Why the last Open or OpenDevice failed; None after a success.
  OpenError LastOpenError() const { return m_openError; }

  bool IsOpen() const { return m_bOpened && m_fd >= 0; }
  const std::string& DevicePath() const { return m_devicePath; }
  // Bytes taken from the device over this port's life, queued or drained.
  std::uint64_t BytesReceived() const { return m_received; }
  // True once the device reported an error or an end of file (unplugged, hung up).
  bool LineLost() const { return m_lineLost; }

 private:
  void Pump();
  // Debug and sanitizer builds: a port is used by the thread that opened or
  // took it over, and by no other; a use from elsewhere ends the program
  // with the two threads named, rather than a race that shows sometimes.
  void CheckThread(const char* what) const;
  // One byte out within the write wait; false when it was dropped.
  bool PutByte(std::uint8_t b);

  PortContext m_context;
  int m_fd = -1;
  bool m_bOpened = false;
  bool m_lineLost = false;
  OpenError m_openError = OpenError::None;
  std::atomic<bool> m_abortWrites{false};
  std::uint64_t m_received = 0;
  std::string m_devicePath;
  std::vector<std::uint8_t> m_queue;
  std::thread::id m_owner;
};

// Maps a baud rate to its termios speed constant; 0 for a rate the tty layer lacks.
unsigned BaudConstant(int baud);

}  // namespace quilvane
