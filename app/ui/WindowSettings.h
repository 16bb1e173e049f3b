#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include "BlockWait.h"

namespace quilvane {

// What the window keeps between starts, in the desktop's settings file
// (QSettings: ~/.config/Quilvane/quilvane.conf). A value missing or of the
// wrong kind reads as its default.
struct WindowSettings {
  QByteArray geometry;  // with the panel shown
  bool panelShown = true;
  QVariantMap panelOptions;
  BlockWaitBounds fetchBounds;
  QString dataFolder;
  QString lastPort;
};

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
// Forgets everything.
void ClearWindowSettings();

}  // namespace quilvane
