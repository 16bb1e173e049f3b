#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <ostream>

#include "BoardLink.h"
#include "Clock.h"
#include "CommandLine.h"
#include "Limits.h"
#include "QuilvaneDlg.h"
#include "Records.h"

namespace quilvane {

// For as long as it lives, SIGINT, SIGTERM and SIGHUP stop the program's
// work: a wait under way is cut, what was cut is reported as such, and the
// ports are closed as usual. A second signal ends the program at once, with
// every terminal it holds let out of exclusive use first. A signal handler
// may only set a flag, so the flag is the process's; everything else is
// handed this object.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Set by the first signal.
  const std::atomic<bool>& Requested() const;
  bool Stopped() const { return Requested().load(); }
  // The signal the program must end by once its work is wound up: one that
  // came outside a live run, where it has always ended the program; 0 for
  // none, or for one that stopped a live run, after which the program's
  // work ends normally.
  // Read once the object is gone, so that no signal comes between.
  static int EndingSignal();

  // While one lives, a signal stops the live run and the program ends normally.
  class LiveRun {
   public:
    LiveRun();
    ~LiveRun();
    LiveRun(const LiveRun&) = delete;
    LiveRun& operator=(const LiveRun&) = delete;
  };
};

// The warnings and port problems of one board, a line of output for each
// line of their text.
class StreamView final : public IDlgView {
 public:
  // progress: draw a one-line indicator of the upload and the fetches on err,
  // for a person at a terminal.
  explicit StreamView(std::ostream& err, bool progress = false) : m_err(err), m_progress(progress) {}
  void EnableButton(int, bool) override {}
  void ShowWarning(const std::string& text) override;
  void ShowSpectrum(const Spectrum&) override { m_drew = true; }
  void ShowPortProblem(const std::string& text) override;
  void ShowProgress(const std::string& what, int done, int total) override;
  // "note: TEXT" on err.
  void ShowNote(const NoteText& note) override;
  bool Drew() const { return m_drew; }

 private:
  std::ostream& m_err;
  bool m_drew = false;
  bool m_progress = false;
  int m_shownDone = -1;  // -1: no indicator on the line
};

// Looks for the board again until one answers, the time is up (below 0: no
// limit) or a signal ends the program's work.
bool WaitForBoard(CQuilvaneDlg& dlg, BoardLink& link, IClock& clock, double seconds, const StopSignals& stop);

// The record of the board on a port, as the port list describes it,
// starting now.
BoardRecord BoardOnPort(const std::string& port, const SerialPortList& ports);
// The unit under test, the station and the operator that the options name,
// or by default the board's USB serial number and the host's name.
void NameTheUnit(BoardRecord& record, const std::string& dut, const std::string& station,
                 const std::string& operatorName);

// A golden board's spectrum that each fetched part is held against, and its
// name in the lines ("run 5 step 3").
struct GoldenSpectrum {
  Spectrum spectrum;
  std::string name;
  double toleranceLsb = 0;
};

// The command list on one board, through the dialog's handlers, with the
// lines a person reads and the record the reports are made from.
class BoardSession {
 public:
  BoardSession(CQuilvaneDlg& dlg, BoardLink& link, IClock& clock, const StopSignals& stop, const ProgramArgs& args,
               std::ostream& out, std::ostream& err);

  // One pass through the list; false when the program's work must end (a
  // signal, or a board that did not come back).
  bool RunIteration(int iteration);

  // The worst status so far: 3, 66, 1, 0; 2 for a board that went and did
  // not come back.
  int Status() const;
  // Called with each step as it ends: each command, each vector of the
  // self-test and each frame of a live run, with the spectrum it showed.
  using StepSink = std::function<void(const CommandRecord& step, const Spectrum* spectrum)>;
  void SetStepSink(StepSink sink) { m_stepSink = std::move(sink); }
  // Called with the lines of each diagnosis (--diagnose), after the steps
  // of its battery.
  using DiagnosisSink = std::function<void(const std::vector<std::string>& lines)>;
  void SetDiagnosisSink(DiagnosisSink sink) { m_diagnosisSink = std::move(sink); }
  void SetGolden(const GoldenSpectrum* golden) { m_golden = golden; }
  // The limits each measured spectrum is held against; the record names them.
  void SetLimits(const LimitSet* limits);
  BoardRecord& Record() { return m_record; }
  // What --csv writes: the last spectrum shown, a live run's with its average.
  const std::optional<Spectrum>& Shown() const { return m_shown; }

 private:
  CommandRecord RunCommand(const std::string& command);
  // The judge's word on a step, with the causes of the exit status noted.
  Judgement Judged(const StepResult& step);
  JudgeRules Rules() const;
  void Keep(const CommandRecord& record, const Spectrum* spectrum);
  // The battery: a record per vector.
  void RunSelfTest(IterationRecord& run);
  // --diagnose: the battery's results against the fault dictionary.
  void Diagnose(const std::vector<dsp::BoardResponse>& board, IterationRecord& run);
  void RunFrames(int frames, CommandRecord& record);

  CQuilvaneDlg& m_dlg;
  BoardLink& m_link;
  IClock& m_clock;
  const StopSignals& m_stop;
  const ProgramArgs& m_args;
  std::ostream& m_out;
  std::ostream& m_err;
  BoardRecord m_record;
  std::optional<Spectrum> m_shown;
  bool m_mismatch = false;
  bool m_shortFetch = false;
  bool m_noInput = false;  // a sample or reference file could not be read
  bool m_boardGone = false;
  StepSink m_stepSink;
  DiagnosisSink m_diagnosisSink;
  const GoldenSpectrum* m_golden = nullptr;
  const LimitSet* m_limits = nullptr;
};

}  // namespace quilvane
