/*
 * Reads and writes the window's preferences through QSettings. Loading turns each stored value
 * into a typed field and, where the value doesn't fit, keeps the default from WindowSettings; the
 * panel's options pass through unchecked. Saving is split into small functions that touch just
 * their own keys, so one leaves the others' values alone. No settings object is shared: each
 * function opens its own, and the key constants tie loading to saving.
 */
#include "WindowSettings.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <cmath>

#include "Translate.h"

namespace quilvane {

namespace {

// QSettings can't be copied; returning the fresh object by value works because C++17 builds it
// directly in the caller.
QSettings Settings() { return QSettings(QStringLiteral("Quilvane"), QStringLiteral("quilvane")); }
// Loading and saving share these keys, so renaming one leaves the value already stored unread and
// its default in force.
const QString kPanelKey = QStringLiteral("window/panel");
const QString kGeometryKey = QStringLiteral("window/geometry");
const QString kFetchIdleKey = QStringLiteral("fetch/idleMs");
const QString kFetchTotalKey = QStringLiteral("fetch/timeoutMs");
const QString kDataFolderKey = QStringLiteral("data/folder");
const QString kLimitsFileKey = QStringLiteral("data/limits");
const QString kLastPortKey = QStringLiteral("board/lastPort");
const QString kPanelOptionsGroup = QStringLiteral("panel");
const QString kKeepResultsKey = QStringLiteral("store/enabled");
const QString kStoreLocationKey = QStringLiteral("store/location");

}  // namespace

// Only a real bool or text is considered: " TRUE " and "1" give true, while "yes" or an integer 1
// gives nothing.
std::optional<bool> SettingFlag(const QVariant& value) {
  if (value.typeId() == QMetaType::Bool) return value.toBool();
  if (value.typeId() != QMetaType::QString) return std::nullopt;
  const QString text = value.toString().trimmed();
  if (text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0 || text == QStringLiteral("1")) return true;
  if (text.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0 || text == QStringLiteral("0")) return false;
  return std::nullopt;
}

// Kinds not listed, such as a bool or a list, leave ok false and so give nothing.
std::optional<double> SettingNumber(const QVariant& value, double least, double most) {
  bool ok = false;
  double number = 0;
  switch (value.typeId()) {
    case QMetaType::QString:
      number = value.toString().trimmed().toDouble(&ok);
      break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
      number = value.toDouble(&ok);
      break;
    default:
      break;
  }
  // Written so that NaN fails it too.
  if (!ok || !(number >= least && number <= most)) return std::nullopt;
  return number;
}

// The range check comes first, so the cast can't overflow when least and most are ints. "250.0"
// gives 250; "2.5" gives nothing rather than being rounded.
std::optional<int> SettingInt(const QVariant& value, int least, int most) {
  const std::optional<double> number = SettingNumber(value, least, most);
  if (!number || std::trunc(*number) != *number) return std::nullopt;
  return static_cast<int>(*number);
}

QString SetAsideDamagedSettings() {
  QSettings settings = Settings();
  if (settings.status() != QSettings::FormatError) return {};
  const QString path = settings.fileName();
  const QString kept = path + QStringLiteral(".damaged");
  // QFile::rename doesn't replace an existing file, so an earlier copy has to go first.
  QFile::remove(kept);
  if (!QFile::rename(path, kept)) QFile::remove(path);
  return QTr("Quilvane", "The settings file %1 could not be read; it was set aside as %2 and the defaults are used.")
      .arg(path, kept);
}

WindowSettings LoadWindowSettings() {
  QSettings settings = Settings();
  WindowSettings s;
  // An invalid QVariant converts to an empty string or byte array. An unquoted a,b in the file
  // reads as a list, so as a path it ends up empty.
  auto ofKind = [&](const QString& key, QMetaType::Type kind) {
    const QVariant v = settings.value(key);
    return v.typeId() == kind ? v : QVariant();
  };
  s.geometry = ofKind(kGeometryKey, QMetaType::QByteArray).toByteArray();
  s.panelShown = SettingFlag(settings.value(kPanelKey)).value_or(s.panelShown);
  settings.beginGroup(kPanelOptionsGroup);
  // Inside the group, allKeys gives names without the "panel/" prefix, the same form
  // SaveWindowLayout writes back.
  for (const QString& key : settings.allKeys()) s.panelOptions[key] = settings.value(key);
  settings.endGroup();
  // A value out of bounds is replaced by the fallback, not clamped to the nearest limit.
  auto bound = [&](const QString& key, int fallback) {
    return SettingInt(settings.value(key), BlockWaitBounds::kLeastMs, BlockWaitBounds::kMostMs).value_or(fallback);
  };
  s.fetchBounds.idleMs = bound(kFetchIdleKey, s.fetchBounds.idleMs);
  s.fetchBounds.totalMs = bound(kFetchTotalKey, s.fetchBounds.totalMs);
  s.dataFolder = ofKind(kDataFolderKey, QMetaType::QString).toString();
  s.limitsFile = ofKind(kLimitsFileKey, QMetaType::QString).toString();
  s.lastPort = ofKind(kLastPortKey, QMetaType::QString).toString();
  s.keepResults = SettingFlag(settings.value(kKeepResultsKey)).value_or(s.keepResults);
  s.storeLocation = ofKind(kStoreLocationKey, QMetaType::QString).toString().trimmed();
  // Text of spaces alone was trimmed above, so it also counts as unset.
  if (s.storeLocation.isEmpty()) s.storeLocation = DefaultStoreLocation();
  return s;
}

QString DefaultStoreLocation() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/quilvane/history.sqlite");
}

// A null panelShown, an empty geometry or an empty lastPort leaves the stored value as it was, and
// so does an option absent from the map.
void SaveWindowLayout(const QByteArray& geometry, const bool* panelShown, const QVariantMap& panelOptions,
                      const QString& lastPort) {
  QSettings settings = Settings();
  if (panelShown != nullptr) settings.setValue(kPanelKey, *panelShown);
  if (!geometry.isEmpty()) settings.setValue(kGeometryKey, geometry);
  settings.beginGroup(kPanelOptionsGroup);
  for (auto it = panelOptions.begin(); it != panelOptions.end(); ++it) settings.setValue(it.key(), it.value());
  settings.endGroup();
  if (!lastPort.isEmpty()) settings.setValue(kLastPortKey, lastPort);
}

void SaveFetchBounds(const BlockWaitBounds& bounds) {
  QSettings settings = Settings();
  settings.setValue(kFetchIdleKey, bounds.idleMs);
  settings.setValue(kFetchTotalKey, bounds.totalMs);
}

// The temporary QSettings lives to the end of the statement, and its destructor writes out the
// pending change.
void SaveDataFolder(const QString& dir) { Settings().setValue(kDataFolderKey, dir); }

void SaveLimitsFile(const QString& path) { Settings().setValue(kLimitsFileKey, path); }

void SaveKeepResults(bool keep) { Settings().setValue(kKeepResultsKey, keep); }

void ClearWindowSettings() { Settings().clear(); }

}  // namespace quilvane
