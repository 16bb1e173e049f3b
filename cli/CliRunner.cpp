#include "CliRunner.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <optional>

#include "BoardId.h"
#include "Clock.h"
#include "Export.h"
#include "LiveRun.h"
#include "QuilvaneDlg.h"
#include "Resources.h"
#include "SpectrumMath.h"

namespace quilvane {

namespace {

class CliView final : public IDlgView {
 public:
  explicit CliView(std::ostream& err) : m_err(err) {}
  void EnableButton(int, bool) override {}
  // One line of output per line of the warning's text.
  void ShowWarning(const std::string& text) override {
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find("\r\n", start);
      if (end == std::string::npos) end = text.size();
      m_err << text.substr(start, end - start) << "\n";
      start = end + 2;
    }
    m_err.flush();
  }
  void ShowPlot(const QImage&) override { m_drew = true; }
  void ShowPortProblem(const std::string& text) override { m_err << "quilvane-cli: " << text << std::endl; }
  void ShowProgress(const std::string&, int, int) override {}
  bool Drew() const { return m_drew; }

 private:
  std::ostream& m_err;
  bool m_drew = false;
};

std::string Fixed1(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

void PrintPeaks(const Spectrum& spectrum, int n, std::ostream& out) {
  const std::vector<double> magnitude = MagnitudeBins(spectrum);
  for (const Peak& p : FindPeaks(magnitude, n)) {
    out << "peak: bin " << p.bin << ", " << FormatNumber(p.hz) << " Hz (interpolated " << Fixed1(p.interpolatedHz)
        << " Hz), " << Fixed1(p.levelDbfs) << " dBFS\n";
  }
}

void PrintMismatches(const Spectrum& spectrum, bool imag, std::ostream& out) {
  for (const Mismatch& m : Mismatches(spectrum, imag)) {
    out << "mismatch: " << (m.imag ? "imag" : "real") << " bin " << m.bin << " (" << FormatNumber(BinHz(m.bin))
        << " Hz): expected " << m.expected << ", fetched "
        << (m.fetched ? std::to_string(*m.fetched) : std::string("missing")) << "\n";
  }
}

// The run that SIGINT and SIGTERM end; a stop only sets a flag, which is
// safe in a signal handler.
std::atomic<CLiveRun*> g_liveRun{nullptr};
std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<CLiveRun*>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

extern "C" void StopLiveRun(int /*signal*/) {
  g_interrupted = true;
  if (CLiveRun* run = g_liveRun.load()) run->Stop();
}

// Installs the stop handler for as long as it lives.
class InterruptScope {
 public:
  explicit InterruptScope(CLiveRun& run) {
    g_liveRun = &run;
    struct sigaction action {};
    action.sa_handler = StopLiveRun;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &m_oldInt);
    sigaction(SIGTERM, &action, &m_oldTerm);
  }
  ~InterruptScope() {
    sigaction(SIGINT, &m_oldInt, nullptr);
    sigaction(SIGTERM, &m_oldTerm, nullptr);
    g_liveRun = nullptr;
  }
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;

 private:
  struct sigaction m_oldInt {};
  struct sigaction m_oldTerm {};
};

// Looks for the board again until one answers, the time is up (below 0: no
// limit) or a signal ends the program's work.
bool WaitForBoard(CQuilvaneDlg& dlg, BoardLink& link, IClock& clock, double seconds) {
  // Named ports may be probed often; the system's other devices less so.
  const int interval = link.NamedPorts() ? 1000 : 2000;
  const std::int64_t start = clock.NowMs();
  while (!g_interrupted && !clock.Cancelled()) {
    link.Refresh();
    if (dlg.Reconnect()) return true;
    if (seconds >= 0 && static_cast<double>(clock.NowMs() - start) >= seconds * 1000.0) return false;
    clock.Sleep(interval);
  }
  return false;
}

struct LiveOutcome {
  bool shortFetch = false;
  bool boardGone = false;        // lost, and not back in time
  std::optional<Spectrum> last;  // the last whole frame's, with its average and holds
};

LiveOutcome RunFrames(CQuilvaneDlg& dlg, BoardLink& link, IClock& clock, const ProgramArgs& args, int frames,
                      std::ostream& out, std::ostream& err) {
  CLiveRun live(dlg, clock);
  live.SetAveraging(args.average);
  live.SetHolds(args.holdMax, args.holdMin);
  LiveOutcome outcome;
  InterruptScope interrupts(live);
  int done = 0;
  for (;;) {
    if (g_interrupted) return outcome;
    const LiveEnd end = live.Run(frames == 0 ? 0 : frames - done, [&](const LiveFrame& f) {
      out << "frame " << done + 1 << ": period " << f.periodMs << " ms, peak ";
      if (f.peak) {
        out << Fixed1(f.peak->interpolatedHz) << " Hz " << Fixed1(f.peak->levelDbfs) << " dBFS";
      } else {
        out << "none";
      }
      out << ", real " << f.realBytes << "/" << kBlockSize << ", imag " << f.imagBytes << "/" << kBlockSize << "\n";
      out.flush();
      ++done;
      outcome.shortFetch = outcome.shortFetch || f.bad;
      outcome.last = f.spectrum;
    });
    if (end == LiveEnd::LineLost) outcome.shortFetch = true;
    if (end == LiveEnd::LineLost && args.reconnect && !g_interrupted) {
      // The frame cut by the loss still counts as a short fetch.
      out << "board lost: " << dlg.m_port.DevicePath() << std::endl;
      dlg.CheckLine();
      if (!WaitForBoard(dlg, link, clock, args.waitBoardSeconds)) {
        outcome.boardGone = !g_interrupted;
        return outcome;
      }
      out << "board back: " << dlg.m_port.DevicePath() << std::endl;
      continue;
    }
    if (const std::string warning = LiveEndWarning(end); !warning.empty()) err << warning << "\n";
    return outcome;
  }
}

}  // namespace

int RunCli(const ProgramArgs& args, IClock& clock, std::ostream& out, std::ostream& err) {
  BoardLink link;
  std::string error;
  if (!link.Prepare(args.ports, std::string(kBoardId), &error)) {
    err << "quilvane-cli: simulated board: " << error << "\n";
    return kExitIoError;
  }
  CliView view(err);
  CQuilvaneDlg dlg(view, clock, link.Ports(), std::string(kBoardId));
  BlockWaitBounds bounds;
  if (args.fetchIdleMs > 0) bounds.idleMs = args.fetchIdleMs;
  if (args.fetchTimeoutMs > 0) bounds.totalMs = args.fetchTimeoutMs;
  dlg.SetFetchBounds(bounds);
  const bool waitForBoard = args.waitBoardSeconds >= 0;
  dlg.InitMainWindow(/*warnIfNotFound=*/!waitForBoard);
  if (!dlg.m_port.IsOpen() && waitForBoard) {
    err << "waiting for the board..." << std::endl;
    if (!WaitForBoard(dlg, link, clock, args.waitBoardSeconds)) view.ShowWarning(std::string(kBoardNotFoundText));
  }
  if (!dlg.m_port.IsOpen()) return kExitNoBoard;
  if (args.commands.empty()) {
    out << dlg.m_port.DevicePath() << "\n";
    return kExitOk;
  }

  bool mismatch = false;
  bool shortFetch = false;
  // What --csv writes: the last spectrum shown, a live run's with its average.
  std::optional<Spectrum> shown;
  g_interrupted = false;
  for (const std::string& command : args.commands) {
    if (command.rfind("run ", 0) == 0) {
      const LiveOutcome live = RunFrames(dlg, link, clock, args, std::stoi(command.substr(4)), out, err);
      if (live.boardGone) return kExitNoBoard;
      shortFetch = shortFetch || live.shortFetch;
      shown = live.last ? live.last : std::optional<Spectrum>(dlg.LastSpectrum());
      // A signal ends the program's work as a whole, not just the run.
      if (g_interrupted) break;
      continue;
    }
    if (command == "test-input") {
      dlg.OnTestInput();
      out << "test-input: 1024 samples sent\n";
    } else if (command == "normal-input") {
      dlg.OnNormalInput();
      out << "normal-input: A/D input selected\n";
    } else if (command == "fft") {
      dlg.OnFftExecution();
      out << "fft: started\n";
    } else if (command == "real" || command == "imag") {
      if (command == "real") {
        dlg.OnSpectrumReal();
      } else {
        dlg.OnSpectrumImag();
      }
      out << command << ": " << dlg.LastFetch().bytes << " of " << kBlockSize << " bytes\n";
      if (dlg.LastFetch().bytes < kBlockSize) shortFetch = true;
      if (dlg.m_bTestMode != 0) {
        out << dlg.LastTitle() << "\n";
        if (dlg.m_nMismatchCount != 0) mismatch = true;
        if (args.mismatches) PrintMismatches(dlg.LastSpectrum(), command == "imag", out);
      }
    } else if (command == "abs") {
      dlg.OnSpectrumAbsolute();
      out << "abs: magnitude shown\n";
      if (args.peaks > 0) PrintPeaks(dlg.LastSpectrum(), args.peaks, out);
    }
    if (command == "real" || command == "imag" || command == "abs") shown = dlg.LastSpectrum();
    out.flush();
  }

  int rc = shortFetch                    ? kExitShortFetch
           : dlg.UnreadableFiles() != 0 ? kExitNoInput
           : mismatch                   ? kExitMismatch
                                        : kExitOk;
  const bool drew = view.Drew();
  if (!args.png.empty()) {
    if (!drew) {
      err << "quilvane-cli: no command drew a plot; " << args.png << " not written\n";
    } else if (!SavePlotPng(dlg.PlotImage(), args.png)) {
      err << "quilvane-cli: cannot write " << args.png << "\n";
      rc = rc == kExitOk ? kExitIoError : rc;
    }
  }
  if (!args.csv.empty()) {
    if (!drew) {
      err << "quilvane-cli: no spectrum was shown; " << args.csv << " not written\n";
    } else if (!SaveTextFile(args.csv, SpectrumTable(shown.value_or(dlg.LastSpectrum()), ','))) {
      err << "quilvane-cli: cannot write " << args.csv << "\n";
      rc = rc == kExitOk ? kExitIoError : rc;
    }
  }
  return rc;
}

}  // namespace quilvane
