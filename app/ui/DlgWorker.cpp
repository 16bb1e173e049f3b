/*
 * Carries out each request for the board and, for every job, ends in Finish, which clears the
 * cancel, checks the line and emits Done. A job's own signal, such as LiveDone or SelfTestDone,
 * goes out before Done. The two setters at the end only pass values on to the dialog and emit
 * nothing.
 */
#include "DlgWorker.h"

#include "Vectors.h"

namespace quilvane {

void DlgWorker::Finish() {
  // A cancel was for the job that just ended.
  m_clock.ClearInterrupt();
  // Must come before IsOpen is read, so that a line lost during the job is reported as not
  // connected.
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

void DlgWorker::RunSelfTest(const QStringList& vectors, double toleranceLsb) {
  const int count = static_cast<int>(vectors.size());
  for (int k = 0; k < count && m_dlg.m_port.IsOpen() && !m_clock.Cancelled(); ++k) {
    const std::string name = vectors[k].toStdString();
    const std::optional<dsp::FftVector> samples = dsp::MakeVector(name, nullptr);
    // A name that yields no samples is passed over without any report, so the reported index can
    // jump, say from 0 to 2.
    if (!samples) continue;
    m_onSelfTest(k, count, name, nullptr);
    const SelfTestResult result = RunSelfTestVector(m_dlg, name, *samples, toleranceLsb);
    // A vector cut short by a cancel gets no result report; one that completed before the cancel
    // still does.
    if (!result.complete && m_clock.Cancelled()) break;
    m_onSelfTest(k, count, name, &result);
    if (m_dlg.m_port.LineLost()) break;
  }
  emit SelfTestDone();
  Finish();
}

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
  // Unlike Reconnect, a search that finds nothing is shown, because the old connection has just
  // been closed.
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

void DlgWorker::SetDataDir(const QString& dir) { m_dlg.SetDataDir(dir.toStdString()); }

}  // namespace quilvane
