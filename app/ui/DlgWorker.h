#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "BoardLink.h"
#include "Clock.h"
#include "LiveRun.h"
#include "QuilvaneDlg.h"
#include "SelfTest.h"

namespace quilvane {

// Runs the handlers one at a time, in the order asked, on its own thread; a
// live run, a search and a look at an idle line are jobs among them. Every
// job ends with Done, saying whether the board is connected then: a line
// lost during the job has been closed and named by then.
class DlgWorker : public QObject {
  Q_OBJECT
 public:
  // A vector of the self-test starting (result null) or done: its index, the
  // number of vectors, its name.
  using SelfTestSink =
      std::function<void(int index, int count, const std::string& name, const SelfTestResult* result)>;

  DlgWorker(CQuilvaneDlg& dlg, CLiveRun& live, BoardLink& link, SystemClock& clock, IDlgView& view,
            CLiveRun::FrameSink onFrame, SelfTestSink onSelfTest)
      : m_dlg(dlg),
        m_live(live),
        m_link(link),
        m_clock(clock),
        m_view(view),
        m_onFrame(std::move(onFrame)),
        m_onSelfTest(std::move(onSelfTest)) {}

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

 signals:
  void InitDone();
  void LiveDone();
  void SelfTestDone();
  void Done(bool connected);

 private:
  void Finish();

  CQuilvaneDlg& m_dlg;
  CLiveRun& m_live;
  BoardLink& m_link;
  SystemClock& m_clock;
  IDlgView& m_view;
  CLiveRun::FrameSink m_onFrame;
  SelfTestSink m_onSelfTest;
};

}  // namespace quilvane
