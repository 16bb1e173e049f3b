#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>

namespace quilvane {

// While no board is connected, says when to look for one: when something
// changes in the folders where its device appears (inotify), again a little
// later for a board that is still starting up, and every 2 s where the ports
// were named and may come without an event.
class BoardWatcher : public QObject {
  Q_OBJECT
 public:
  BoardWatcher(const QStringList& folders, bool poll, QObject* parent = nullptr);
  void Start();
  void Stop();
  bool Active() const { return m_active; }

  static constexpr int kPollMs = 2000;

 signals:
  void ScanDue();

 private:
  void Changed();

  QStringList m_folders;
  QFileSystemWatcher m_files;
  QTimer m_poll;
  QTimer m_again;
  int m_againLeft = 0;
  bool m_active = false;
};

}  // namespace quilvane
