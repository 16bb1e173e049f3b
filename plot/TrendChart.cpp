/*
 * Builds Qt charts from a figure's values and draws them without a window. A builder makes the
 * chart and its two axes first, then fills the series, deletes those left empty, attaches the rest
 * and sets the axis ranges last. The chart takes over the axes and series given to it, while the
 * lines that bound an area are parented to that area. The finished chart belongs to the caller;
 * ChartImage and ChartSvg both lend it to RenderChart, which lays it out in a temporary scene and
 * hands it back.
 */
#include "TrendChart.h"

#include <QAreaSeries>
#include <QBuffer>
#include <QChart>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QPainter>
#include <QScatterSeries>
#include <QSvgGenerator>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>

#include "Translate.h"

namespace quilvane {

namespace {

constexpr int kHistogramBins = 24;

QPen LimitPen() {
  QPen pen{QColor::fromRgba(kLimitColour)};
  pen.setWidth(2);
  return pen;
}

QLineSeries* Line(const QString& name, const QPen& pen) {
  auto* series = new QLineSeries;
  series->setName(name);
  series->setPen(pen);
  return series;
}

QScatterSeries* Points(const QString& name, QRgb colour, double size, QScatterSeries::MarkerShape shape) {
  auto* series = new QScatterSeries;
  series->setName(name);
  series->setColor(QColor::fromRgba(colour));
  series->setBorderColor(QColor::fromRgba(colour));
  series->setMarkerSize(size);
  series->setMarkerShape(shape);
  return series;
}

// The series must be in the chart before its axes are attached, and both axes must have been added
// to the chart by then. From here on the chart owns the series.
void Attach(QChart* chart, QAbstractSeries* series, QAbstractAxis* x, QAbstractAxis* y) {
  chart->addSeries(series);
  series->attachAxis(x);
  series->attachAxis(y);
}

// The least and greatest of what a chart shows on one axis, with a margin.
struct Span {
  // The ends start inside out, so the first finite value sets both; if none comes, Apply sees
  // least above greatest and leaves the axis alone.
  double least = std::numeric_limits<double>::infinity();
  double greatest = -std::numeric_limits<double>::infinity();
  void Take(const std::optional<double>& v) {
    if (!v || !std::isfinite(*v)) return;
    least = std::min(least, *v);
    greatest = std::max(greatest, *v);
  }
  void Apply(QValueAxis* axis) const {
    if (!(least <= greatest)) return;
    // The margin is 8% of the span but at least 0.5: values from 50 to 60 give 49.2 to 60.8, and a
    // lone 60 gives 59.5 to 60.5 instead of a range of no height.
    const double margin = std::max((greatest - least) * 0.08, 0.5);
    axis->setRange(least - margin, greatest + margin);
  }
};

// "snr_db" with the unit "dB" reads "snr_db (dB)"; without a unit the name stands alone.
QString AxisTitle(const TrendData& data) {
  return QString::fromStdString(data.unit.empty() ? data.name : data.name + " (" + data.unit + ")");
}

QChart* NewChart(const QString& title) {
  auto* chart = new QChart;
  chart->setTitle(title);
  // The charts may be rendered straight after they are built, when an animation would still be at
  // its start.
  chart->setAnimationOptions(QChart::NoAnimation);
  // Beside the plot, where its markers are never taken for points.
  chart->legend()->setAlignment(Qt::AlignRight);
  return chart;
}

}  // namespace

QChart* NewTrendChart(const TrendData& data, const QString& title) {
  QChart* chart = NewChart(title);
  auto* x = new QDateTimeAxis;
  x->setTitleText(QTr("Quilvane", "started", "a trend's time axis"));
  auto* y = new QValueAxis;
  y->setTitleText(AxisTitle(data));
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  // Without points, first stays above last. The test for empty points below then keeps last -
  // first from overflowing, and the time range at the end is not set.
  std::int64_t first = std::numeric_limits<std::int64_t>::max();
  std::int64_t last = std::numeric_limits<std::int64_t>::min();
  for (const TrendPoint& p : data.points) {
    first = std::min(first, p.ms);
    last = std::max(last, p.ms);
  }
  // A minute either side, so that the first and last points are not on the frame.
  constexpr std::int64_t kMargin = 60 * 1000;
  // Ticks a few minutes apart would all read the same minute.
  const bool brief = !data.points.empty() && last - first < 10 * kMargin;
  x->setFormat(brief ? QStringLiteral("hh:mm:ss") : QStringLiteral("MM-dd hh:mm"));
  // The limits as each step met them, from edge to edge: a limit that
  // changed with a new limits file changes its line there.
  const auto edgeLine = [&](std::optional<double> TrendPoint::*side, const QPen& pen,
                            std::optional<double> TrendPoint::*needed) {
    // A point counts here if it has both `side` and `needed`. Passing the same member twice asks
    // for that one alone, as limitLine does; a band passes its two edges crosswise.
    QLineSeries* series = Line(QString(), pen);
    for (const TrendPoint& p : data.points) {
      if (!(p.*side).has_value() || !(p.*needed).has_value()) continue;
      // The line is drawn out level to both edges of the plot. With limits of 40 at 100000 ms and
      // 45 at 400000 ms, the first and last points, it runs through (40000, 40), (100000, 40),
      // (400000, 45) and (460000, 45).
      if (series->count() == 0) series->append(static_cast<double>(first - kMargin), *(p.*side));
      series->append(static_cast<double>(p.ms), *(p.*side));
    }
    if (series->count() > 0) series->append(static_cast<double>(last + kMargin), series->at(series->count() - 1).y());
    return series;
  };
  const auto limitLine = [&](std::optional<double> TrendPoint::*side) { return edgeLine(side, LimitPen(), side); };
  Span values;
  for (const TrendPoint& p : data.points) {
    // The value axis makes room for the limits as well as the values, so a limit far from the
    // measurements still shows. The marginal edges do not widen it.
    for (const auto* v : {&p.value, &p.low, &p.high}) values.Take(*v);
  }
  const auto band = [&](std::optional<double> TrendPoint::*edge, std::optional<double> TrendPoint::*limit) {
    // Each edge is built from the points that have the other one too, so both lines have the same
    // times and are empty together. That is why testing one of them below is enough.
    QLineSeries* outer = edgeLine(limit, LimitPen(), edge);
    QLineSeries* inner = edgeLine(edge, Qt::NoPen, limit);
    if (inner->count() == 0) {
      delete inner;
      delete outer;
      return;
    }
    auto* area = new QAreaSeries(outer, inner);
    // The area draws its edges but does not own them.
    outer->setParent(area);
    inner->setParent(area);
    area->setName(QTr("Quilvane", "marginal band"));
    area->setColor(QColor::fromRgba(kMarginalBandColour));
    area->setBorderColor(QColor::fromRgba(kMarginalBandColour));
    Attach(chart, area, x, y);
  };
  // The bands are attached before the limit lines, so that the lines lie over the shading.
  band(&TrendPoint::marginalLow, &TrendPoint::low);
  band(&TrendPoint::marginalHigh, &TrendPoint::high);
  for (auto side : {&TrendPoint::low, &TrendPoint::high}) {
    QLineSeries* line = limitLine(side);
    line->setName(side == &TrendPoint::low ? QTr("Quilvane", "low limit") : QTr("Quilvane", "high limit"));
    // No point had this limit. The chart does not own the line yet, so it is deleted here, and the
    // legend gets no entry for it.
    if (line->count() == 0) {
      delete line;
      continue;
    }
    Attach(chart, line, x, y);
  }
  QScatterSeries* passed = Points(QTr("Quilvane", "passed", "a step's outcome"), kPassedColour, 9, QScatterSeries::MarkerShapeCircle);
  QScatterSeries* marginal = Points(QTr("Quilvane", "marginal", "a figure's outcome"), kMarginalColour, 9, QScatterSeries::MarkerShapeCircle);
  QScatterSeries* failed = Points(QTr("Quilvane", "failed", "a step's outcome"), kFailedColour, 12, QScatterSeries::MarkerShapeRectangle);
  QScatterSeries* unlimited = Points(QTr("Quilvane", "no limits", "a figure without limits"), 0xFF808080, 7, QScatterSeries::MarkerShapeCircle);
  for (const TrendPoint& p : data.points) {
    // A point without a usable value gets no marker, though its time has already counted towards
    // the time axis.
    if (!p.value || !std::isfinite(*p.value)) continue;
    QScatterSeries* into = p.mark == TrendMark::Passed     ? passed
                           : p.mark == TrendMark::Marginal ? marginal
                           : p.mark == TrendMark::Failed   ? failed
                                                           : unlimited;
    into->append(static_cast<double>(p.ms), *p.value);
  }
  // Failed points are attached last, so that where markers overlap they are not hidden under the
  // others. A mark that no point has is dropped and stays out of the legend.
  for (QScatterSeries* series : {unlimited, passed, marginal, failed}) {
    if (series->count() == 0) {
      delete series;
      continue;
    }
    Attach(chart, series, x, y);
  }
  values.Apply(y);
  if (first <= last) {
    x->setRange(QDateTime::fromMSecsSinceEpoch(first - kMargin, Qt::UTC),
                QDateTime::fromMSecsSinceEpoch(last + kMargin, Qt::UTC));
  }
  return chart;
}

QChart* NewHistogramChart(const TrendData& data, const QString& title) {
  QChart* chart = NewChart(title);
  const Histogram h = HistogramOf(data, kHistogramBins);
  auto* x = new QValueAxis;
  x->setTitleText(AxisTitle(data));
  auto* y = new QValueAxis;
  y->setTitleText(QTr("Quilvane", "steps", "a histogram's count"));
  y->setLabelFormat(QStringLiteral("%d"));
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  // Each bin a bar: the outline steps up and down, filled to the axis.
  QLineSeries* outline = Line(QString(), QPen(QColor::fromRgba(kPassedColour)));
  const int most = h.counts.empty() ? 0 : *std::max_element(h.counts.begin(), h.counts.end());
  for (std::size_t k = 0; k < h.counts.size(); ++k) {
    // Each bin adds four corners. With first 10, width 5 and counts 2 and 1, the outline runs (10,
    // 0), (10, 2), (15, 2), (15, 0), then (15, 0), (15, 1), (20, 1), (20, 0).
    const double left = h.first + h.width * static_cast<double>(k);
    outline->append(left, 0);
    outline->append(left, h.counts[k]);
    outline->append(left + h.width, h.counts[k]);
    outline->append(left + h.width, 0);
  }
  auto* bars = new QAreaSeries(outline);
  outline->setParent(bars);  // the area draws it but does not own it
  bars->setName(QTr("Quilvane", "steps", "a histogram's count"));
  bars->setColor(QColor::fromRgba(kPassedColour));
  bars->setBorderColor(QColor::fromRgba(kPassedColour));
  Attach(chart, bars, x, y);
  // Leaves a tenth of the height free above the tallest bar. With all bins empty it is 1.1, so the
  // axis keeps some height.
  const double top = std::max(most, 1) * 1.1;
  if (!data.points.empty()) {
    const TrendPoint& last = data.points.back();
    for (const auto& [limit, name] : {std::pair{last.low, QTr("Quilvane", "low limit")},
                                      std::pair{last.high, QTr("Quilvane", "high limit")}}) {
      // HistogramOf counted these same limits into its range, so a finite one falls within the
      // bins.
      if (!limit) continue;
      QLineSeries* line = Line(name, LimitPen());
      line->append(*limit, 0);
      line->append(*limit, top);
      Attach(chart, line, x, y);
    }
  }
  // A twentieth of the span is left free on both sides: bins from 10 to 30 show as 9 to 31.
  const double span = h.width * static_cast<double>(h.counts.size());
  x->setRange(h.first - span * 0.05, h.first + span * 1.05);
  y->setRange(0, top);
  // Counts are whole: ticks on whole numbers, about five of them, so that a
  // few steps are not labelled 0, 0, 0 between 0 and 1.
  y->setTickType(QValueAxis::TicksDynamic);
  y->setTickAnchor(0);
  // A tallest bar of 2 gives top 2.2 and ticks at 0, 1 and 2; one of 30 gives top 33, an interval
  // of 7 and ticks at 0, 7, 14, 21 and 28.
  y->setTickInterval(std::max(1.0, std::ceil(top / 5)));
  return chart;
}

namespace {

// Draws the chart laid out at size on a scene of its own, without a window;
// the scene gives the chart back when done.
void RenderChart(QChart* chart, QSize size, QPainter& painter) {
  QGraphicsScene scene;
  scene.addItem(chart);
  const QRectF area(QPointF(0, 0), QSizeF(size));
  chart->setGeometry(area);
  // A layout is normally worked out later, from the event loop; activating it here puts the parts
  // of the chart in place before they are drawn.
  chart->layout()->activate();
  scene.setSceneRect(area);
  scene.render(&painter, area, area);
  // The scene deletes the items it still holds when it goes out of scope, which would leave the
  // caller with a dangling chart.
  scene.removeItem(chart);
}

}  // namespace

QImage ChartImage(QChart* chart, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  // A new QImage has undefined pixels, so whatever the chart does not paint must be filled first.
  image.fill(Qt::white);
  QPainter painter(&image);
  RenderChart(chart, size, painter);
  return image;
}

QByteArray ChartSvg(QChart* chart, QSize size, const QString& title) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator svg;
  svg.setOutputDevice(&buffer);
  svg.setSize(size);
  svg.setViewBox(QRect(QPoint(0, 0), size));
  svg.setTitle(title);
  {
    // The painter has a scope of its own because the SVG generator completes the document when
    // painting ends; the bytes must not be returned before that.
    QPainter painter(&svg);
    RenderChart(chart, size, painter);
  }
  return bytes;
}

}  // namespace quilvane
