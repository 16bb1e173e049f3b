#pragma once

#include <QIcon>

class QPainter;

namespace quilvane {

// The application icon, drawn at 16, 32 and 48 pixels: spectrum bars over a
// zero line on a dark tile.
QIcon AppIcon();
QPixmap AppIconPixmap(int size);

// Paints the icon into a square of size units at the origin: the one drawing
// behind the pixmaps and the installed SVG and PNG icons.
void PaintAppIcon(QPainter& p, double size);

}  // namespace quilvane
