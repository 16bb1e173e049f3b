/*
 * Puts the simulated firmware behind a pseudo-terminal and serves it on one thread. Start opens
 * the descriptors and launches Serve, which reads bytes, feeds them to the firmware one at a time
 * and passes each reply chunk to Send. A pipe carries the stop signal: the waits in Serve and Send
 * watch it, so Stop can end them early. Stop joins the thread before it closes anything, and
 * Replug relies on that to replace the firmware while no other thread uses it.
 */
#include "PtyBoard.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace quilvane::sim {

namespace {

// Raw mode stops the terminal layer from echoing bytes or translating line ends; the protocol's
// records end in a carriage return, which must arrive unchanged.
void MakeRaw(int fd) {
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return;
  ::cfmakeraw(&tio);
  // With both at 0 a read returns at once with whatever is there.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  ::tcsetattr(fd, TCSANOW, &tio);
}

// Pacing works in slices; a byte every 86.8 us would cost a wake-up each.
constexpr int kPaceSliceMs = 5;
constexpr int kHangUpDelayMs = 500;

}  // namespace

PtyBoard::PtyBoard(FirmwareOptions options, bool paced)
    : m_options(std::move(options)), m_firmware(m_options), m_paced(paced) {
  ResetFirmware();
}

PtyBoard::~PtyBoard() { Unplug(); }

void PtyBoard::ResetFirmware() {
  // Only while no thread is serving, since Serve uses m_firmware without a lock. The new object
  // has no clock, so it must be set again.
  m_firmware = Firmware(m_options);
  const auto started = std::chrono::steady_clock::now();
  // The start time is captured by value because the function outlives this call.
  m_firmware.SetClock([started] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  });
}

void PtyBoard::Unplug() {
  Stop();
  if (!m_link.empty()) ::unlink(m_link.c_str());
}

bool PtyBoard::Replug(std::string* error) {
  Unplug();
  ResetFirmware();
  return Start(error);
}

// Expects a stopped board: assigning to a thread that is still joinable would end the program.
bool PtyBoard::Start(std::string* error) {
  auto fail = [&](const char* what) {
    // The message is built before Stop, whose calls could change errno.
    if (error != nullptr) *error = std::string(what) + ": " + std::strerror(errno);
    Stop();
    return false;
  };
  if (::pipe2(m_stopPipe, O_CLOEXEC) != 0) return fail("pipe");
  m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (m_master < 0) return fail("posix_openpt");
  if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) return fail("grantpt");
  char name[128];
  if (::ptsname_r(m_master, name, sizeof name) != 0) return fail("ptsname");
  m_path = name;
  // Holding the other side open keeps the line up between two programs that
  // use it; without it the master would see a hang-up at every close.
  m_heldSlave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (m_heldSlave < 0) return fail("open pseudo-terminal");
  MakeRaw(m_heldSlave);
  MakeRaw(m_master);
  ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
  // symlink fails when the path exists, so a link left from an earlier line is removed first.
  if (!m_link.empty()) {
    ::unlink(m_link.c_str());
    if (::symlink(m_path.c_str(), m_link.c_str()) != 0) return fail("symlink");
  }
  // Last, so that the thread finds the descriptors and the link ready.
  m_thread = std::thread([this] { Serve(); });
  return true;
}

void PtyBoard::Stop() {
  if (m_stopPipe[1] >= 0) {
    // Nobody reads this byte, so the pipe stays readable and each later wait sees the stop as
    // well.
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_stopPipe[1], &b, 1);
  }
  // Joined before the closes, so the thread never polls a closed descriptor. Calling Stop from the
  // serving thread itself would therefore not work.
  if (m_thread.joinable()) m_thread.join();
  for (int* fd : {&m_master, &m_heldSlave, &m_stopPipe[0], &m_stopPipe[1]}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

bool PtyBoard::WaitStop(int ms) {
  pollfd p{m_stopPipe[0], POLLIN, 0};
  // Negative times are raised to 0 because poll takes them as "wait for ever".
  return ::poll(&p, 1, std::max(ms, 0)) > 0;
}

// False means that serving must end: a stop was asked for, the write failed, or the chunk closed
// the line.
bool PtyBoard::Send(const ReplyChunk& chunk) {
  using Clock = std::chrono::steady_clock;
  if (chunk.delayMs > 0 && WaitStop(chunk.delayMs)) return false;
  const auto start = Clock::now();
  std::size_t sent = 0;
  while (sent < chunk.bytes.size()) {
    std::size_t due = chunk.bytes.size();
    if (m_paced) {
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      // The extra 1 makes the first byte due at once. At 11520 bytes a second, 5 ms in gives 57 +
      // 1 = 58 bytes due.
      due = std::min(due, static_cast<std::size_t>(seconds * kWireBytesPerSecond) + 1);
    }
    while (sent < due) {
      const ssize_t n = ::write(m_master, chunk.bytes.data() + sent, due - sent);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // The terminal's buffer is full because the other side isn't reading. Wait for room, but
      // leave at once on a stop.
      if (n < 0 && errno == EAGAIN) {
        pollfd p[2] = {{m_master, POLLOUT, 0}, {m_stopPipe[0], POLLIN, 0}};
        ::poll(p, 2, 50);
        if ((p[1].revents & POLLIN) != 0) return false;
        continue;
      }
      return false;
    }
    if (sent < chunk.bytes.size() && WaitStop(kPaceSliceMs)) return false;
  }
  if (chunk.hangUp) {
    // Like a cable pulled a moment after the last byte: what was sent has
    // reached the other side by then, and the close throws nothing away.
    if (WaitStop(kHangUpDelayMs)) return false;
    ::close(m_master);
    // Marks it as closed, so that Stop doesn't close the same number twice.
    m_master = -1;
    return false;
  }
  return true;
}

void PtyBoard::Serve() {
  for (;;) {
    pollfd p[2] = {{m_master, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
    // After an interrupted poll both revents are still 0, so the loop just starts again.
    if (::poll(p, 2, -1) < 0 && errno != EINTR) break;
    if ((p[1].revents & POLLIN) != 0) break;
    if ((p[0].revents & POLLIN) == 0) {
      // A hang-up alone cannot happen while we hold the other side; anything
      // else is a broken line.
      if ((p[0].revents & (POLLERR | POLLNVAL)) != 0) break;
      continue;
    }
    std::uint8_t buf[256];
    const ssize_t n = ::read(m_master, buf, sizeof buf);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) break;
    bool up = true;
    for (ssize_t i = 0; i < n && up; ++i) {
      // Each reply is sent in full before the next byte is handled; commands that arrive meanwhile
      // wait in the buffer.
      for (const ReplyChunk& chunk : m_firmware.OnByte(buf[i])) {
        if (!Send(chunk)) {
          up = false;
          break;
        }
      }
    }
    if (!up) break;
  }
}

}  // namespace quilvane::sim
