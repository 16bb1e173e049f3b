// Timed runs of the live mode:
//  1. `quilvane-cli run N` against the simulated board paced at 115200 baud:
//     the frame period next to the protocol's floor, and the CPU it used;
//  2. 200 frames in the process with pauses skipped: resident memory at
//     frame 10 and at frame 200;
//  3. the window running live offscreen for a while: the longest time its
//     GUI thread was kept from its events.
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "BoardId.h"
#include "BoardLink.h"
#include "LiveRun.h"
#include "MainWindow.h"
#include "Process.h"
#include "PtyBoard.h"

using namespace quilvane;
using namespace quilvane::test;

namespace {

// The second field of statm is the resident set in pages, turned into KiB by the page size: 2500
// pages of 4096 bytes give 10000. A failed open or parse gives 0.
long ResidentKiB() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  long pages = 0;
  long resident = 0;
  if (f != nullptr) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The handlers' fixed pauses skipped once the board is found; waits for the
// board are real.
class NoPauseClock final : public IClock {
 public:
  void Sleep(int ms) override {
    if (!skip) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  // Starts false so that the pauses of the board search really elapse; Memory sets it after
  // InitMainWindow.
  bool skip = false;
  // A monotonic clock, so a change of the system time cannot distort measured intervals. It keeps
  // running in real time even while Sleep returns at once.
  std::int64_t NowMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  bool WaitForInput(CComPort& port, int ms) override { return port.WaitForInput(ms); }
  bool Cancelled() const override { return false; }
};

// Discards spectra and progress so that the memory run does no display work, but still passes
// warnings to stderr.
class NullView final : public IDlgView {
 public:
  void EnableButton(int, bool) override {}
  void ShowWarning(const std::string& text) override { std::fprintf(stderr, "warning: %s\n", text.c_str()); }
  void ShowSpectrum(const Spectrum&) override {}
  void ShowProgress(const std::string&, int, int) override {}
};

// Runs the command-line program as a child process and parses the periods it prints. CPU use is
// the difference between two readings of the child total, taken around the run.
int WireRate(int frames) {
  SimProcess board({"--paced"});
  const double cpuBefore = ChildCpuSeconds();
  const RunResult r =
      Run({BinDir() + "/cli/quilvane-cli", "--port", board.Path(), "run", std::to_string(frames)});
  const double cpu = ChildCpuSeconds() - cpuBefore;
  if (r.status != 0) {
    std::fprintf(stderr, "run failed with %d: %s\n", r.status, r.err.c_str());
    return 1;
  }
  // Frames 2 on: from one "f" to the next.
  std::istringstream lines(r.out);
  double sum = 0;
  long worst = 0;
  int counted = 0;
  for (std::string line; std::getline(lines, line);) {
    long number = 0;
    long period = 0;
    // Lines that do not yield both numbers are passed over. Frame 1 has no preceding frame to
    // measure from, so it is left out of the mean and the worst.
    if (std::sscanf(line.c_str(), "frame %ld: period %ld ms", &number, &period) == 2 && number >= 2) {
      sum += static_cast<double>(period);
      worst = std::max(worst, period);
      ++counted;
    }
  }
  // At 10 bits a byte, 115200 baud carries 11520 bytes a second, so a 5120-byte block takes 444.4
  // ms. Two blocks and the 200 ms pause make a floor of about 1088.9 ms.
  const double floorMs = 200.0 + 2 * 5120.0 / 11520.0 * 1000.0;
  const double mean = counted > 0 ? sum / counted : 0;
  std::printf("paced run %d: frame period mean %.1f ms, worst %ld ms; floor %.1f ms; mean / floor %.3f\n", frames,
              mean, worst, floorMs, mean / floorMs);
  std::printf("paced run %d: CPU %.3f s over %.3f s wall, %.2f%%\n", frames, cpu, r.seconds, 100.0 * cpu / r.seconds);
  return 0;
}

// Drives the dialog and live run inside this process, so that ResidentKiB sees their memory. The
// simulated board lives here too and is part of both figures.
int Memory(const AverageSettings& averaging, const char* what) {
  sim::FirmwareOptions o;
  o.boardId = std::string(kBoardId);
  sim::PtyBoard board(o, false);
  std::string error;
  if (!board.Start(&error)) {
    std::fprintf(stderr, "simulator: %s\n", error.c_str());
    return 1;
  }
  const SerialPortList ports = SerialPortList::FromDevices({board.DevicePath()});
  NullView view;
  NoPauseClock clock;
  CQuilvaneDlg dlg(view, clock, ports, std::string(kBoardId));
  dlg.InitMainWindow();
  // Set only now, because the search in InitMainWindow depends on its pauses; from here the 200
  // frames run without the fixed ones.
  clock.skip = true;
  CLiveRun live(dlg, clock);
  live.SetAveraging(averaging);
  live.SetHolds(true, true);
  long at10 = 0;
  long at200 = 0;
  live.Run(200, [&](const LiveFrame& f) {
    // Frame 10 is the baseline, so that start-up allocations are not counted as growth; the
    // difference covers the 190 frames after it.
    if (f.number == 10) at10 = ResidentKiB();
    if (f.number == 200) at200 = ResidentKiB();
  });
  std::printf("200 frames in the process (%s, both holds): resident %ld KiB at frame 10, %ld KiB at frame 200, "
              "%+ld KiB\n",
              what, at10, at200, at200 - at10);
  return 0;
}

// Measures stalls with a 10 ms timer on the GUI thread: a tick can only fire when the thread gets
// back to its events. An undisturbed run shows gaps near 10 ms, while a handler that blocks for 45
// ms shows up as a gap of at least about that length.
int WindowStalls(int seconds) {
  BoardLink link;
  std::string error;
  if (!link.Prepare(PortChoice{{}, true}, std::string(kBoardId), &error)) return 1;
  QuilvaneWindow w(link, std::string(kBoardId));
  bool ready = false;
  // Connected before Start, so the signal cannot be missed; the loop below would otherwise never
  // end.
  QObject::connect(&w, &QuilvaneWindow::Ready, &w, [&] { ready = true; });
  w.Start();
  while (!ready) QApplication::processEvents(QEventLoop::AllEvents, 20);
  w.show();
  QApplication::processEvents();
  w.RunOrStop();
  QElapsedTimer clock;
  clock.start();
  qint64 last = 0;
  qint64 worst = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    worst = std::max(worst, now - last);
    last = now;
  });
  tick.start(10);
  while (clock.elapsed() < seconds * 1000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  // The second call asks the run to stop. Events are then pumped until it has ended, before the
  // window closes; the timer is still ticking, so a stall while stopping counts too.
  w.RunOrStop();
  while (w.LiveRunning()) QApplication::processEvents(QEventLoop::AllEvents, 20);
  std::printf("window live for %d s (unpaced board, about 1.6 frames a second): longest GUI-thread gap %lld ms "
              "between 10 ms ticks\n",
              seconds, static_cast<long long>(worst));
  w.close();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Has to precede QApplication, which picks its platform plugin when constructed. A value already
  // in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int frames = argc > 1 ? std::stoi(argv[1]) : 20;
  // The parts run in turn, and the first failure ends the program with its code.
  if (const int rc = WireRate(frames); rc != 0) return rc;
  if (const int rc = Memory({}, "no average"); rc != 0) return rc;
  if (const int rc = Memory({AverageMode::Linear, 256, 0}, "linear average of 256"); rc != 0) return rc;
  return WindowStalls(10);
}
