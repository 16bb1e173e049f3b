#include "HostileBoard.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "BoardId.h"

namespace quilvane::test {

namespace {

constexpr std::size_t kShortBytes = 3000;
constexpr std::size_t kReopenBytes = 1000;
constexpr std::size_t kJunkBytes = 5120;
constexpr int kTrickleGapMs = 5;
constexpr int kPollMs = 50;

}  // namespace

HostileBoard::HostileBoard(Hostility how, std::string realBlock, std::string imagBlock)
    : m_how(how), m_real(std::move(realBlock)), m_imag(std::move(imagBlock)) {
  char dir[] = "/tmp/quilvane-hostile-XXXXXX";
  if (::mkdtemp(dir) == nullptr) throw std::runtime_error("cannot make a folder");
  m_dir = dir;
  m_link = m_dir + "/board";
  Open();
  m_thread = std::thread([this] { Serve(); });
}

HostileBoard::~HostileBoard() {
  m_stop = true;
  m_thread.join();
  if (m_master >= 0) ::close(m_master);
  if (m_line >= 0) ::close(m_line);
  std::error_code ec;
  std::filesystem::remove_all(m_dir, ec);
}

void HostileBoard::Open() {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    throw std::runtime_error("cannot make a pseudo-terminal");
  }
  char name[128];
  ::ptsname_r(master, name, sizeof name);
  // Raw, as a USB serial line is: no echo, no line editing on either side.
  const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  termios tio{};
  ::tcgetattr(slave, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(slave, TCSANOW, &tio);
  // A new link put in place of the old one at once, as udev's would be.
  const std::string fresh = m_link + ".new";
  ::unlink(fresh.c_str());
  if (::symlink(name, fresh.c_str()) != 0 || std::rename(fresh.c_str(), m_link.c_str()) != 0) {
    throw std::runtime_error("cannot link the pseudo-terminal");
  }
  std::lock_guard lock(m_writeMutex);
  m_master = master;
  m_line = slave;
}

bool HostileBoard::Write(const std::string& bytes, bool trickle) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    if (m_stop.load()) return false;
    ssize_t n = -1;
    int fd = -1;
    {
      std::lock_guard lock(m_writeMutex);
      fd = m_master;
      if (fd < 0) return false;
      n = ::write(fd, bytes.data() + sent, trickle ? 1 : bytes.size() - sent);
    }
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      if (trickle) std::this_thread::sleep_for(std::chrono::milliseconds(kTrickleGapMs));
    } else {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, kPollMs);
    }
  }
  return true;
}

void HostileBoard::WaitUntilTaken() {
  // Like a cable pulled once the bytes are through: a hang-up throws away
  // what the other side has not read yet. The bytes reach the other side's
  // queue a moment after the write, so they are first seen there, then seen
  // gone; a program quick enough to take them before the first look leaves
  // nothing to see, which the first look's bound allows for.
  const auto queued = [this] {
    int n = 0;
    return ::ioctl(m_line, FIONREAD, &n) == 0 ? n : 0;
  };
  const auto seenBy = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (!m_stop.load() && queued() == 0 && std::chrono::steady_clock::now() < seenBy) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  while (!m_stop.load() && queued() > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kTrickleGapMs));
  }
}

void HostileBoard::SendLate() {
  if (m_realOwed.exchange(false)) Write(m_real);
}

void HostileBoard::Answer(char command) {
  if (m_how == Hostility::Echo) {
    Write(std::string(1, command));
    return;
  }
  const bool real = command == 'r';
  const std::string& block = real ? m_real : m_imag;
  if (m_how == Hostility::EchoCommands) Write(std::string(1, command));
  if (command == 'p') {
    Write(std::string(kBoardId));
    if (m_how == Hostility::Stalled) {
      // The program's side is filled until the line takes nothing more, and
      // nothing is read from it again.
      const std::string chunk(4096, 'f');
      while (::write(m_line, chunk.data(), chunk.size()) > 0) {
      }
      while (::write(m_line, chunk.data(), 1) > 0) {
      }
      m_filled = true;
    }
    return;
  }
  if (command != 'r' && command != 'i') return;
  switch (m_how) {
    case Hostility::Short: Write(block.substr(0, kShortBytes)); break;
    case Hostility::Late:
      if (real) {
        m_realOwed = true;
      } else {
        Write(block);
      }
      break;
    case Hostility::Silent: break;
    case Hostility::Trickle: Write(block, /*trickle=*/true); break;
    case Hostility::Reopen:
      if (real && !m_reopened) {
        Write(block.substr(0, kReopenBytes));
        m_reopened = true;
        WaitUntilTaken();
        {
          std::lock_guard lock(m_writeMutex);
          ::close(m_master);
          ::close(m_line);
          m_master = -1;
          m_line = -1;
        }
        Open();
      } else {
        Write(block);
      }
      break;
    case Hostility::JunkAfter:
      if (real) Write(block + std::string(kJunkBytes, 'x'));
      break;
    case Hostility::Stalled:
    case Hostility::Flood:
    case Hostility::Echo:
    case Hostility::Answers:
    case Hostility::EchoCommands: Write(block); break;
  }
}

void HostileBoard::Serve() {
  const std::string flood(4096, 'A');
  bool probed = false;
  while (!m_stop.load()) {
    if (m_how == Hostility::Stalled && m_filled) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
      continue;
    }
    if (m_how == Hostility::Flood && probed) {
      // Whatever comes in is read and ignored; the flood never stops.
      char sink[4096];
      while (::read(m_master, sink, sizeof sink) > 0) {
      }
      Write(flood);
      continue;
    }
    pollfd p{m_master, POLLIN, 0};
    if (::poll(&p, 1, kPollMs) <= 0 || (p.revents & POLLIN) == 0) continue;
    char got[256];
    const ssize_t n = ::read(m_master, got, sizeof got);
    for (ssize_t k = 0; k < n; ++k) {
      Answer(got[k]);
      probed = probed || got[k] == 'p';
    }
  }
}

}  // namespace quilvane::test
