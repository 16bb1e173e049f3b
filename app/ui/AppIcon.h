#pragma once

#include <QIcon>

namespace quilvane {

// The application icon, drawn at 16, 32 and 48 pixels: spectrum bars over a
// zero line on a dark tile.
QIcon AppIcon();
QPixmap AppIconPixmap(int size);

}  // namespace quilvane
