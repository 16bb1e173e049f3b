#include "ComPort.h"
#include "Translate.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <utility>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "TrafficLog.h"

namespace quilvane {

namespace {
constexpr int kAbortSliceMs = 50;

OpenError FromErrno(int e) {
  switch (e) {
    case ENOENT:
    case ENODEV:
    case ENXIO: return OpenError::NotFound;
    case EACCES:
    case EPERM: return OpenError::PermissionDenied;
    case EBUSY:
    case EWOULDBLOCK: return OpenError::InUse;
    default: return OpenError::Other;
  }
}

}  // namespace

std::string OpenErrorText(const std::string& path, OpenError error) {
  switch (error) {
    case OpenError::None: return {};
    case OpenError::NotFound: return Fill(Tr("Quilvane", "%1: no such device"), {path});
    case OpenError::InUse: return Fill(Tr("Quilvane", "%1: in use by another program"), {path});
    case OpenError::Other: return Fill(Tr("Quilvane", "%1: cannot be opened"), {path});
    case OpenError::PermissionDenied: break;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (const group* g = ::getgrgid(st.st_gid); g != nullptr && st.st_gid != 0) {
      return Fill(Tr("Quilvane",
                     "%1: permission denied; the device belongs to the group %2: add your account to it "
                     "(sudo usermod -aG %2 $USER) and log in again"),
                  {path, g->gr_name});
    }
  }
  return Fill(Tr("Quilvane", "%1: permission denied"), {path});
}

unsigned BaudConstant(int baud) {
  switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return 0;
  }
}

CComPort::~CComPort() { Close(); }

void CComPort::CheckThread([[maybe_unused]] const char* what) const {
#ifdef QUILVANE_CHECK_THREADS
  if (m_owner == std::this_thread::get_id()) return;
  std::ostringstream text;
  text << "CComPort::" << what << " on " << m_devicePath << " from thread " << std::this_thread::get_id()
       << ", but thread " << m_owner << " owns the port\n";
  std::fputs(text.str().c_str(), stderr);
  std::abort();
#endif
}

bool CComPort::OpenDevice(const std::string& path, int baud) {
  if (m_bOpened) return true;
  m_owner = std::this_thread::get_id();
  // O_NONBLOCK: a modem-control line must not keep open() waiting for carrier.
  const int flags = O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  const OpenFunction open = m_context.open;
  const int fd = open != nullptr ? open(path.c_str(), flags) : ::open(path.c_str(), flags);
  if (fd < 0) {
    m_openError = FromErrno(errno);
    return false;
  }

  // Exclusive use: the lock keeps apart programs that lock the same way (root
  // ignores TIOCEXCL), TIOCEXCL keeps out everyone else.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    m_openError = OpenError::InUse;
    ::close(fd);
    return false;
  }
  termios tio{};
  const unsigned speed = BaudConstant(baud);
  bool ok = speed != 0 && ::tcgetattr(fd, &tio) == 0;
  if (ok) {
    // Raw: no echo, no line editing, no CR/NL translation, reads return at once.
    // Parity, stop bits and flow control stay as the driver has them. Without
    // HUPCL a close leaves DTR up, so closing and opening again does not pulse
    // it: some boards reset on that.
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF | IXANY | IUCLC | IMAXBEL);
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN | ECHOE | ECHOK);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE);
    tio.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ok = ::cfsetispeed(&tio, speed) == 0 && ::cfsetospeed(&tio, speed) == 0 &&
         ::tcsetattr(fd, TCSANOW, &tio) == 0;
  }
  if (ok) {
    ::ioctl(fd, TIOCEXCL);
  } else {
    m_openError = OpenError::Other;
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return false;
  }
  m_openError = OpenError::None;
  m_fd = fd;
  m_devicePath = path;
  m_queue.clear();
  m_queue.reserve(kQueueSize);
  m_lineLost = false;
  m_bOpened = true;
  return true;
}

bool CComPort::Close() {
  if (!m_bOpened || m_fd < 0) return true;
  ::ioctl(m_fd, TIOCNXCL);
  ::flock(m_fd, LOCK_UN);
  // What a board that stopped reading never took is thrown away: a USB
  // serial driver would otherwise hold the close for its closing wait.
  ::tcflush(m_fd, TCOFLUSH);
  ::close(m_fd);
  m_fd = -1;
  m_bOpened = false;
  m_devicePath.clear();
  m_queue.clear();
  return true;
}

void CComPort::TakeOver(CComPort& other) {
  if (&other == this) return;
  m_owner = std::this_thread::get_id();
  Close();
  m_fd = std::exchange(other.m_fd, -1);
  m_bOpened = std::exchange(other.m_bOpened, false);
  m_lineLost = std::exchange(other.m_lineLost, false);
  m_received += std::exchange(other.m_received, 0);
  m_devicePath = std::move(other.m_devicePath);
  other.m_devicePath.clear();
  m_queue = std::move(other.m_queue);
  other.m_queue.clear();
  m_openError = OpenError::None;
}

bool CComPort::PutByte(std::uint8_t b) {
  if (m_fd < 0 || m_lineLost) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWriteWaitMs);
  for (;;) {
    const ssize_t n = ::write(m_fd, &b, 1);
    if (n == 1) return true;  // the only way out for a byte that went
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || m_abortWrites.load()) return false;
      // Waits in slices so that AbortWrites is noticed while the line is full.
      pollfd p{m_fd, POLLOUT, 0};
      const int r = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count(), kAbortSliceMs)));
      if (r == 0 || (r < 0 && errno == EINTR)) continue;
      if (r != 1) return false;
      if ((p.revents & (POLLHUP | POLLERR)) != 0) {
        m_lineLost = true;
        return false;
      }
      continue;
    }
    if (n < 0 && (errno == EIO || errno == ENODEV || errno == ENXIO)) m_lineLost = true;
    return false;
  }
}

int CComPort::Write(const void* buffer, int n) {
  if (!m_bOpened || m_fd < 0) return 0;
  CheckThread("Write");
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  int sent = 0;
  while (sent < n && PutByte(bytes[sent])) ++sent;
  // The bytes of one command or test line are one entry, as they went out.
  if (m_context.traffic != nullptr && sent > 0) {
    m_context.traffic->Add(TrafficDirection::Sent, m_devicePath, bytes, static_cast<std::size_t>(sent));
  }
  return sent;
}

void CComPort::Pump() {
  if (m_lineLost) return;
  // What this look at the line finds is one read burst of the traffic log.
  const std::size_t before = m_queue.size();
  struct Burst {
    CComPort& port;
    std::size_t from;
    ~Burst() {
      if (TrafficLog* log = port.m_context.traffic; log != nullptr && port.m_queue.size() > from) {
        log->Add(TrafficDirection::Received, port.m_devicePath, port.m_queue.data() + from, port.m_queue.size() - from);
      }
    }
  } burst{*this, before};
  while (static_cast<int>(m_queue.size()) < kQueueSize) {
    std::uint8_t chunk[kQueueSize];
    const std::size_t room = kQueueSize - m_queue.size();
    const ssize_t n = ::read(m_fd, chunk, room);
    if (n > 0) {
      m_queue.insert(m_queue.end(), chunk, chunk + n);
      m_received += static_cast<std::uint64_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n == 0) {
      // In raw mode with VMIN and VTIME 0 an empty read means "nothing yet";
      // only a hang-up reported by poll is the end of the line.
      pollfd p{m_fd, POLLIN, 0};
      if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        m_lineLost = true;
      }
      return;
    }
    // A device error (unplugged): what is queued stays readable, nothing more
    // will come.
    m_lineLost = true;
    return;
  }
}

int CComPort::InputPending() {
  if (!m_bOpened || m_fd < 0) return 0;
  CheckThread("InputPending");
  Pump();
  return static_cast<int>(m_queue.size());
}

int CComPort::Read(void* buffer, int limit) {
  if (!m_bOpened || m_fd < 0) return 0;
  CheckThread("Read");
  Pump();
  if (m_queue.empty() || limit <= 0) return 0;
  const int count = std::min(limit, static_cast<int>(m_queue.size()));
  std::memcpy(buffer, m_queue.data(), static_cast<std::size_t>(count));
  m_queue.erase(m_queue.begin(), m_queue.begin() + count);
  return count;
}

bool CComPort::WaitForInput(int timeoutMs) {
  if (!m_bOpened || m_fd < 0) return false;
  CheckThread("WaitForInput");
  const std::size_t before = m_queue.size();
  Pump();
  if (m_queue.size() > before) return true;
  // A full queue leaves the device readable; polling it would return at once.
  if (m_lineLost || timeoutMs <= 0 || m_queue.size() >= static_cast<std::size_t>(kQueueSize)) {
    return false;
  }
  pollfd p{m_fd, POLLIN, 0};
  int r;
  do {
    r = ::poll(&p, 1, timeoutMs);
  } while (r < 0 && errno == EINTR);
  if (r > 0) Pump();
  return m_queue.size() > before;
}

}  // namespace quilvane
