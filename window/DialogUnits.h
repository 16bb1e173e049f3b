#pragma once

#include <QRect>

namespace quilvane {

// Dialog units to pixels with base units 7 x 12.
constexpr int DluX(int dlu) { return (dlu * 7 + 2) / 4; }
constexpr int DluY(int dlu) { return (dlu * 12 + 4) / 8; }
inline QRect DluRect(int x, int y, int w, int h) { return QRect(DluX(x), DluY(y), DluX(w), DluY(h)); }

}  // namespace quilvane
