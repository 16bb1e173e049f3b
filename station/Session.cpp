/*
 * Carries out a list of commands on one board, prints each result as it comes and gathers the
 * records for the reports. BoardSession takes a command to the dialog object, passes the resulting
 * step through the judge and turns both into a CommandRecord; a live run does this frame by frame
 * and can outlast a lost line, a self test does it vector by vector. Flags raised on the way
 * become one exit code in Status. A first stop signal sets a process-wide flag, which the loops
 * look at between steps. StreamView writes warnings and the progress bar to the error stream.
 */
#include "Session.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QSysInfo>

#include "BoardId.h"
#include "Faults.h"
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
// Live runs under way. While it is above 0, a first signal ends the run and is not noted as the
// one that ends the program.
std::atomic<int> g_liveRuns{0};
std::atomic<int> g_endingSignal{0};
// One past the highest descriptor the process may hold, taken when the
// handlers are set: a handler may not ask.
std::atomic<int> g_descriptorLimit{1024};
// An atomic that took a lock could deadlock in a handler that interrupted the holder of that lock.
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
  // exchange sets the flag and tells whether it was set before: the first signal falls through,
  // and a second one puts the default action back and raises itself again, so the process ends as
  // by that signal.
  if (g_interrupted.exchange(true)) {
    ReleaseTerminals();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    // The signal is blocked while its handler runs, so the raised one is delivered on this return.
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

// An error (nothing could be judged) outweighs a failure; among equals the
// first said stays.
void Raise(CommandRecord& r, StepOutcome outcome, const std::string& message) {
  // Equal severity returns too, which keeps the first message. A run that failed a limit at frame
  // 3 and had 2 bad frames ends as the error "2 frames without a full block".
  if (Severity(outcome) <= Severity(r.outcome)) return;
  r.outcome = outcome;
  r.message = message;
}

}  // namespace

// The state is process-wide, so one object at a time may live: a second would clear the flags and
// save this one's handlers as the old ones.
StopSignals::StopSignals() {
  g_interrupted = false;
  g_endingSignal = 0;
  // Descriptors past a large limit are not looked at one by one.
  constexpr long kMostDescriptors = 1 << 16;
  // sysconf gives -1 when there is no fixed limit, and 1024 is used then; a limit of 1048576 is
  // cut to 65536. This is done before the handlers are set, so that they find the value ready.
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
    // Steps over the two characters of the line end. After the last piece start lies past the
    // size, which ends the loop; two pieces parted by one line end give two lines.
    start = end + 2;
  }
  m_err.flush();
}

// m_shownDone is the count on screen, or -1 with no bar there, so a wipe without a bar writes
// nothing and a repeated count is not redrawn.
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
  // The product is taken in 64 bits so that a large count does not overflow, and the clamp keeps
  // the bar within its width. 5 of 20 gives 30 * 5 / 20 = 7 marks and 23 dots.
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

// Tries at least once unless already stopped, then again after each sleep until the time is up; a
// negative time sets no limit. False means that the time ran out or that a stop came, and the
// caller has to ask which.
bool WaitForBoard(CQuilvaneDlg& dlg, BoardLink& link, IClock& clock, double seconds, const StopSignals& stop) {
  // Named ports may be probed often; the system's other devices less so.
  const int interval = link.NamedPorts() ? 1000 : 2000;
  const std::int64_t start = clock.NowMs();
  while (!stop.Stopped() && !clock.Cancelled()) {
    link.Refresh();
    if (dlg.Reconnect()) return true;
    // Checked after the attempt: with 2.5 seconds and named ports the tries fall at about 0, 1, 2
    // and 3 seconds, and the wait is given up after the last of them.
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

// Call it once the serial is in the record, as the unit falls back to it; with neither, dut stays
// empty.
void NameTheUnit(BoardRecord& record, const std::string& dut, const std::string& station,
                 const std::string& operatorName) {
  record.dut = dut.empty() ? record.serial : dut;
  record.station = station.empty() ? QSysInfo::machineHostName().toStdString() : station;
  record.operatorName = operatorName;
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
      m_record(BoardOnPort(dlg.PortPath(), link.Ports())) {
  NameTheUnit(m_record, args.dut, args.station, args.operatorName);
}

// The session keeps the pointer, so the set must outlive its use here; null takes the limits away.
// Set it before the first command, or records judged without limits would be reported under their
// name.
void BoardSession::SetLimits(const LimitSet* limits) {
  m_limits = limits;
  m_record.limitsName = limits != nullptr ? limits->name : std::string();
  m_record.limitsVersion = limits != nullptr ? limits->version : std::string();
  m_record.limitsHash = limits != nullptr ? limits->sha256 : std::string();
}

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
      RunSelfTest(run);
    } else {
      run.commands.push_back(RunCommand(command));
    }
    if (m_boardGone || m_stop.Stopped()) break;
  }
  // An iteration that was broken off is kept too, with the commands that were run; the rest have
  // no record. The false returned below tells the caller of the break.
  m_record.runs.push_back(std::move(run));
  m_record.spectrum = m_shown;
  return !m_boardGone && !m_stop.Stopped();
}

JudgeRules BoardSession::Rules() const {
  JudgeRules rules;
  if (m_golden != nullptr) {
    rules.golden = &m_golden->spectrum;
    rules.goldenName = m_golden->name;
    rules.toleranceLsb = m_golden->toleranceLsb;
  }
  rules.measure = m_args.measure;
  rules.fundamentalHz = m_args.fundamentalHz;
  rules.limits = m_limits;
  return rules;
}

Judgement BoardSession::Judged(const StepResult& step) {
  const Judgement j = Judge(step, Rules());
  // The flags are raised here and not lowered, so a later good step cannot hide an earlier bad one
  // from Status. A figure outside its limits counts as a mismatch.
  m_mismatch = m_mismatch || j.mismatch || j.outsideLimits;
  m_shortFetch = m_shortFetch || j.incomplete;
  m_noInput = m_noInput || j.noInput;
  return j;
}

void BoardSession::Keep(const CommandRecord& record, const Spectrum* spectrum) {
  if (m_stepSink) m_stepSink(record, spectrum);
}

CommandRecord BoardSession::RunCommand(const std::string& command) {
  if (command.rfind("run ", 0) == 0) {
    CommandRecord r;
    r.command = command;
    const std::int64_t started = WallClockMs();
    r.start = Iso8601(started);
    // The number follows the four characters of "run ", and 0 sets no frame count. stoi throws
    // where it finds no number, so the command has to be checked before it gets here.
    RunFrames(std::stoi(command.substr(4)), r);
    r.seconds = static_cast<double>(WallClockMs() - started) / 1000.0;
    m_out.flush();
    Keep(r, nullptr);
    return r;
  }
  StepResult step;
  if (command == "test-input") {
    step = m_dlg.OnTestInput();
    if (step.upload) {
      const int sent = step.upload->end == UploadEnd::Done ? kSampleCount : step.upload->samplesSent;
      // What the board was really given, never the whole upload.
      if (sent == kSampleCount) {
        m_out << "test-input: " << kSampleCount << " samples sent\n";
      } else {
        m_out << "test-input: " << sent << " of " << kSampleCount << " samples sent\n";
      }
    }
  } else if (command == "normal-input") {
    step = m_dlg.OnNormalInput();
    m_out << "normal-input: A/D input selected\n";
  } else if (command == "fft") {
    step = m_dlg.OnFftExecution();
    m_out << "fft: started\n";
  } else if (command == "real" || command == "imag") {
    step = command == "imag" ? m_dlg.OnSpectrumImag() : m_dlg.OnSpectrumReal();
    m_out << command << ": " << step.block->bytes.size() << " of " << kBlockSize << " bytes\n";
  } else if (command == "abs") {
    step = m_dlg.OnSpectrumAbsolute();
    m_out << "abs: magnitude shown\n";
  }
  const Judgement j = Judged(step);
  CommandRecord r = RecordOf(step, j);
  if (j.outcome == StepOutcome::Cut) m_out << r.command << ": " << r.message << "\n";
  if (step.block && step.spectrum) {
    if (j.verdict) m_out << *j.verdict << "\n";
    if (j.verdict && m_args.mismatches) PrintMismatches(Mismatches(*step.spectrum, step.imag), m_out);
    // The bins that differ from the golden spectrum are listed in any case, those behind the
    // verdict only when the arguments ask for mismatches.
    if (j.golden) {
      m_out << *j.golden << "\n";
      PrintMismatches(j.goldenMismatches, m_out);
    }
    m_shown = *step.spectrum;
  }
  if (command == "abs") {
    if (m_args.peaks > 0) PrintPeaks(*step.spectrum, m_args.peaks, m_out);
    if (j.measure) PrintMeasure(*j.measure, m_out, m_err);
    m_shown = *step.spectrum;
  }
  m_out.flush();
  Keep(r, step.spectrum.get());
  return r;
}

void BoardSession::RunSelfTest(IterationRecord& run) {
  std::vector<CommandRecord>& records = run.commands;
  std::vector<dsp::BoardResponse> returned;
  const std::vector<std::string> names = m_args.vectors.empty() ? dsp::DefaultBattery() : m_args.vectors;
  for (const std::string& name : names) {
    std::string why;
    const std::optional<dsp::FftVector> samples = dsp::MakeVector(name, &why);
    // A name that makes no vector costs one error record and the battery goes on. m_mismatch is
    // set by hand, since no step reaches Judged to raise a flag for Status.
    if (!samples) {
      m_err << "quilvane-cli: " << why << "\n";
      CommandRecord r;
      r.command = "selftest " + name;
      r.start = NowIso8601();
      r.outcome = StepOutcome::Error;
      r.message = why;
      m_mismatch = true;
      Keep(r, nullptr);
      records.push_back(std::move(r));
      continue;
    }
    const SelfTestResult result = RunSelfTestVector(m_dlg, name, *samples, m_args.tolerance);
    returned.push_back(ResponseOf(result));
    const StepResult step = VectorStep(result, m_stop.Stopped());
    CommandRecord r = RecordOf(step, Judged(step));
    Keep(r, step.cut ? nullptr : step.spectrum.get());
    if (step.cut) {
      m_out << r.command << ": " << r.message << "\n";
      records.push_back(std::move(r));
      break;
    }
    m_out << step.vector->line << "\n";
    if (m_args.mismatches) PrintMismatches(Mismatches(result.spectrum), m_out);
    m_out.flush();
    m_shown = result.spectrum;
    records.push_back(std::move(r));
    if (m_stop.Stopped() || !m_dlg.Connected()) break;
  }
  // A stop rules the diagnosis out; a battery that ended because the board went away is still
  // diagnosed from the vectors it got through.
  if (m_args.diagnose && !m_stop.Stopped()) Diagnose(returned, run);
}

void BoardSession::Diagnose(const std::vector<dsp::BoardResponse>& board, IterationRecord& run) {
  dsp::Diagnosis diagnosis;
  std::string why;
  // On failure the iteration keeps no diagnosis, so the reports leave it out.
  if (!dsp::DiagnoseBattery(board, dsp::FaultSet(m_args.faultsGiven ? m_args.faults : "all"), diagnosis, &why)) {
    m_err << "quilvane-cli: " << why << "\n";
    return;
  }
  const std::vector<std::string> lines = dsp::DiagnosisLines(diagnosis);
  run.diagnosis = std::move(diagnosis);
  for (const std::string& line : lines) m_out << line << "\n";
  m_out.flush();
  if (m_diagnosisSink) m_diagnosisSink(lines);
}

// The loop goes round again only after a reconnect. The counts and the live object stay outside
// it, so the frame numbers go on from where they were and the whole frames already counted are not
// asked for again.
void BoardSession::RunFrames(int frames, CommandRecord& record) {
  CLiveRun live(m_dlg, m_clock, &m_stop.Requested());
  live.SetAveraging(m_args.average);
  live.SetHolds(m_args.holdMax, m_args.holdMin);
  // Named, so that it lasts to the end of the function and covers the waits for a lost board too;
  // a temporary would be gone at once.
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
      StepResult step = FrameStep(f);
      step.command = "frame " + std::to_string(done);
      const Judgement judged = Judged(step);
      if (judged.measure) {
        PrintMeasure(*judged.measure, m_out, m_err);
        record.measures.push_back(*judged.measure);
      }
      // A frame outside its limits fails the run, which goes on measuring.
      if (judged.outcome == StepOutcome::Failed) Raise(record, StepOutcome::Failed, step.command + ": " + judged.message);
      record.marginal = record.marginal || judged.marginal;
      Keep(RecordOf(step, judged), &f.spectrum);
    };
    // A run of 10 that lost the line after 4 frames asks for 6 more. A run given as 0 passes 0 on
    // each time.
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
    if (const std::optional<StepResult> lost = live.LostFrame(done + 1)) {
      ++bad;  // the frame cut by the loss
      // Judge and not Judged: the session's flags stay as they are here, and bad, just raised,
      // sets the short fetch flag after the loop.
      Keep(RecordOf(*lost, Judge(*lost, Rules())), nullptr);
    }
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
        // WaitForBoard gives false on a stop too, and then the board does not count as gone.
        m_boardGone = !m_stop.Stopped();
        if (m_boardGone) Raise(record, StepOutcome::Error, "the board was lost and did not come back");
        break;
      }
      m_out << "board back: " << m_dlg.PortPath() << std::endl;
      continue;
    }
    if (const std::string warning = LiveEndWarning(end); !warning.empty()) m_err << warning << "\n";
    break;
  }
  if (!m_shown) m_shown = m_dlg.LastSpectrum();
  // Sets stopped for run 0 as well, which the cut frame above leaves false. A bad frame keeps the
  // record out of this branch, so that it ends as an error.
  if (done == 0 && m_stop.Stopped() && bad == 0) {
    // A run that checked nothing did not pass.
    record.outcome = StepOutcome::Skipped;
    record.message = "stopped before any whole frame";
    record.stopped = true;
  }
  if (m_args.measure || m_limits != nullptr) PrintMeasureSummary(record, m_out);
  if (bad > 0) {
    m_shortFetch = true;
    Raise(record, StepOutcome::Error, std::to_string(bad) + " frames without a full block");
  }
  // Marginal qualifies a pass alone.
  record.marginal = record.marginal && record.outcome == StepOutcome::Passed;
}

}  // namespace quilvane
