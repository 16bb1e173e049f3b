/*
 * Runs the board's jobs one at a time on the dialog and reports the end of each. Every job, even
 * one with nothing to do, goes through Finish, which checks the line, tells the recorder and emits
 * Done. An interrupt ends one job, while Close is for good.
 */
#include "BoardController.h"

#include <chrono>

#include "Vectors.h"

namespace quilvane {

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// Members are built in the order of their declaration: the clock before the dialog that is given
// it, and the dialog before the live run. Keep that order in the class.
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

// The line is checked before the recorder and Done are told, so both see a board that was lost
// during the job as gone.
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

void BoardController::Click(int id) {
  const auto started = std::chrono::steady_clock::now();
  m_dlg->OnButton(id);
  // Recorded before Finish, so a step comes ahead of its JobEnded; the time covers the button's
  // work alone.
  if (m_recorder) m_recorder->Clicked(id, *m_dlg, SecondsSince(started));
  Finish(Job::Click);
}

void BoardController::RunLive() {
  const LiveEnd end = m_live->Run(0, [this](const LiveFrame& frame) {
    if (m_recorder) m_recorder->Frame(*m_dlg, frame);
    m_onFrame(frame);
  });
  if (const std::string warning = LiveEndWarning(end); !warning.empty()) m_view.ShowWarning(warning);
  Finish(Job::Live);
}

// The job has no work of its own, since Finish makes the check.
void BoardController::CheckLine() { Finish(Job::CheckLine); }

void BoardController::RunSelfTest(const QStringList& vectors, double toleranceLsb) {
  const int count = static_cast<int>(vectors.size());
  for (int k = 0; k < count && m_dlg->Connected() && !m_clock.Cancelled(); ++k) {
    const std::string name = vectors[k].toStdString();
    const std::optional<dsp::FftVector> samples = dsp::MakeVector(name, nullptr);
    // An unknown name is passed over without a call to the sink, so the reported index can jump
    // while count stays the same.
    if (!samples) continue;
    m_onSelfTest(k, count, name, nullptr);
    const auto started = std::chrono::steady_clock::now();
    const SelfTestResult result = RunSelfTestVector(*m_dlg, name, *samples, toleranceLsb);
    // A vector cut short by a cancel is neither recorded nor reported, so its start may have no
    // matching end. One that was completed before the cancel still counts.
    if (!result.complete && m_clock.Cancelled()) break;
    if (m_recorder) m_recorder->Vector(*m_dlg, result, SecondsSince(started));
    m_onSelfTest(k, count, name, &result);
    // Checked after the report, so the vector during which the line went is still handed on.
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
  // Unlike in Reconnect, a search that finds nothing is passed on to the view.
  if (!m_dlg->Reconnect()) m_view.ShowConnection(std::string());
  Finish(Job::Rescan);
}

void BoardController::ConnectTo(const QString& path) {
  m_dlg->ConnectTo(path.toStdString());
  Finish(Job::ConnectTo);
}

void BoardController::Post(RemoteJob job) {
  // Queued even when called from the board's own thread, so a job never runs inside another; Post
  // returns before it has run.
  QMetaObject::invokeMethod(this, [this, job = std::move(job)] { RunRemote(job); }, Qt::QueuedConnection);
}

void BoardController::RunRemote(const RemoteJob& job) {
  // An interrupt left over from a job that had ended is not this one's.
  m_clock.ClearInterrupt();
  job(*m_dlg, m_ports);
  Finish(Job::Remote);
}

// A setting, not a job: it does not go through Finish, so no Done follows.
void BoardController::SetFetchBounds(int idleMs, int totalMs) { m_dlg->SetFetchBounds({idleMs, totalMs}); }

void BoardController::SetDataDir(const QString& dir) { m_dlg->SetDataDir(dir.toStdString()); }

}  // namespace quilvane
