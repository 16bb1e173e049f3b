#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <optional>

#include "BlockWait.h"

namespace quilvane {

// What the window keeps between starts, in the desktop's settings file
// (QSettings: ~/.config/Quilvane/quilvane.conf). A value missing, of the
// wrong kind or out of its range reads as its default; the panel's options
// are checked by the panel, which knows their ranges.
struct WindowSettings {
  QByteArray geometry;  // with the panel shown
  bool panelShown = true;
  QVariantMap panelOptions;
  BlockWaitBounds fetchBounds;
  QString dataFolder;
  QString limitsFile;  // empty: no limits
  QString lastPort;
  // The results store the window keeps its work in: on by default, in the
  // file of DefaultStoreLocation() unless a file or postgresql:// URL is set.
  bool keepResults = true;
  QString storeLocation;
};

// ~/.local/share/quilvane/history.sqlite (the desktop's data folder).
QString DefaultStoreLocation();

// One value of the settings file as the program takes it: nothing when it is
// of another kind (a word where a number belongs, a list where a flag
// belongs) or outside [least, most]. The file keeps numbers and flags as
// text; values set in this run come back as they were set.
std::optional<bool> SettingFlag(const QVariant& value);
std::optional<int> SettingInt(const QVariant& value, int least, int most);
std::optional<double> SettingNumber(const QVariant& value, double least, double most);

// A settings file that cannot be read is set aside (renamed *.damaged) rather
// than trusted or overwritten; gives the message that says so, or empty.
QString SetAsideDamagedSettings();
WindowSettings LoadWindowSettings();

// What closing the window keeps; panelShown only when the user chose it
// this time (a --classic start hides the panel for that start only).
void SaveWindowLayout(const QByteArray& geometry, const bool* panelShown, const QVariantMap& panelOptions,
                      const QString& lastPort);
void SaveFetchBounds(const BlockWaitBounds& bounds);
void SaveDataFolder(const QString& dir);
void SaveLimitsFile(const QString& path);
void SaveKeepResults(bool keep);
// Forgets everything.
void ClearWindowSettings();

}  // namespace quilvane
