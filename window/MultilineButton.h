#pragma once

#include <QPushButton>

namespace quilvane {

// A push button whose text wraps at word boundaries to fit its width, as the
// tall narrow buttons of the window need; text() stays the button's text.
class MultilineButton : public QPushButton {
  Q_OBJECT
 public:
  using QPushButton::QPushButton;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace quilvane
