/*
 * Keeps window layout, fetch time limits, data folder and last port in one QSettings store. Each
 * function opens its own QSettings object, so nothing is shared in memory, and changes reach the
 * file when that object is destroyed. Loading does not check for a malformed file; only
 * SetAsideDamagedSettings does, so it has to run before the load for its message to describe what
 * was found.
 */
#include "WindowSettings.h"

#include <QFile>
#include <QSettings>

#include "Translate.h"

namespace quilvane {

namespace {

QSettings Settings() { return QSettings(QStringLiteral("Quilvane"), QStringLiteral("quilvane")); }
const QString kPanelKey = QStringLiteral("window/panel");
const QString kGeometryKey = QStringLiteral("window/geometry");
const QString kFetchIdleKey = QStringLiteral("fetch/idleMs");
const QString kFetchTotalKey = QStringLiteral("fetch/timeoutMs");
const QString kDataFolderKey = QStringLiteral("data/folder");
const QString kLastPortKey = QStringLiteral("board/lastPort");
// Entries here become "panel/<name>", apart from the shown flag, which is "window/panel".
const QString kPanelOptionsGroup = QStringLiteral("panel");

}  // namespace

QString SetAsideDamagedSettings() {
  QSettings settings = Settings();
  if (settings.status() != QSettings::FormatError) return {};
  const QString path = settings.fileName();
  const QString kept = path + QStringLiteral(".damaged");
  // QFile::rename does not overwrite, so an earlier .damaged copy has to go first; only the latest
  // is kept.
  QFile::remove(kept);
  if (!QFile::rename(path, kept)) QFile::remove(path);
  return QTr("Quilvane", "The settings file %1 could not be read; it was set aside as %2 and the defaults are used.")
      .arg(path, kept);
}

WindowSettings LoadWindowSettings() {
  QSettings settings = Settings();
  WindowSettings s;
  s.geometry = settings.value(kGeometryKey).toByteArray();
  s.panelShown = settings.value(kPanelKey, true).toBool();
  settings.beginGroup(kPanelOptionsGroup);
  // Inside the group allKeys gives names without the "panel/" prefix, the same form
  // SaveWindowLayout writes back.
  for (const QString& key : settings.allKeys()) s.panelOptions[key] = settings.value(key);
  settings.endGroup();
  const int idle = settings.value(kFetchIdleKey).toInt();
  const int total = settings.value(kFetchTotalKey).toInt();
  // A missing or non-numeric entry converts to 0, so zero and negative values leave the default
  // bound in place.
  if (idle > 0) s.fetchBounds.idleMs = idle;
  if (total > 0) s.fetchBounds.totalMs = total;
  s.dataFolder = settings.value(kDataFolderKey).toString();
  s.lastPort = settings.value(kLastPortKey).toString();
  return s;
}

void SaveWindowLayout(const QByteArray& geometry, const bool* panelShown, const QVariantMap& panelOptions,
                      const QString& lastPort) {
  QSettings settings = Settings();
  if (panelShown != nullptr) settings.setValue(kPanelKey, *panelShown);
  if (!geometry.isEmpty()) settings.setValue(kGeometryKey, geometry);
  settings.beginGroup(kPanelOptionsGroup);
  // Options are added or overwritten one by one; a stored option absent from the map stays in the
  // file.
  for (auto it = panelOptions.begin(); it != panelOptions.end(); ++it) settings.setValue(it.key(), it.value());
  settings.endGroup();
  if (!lastPort.isEmpty()) settings.setValue(kLastPortKey, lastPort);
}

void SaveFetchBounds(const BlockWaitBounds& bounds) {
  QSettings settings = Settings();
  settings.setValue(kFetchIdleKey, bounds.idleMs);
  settings.setValue(kFetchTotalKey, bounds.totalMs);
}

void SaveDataFolder(const QString& dir) { Settings().setValue(kDataFolderKey, dir); }

void ClearWindowSettings() { Settings().clear(); }

}  // namespace quilvane
