#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

#include "Trend.h"

QT_BEGIN_NAMESPACE
class QChart;
QT_END_NAMESPACE

namespace quilvane {

// The colours the charts draw in, named for the tests that look for them.
inline constexpr QRgb kLimitColour = 0xFFC00000;
inline constexpr QRgb kMarginalBandColour = 0xFFFFE3B3;
inline constexpr QRgb kPassedColour = 0xFF2060C0;
inline constexpr QRgb kMarginalColour = 0xFFE08000;
inline constexpr QRgb kFailedColour = 0xFFFF00FF;

// The figure over time: a point per measured step, coloured by its mark;
// each limit a line through the points' limits and the marginal bands
// shaded between a limit and its band's edge. A chart with no parent: the
// caller owns it (a QChartView takes it).
QChart* NewTrendChart(const TrendData& data, const QString& title);
// The values' histogram, the last point's limits as vertical lines.
QChart* NewHistogramChart(const TrendData& data, const QString& title);

// A chart drawn alone, without a window, as pixels or as SVG; the chart is
// the caller's still.
QImage ChartImage(QChart* chart, QSize size);
QByteArray ChartSvg(QChart* chart, QSize size, const QString& title);

}  // namespace quilvane
