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
  for (const int id : kButtonOrder) out.push_back(w.Button(id)->isEnabled());
  return out;
}

inline std::vector<bool> Row(ButtonRow row) {
  const auto p = ButtonPattern(row);
  return std::vector<bool>(p.begin(), p.end());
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
