/*
 * Emits ScanDue while active, on start, on folder changes with a few repeats, and on an optional
 * steady poll; the scan itself is the receiver's work.
 */
#include "BoardWatcher.h"

namespace quilvane {

namespace {
// After a change: now, then twice more for a board whose firmware is still
// starting when its device appears.
constexpr int kAgainMs = 1500;
constexpr int kAgainTimes = 2;
}  // namespace

BoardWatcher::BoardWatcher(const QStringList& folders, bool poll, QObject* parent)
    : QObject(parent), m_folders(folders) {
  connect(&m_files, &QFileSystemWatcher::directoryChanged, this, &BoardWatcher::Changed);
  // Interval 0 stands for no polling: Start checks it, as a started zero timer would fire
  // continuously.
  m_poll.setInterval(poll ? kPollMs : 0);
  connect(&m_poll, &QTimer::timeout, this, &BoardWatcher::ScanDue);
  m_again.setInterval(kAgainMs);
  connect(&m_again, &QTimer::timeout, this, [this] {
    // From 2, the repeats come at 1.5 s and 3 s, then stop.
    if (--m_againLeft <= 0) m_again.stop();
    emit ScanDue();
  });
}

void BoardWatcher::Start() {
  if (m_active) return;
  m_active = true;
  for (const QString& folder : m_folders) m_files.addPath(folder);
  if (m_poll.interval() > 0) m_poll.start();
  emit ScanDue();
}

void BoardWatcher::Stop() {
  if (!m_active) return;
  m_active = false;
  if (!m_files.directories().isEmpty()) m_files.removePaths(m_files.directories());
  m_poll.stop();
  m_again.stop();
}

void BoardWatcher::Changed() {
  if (!m_active) return;
  // A further change starts the count and the delay afresh.
  m_againLeft = kAgainTimes;
  m_again.start();
  emit ScanDue();
}

}  // namespace quilvane
