#pragma once

#include <QImage>

#include "FftResult.h"

namespace quilvane {

// The classic 480 x 160 plot of the view a record shows: the part shown as
// absolute values with its verdict as the title in test mode, or the
// magnitude of the two halves as they stand, untitled.
QImage ClassicPlotImage(const Spectrum& spectrum);

}  // namespace quilvane
