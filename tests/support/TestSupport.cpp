/*
 * Plays the far side of a serial line for tests and supplies helpers for time, folders, events and
 * expected data. PtyPeer owns the pseudo-terminal, and a ScriptedBoard thread reads it in passes,
 * answering each byte from a table of replies. FakeClock uses the board's pass and byte counts to
 * tell a silent board from a slow machine, and moves its own time only on sleeps and fruitless
 * waits. The master descriptor and the board's state are each guarded by a mutex, because the test
 * and the board thread both use them.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "ComPort.h"
#include "FixedFft.h"
#include "Protocol.h"
#include "Vectors.h"

namespace quilvane::test {

PtyPeer::PtyPeer() {
  m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
    throw std::runtime_error("cannot make a pseudo-terminal");
  }
  char name[128];
  ::ptsname_r(m_master, name, sizeof name);
  m_path = name;
  // Kept open for the life of the line: on Linux the master reports a hang-up once the last open
  // of the other side closes, which would happen whenever the code under test closed its port.
  m_held = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios tio{};
  ::tcgetattr(m_held, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(m_held, TCSANOW, &tio);
  ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
}

PtyPeer::~PtyPeer() {
  if (m_master >= 0) ::close(m_master);
  if (m_held >= 0) ::close(m_held);
}

// Works from the program's side and without blocking, so a full line shows as a failed write.
// Nothing may be reading the master meanwhile, or the line would keep draining.
void PtyPeer::FillLine() const {
  const int filler = ::open(m_path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
  if (filler < 0) return;
  const std::string chunk(4096, 'f');
  while (::write(filler, chunk.data(), chunk.size()) > 0) {
  }
  // A large write can be refused while a few bytes still fit, so the remainder is filled singly.
  while (::write(filler, chunk.data(), 1) > 0) {
  }
  ::close(filler);
}

void PtyPeer::Send(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // Locked for each attempt rather than for the whole send, so HangUp can get in between; the
    // next attempt then sees -1 and gives up the remaining bytes.
    std::lock_guard lock(m_masterMutex);
    if (m_master < 0) return;
    const ssize_t n = ::write(m_master, bytes.data() + sent, bytes.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else {
      pollfd p{m_master, POLLOUT, 0};
      ::poll(&p, 1, 100);
    }
  }
}

// Returns after settleMs without input; each piece that arrives starts the wait again. After
// HangUp the descriptor is -1, which poll ignores, so the result is empty once the time is up.
std::string PtyPeer::Received(int settleMs) {
  std::string out;
  std::lock_guard lock(m_masterMutex);
  for (;;) {
    pollfd p{m_master, POLLIN, 0};
    if (::poll(&p, 1, settleMs) <= 0 || (p.revents & POLLIN) == 0) break;
    char buf[4096];
    const ssize_t n = ::read(m_master, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

std::string PtyPeer::ReceivedAtLeast(std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string out;
  while (out.size() < count && std::chrono::steady_clock::now() < deadline) out += Received(100);
  // The last call waits for the line to settle, so bytes beyond count are returned too and a test
  // can notice them. After ten seconds the result may be shorter than count.
  return out + Received();
}

termios PtyPeer::LineSettings() const {
  termios tio{};
  ::tcgetattr(m_held, &tio);
  return tio;
}

// The master is closed under the mutex because the board thread may be polling or writing it. Both
// descriptors become -1 so that the destructor does not close them twice.
void PtyPeer::HangUp() {
  if (m_held >= 0) ::close(m_held);
  m_held = -1;
  std::lock_guard lock(m_masterMutex);
  if (m_master >= 0) ::close(m_master);
  m_master = -1;
}

// The board thread works through a raw pointer to this, so it must be joined before the state is
// freed. The mutex guards the counters, the replies and the wire record; stop is atomic and read
// without it.
struct ScriptedBoard::State {
  PtyPeer* peer = nullptr;
  mutable std::mutex mutex;
  std::uint64_t passes = 0;
  std::uint64_t sent = 0;
  std::uint64_t countedFrom = 0;
  std::map<char, std::string> replies;
  std::string wire;
  std::atomic<bool> stop{false};
  std::thread thread;
};

ScriptedBoard::ScriptedBoard(PtyPeer& peer) : m_state(std::make_unique<State>()) {
  m_state->peer = &peer;
  m_state->thread = std::thread([s = m_state.get()] {
    while (!s->stop.load()) {
      const std::string got = s->peer->Received(10);
      for (const char b : got) {
        std::string reply;
        {
          std::lock_guard lock(s->mutex);
          s->wire += b;
          const auto it = s->replies.find(b);
          // The reply is copied under the lock and sent after its release, so a full line does not
          // hold up tests calling On or Wire.
          if (it != s->replies.end()) reply = it->second;
        }
        if (!reply.empty()) s->peer->Send(reply);
        std::lock_guard lock(s->mutex);
        s->sent += reply.size();
      }
      std::lock_guard lock(s->mutex);
      // Counted only after the replies of this pass are in sent, so whoever sees the new pass
      // number also sees their bytes in Sent.
      ++s->passes;
    }
  });
}

ScriptedBoard::~ScriptedBoard() {
  m_state->stop = true;
  m_state->thread.join();
}

// Replaces an earlier reply to the same byte; an empty one makes the board stay silent on it.
void ScriptedBoard::On(char command, std::string reply) {
  std::lock_guard lock(m_state->mutex);
  m_state->replies[command] = std::move(reply);
}

std::string ScriptedBoard::Wire(int settleMs) {
  // The extra 20 ms outlasts the 10 ms of quiet after which the thread records what it has read.
  std::this_thread::sleep_for(std::chrono::milliseconds(settleMs + 20));
  std::lock_guard lock(m_state->mutex);
  return m_state->wire;
}

std::uint64_t ScriptedBoard::PassAfterNow() const {
  // The pass under way may have polled before the latest write: the one
  // after it has not.
  std::lock_guard lock(m_state->mutex);
  // With 5 passes done, the sixth may be under way, so the answer is 7.
  return m_state->passes + 2;
}

std::uint64_t ScriptedBoard::PassesDone() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->passes;
}

std::uint64_t ScriptedBoard::Sent() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->sent - m_state->countedFrom;
}

void ScriptedBoard::StartCounting() {
  std::lock_guard lock(m_state->mutex);
  // Moves the starting point and leaves the total alone. FakeClock compares Sent with the port's
  // own count, so the two must start from the same moment.
  m_state->countedFrom = m_state->sent;
}

void ScriptedBoard::Send(const std::string& bytes) {
  m_state->peer->Send(bytes);
  std::lock_guard lock(m_state->mutex);
  m_state->sent += bytes.size();
}

void FakeClock::Sleep(int ms) {
  m_sleeps.push_back(ms);
  m_now += ms;
}

// True when bytes arrived during this call, with the clock left as it was; otherwise the full ms
// is added, so a test of a long timeout takes little real time. From 1000, a fruitless wait of 500
// leaves the clock at 1500.
bool FakeClock::WaitForInput(CComPort& port, int ms) {
  const std::uint64_t before = port.BytesReceived();
  if (m_board != nullptr) {
    // Bounded only against a board or port that is broken, never reached
    // by a test that passes however loaded the machine is.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const std::uint64_t pass = m_board->PassAfterNow();
    while (std::chrono::steady_clock::now() < deadline && !port.LineLost()) {
      port.WaitForInput(10);
      // Both halves are needed: before the pass is done, Sent may lack the reply to a command just
      // written; after it, the reply may still be on its way to the port.
      if (m_board->PassesDone() >= pass && port.BytesReceived() >= m_board->Sent()) break;
    }
  } else {
    port.WaitForInput(100);
  }
  if (port.BytesReceived() > before) return true;
  m_now += ms;
  return false;
}

std::vector<bool> ButtonTableRow(ButtonRow row) {
  //                  1001   1003   1002   1004   1005   1006
  switch (row) {
    case ButtonRow::NoBoard:          return {false, false, false, false, false, false};
    case ButtonRow::Startup:          return {true, true, false, false, false, false};
    case ButtonRow::TestInput:        return {true, true, true, false, false, false};
    case ButtonRow::NormalInput:      return {true, true, true, false, false, false};
    case ButtonRow::FftExecution:     return {true, true, true, true, false, false};
    case ButtonRow::SpectrumReal:     return {true, true, true, true, true, false};
    case ButtonRow::SpectrumImag:     return {true, true, true, true, true, true};
    // The only row with a disabled button between enabled ones: 1002 is off while 1004 to 1006 are
    // on.
    case ButtonRow::SpectrumAbsolute: return {true, true, false, true, true, true};
  }
  return {};
}

std::vector<std::pair<int, bool>> ButtonCalls(ButtonRow row) {
  const std::vector<bool> states = ButtonTableRow(row);
  std::vector<std::pair<int, bool>> out;
  // Paired by position, so kButtonIds must keep the column order of the table above.
  for (std::size_t k = 0; k < kButtonIds.size(); ++k) out.emplace_back(kButtonIds[k], states[k]);
  return out;
}

std::vector<std::pair<int, bool>> RecordingView::LastButtons(std::size_t n) const {
  if (m_buttons.size() < n) return m_buttons;
  return {m_buttons.end() - static_cast<std::ptrdiff_t>(n), m_buttons.end()};
}

TempDir::TempDir() {
  // mkdtemp writes the chosen name over the X's, so it needs a string it can change.
  std::string tmpl = (std::filesystem::temp_directory_path() / "quilvane-test-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
  m_path = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form reports a failed removal there instead of throwing out of the destructor.
  std::filesystem::remove_all(m_path, ec);
}

void TempDir::Write(const std::string& name, const std::string& contents) const {
  std::ofstream(m_path + "/" + name, std::ios::binary) << contents;
}

std::vector<std::string> FolderNames(const std::string& dir) {
  std::vector<std::string> names;
  const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(dir.c_str()), &::closedir);
  if (!folder) throw std::runtime_error("opendir " + dir);
  while (const dirent* entry = ::readdir(folder.get())) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  // readdir gives no particular order; sorting lets tests compare against a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

// The working directory belongs to the whole process, so other threads see the change. Nested uses
// must end in reverse order to get back to the first folder.
ScopedChdir::ScopedChdir(const std::string& dir) {
  char buf[PATH_MAX];
  m_previous = ::getcwd(buf, sizeof buf) != nullptr ? buf : "/";
  if (::chdir(dir.c_str()) != 0) throw std::runtime_error("chdir " + dir);
}

ScopedChdir::~ScopedChdir() { [[maybe_unused]] const int rc = ::chdir(m_previous.c_str()); }

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  // The tick wakes the wait for events often enough to look again, without
  // spinning on a machine that the code under test shares.
  QTimer tick;
  tick.start(5);
  // The condition is tested before the time, so one that already holds succeeds even with a
  // timeout of 0.
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// Gives 1024 records of four hex digits and a carriage return, 5120 bytes in all. Missing values
// become 0 and those past 1024 are ignored.
std::string SpectrumBlock(const std::vector<int>& values) {
  std::string out;
  for (int i = 0; i < 1024; ++i) {
    const int v = i < static_cast<int>(values.size()) ? values[static_cast<std::size_t>(i)] : 0;
    char rec[8];
    // The mask keeps negative values to four digits in two's complement: -2 becomes FFFE, not
    // FFFFFFFE.
    std::snprintf(rec, sizeof rec, "%04X\r", static_cast<unsigned>(v) & 0xFFFFu);
    out += rec;
  }
  return out;
}

ToneBlocks Tone() {
  const dsp::FftVector x = *dsp::MakeVector("tone:11.5", nullptr);
  dsp::FftVector parts[2];
  dsp::FixedPointFft(x, parts[0], parts[1]);
  ToneBlocks t;
  // The text blocks and the decoded spectrum are filled from the same FFT output, so a test can
  // send one and compare the result with the other.
  for (const bool imag : {false, true}) {
    const dsp::FftVector& values = parts[imag ? 1 : 0];
    (imag ? t.imag : t.real) = SpectrumBlock(std::vector<int>(values.begin(), values.end()));
    SpectrumPart& p = t.spectrum.Part(imag);
    p.fetched = true;
    p.arrived = kBinCount;
    std::copy(values.begin(), values.end(), p.values.begin());
  }
  return t;
}

}  // namespace quilvane::test
