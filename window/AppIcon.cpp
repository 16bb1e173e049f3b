/*
 * Draws the application icon from plain shapes on a 48-unit grid scaled to the wanted size, so
 * each pixmap in the QIcon is painted at its own resolution.
 */
#include "AppIcon.h"

#include <QPainter>
#include <QPixmap>

namespace quilvane {

void PaintAppIcon(QPainter& p, double size) {
  p.setRenderHint(QPainter::Antialiasing);
  const double s = size / 48.0;
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(22, 44, 84));
  p.drawRoundedRect(QRectF(1 * s, 1 * s, 46 * s, 46 * s), 7 * s, 7 * s);
  p.setBrush(QColor(235, 60, 50));
  const double heights[] = {30, 18, 24, 10, 14, 6};
  for (int k = 0; k < 6; ++k) {
    const double x = (7 + k * 6) * s;
    // Bars stand on y = 38: the first, 30 high, starts at 8.
    p.drawRect(QRectF(x, (38 - heights[k]) * s, 4 * s, heights[k] * s));
  }
  p.setBrush(Qt::white);
  // At 16 pixels the line would be 0.67 thick, hence the minimum of 1.
  p.drawRect(QRectF(5 * s, 38 * s, 38 * s, std::max(1.0, 2 * s)));
}

QPixmap AppIconPixmap(int size) {
  QPixmap pm(size, size);
  // A new pixmap's content is undefined, and the tile leaves its corners unpainted.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  PaintAppIcon(p, size);
  return pm;
}

QIcon AppIcon() {
  QIcon icon;
  for (const int size : {16, 32, 48}) icon.addPixmap(AppIconPixmap(size));
  return icon;
}

}  // namespace quilvane
