#pragma once

#include <QDialog>

namespace quilvane {

// The About box: icon, name and version, and a default OK button.
class CAboutDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CAboutDlg(QWidget* owner);
};

}  // namespace quilvane
