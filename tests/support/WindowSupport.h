#pragma once

// Helpers for the tests that drive the main window.
#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <vector>

#include "ButtonStates.h"
#include "MainWindow.h"

namespace quilvane::test {

// The six buttons' states, in the order the handlers set them.
inline std::vector<bool> States(QuilvaneWindow& w) {
  std::vector<bool> out;
  for (const int id : kButtonIds) out.push_back(w.Button(id)->isEnabled());
  return out;
}

inline std::vector<bool> Row(ButtonRow row) { return ButtonTableRow(row); }

// True when the device can be opened again: the window let go of it.
inline bool PortReleased(const QString& path) {
  CComPort again;
  return again.OpenDevice(path.toStdString(), 115200);
}

// Dismisses every warning box as soon as it appears, and keeps its text.
struct WarningDismisser {
  explicit WarningDismisser(QuilvaneWindow& w) {
    QObject::connect(&w, &QuilvaneWindow::WarningShown, &w, [this](const QString& text) {
      texts.push_back(text);
      QTimer::singleShot(0, [] {
        if (QWidget* box = QApplication::activeModalWidget()) box->close();
      });
    });
  }
  QStringList texts;
};

}  // namespace quilvane::test
