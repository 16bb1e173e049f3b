/*
 * Turns the steps and job ends the window reports into requests on a store writer. A step opens a
 * run if none is open, after a changed port or limit set has closed the earlier one, and a job's
 * end closes the run once its board has gone or the port differs. m_run holds the writer's handle
 * while a run is open.
 */
#include "WindowRecorder.h"

#include <QSysInfo>

#include "CommandLine.h"
#include "Resources.h"
#include "Session.h"
#include "Store.h"

namespace quilvane {

WindowRecorder::WindowRecorder(std::string where, PortSource& ports, Problem problem, std::string origin)
    : m_where(std::move(where)), m_ports(ports), m_problem(std::move(problem)), m_origin(std::move(origin)) {}

// Runs before the members are destroyed, so the run's end is queued while m_writer still exists.
WindowRecorder::~WindowRecorder() { EndRun(kExitOk); }

void WindowRecorder::Step(const CQuilvaneDlg& dlg, const StepResult& step, const Judgement& judgement) {
  Keep(dlg, RecordOf(step, judgement), step.spectrum);
}

void WindowRecorder::JobEnded(const CQuilvaneDlg& dlg) {
  if (!m_run) return;
  if (!dlg.Connected()) {
    EndRun(kExitNoBoard);
  } else if (dlg.PortPath() != m_runPort) {
    EndRun(kExitOk);
  }
}

void WindowRecorder::Keep(const CQuilvaneDlg& dlg, const CommandRecord& step, std::shared_ptr<const Spectrum> spectrum) {
  // A step the board was lost in belongs to the board's run, which its job's
  // end then closes; without a board nothing was done to record.
  if (!m_keeping.load() || (!m_run && !dlg.Connected())) return;
  if (!m_writer) {
    // The callback reads m_where and m_problem on the writer's thread; both are declared before
    // m_writer and so are destroyed after it.
    m_writer = std::make_unique<StoreWriter>(m_where, [this](const std::string& why) { m_problem(ShownLocation(m_where) + ": " + why); });
  }
  if (m_run && dlg.Connected() && dlg.PortPath() != m_runPort) EndRun(kExitOk);
  std::shared_ptr<const LimitSet> limits;
  {
    std::lock_guard lock(m_limitsMutex);
    limits = m_limits;
  }
  // Compares pointers, not contents: an equal set loaded anew also starts a new run.
  if (m_run && limits != m_runLimits) EndRun(kExitOk);
  if (!m_run) {
    BoardRecord board = BoardOnPort(dlg.PortPath(), m_ports.Ports());
    NameTheUnit(board, std::string(), std::string(), std::string());
    if (limits) {
      board.limitsName = limits->name;
      board.limitsVersion = limits->version;
      board.limitsHash = limits->sha256;
    }
    m_runLimits = limits;
    // The run began when its first step did, not when that step ended.
    board.start = step.start;
    m_run = m_writer->BeginRun(board, QSysInfo::machineHostName().toStdString(), m_origin);
    m_runPort = board.port;
  }
  m_writer->AddStep(*m_run, step, std::move(spectrum));
}

void WindowRecorder::SetLimits(std::shared_ptr<const LimitSet> limits) {
  std::lock_guard lock(m_limitsMutex);
  m_limits = std::move(limits);
}

void WindowRecorder::EndRun(int status) {
  if (!m_run) return;
  // m_writer is set here, since Keep makes it before it opens a run.
  m_writer->EndRun(*m_run, status);
  m_run.reset();
}

}  // namespace quilvane
