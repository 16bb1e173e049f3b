/*
 * Runs one board's jobs on its thread and reports how each ended. A job drives the dialog or the
 * live run, passes what it measured through Keep to be judged and recorded, and closes with
 * Finish, which emits Done. Calls from other threads reach a running job through the clock, the
 * live run's stop or values guarded by a mutex.
 */
#include "BoardController.h"

#include "Vectors.h"

namespace quilvane {

// The clock, the dialog and the live run are declared in that order because each is built on the
// one before; destruction then runs the other way round.
BoardController::BoardController(IDlgView& view, PortSource& ports, std::string boardId, PortContext context,
                                 CLiveRun::FrameSink onFrame, SelfTestSink onSelfTest,
                                 std::unique_ptr<IStepRecorder> recorder)
    : m_view(view),
      m_ports(ports),
      m_dlg(std::make_unique<CQuilvaneDlg>(view, m_clock, ports.Ports(), std::move(boardId), context)),
      m_live(std::make_unique<CLiveRun>(*m_dlg, m_clock)),
      m_onFrame(std::move(onFrame)),
      m_onSelfTest(std::move(onSelfTest)),
      m_recorder(std::move(recorder)) {}

BoardController::~BoardController() = default;

void BoardController::Close() {
  m_live->Stop();
  m_clock.Cancel();
  m_dlg->AbortWrites();
}

// The line is checked before the recorder and the listeners are told, so both see the connection
// as it stands after the job. Close's Cancel is not undone here, only an interrupt.
void BoardController::Finish(Job job) {
  // A cancel was for the job that just ended.
  m_clock.ClearInterrupt();
  m_dlg->CheckLine();
  if (m_recorder) m_recorder->JobEnded(*m_dlg);
  emit Done(job, m_dlg->Connected());
}

void BoardController::Init() {
  m_dlg->InitMainWindow();
  Finish(Job::Init);
}

void BoardController::SetGolden(std::optional<Spectrum> golden, std::string name) {
  std::lock_guard lock(m_goldenMutex);
  // A new object replaces the old one, which is not altered: a judgement under way goes on with
  // the spectrum it took.
  m_golden = golden ? std::make_shared<const Spectrum>(std::move(*golden)) : nullptr;
  m_goldenName = std::move(name);
}

void BoardController::SetLimits(std::shared_ptr<const LimitSet> limits) {
  std::lock_guard lock(m_goldenMutex);
  m_limits = std::move(limits);
}

// The local shared pointers keep the golden spectrum and the limits alive while rules holds bare
// pointers to them. Copying under the lock and judging outside it spares the setters a wait, and a
// spectrum is not paired with another one's name.
Judgement BoardController::Keep(const StepResult& step) {
  JudgeRules rules;
  std::shared_ptr<const Spectrum> golden;
  std::shared_ptr<const LimitSet> limits;
  {
    std::lock_guard lock(m_goldenMutex);
    golden = m_golden;
    rules.goldenName = m_goldenName;
    limits = m_limits;
  }
  rules.golden = golden.get();
  rules.limits = limits.get();
  const Judgement judgement = Judge(step, rules);
  if (m_recorder) m_recorder->Step(*m_dlg, step, judgement);
  return judgement;
}

void BoardController::Click(int id) {
  emit Started(Job::Click);
  // Handed over once per click, so a change made during the step counts from the next click.
  m_dlg->SetLossWarnings(m_lossWarnings);
  // A button that yields no step is neither judged nor recorded, but the job still ends with Done.
  if (const std::optional<StepResult> step = m_dlg->OnButton(id)) {
    const Judgement judgement = Keep(*step);
    if (m_onStep) m_onStep(*step, judgement);
  }
  Finish(Job::Click);
}

void BoardController::RunLive() {
  emit Started(Job::Live);
  const LiveEnd end = m_live->Run(0, [this](const LiveFrame& frame) {
    const StepResult step = FrameStep(frame);
    const Judgement judgement = Keep(step);
    m_onFrame(frame);
    // After the frame, whose showing starts its figures afresh: the judge's
    // word on them (its limits) comes on top.
    if (m_onStep) m_onStep(step, judgement);
  });
  // The lost frame is judged and recorded only; neither the frame sink nor the step sink sees it.
  if (const std::optional<StepResult> lost = m_live->LostFrame()) Keep(*lost);
  // Only the warning for a lost line can be silenced; other endings still show theirs.
  const bool quiet = end == LiveEnd::LineLost && !m_lossWarnings;
  if (const std::string warning = LiveEndWarning(end); !warning.empty() && !quiet) m_view.ShowWarning(warning);
  Finish(Job::Live);
}

void BoardController::CheckLine() { Finish(Job::CheckLine); }

void BoardController::RunSelfTest(const QStringList& vectors, double toleranceLsb) {
  emit Started(Job::SelfTest);
  const int count = static_cast<int>(vectors.size());
  // Names that make no vector are passed over without a report, yet they count in k and count:
  // with the second of three unknown, the sink sees indexes 0 and 2 of 3.
  for (int k = 0; k < count && m_dlg->Connected() && !m_clock.Cancelled(); ++k) {
    const std::string name = vectors[k].toStdString();
    const std::optional<dsp::FftVector> samples = dsp::MakeVector(name, nullptr);
    if (!samples) continue;
    m_onSelfTest(k, count, name, nullptr);
    const SelfTestResult result = RunSelfTestVector(*m_dlg, name, *samples, toleranceLsb);
    // A vector cut by a cancel is not recorded and gets no closing report; one that finished just
    // before the cancel is kept.
    if (!result.complete && m_clock.Cancelled()) break;
    Keep(VectorStep(result, false));
    m_onSelfTest(k, count, name, &result);
    // Checked after Keep, so the vector during which the line went is still on record.
    if (m_dlg->LineLost()) break;
  }
  Finish(Job::SelfTest);
}

void BoardController::Reconnect() {
  if (!m_dlg->Connected()) {
    m_ports.Refresh();
    m_dlg->Reconnect();
  }
  Finish(Job::Reconnect);
}

void BoardController::Rescan() {
  m_dlg->Disconnect();
  m_ports.Refresh();
  // The empty name tells the view that no board is connected.
  if (!m_dlg->Reconnect()) m_view.ShowConnection(std::string());
  Finish(Job::Rescan);
}

void BoardController::ConnectTo(const QString& path) {
  m_dlg->ConnectTo(path.toStdString());
  Finish(Job::ConnectTo);
}

void BoardController::Post(RemoteJob job, std::uint64_t owner) {
  // Queued even when called from this thread, so the job waits its turn and Post returns at once.
  QMetaObject::invokeMethod(
      this, [this, job = std::move(job), owner] { RunRemote(job, owner); }, Qt::QueuedConnection);
}

void BoardController::InterruptOwner(std::uint64_t owner) {
  std::lock_guard lock(m_ownerMutex);
  // 0 means no owner, both for an anonymous job and between jobs, so it must not match.
  if (owner != 0 && m_runningOwner == owner) m_clock.Interrupt();
}

// Clearing the old interrupt and naming the owner happen under one lock, which InterruptOwner also
// takes. An interrupt meant for this owner thus cannot be wiped by the clearing, nor hit a later
// job once the owner is back to 0.
void BoardController::RunRemote(const RemoteJob& job, std::uint64_t owner) {
  {
    std::lock_guard lock(m_ownerMutex);
    // An interrupt left over from a job that had ended is not this one's.
    m_clock.ClearInterrupt();
    m_runningOwner = owner;
  }
  job(*m_dlg, m_ports);
  {
    std::lock_guard lock(m_ownerMutex);
    m_runningOwner = 0;
  }
  Finish(Job::Remote);
}

// This and SetDataDir only store settings and emit no Done.
void BoardController::SetFetchBounds(int idleMs, int totalMs) { m_dlg->SetFetchBounds({idleMs, totalMs}); }

void BoardController::SetDataDir(const QString& dir) { m_dlg->SetDataDir(dir.toStdString()); }

}  // namespace quilvane
