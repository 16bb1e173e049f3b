#pragma once

#include <QObject>
#include <atomic>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Clock.h"
#include "ComPort.h"
#include "DlgView.h"
#include "LiveRun.h"
#include "PortList.h"
#include "QuilvaneDlg.h"
#include "SelfTest.h"

namespace quilvane {

// Each step as the board's thread ends it, with the judge's word on it, for
// a results store: called on that thread, with the dialog as the step left
// it (for the board it was done on).
class IStepRecorder {
 public:
  virtual ~IStepRecorder() = default;
  virtual void Step(const CQuilvaneDlg& dlg, const StepResult& step, const Judgement& judgement) = 0;
  // After every job: a board that went ends its run.
  virtual void JobEnded(const CQuilvaneDlg& dlg) = 0;
  // The limits the steps from now on are judged by; a run names the limits
  // it met.
  virtual void SetLimits(std::shared_ptr<const LimitSet>) {}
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
  // A button's step or a live frame as judged, on the board's thread.
  using StepSink = std::function<void(const StepResult& step, const Judgement& judgement)>;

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
  // Any thread: a golden board's spectrum that each whole part fetched from
  // now on is held against; none to stop.
  void SetGolden(std::optional<Spectrum> golden, std::string name);
  // Any thread: the limits each measured spectrum is held against from now
  // on; none to stop.
  void SetLimits(std::shared_ptr<const LimitSet> limits);
  void SetStepSink(StepSink sink) { m_onStep = std::move(sink); }
  // Any thread: off, a lost line ends a fetch or a live run without a
  // warning box; the view says the loss (IDlgView::ShowBoardLost).
  void SetLossWarnings(bool on) { m_lossWarnings = on; }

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
  // Any thread. owner: who asked (a remote client), for InterruptOwner.
  void Post(RemoteJob job, std::uint64_t owner = 0);
  // Any thread: the job under way stops at its next pause or wait if, and
  // only if, it is one of this owner's; nobody else's work is cut.
  void InterruptOwner(std::uint64_t owner);

 signals:
  // Every job ends with Done, saying whether the board is connected then: a
  // line lost during the job has been closed and named by then.
  void Done(quilvane::BoardController::Job job, bool connected);
  // A button's step, a live run or a self-test begins on this thread: what
  // was said of the step before it no longer describes the present.
  void Started(quilvane::BoardController::Job job);

 private:
  void Finish(Job job);
  void RunRemote(const RemoteJob& job, std::uint64_t owner);
  Judgement Keep(const StepResult& step);

  IDlgView& m_view;
  PortSource& m_ports;
  SystemClock m_clock;
  std::unique_ptr<CQuilvaneDlg> m_dlg;
  std::unique_ptr<CLiveRun> m_live;
  CLiveRun::FrameSink m_onFrame;
  SelfTestSink m_onSelfTest;
  std::unique_ptr<IStepRecorder> m_recorder;
  StepSink m_onStep;
  std::atomic<bool> m_lossWarnings{true};
  std::mutex m_ownerMutex;  // guards the owner of the job under way
  std::uint64_t m_runningOwner = 0;
  std::mutex m_goldenMutex;  // guards the golden spectrum, its name and the limits
  std::shared_ptr<const LimitSet> m_limits;
  std::shared_ptr<const Spectrum> m_golden;
  std::string m_goldenName;
};

}  // namespace quilvane
