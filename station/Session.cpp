#include "Session.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>

#include "BoardId.h"
#include "LiveRun.h"
#include "MeasureLines.h"
#include "Resources.h"
#include "SelfTest.h"
#include "Analysis.h"
#include "Vectors.h"

namespace quilvane {

std::atomic<bool> g_interrupted{false};

namespace {

std::atomic<int> g_liveRuns{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

extern "C" void OnStopSignal(int signal) {
  if (g_liveRuns.load() == 0) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return;
  }
  g_interrupted = true;
}

struct sigaction g_oldInt {};
struct sigaction g_oldTerm {};

// Counts a live run for the signal handler.
struct LiveRunScope {
  LiveRunScope() { ++g_liveRuns; }
  ~LiveRunScope() { --g_liveRuns; }
  LiveRunScope(const LiveRunScope&) = delete;
  LiveRunScope& operator=(const LiveRunScope&) = delete;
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

void PrintMismatches(const std::vector<Mismatch>& mismatches, std::ostream& out) {
  for (const Mismatch& m : mismatches) {
    out << "mismatch: " << (m.imag ? "imag" : "real") << " bin " << m.bin << " (" << FormatNumber(BinHz(m.bin))
        << " Hz): expected " << m.expected << ", fetched "
        << (m.fetched ? std::to_string(*m.fetched) : std::string("missing")) << "\n";
  }
}

void Fail(CommandRecord& r, CommandRecord::Outcome outcome, const std::string& message) {
  // An error (nothing could be judged) outweighs a failure.
  if (r.outcome == CommandRecord::Outcome::Error) return;
  r.outcome = outcome;
  r.message = message;
}

}  // namespace

StopSignals::StopSignals() {
  g_interrupted = false;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &g_oldInt);
  sigaction(SIGTERM, &action, &g_oldTerm);
}

StopSignals::~StopSignals() {
  sigaction(SIGINT, &g_oldInt, nullptr);
  sigaction(SIGTERM, &g_oldTerm, nullptr);
}

void StreamView::ShowWarning(const std::string& text) {
  ShowProgress(std::string(), 0, 0);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    m_err << text.substr(start, end - start) << "\n";
    start = end + 2;
  }
  m_err.flush();
}

void StreamView::ShowProgress(const std::string& what, int done, int total) {
  if (!m_progress) return;
  if (total <= 0) {
    if (m_shownDone >= 0) m_err << "\r\033[K" << std::flush;
    m_shownDone = -1;
    return;
  }
  if (done == m_shownDone) return;
  m_shownDone = done;
  constexpr int kWidth = 30;
  const int filled = static_cast<int>(static_cast<long long>(kWidth) * std::clamp(done, 0, total) / total);
  m_err << "\r" << what << " [" << std::string(static_cast<std::size_t>(filled), '#')
        << std::string(static_cast<std::size_t>(kWidth - filled), '.') << "] " << done << "/" << total << "\033[K"
        << std::flush;
}

void StreamView::ShowNote(const std::string& text) {
  ShowProgress(std::string(), 0, 0);
  m_err << "note: " << text << std::endl;
}

void StreamView::ShowPortProblem(const std::string& text) {
  ShowProgress(std::string(), 0, 0);
  m_err << "quilvane-cli: " << text << std::endl;
}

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

BoardSession::BoardSession(CQuilvaneDlg& dlg, BoardLink& link, IClock& clock, const ProgramArgs& args,
                           std::ostream& out, std::ostream& err)
    : m_dlg(dlg), m_link(link), m_clock(clock), m_args(args), m_out(out), m_err(err) {
  m_record.port = dlg.m_port.DevicePath();
  for (const SerialPortEntry& e : link.Ports().Entries()) {
    if (e.name == m_record.port) {
      m_record.product = e.description;
      m_record.serial = e.serialNumber;
    }
  }
  m_record.boardId = std::string(kBoardId);
  m_record.start = NowIso8601();
}

int BoardSession::Status() const {
  if (m_boardGone) return kExitNoBoard;
  if (m_shortFetch) return kExitShortFetch;
  if (m_dlg.UnreadableFiles() != 0) return kExitNoInput;
  return m_mismatch ? kExitMismatch : kExitOk;
}

bool BoardSession::RunIteration(int iteration) {
  IterationRecord run;
  run.iteration = iteration;
  for (const std::string& command : m_args.commands) {
    if (command == "selftest") {
      RunSelfTest(run.commands);
    } else {
      run.commands.push_back(RunCommand(command));
    }
    if (m_boardGone || g_interrupted) break;
  }
  m_record.runs.push_back(std::move(run));
  m_record.spectrum = m_shown;
  return !m_boardGone && !g_interrupted;
}

CommandRecord BoardSession::RunCommand(const std::string& command) {
  CommandRecord r;
  r.command = command;
  r.start = NowIso8601();
  const auto started = std::chrono::steady_clock::now();
  const int unreadable = m_dlg.UnreadableFiles();
  if (command.rfind("run ", 0) == 0) {
    RunFrames(std::stoi(command.substr(4)), r);
  } else if (command == "test-input") {
    m_dlg.OnTestInput();
    m_out << "test-input: 1024 samples sent\n";
    if (m_dlg.UnreadableFiles() != unreadable) Fail(r, CommandRecord::Outcome::Error, "the sample file cannot be read");
  } else if (command == "normal-input") {
    m_dlg.OnNormalInput();
    m_out << "normal-input: A/D input selected\n";
  } else if (command == "fft") {
    m_dlg.OnFftExecution();
    m_out << "fft: started\n";
  } else if (command == "real" || command == "imag") {
    const bool imag = command == "imag";
    if (imag) {
      m_dlg.OnSpectrumImag();
    } else {
      m_dlg.OnSpectrumReal();
    }
    const int bytes = m_dlg.LastFetch().bytes;
    r.bytes = bytes;
    m_out << command << ": " << bytes << " of " << kBlockSize << " bytes\n";
    if (bytes < kBlockSize) {
      m_shortFetch = true;
      Fail(r, CommandRecord::Outcome::Error,
           "the fetch ended after " + std::to_string(bytes) + " of " + std::to_string(kBlockSize) + " bytes");
    }
    if (m_dlg.m_bTestMode != 0) {
      r.verdict = m_dlg.LastTitle();
      m_out << m_dlg.LastTitle() << "\n";
      const SpectrumPart& part = m_dlg.LastSpectrum().Part(imag);
      if (part.verification == Verification::ReferenceUnreadable) {
        Fail(r, CommandRecord::Outcome::Error, m_dlg.LastTitle());
      } else if (m_dlg.m_nMismatchCount != 0) {
        m_mismatch = true;
        r.mismatches = Mismatches(m_dlg.LastSpectrum(), imag);
        Fail(r, CommandRecord::Outcome::Failure, m_dlg.LastTitle());
      }
      if (m_args.mismatches) PrintMismatches(Mismatches(m_dlg.LastSpectrum(), imag), m_out);
    }
    m_shown = m_dlg.LastSpectrum();
  } else if (command == "abs") {
    m_dlg.OnSpectrumAbsolute();
    m_out << "abs: magnitude shown\n";
    if (m_args.peaks > 0) PrintPeaks(m_dlg.LastSpectrum(), m_args.peaks, m_out);
    if (m_args.measure) MeasureShown(m_dlg.LastSpectrum(), m_args.fundamentalHz, r, m_out, m_err);
    m_shown = m_dlg.LastSpectrum();
  }
  m_out.flush();
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return r;
}

void BoardSession::RunSelfTest(std::vector<CommandRecord>& records) {
  const std::vector<std::string> names = m_args.vectors.empty() ? dsp::DefaultBattery() : m_args.vectors;
  for (const std::string& name : names) {
    CommandRecord r;
    r.command = "selftest " + name;
    r.start = NowIso8601();
    const auto started = std::chrono::steady_clock::now();
    std::string why;
    const std::optional<dsp::FftVector> samples = dsp::MakeVector(name, &why);
    if (!samples) {
      m_err << "quilvane-cli: " << why << "\n";
      Fail(r, CommandRecord::Outcome::Error, why);
      m_mismatch = true;
    } else {
      const SelfTestResult result = RunSelfTestVector(m_dlg, name, *samples, m_args.tolerance);
      const std::string line = SelfTestLine(result);
      m_out << line << "\n";
      m_out.flush();
      r.verdict = line;
      r.bytes = std::min(result.spectrum.re.arrived, result.spectrum.im.arrived) * kRecordSize;
      if (!result.complete || m_dlg.LastFetch().bytes < kBlockSize) {
        m_shortFetch = true;
        Fail(r, CommandRecord::Outcome::Error, line);
      } else if (!result.passed) {
        m_mismatch = true;
        r.mismatches = Mismatches(result.spectrum);
        Fail(r, CommandRecord::Outcome::Failure, line);
      }
      m_shown = result.spectrum;
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    records.push_back(std::move(r));
    if (g_interrupted || !m_dlg.m_port.IsOpen()) break;
  }
}

void BoardSession::RunFrames(int frames, CommandRecord& record) {
  CLiveRun live(m_dlg, m_clock, &g_interrupted);
  live.SetAveraging(m_args.average);
  live.SetHolds(m_args.holdMax, m_args.holdMin);
  LiveRunScope counted;
  int done = 0;
  int bad = 0;
  for (;;) {
    if (g_interrupted) break;
    const LiveEnd end = live.Run(frames == 0 ? 0 : frames - done, [&](const LiveFrame& f) {
      m_out << "frame " << done + 1 << ": period " << f.periodMs << " ms, peak ";
      if (f.peak) {
        m_out << Fixed1(f.peak->interpolatedHz) << " Hz " << Fixed1(f.peak->levelDbfs) << " dBFS";
      } else {
        m_out << "none";
      }
      m_out << ", real " << f.realBytes << "/" << kBlockSize << ", imag " << f.imagBytes << "/" << kBlockSize << "\n";
      m_out.flush();
      ++done;
      bad += f.bad ? 1 : 0;
      m_shown = f.spectrum;
      if (m_args.measure) MeasureShown(f.spectrum, m_args.fundamentalHz, record, m_out, m_err);
    });
    if (end == LiveEnd::LineLost) ++bad;  // the frame cut by the loss
    if (end == LiveEnd::LineLost && m_args.reconnect && !g_interrupted) {
      m_out << "board lost: " << m_dlg.m_port.DevicePath() << std::endl;
      m_dlg.CheckLine();
      if (!WaitForBoard(m_dlg, m_link, m_clock, m_args.waitBoardSeconds)) {
        m_boardGone = !g_interrupted;
        if (m_boardGone) Fail(record, CommandRecord::Outcome::Error, "the board was lost and did not come back");
        break;
      }
      m_out << "board back: " << m_dlg.m_port.DevicePath() << std::endl;
      continue;
    }
    if (const std::string warning = LiveEndWarning(end); !warning.empty()) m_err << warning << "\n";
    break;
  }
  if (!m_shown) m_shown = m_dlg.LastSpectrum();
  if (m_args.measure) PrintMeasureSummary(record, m_out);
  if (bad > 0) {
    m_shortFetch = true;
    Fail(record, CommandRecord::Outcome::Error, std::to_string(bad) + " frames without a full block");
  }
}

}  // namespace quilvane
