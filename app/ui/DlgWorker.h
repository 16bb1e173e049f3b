#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "BoardLink.h"
#include "Clock.h"
#include "LiveRun.h"
#include "QuilvaneDlg.h"

namespace quilvane {

// Runs the handlers one at a time, in the order asked, on its own thread; a
// live run, a search and a look at an idle line are jobs among them. Every
// job ends with Done, saying whether the board is connected then: a line
// lost during the job has been closed and named by then.
class DlgWorker : public QObject {
  Q_OBJECT
 public:
  DlgWorker(CQuilvaneDlg& dlg, CLiveRun& live, BoardLink& link, SystemClock& clock, IDlgView& view,
            CLiveRun::FrameSink onFrame)
      : m_dlg(dlg), m_live(live), m_link(link), m_clock(clock), m_view(view), m_onFrame(std::move(onFrame)) {}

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

 signals:
  void InitDone();
  void LiveDone();
  void Done(bool connected);

 private:
  void Finish();

  CQuilvaneDlg& m_dlg;
  CLiveRun& m_live;
  BoardLink& m_link;
  SystemClock& m_clock;
  IDlgView& m_view;
  CLiveRun::FrameSink m_onFrame;
};

}  // namespace quilvane
