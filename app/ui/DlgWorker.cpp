#include "DlgWorker.h"

namespace quilvane {

void DlgWorker::Finish() {
  // A cancel was for the job that just ended.
  m_clock.ClearInterrupt();
  m_dlg.CheckLine();
  emit Done(m_dlg.m_port.IsOpen());
}

void DlgWorker::Init() {
  m_dlg.InitMainWindow();
  emit InitDone();
  Finish();
}

void DlgWorker::Click(int id) {
  m_dlg.OnButton(id);
  Finish();
}

void DlgWorker::RunLive() {
  const LiveEnd end = m_live.Run(0, m_onFrame);
  if (const std::string warning = LiveEndWarning(end); !warning.empty()) m_view.ShowWarning(warning);
  emit LiveDone();
  Finish();
}

void DlgWorker::CheckLine() { Finish(); }

void DlgWorker::Reconnect() {
  if (!m_dlg.m_port.IsOpen()) {
    m_link.Refresh();
    m_dlg.Reconnect();
  }
  Finish();
}

void DlgWorker::Rescan() {
  m_dlg.m_port.Close();
  m_link.Refresh();
  if (!m_dlg.Reconnect()) m_view.ShowConnection(std::string());
  Finish();
}

void DlgWorker::ConnectTo(const QString& path) {
  m_dlg.ConnectTo(path.toStdString());
  Finish();
}

void DlgWorker::SetFetchBounds(int idleMs, int totalMs) {
  m_dlg.SetFetchBounds({idleMs, totalMs});
}

}  // namespace quilvane
