#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>

#include "Clock.h"
#include "ComPort.h"
#include "DlgView.h"
#include "LiveRun.h"
#include "PortList.h"
#include "QuilvaneDlg.h"
#include "SelfTest.h"

namespace quilvane {

// Each step as the board's thread ends it, for a results store: called on
// that thread, with the dialog as the step left it.
class IStepRecorder {
 public:
  virtual ~IStepRecorder() = default;
  virtual void Clicked(int id, const CQuilvaneDlg& dlg, double seconds) = 0;
  virtual void Frame(const CQuilvaneDlg& dlg, const LiveFrame& frame) = 0;
  virtual void Vector(const CQuilvaneDlg& dlg, const SelfTestResult& result, double seconds) = 0;
  // After every job: a board that went ends its run.
  virtual void JobEnded(const CQuilvaneDlg& dlg) = 0;
};

// The board's own thread: it creates the dialog's state, the port and the
// live run, and it alone uses them. Others send it requests through its
// slots (queued, so they run one at a time in the order asked) and learn of
// each job's end from Done; the few calls marked "any thread" only set flags.
class BoardController : public QObject {
  Q_OBJECT
 public:
  enum class Job { Init, Click, Live, SelfTest, CheckLine, Reconnect, Rescan, ConnectTo, Remote };
  Q_ENUM(Job)

  // A vector of the self-test starting (result null) or done: its index, the
  // number of vectors, its name.
  using SelfTestSink =
      std::function<void(int index, int count, const std::string& name, const SelfTestResult* result)>;

  // recorder: none, or one the controller owns and uses on its thread only.
  BoardController(IDlgView& view, PortSource& ports, std::string boardId, PortContext context,
                  CLiveRun::FrameSink onFrame, SelfTestSink onSelfTest,
                  std::unique_ptr<IStepRecorder> recorder = nullptr);
  ~BoardController() override;

  // Any thread: the job under way stops at its next pause or wait.
  void Interrupt() { m_clock.Interrupt(); }
  // Any thread: the live run ends, a fetch under way cut short; the cut
  // frame is not handed on.
  void StopLive() {
    m_live->Stop();
    m_clock.Interrupt();
  }
  // Any thread: for good; every pause, wait and write gives up.
  void Close();
  // Any thread: the live run's averaging and holds, taken between frames.
  void SetAveraging(const AverageSettings& settings) { m_live->SetAveraging(settings); }
  void SetHolds(bool max, bool min) { m_live->SetHolds(max, min); }
  void ResetAverage() { m_live->Reset(); }

 public slots:
  void Init();
  void Click(int id);
  void RunLive();
  void CheckLine();
  // A quiet search while no board is connected.
  void Reconnect();
  // A search now, whatever was connected.
  void Rescan();
  void ConnectTo(const QString& path);
  void SetFetchBounds(int idleMs, int totalMs);
  void SetDataDir(const QString& dir);
  // The named vectors one after another, until done or cancelled.
  void RunSelfTest(const QStringList& vectors, double toleranceLsb);

 public:
  // A remote client's work, on this thread with the dialog and the ports,
  // in turn with every other request. Queue it with Post.
  using RemoteJob = std::function<void(CQuilvaneDlg& dlg, PortSource& ports)>;
  // Any thread.
  void Post(RemoteJob job);

 signals:
  // Every job ends with Done, saying whether the board is connected then: a
  // line lost during the job has been closed and named by then.
  void Done(quilvane::BoardController::Job job, bool connected);

 private:
  void Finish(Job job);
  void RunRemote(const RemoteJob& job);

  IDlgView& m_view;
  PortSource& m_ports;
  SystemClock m_clock;
  std::unique_ptr<CQuilvaneDlg> m_dlg;
  std::unique_ptr<CLiveRun> m_live;
  CLiveRun::FrameSink m_onFrame;
  SelfTestSink m_onSelfTest;
  std::unique_ptr<IStepRecorder> m_recorder;
};

}  // namespace quilvane
