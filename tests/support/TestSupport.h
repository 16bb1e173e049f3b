#pragma once

#include <QImage>
#include <array>
#include <atomic>
#include <termios.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ButtonStates.h"
#include "ClassicPlot.h"
#include "Clock.h"
#include "DlgView.h"
#include "PortList.h"

namespace quilvane::test {

// A pseudo-terminal whose far side the test plays: the program under test
// opens Path(), the test reads and writes the master.
class PtyPeer {
 public:
  PtyPeer();
  ~PtyPeer();
  PtyPeer(const PtyPeer&) = delete;
  PtyPeer& operator=(const PtyPeer&) = delete;

  const std::string& Path() const { return m_path; }
  void Send(const std::string& bytes);
  // Everything the program has written so far (waits briefly for it).
  std::string Received(int settleMs = 20);
  // Waits for `count` bytes (the tty layer hands them over in its own time,
  // late on a loaded machine), then takes any stragglers as Received does.
  std::string ReceivedAtLeast(std::size_t count);
  // The line's settings as the program left them.
  termios LineSettings() const;
  // Closes the master: the program's side sees a hang-up.
  void HangUp();
  // Fills the line towards this side until it takes nothing more, as a
  // board that stopped reading leaves it (root opens past exclusive mode).
  void FillLine() const;

 private:
  // A scripted board reads the master on its own thread while the test may
  // hang up: every use of it holds the lock.
  std::mutex m_masterMutex;
  int m_master = -1;
  int m_held = -1;
  std::string m_path;
};

// Plays a board on a PtyPeer: answers given command bytes with given
// replies, at once, and keeps a log of every byte received.
class ScriptedBoard {
 public:
  explicit ScriptedBoard(PtyPeer& peer);
  ~ScriptedBoard();
  void On(char command, std::string reply);
  // Every byte received so far (waits briefly for stragglers).
  std::string Wire(int settleMs = 20);
  // The pass of the board's loop that will have read and answered every
  // byte written to it before this call, and how many passes have ended.
  std::uint64_t PassAfterNow() const;
  std::uint64_t PassesDone() const;
  // Bytes the board has written since StartCounting (at first, since it
  // began): its replies and what Send wrote. A test whose program opens a
  // new port starts counting afresh, since the port counts from its opening.
  std::uint64_t Sent() const;
  void StartCounting();
  // Writes bytes of the test's own on the board's behalf, counted as sent.
  void Send(const std::string& bytes);

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

// Time that passes only when the code under test asks it to. With a scripted
// board attached, a wait for input first lets the board answer everything it
// was sent and waits, in real time, until the port has taken those bytes: the
// test never depends on how fast the machine happens to be.
class FakeClock final : public IClock {
 public:
  void Sleep(int ms) override;
  std::int64_t NowMs() override { return m_now; }
  bool WaitForInput(CComPort& port, int ms) override;
  bool Cancelled() const override { return m_cancelled; }

  std::int64_t m_now = 0;
  bool m_cancelled = false;
  ScriptedBoard* m_board = nullptr;
  std::vector<int> m_sleeps;
};

// Records what the logic shows.
class RecordingView final : public IDlgView {
 public:
  void EnableButton(int id, bool enabled) override { m_buttons.emplace_back(id, enabled); }
  void ShowWarning(const std::string& text) override {
    m_warnings.push_back(text);
    if (m_warningHook) m_warningHook(text);
  }
  void ShowNote(const NoteText& note) override { m_notes.push_back(note.original); }
  void ShowProgress(const std::string& what, int done, int total) override {
    m_progress.push_back({what, done, total});
    if (m_progressHook && total > 0) m_progressHook(done);
  }
  void ShowStatus(const std::string& text) override { m_status = text; }
  void ShowPortProblem(const std::string& text) override { m_portProblems.push_back(text); }
  void ShowSpectrum(const Spectrum& spectrum) override {
    m_plot = ClassicPlotImage(spectrum);
    ++m_plots;
    m_spectrum = spectrum;
    ++m_spectra;
    if (m_onSpectrum) m_onSpectrum(spectrum);
  }
  void ShowConnection(const std::string& port) override { m_connection = port; }
  void RunAboutBox() override { ++m_aboutBoxes; }
  void DefaultSystemCommand(unsigned command, long) override { m_defaultCommands.push_back(command); }

  // The states of the last n EnableButton calls, in call order.
  std::vector<std::pair<int, bool>> LastButtons(std::size_t n = 6) const;

  struct Progress {
    std::string what;
    int done;
    int total;
  };
  std::vector<std::pair<int, bool>> m_buttons;
  std::vector<std::string> m_warnings;
  std::vector<std::string> m_notes;
  // Called inside the handler that warns, for tests that act there.
  std::function<void(const std::string&)> m_warningHook;
  std::vector<Progress> m_progress;
  std::vector<unsigned> m_defaultCommands;
  std::string m_connection = "(not told)";
  QImage m_plot;
  int m_plots = 0;
  Spectrum m_spectrum;
  int m_spectra = 0;
  // Called inside the handler that shows a spectrum, for tests that act there.
  std::function<void(const Spectrum&)> m_onSpectrum;
  // Called inside a handler at each step of its progress.
  std::function<void(int)> m_progressHook;
  std::string m_status;
  std::vector<std::string> m_portProblems;
  int m_aboutBoxes = 0;
};

// A temporary working directory for the duration of a test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& Path() const { return m_path; }
  void Write(const std::string& name, const std::string& contents) const;

 private:
  std::string m_path;
};

// The names in a folder, as the system spells them, sorted; "." and ".."
// left out.
std::vector<std::string> FolderNames(const std::string& dir);

class ScopedChdir {
 public:
  explicit ScopedChdir(const std::string& dir);
  ~ScopedChdir();

 private:
  std::string m_previous;
};

// Runs the event loop until done() holds or the time is up; false on time-out.
// The devices a test names, as a program's port source: the list stays as
// it was made.
class NamedPorts final : public PortSource {
 public:
  explicit NamedPorts(const std::vector<std::string>& paths) : m_list(SerialPortList::FromDevices(paths)) {}
  const SerialPortList& Ports() const override { return m_list; }
  void Refresh() override {}

 private:
  SerialPortList m_list;
};

bool WaitFor(const std::function<bool()>& done, int timeoutMs);

// The buttons each handler leaves, as the table of the main window reads:
// buttons 1001 Test Input, 1003 Normal Input, 1002 FFT, 1004 Real, 1005 Imag,
// 1006 Absolute, in the order every handler sets them. Stated here, not taken
// from the program, so that a change to the program's table shows.
inline constexpr std::array<int, 6> kButtonIds = {1001, 1003, 1002, 1004, 1005, 1006};
std::vector<bool> ButtonTableRow(ButtonRow row);
// The same row as the EnableButton calls that set it: (id, state) in order.
std::vector<std::pair<int, bool>> ButtonCalls(ButtonRow row);

// 1024 records of four hex digits and CR for the given values.
std::string SpectrumBlock(const std::vector<int>& values);

// A tone between bins 11 and 12 at 0.9 of full scale as the board's FFT
// returns it, whose leakage gives finite figures to measure: the blocks of
// its two parts and the spectrum they make.
struct ToneBlocks {
  std::string real;
  std::string imag;
  Spectrum spectrum;
};
ToneBlocks Tone();

}  // namespace quilvane::test
