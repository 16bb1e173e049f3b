/*
 * Lets the style draw the button without its caption, then paints the caption over it, wrapped.
 */
#include "MultilineButton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace quilvane {

void MultilineButton::paintEvent(QPaintEvent* /*event*/) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  // With its text left in, the style would draw the caption too, unwrapped beneath this one.
  option.text.clear();
  painter.drawControl(QStyle::CE_PushButton, option);
  const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
  painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, text());
}

}  // namespace quilvane
