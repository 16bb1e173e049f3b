#include "Session.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <sys/ioctl.h>
#include <unistd.h>

#include "BoardId.h"
#include "LiveRun.h"
#include "MeasureLines.h"
#include "Resources.h"
#include "SelfTest.h"
#include "Analysis.h"
#include "Vectors.h"

namespace quilvane {

namespace {

// The signal handler's state: all a handler may touch.
std::atomic<bool> g_interrupted{false};
std::atomic<int> g_liveRuns{0};
std::atomic<int> g_endingSignal{0};
// One past the highest descriptor the process may hold, taken when the
// handlers are set: a handler may not ask.
std::atomic<int> g_descriptorLimit{1024};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_oldActions[std::size(kStopSignals)] {};

// Exclusive use outlives a process on a terminal that someone else holds
// open (a pseudo-terminal's master): let every one this process may hold out
// of it. Only system calls, as a handler may make; on a descriptor that is no
// terminal the call fails and does nothing.
void ReleaseTerminals() {
  const int limit = g_descriptorLimit.load();
  for (int fd = STDERR_FILENO + 1; fd < limit; ++fd) ::ioctl(fd, TIOCNXCL);
}

extern "C" void OnStopSignal(int signal) {
  if (g_interrupted.exchange(true)) {
    ReleaseTerminals();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    return;
  }
  if (g_liveRuns.load() == 0) g_endingSignal = signal;
}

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
  g_endingSignal = 0;
  // Descriptors past a large limit are not looked at one by one.
  constexpr long kMostDescriptors = 1 << 16;
  const long open = ::sysconf(_SC_OPEN_MAX);
  g_descriptorLimit = static_cast<int>(open > 0 ? std::min(open, kMostDescriptors) : 1024);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // A system call that a signal meets goes on: the waits look at the flag
  // in slices, and a write cut short would pass for a line that stalled.
  action.sa_flags = SA_RESTART;
  for (std::size_t k = 0; k < std::size(kStopSignals); ++k) {
    sigaction(kStopSignals[k], nullptr, &g_oldActions[k]);
    // A signal the caller chose to ignore (nohup, a background job) stays
    // ignored: it stops nothing.
    if (g_oldActions[k].sa_handler != SIG_IGN) sigaction(kStopSignals[k], &action, nullptr);
  }
}

const std::atomic<bool>& StopSignals::Requested() const { return g_interrupted; }

int StopSignals::EndingSignal() { return g_endingSignal.load(); }

StopSignals::LiveRun::LiveRun() { ++g_liveRuns; }
StopSignals::LiveRun::~LiveRun() { --g_liveRuns; }

StopSignals::~StopSignals() {
  for (std::size_t k = 0; k < std::size(kStopSignals); ++k) sigaction(kStopSignals[k], &g_oldActions[k], nullptr);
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

void StreamView::ShowNote(const NoteText& note) {
  ShowProgress(std::string(), 0, 0);
  m_err << "note: " << note.original << std::endl;
}

void StreamView::ShowPortProblem(const std::string& text) {
  ShowProgress(std::string(), 0, 0);
  m_err << "quilvane-cli: " << text << std::endl;
}

bool WaitForBoard(CQuilvaneDlg& dlg, BoardLink& link, IClock& clock, double seconds, const StopSignals& stop) {
  // Named ports may be probed often; the system's other devices less so.
  const int interval = link.NamedPorts() ? 1000 : 2000;
  const std::int64_t start = clock.NowMs();
  while (!stop.Stopped() && !clock.Cancelled()) {
    link.Refresh();
    if (dlg.Reconnect()) return true;
    if (seconds >= 0 && static_cast<double>(clock.NowMs() - start) >= seconds * 1000.0) return false;
    clock.Sleep(interval);
  }
  return false;
}

BoardRecord BoardOnPort(const std::string& port, const SerialPortList& ports) {
  BoardRecord record;
  record.port = port;
  if (const SerialPortEntry* e = ports.FindDevice(port)) {
    record.product = e->description;
    record.serial = e->serialNumber;
  }
  record.boardId = std::string(kBoardId);
  record.start = NowIso8601();
  return record;
}

BoardSession::BoardSession(CQuilvaneDlg& dlg, BoardLink& link, IClock& clock, const StopSignals& stop,
                           const ProgramArgs& args, std::ostream& out, std::ostream& err)
    : m_dlg(dlg),
      m_link(link),
      m_clock(clock),
      m_stop(stop),
      m_args(args),
      m_out(out),
      m_err(err),
      m_record(BoardOnPort(dlg.PortPath(), link.Ports())) {}

int BoardSession::Status() const {
  int status = kExitOk;
  for (const auto& [happened, code] : {std::pair{m_boardGone, kExitNoBoard}, std::pair{m_shortFetch, kExitShortFetch},
                                       std::pair{m_noInput, kExitNoInput}, std::pair{m_mismatch, kExitMismatch}}) {
    if (happened) status = WorseStatus(status, code);
  }
  return status;
}

bool BoardSession::RunIteration(int iteration) {
  IterationRecord run;
  run.iteration = iteration;
  for (const std::string& command : m_args.commands) {
    if (command == "selftest") {
      RunSelfTest(run.commands);
    } else {
      run.commands.push_back(RunCommand(command));
      const bool showed = command == "real" || command == "imag" || command == "abs";
      if (m_stepSink) m_stepSink(run.commands.back(), showed ? &m_dlg.LastSpectrum() : nullptr);
    }
    if (m_boardGone || m_stop.Stopped()) break;
  }
  m_record.runs.push_back(std::move(run));
  m_record.spectrum = m_shown;
  return !m_boardGone && !m_stop.Stopped();
}

CommandRecord BoardSession::RunCommand(const std::string& command) {
  CommandRecord r;
  r.command = command;
  r.start = NowIso8601();
  const auto started = std::chrono::steady_clock::now();
  if (command.rfind("run ", 0) == 0) {
    RunFrames(std::stoi(command.substr(4)), r);
  } else if (command == "test-input") {
    m_dlg.OnTestInput();
    const UploadResult& upload = m_dlg.LastUpload();
    if (m_dlg.LastSampleFileUnreadable()) {
      // Nothing went: the file's warning says why.
      m_noInput = true;
      Fail(r, CommandRecord::Outcome::Error, "the sample file cannot be read");
    } else if (upload.end == UploadEnd::Done || upload.end == UploadEnd::NotOpen) {
      m_out << "test-input: " << kSampleCount << " samples sent\n";
    } else {
      // What the board was really given, never the whole upload.
      m_out << "test-input: " << upload.samplesSent << " of " << kSampleCount << " samples sent\n";
      if (upload.end == UploadEnd::Cancelled && m_stop.Stopped()) {
        NoteCut(r, "the upload");
      } else {
        m_shortFetch = true;
        Fail(r, CommandRecord::Outcome::Error,
             "the upload ended after " + std::to_string(upload.samplesSent) + " of " +
                 std::to_string(kSampleCount) + " samples");
      }
    }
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
    const int bytes = static_cast<int>(m_dlg.LastBlock().bytes.size());
    r.bytes = bytes;
    m_out << command << ": " << bytes << " of " << kBlockSize << " bytes\n";
    if (m_dlg.LastBlock().end == BlockWaitEnd::Cancelled) {
      // The part was not taken: there is no verdict to give.
      NoteCut(r, "the fetch");
    } else if (bytes < kBlockSize) {
      m_shortFetch = true;
      Fail(r, CommandRecord::Outcome::Error,
           "the fetch ended after " + std::to_string(bytes) + " of " + std::to_string(kBlockSize) + " bytes");
    }
    if (m_dlg.LastSpectrum().testMode && !r.stopped) {
      const SpectrumPart& part = m_dlg.LastSpectrum().Part(imag);
      r.verdict = part.verdict;
      m_out << part.verdict << "\n";
      if (part.verification == Verification::ReferenceUnreadable) {
        m_noInput = true;
        Fail(r, CommandRecord::Outcome::Error, part.verdict);
      } else if (part.verification == Verification::Incomplete) {
        Fail(r, CommandRecord::Outcome::Error, part.verdict);
      } else if (part.mismatchCount != 0) {
        m_mismatch = true;
        r.mismatches = Mismatches(m_dlg.LastSpectrum(), imag);
        Fail(r, CommandRecord::Outcome::Failure, part.verdict);
      }
      if (m_args.mismatches) PrintMismatches(Mismatches(m_dlg.LastSpectrum(), imag), m_out);
    }
    // A part that came short is an error already; its missing bins would
    // only say so again.
    if (m_golden != nullptr && !r.stopped && bytes >= kBlockSize) CompareWithGolden(imag, r);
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

void BoardSession::CompareWithGolden(bool imag, CommandRecord& r) {
  const char* part = imag ? "imag" : "real";
  const SpectrumPart& golden = m_golden->spectrum.Part(imag);
  if (!golden.fetched) {
    m_noInput = true;
    const std::string why = "golden: " + m_golden->name + " kept no " + part + " part to compare with";
    m_out << why << "\n";
    Fail(r, CommandRecord::Outcome::Error, why);
    return;
  }
  const std::vector<Mismatch> diffs =
      GoldenMismatches(m_dlg.LastSpectrum().Part(imag), golden, imag, m_golden->toleranceLsb);
  const std::string within = " (tolerance " + FormatNumber(m_golden->toleranceLsb) + " LSB)";
  if (diffs.empty()) {
    m_out << "golden: " << part << " matches " << m_golden->name << within << "\n";
    return;
  }
  const std::string line = "golden: " + std::string(part) + " differs from " + m_golden->name + " in " +
                           std::to_string(diffs.size()) + " of " + std::to_string(golden.arrived) + " bins" + within;
  m_out << line << "\n";
  PrintMismatches(diffs, m_out);
  m_mismatch = true;
  r.mismatches.insert(r.mismatches.end(), diffs.begin(), diffs.end());
  Fail(r, CommandRecord::Outcome::Failure, line);
}

void BoardSession::NoteCut(CommandRecord& r, const std::string& what) {
  r.stopped = true;
  r.message = what + " was cut by a stop";
  m_out << r.command << ": " << r.message << "\n";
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
      if (!result.complete && m_stop.Stopped()) {
        NoteCut(r, "the vector");
        if (m_stepSink) m_stepSink(r, nullptr);
        records.push_back(std::move(r));
        break;
      }
      const std::string line = SelfTestLine(result);
      m_out << line << "\n";
      if (m_args.mismatches) PrintMismatches(Mismatches(result.spectrum), m_out);
      m_out.flush();
      r.verdict = line;
      r.bytes = std::min(result.spectrum.re.arrived, result.spectrum.im.arrived) * kRecordSize;
      if (!result.complete) {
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
    if (m_stepSink) m_stepSink(r, samples ? &*m_shown : nullptr);
    records.push_back(std::move(r));
    if (m_stop.Stopped() || !m_dlg.Connected()) break;
  }
}

void BoardSession::RunFrames(int frames, CommandRecord& record) {
  CLiveRun live(m_dlg, m_clock, &m_stop.Requested());
  live.SetAveraging(m_args.average);
  live.SetHolds(m_args.holdMax, m_args.holdMin);
  const StopSignals::LiveRun counted;
  int done = 0;
  int bad = 0;
  bool resumed = false;
  for (;;) {
    if (m_stop.Stopped()) break;
    const auto sink = [&](const LiveFrame& f) {
      m_out << "frame " << done + 1 << ": period " << f.periodMs << " ms, peak ";
      if (f.peak) {
        m_out << Fixed1(f.peak->interpolatedHz) << " Hz " << Fixed1(f.peak->levelDbfs) << " dBFS";
      } else {
        m_out << "none";
      }
      m_out << ", real " << f.realBytes << "/" << kBlockSize << ", imag " << f.imagBytes << "/" << kBlockSize << "\n";
      m_out.flush();
      // Its lines are all a live run gives: with nowhere to put them (a
      // reader that went away, a full disk) it ends as a signal ends it.
      if (m_out.fail()) live.Stop();
      ++done;
      bad += f.bad ? 1 : 0;
      m_shown = f.spectrum;
      if (m_args.measure) MeasureShown(f.spectrum, m_args.fundamentalHz, record, m_out, m_err);
      if (m_stepSink) {
        CommandRecord step;
        step.command = "frame " + std::to_string(done);
        step.start = NowIso8601();
        step.seconds = static_cast<double>(f.periodMs) / 1000.0;
        step.bytes = f.realBytes + f.imagBytes;
        if (f.bad) Fail(step, CommandRecord::Outcome::Error, "a block of the frame ended short");
        if (m_args.measure && !record.measures.empty()) step.measures.push_back(record.measures.back());
        m_stepSink(step, &f.spectrum);
      }
    };
    const int left = frames == 0 ? 0 : frames - done;
    const LiveEnd end = resumed ? live.Resume(left, sink) : live.Run(left, sink);
    resumed = true;
    if (live.CutFrame() > 0) {
      m_out << "frame " << done + 1 << ": cut by a stop, not counted\n";
      record.message = "frame " + std::to_string(done + 1) + " was cut by a stop";
      // A stop is how run 0 ends; a run of N frames it cut short did not
      // do what it was asked.
      record.stopped = frames > 0;
    }
    if (end == LiveEnd::LineLost) ++bad;  // the frame cut by the loss
    const bool failing = live.BadInARow() >= kBadFramesInARow;
    if (end == LiveEnd::LineLost && failing) {
      // However often the board comes back, frames that all fail end the run.
      m_err << LiveEndWarning(LiveEnd::BadFrames) << "\n";
      break;
    }
    if (end == LiveEnd::LineLost && m_args.reconnect && !m_stop.Stopped()) {
      m_out << "board lost: " << m_dlg.PortPath() << std::endl;
      m_dlg.CheckLine();
      if (!WaitForBoard(m_dlg, m_link, m_clock, m_args.waitBoardSeconds, m_stop)) {
        m_boardGone = !m_stop.Stopped();
        if (m_boardGone) Fail(record, CommandRecord::Outcome::Error, "the board was lost and did not come back");
        break;
      }
      m_out << "board back: " << m_dlg.PortPath() << std::endl;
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
