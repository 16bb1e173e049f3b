/*
 * Draws spectra as chart lines with overlays, and turns mouse and keyboard input into changes of
 * the shown range. A new spectrum, stored spectrum, level unit or bin limit goes through Rebuild,
 * which refills the series from the kept spectra and, unless the view is zoomed, fits the axes.
 * Range changes end in Apply, so m_range and the axes agree. Tone marks and the two markers are
 * not series: drawForeground paints them from their bins at each repaint, mapping through the
 * first series, which shares its axes with the others.
 */
#include "BandChart.h"
#include "Translate.h"

#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QRubberBand>
#include <QScatterSeries>
#include <QValueAxis>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace quilvane {

namespace {

// The two factors are reciprocal (0.8 x 1.25 = 1), so a step in and a step out about the same
// point restore the range.
constexpr double kZoomIn = 0.8;
constexpr double kZoomOut = 1.25;
constexpr double kPanStep = 0.1;
// In pixels of Manhattan distance: a click with a slight shake still sets a marker instead of
// zooming.
constexpr int kDragThreshold = 4;
constexpr int kRowSpanBins = 40;

struct TraceStyle {
  const char* name;
  QColor color;
  Qt::PenStyle style;
};

// A style's position must equal the value of its Trace, because the constructor fills m_series in
// this order and Series and Rebuild cast between the two.
const TraceStyle kStyles[kTraceCount] = {
    {QT_TRANSLATE_NOOP("Quilvane", "Real"), QColor(31, 119, 180), Qt::SolidLine},
    {QT_TRANSLATE_NOOP("Quilvane", "Imag"), QColor(44, 160, 44), Qt::SolidLine},
    {QT_TRANSLATE_NOOP("Quilvane", "Magnitude"), QColor(214, 39, 40), Qt::SolidLine},
    {QT_TRANSLATE_NOOP("Quilvane", "Expected real"), QColor(23, 60, 120), Qt::DashLine},
    {QT_TRANSLATE_NOOP("Quilvane", "Expected imag"), QColor(20, 90, 20), Qt::DashLine},
    {QT_TRANSLATE_NOOP("Quilvane", "Average"), QColor(148, 103, 189), Qt::SolidLine},
    {QT_TRANSLATE_NOOP("Quilvane", "Max hold"), QColor(140, 86, 75), Qt::DotLine},
    {QT_TRANSLATE_NOOP("Quilvane", "Min hold"), QColor(127, 127, 127), Qt::DotLine},
};

double Khz(int bin) { return BinHz(bin) / 1000.0; }

// Ticks at 1, 2 or 5 times a power of ten, about five of them over the span.
double NiceStep(double span) {
  // Written as a negation so that a NaN span also gets step 1, and log10 below never sees zero.
  if (!(span > 0)) return 1;
  const double raw = span / 5;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  const double m = raw / power;
  // A span of 30 gives raw 6, power 1 and m 6, so the step is 5; a span of 900 gives raw 180,
  // power 100 and m 1.8, so the step is 200.
  return (m < 1.5 ? 1 : m < 3.5 ? 2 : m < 7.5 ? 5 : 10) * power;
}

void SetTicks(QValueAxis* axis, double span) {
  const double step = NiceStep(span);
  axis->setTickInterval(step);
  // Just enough decimals to tell neighbouring ticks apart: a step of 0.5 has a floored logarithm
  // of -1 and gets one decimal, a step of 20 gets none.
  const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step))));
  axis->setLabelFormat(QStringLiteral("%.%1f").arg(decimals));
}

// The axis lays out its ticks at every change: a wide range with the fine
// ticks of a narrow zoom would be hundreds of thousands of them (a freeze),
// so the coarser of the two steps is always the one in place.
void SetAxis(QValueAxis* axis, double lo, double hi) {
  if (hi - lo > axis->max() - axis->min()) {
    // Going from a span of 2 to one of 200, the old step of 0.5 would make 400 ticks; the new step
    // of 50, set first, makes 4.
    SetTicks(axis, hi - lo);
    axis->setRange(lo, hi);
  } else {
    axis->setRange(lo, hi);
    SetTicks(axis, hi - lo);
  }
}

}  // namespace

SpectrumChart::SpectrumChart(QWidget* parent) : QChartView(new QChart, parent) {
  QChart* c = chart();
  c->setAnimationOptions(QChart::NoAnimation);
  c->setMargins(QMargins(4, 4, 4, 4));
  m_x = new QValueAxis;
  m_x->setTitleText(QTr("Quilvane", "Frequency (kHz)"));
  m_y = new QValueAxis;
  for (QValueAxis* axis : {m_x, m_y}) {
    // Dynamic ticks use the interval from SetTicks and fall on its multiples counted from the
    // anchor 0, so labels stay round however the view is panned.
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0);
  }
  c->addAxis(m_x, Qt::AlignBottom);
  c->addAxis(m_y, Qt::AlignLeft);
  for (int t = 0; t < kTraceCount; ++t) {
    auto* s = new QLineSeries;
    s->setName(QTr("Quilvane", kStyles[t].name));
    QPen pen(kStyles[t].color);
    pen.setWidthF(1.2);
    pen.setStyle(kStyles[t].style);
    s->setPen(pen);
    // The series must be in the chart before attachAxis, which works only when the chart holds
    // both series and axis. The chart then owns the series.
    c->addSeries(s);
    s->attachAxis(m_x);
    s->attachAxis(m_y);
    m_series[static_cast<std::size_t>(t)] = s;
  }
  m_marks = new QScatterSeries;
  m_marks->setName(QTr("Quilvane", "Mismatch"));
  m_marks->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
  m_marks->setMarkerSize(8);
  m_marks->setColor(QColor(255, 127, 14));
  m_marks->setBorderColor(QColor(120, 50, 0));
  c->addSeries(m_marks);
  m_marks->attachAxis(m_x);
  m_marks->attachAxis(m_y);
  m_stored = new QLineSeries;
  QPen storedPen(QColor(110, 110, 110));
  storedPen.setWidthF(1.2);
  storedPen.setStyle(Qt::DashLine);
  m_stored->setPen(storedPen);
  c->addSeries(m_stored);
  m_stored->attachAxis(m_x);
  m_stored->attachAxis(m_y);
  m_stored->setVisible(false);

  setRenderHint(QPainter::Antialiasing);
  // The markers and tone marks are drawn in the foreground, over the whole
  // plot: a partial update (the axes relaid out for dBFS) would leave their
  // old copies on the screen.
  setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
  // The chart view's own rubber band would zoom behind the back of m_range; the mouse handlers use
  // m_band and ZoomTo instead.
  setRubberBand(QChartView::NoRubberBand);
  // Without tracking, moves arrive only while a button is held, and HoverChanged would miss plain
  // hovering.
  setMouseTracking(true);
  viewport()->setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  m_band = new QRubberBand(QRubberBand::Rectangle, viewport());
  m_band->hide();
  // Comes last because it rebuilds, which needs the axes and series to exist. It also sets the
  // first level title and range.
  SetDbfs(false);
}

// The namespace is spelled out because the member Dbfs() hides the free function.
double SpectrumChart::YOf(double counts) const { return m_dbfs ? quilvane::Dbfs(counts) : counts; }

void SpectrumChart::SetSpectrum(const Spectrum& spectrum) {
  m_spectrum = spectrum;
  Rebuild();
}

void SpectrumChart::Rebuild() {
  const int limit = BinLimit();
  for (int t = 0; t < kTraceCount; ++t) {
    QList<QPointF> points;
    points.reserve(limit);
    for (int b = 0; b < limit; ++b) {
      // A bin without a value adds no point, so the line runs straight between its neighbours.
      if (const auto v = TraceValue(m_spectrum, static_cast<Trace>(t), b)) points.append({Khz(b), YOf(*v)});
    }
    m_series[static_cast<std::size_t>(t)]->replace(points);
  }
  QList<QPointF> marks;
  for (const Mismatch& m : Mismatches(m_spectrum)) {
    // A mismatch that was never fetched has no level to be drawn at, so it gets no mark.
    if (m.fetched && m.bin < limit) marks.append({Khz(m.bin), YOf(*m.fetched)});
  }
  m_marks->replace(marks);
  QList<QPointF> stored;
  // With no stored spectrum the loop ends at once and the series is emptied.
  for (int b = 0; m_storedSpectrum && b < limit; ++b) {
    if (const auto v = TraceValue(*m_storedSpectrum, Trace::Magnitude, b)) stored.append({Khz(b), YOf(*v)});
  }
  m_stored->replace(stored);
  // A range chosen by the user outlasts new data; only an untouched view follows the levels.
  if (!m_zoomed) Apply(FullRange());
  UpdateLegend();
}

void SpectrumChart::UpdateLegend() {
  QLegend* legend = chart()->legend();
  const QFontMetricsF metrics(legend->font());
  // A marker's square, its margins and the room between markers.
  const qreal room = metrics.height() + 24;
  qreal row = 0;
  bool changed = false;
  for (QLegendMarker* marker : legend->markers()) {
    const auto* series = qobject_cast<const QXYSeries*>(marker->series());
    const bool shown = series->isVisible() && series->count() > 0;
    // Compared before setVisible, while the marker still has its old state; the result decides
    // below whether the layout must be redone.
    changed |= marker->isVisible() != shown;
    marker->setVisible(shown);
    if (shown) row += metrics.horizontalAdvance(marker->label()) + room;
  }
  const QMarginsF margins = chart()->margins();
  const qreal width = chart()->size().width() - margins.left() - margins.right();
  // No marker shown (a chart not laid out yet has no width) needs no room beside.
  const Qt::Alignment side = row == 0 || row <= width ? Qt::AlignBottom : Qt::AlignRight;
  if (legend->alignment() != side) {
    legend->setAlignment(side);
  } else if (changed) {
    // The chart keeps the legend at the size it had for the markers before:
    // the labels of markers shown since would be cut to nothing.
    legend->layout()->invalidate();
  }
}

void SpectrumChart::resizeEvent(QResizeEvent* event) {
  // The base class goes first so that the legend is measured against the chart's new width.
  QChartView::resizeEvent(event);
  UpdateLegend();
}

void SpectrumChart::SetStored(const std::optional<Spectrum>& stored, const QString& name) {
  m_storedSpectrum = stored;
  // The name must be in place before Rebuild, whose legend update measures the labels.
  m_stored->setName(name);
  m_stored->setVisible(stored.has_value());
  Rebuild();
}

void SpectrumChart::SetDbfs(bool on) {
  m_dbfs = on;
  m_y->setTitleText(on ? QStringLiteral("dBFS") : QTr("Quilvane", "Counts"));
  // A zoom in counts means nothing in dB.
  m_zoomed = false;
  Rebuild();
}

void SpectrumChart::SetAllBins(bool on) {
  m_allBins = on;
  m_zoomed = false;
  // A marker past the new limit is dropped: bin 700 does not survive the return to bins 0-511.
  // Listeners are told even if both markers stay.
  for (auto& m : m_markers) {
    if (m && *m >= BinLimit()) m.reset();
  }
  Rebuild();
  emit MarkersChanged();
}

void SpectrumChart::SetTraceVisible(Trace trace, bool visible) {
  Series(trace)->setVisible(visible);
  // In counts the full range covers visible traces only, so showing or hiding one can change the
  // scale.
  if (!m_zoomed) Apply(FullRange());
  UpdateLegend();
}

bool SpectrumChart::TraceVisible(Trace trace) const { return Series(trace)->isVisible(); }

void SpectrumChart::SetMismatchMarksVisible(bool visible) {
  m_marks->setVisible(visible);
  UpdateLegend();
}

ChartRange SpectrumChart::FullRange() const {
  ChartRange r;
  r.x0 = 0;
  r.x1 = Khz(BinLimit() - 1);
  // In dBFS the height is fixed, whatever the traces hold.
  if (m_dbfs) {
    r.y0 = kDbfsFloor - 5;
    r.y1 = 5;
    return r;
  }
  double lo = INFINITY;
  double hi = -INFINITY;
  for (const QLineSeries* s : m_series) {
    if (!s->isVisible()) continue;
    for (const QPointF& p : s->points()) {
      lo = std::min(lo, p.y());
      hi = std::max(hi, p.y());
    }
  }
  // With no visible points lo stays above hi, and a fixed range stands in for the infinities.
  if (!(lo <= hi)) {
    lo = -32768;
    hi = 32768;
  }
  // The minimum keeps a flat trace from giving an empty range: all values at 100 show as 99 to
  // 101, while 0 to 1000 shows as -50 to 1050.
  const double pad = std::max(1.0, 0.05 * (hi - lo));
  r.y0 = lo - pad;
  r.y1 = hi + pad;
  return r;
}

void SpectrumChart::Apply(const ChartRange& range) {
  m_range = range;
  SetAxis(m_x, range.x0, range.x1);
  SetAxis(m_y, range.y0, range.y1);
  viewport()->update();
}

void SpectrumChart::ShowFullRange() {
  m_zoomed = false;
  Apply(FullRange());
}

void SpectrumChart::ZoomAbout(QPointF c, double factor) {
  // The point c keeps its place on the screen: about 10, a range of 0 to 20 with factor 0.8
  // becomes 2 to 18.
  ZoomTo({c.x() + (m_range.x0 - c.x()) * factor, c.x() + (m_range.x1 - c.x()) * factor,
          c.y() + (m_range.y0 - c.y()) * factor, c.y() + (m_range.y1 - c.y()) * factor});
}

void SpectrumChart::ZoomTo(const ChartRange& range) {
  // A drag may run in any direction, so the ends are sorted first. A range refused below leaves
  // the view and m_zoomed as they were.
  ChartRange r{std::min(range.x0, range.x1), std::max(range.x0, range.x1), std::min(range.y0, range.y1),
               std::max(range.y0, range.y1)};
  // Narrower than a tenth of a bin or a tenth of a count shows nothing more.
  if (r.x1 - r.x0 < Khz(1) / 10 || r.y1 - r.y0 < 0.1) return;
  m_zoomed = true;
  Apply(r);
}

void SpectrumChart::PanBy(double fx, double fy) {
  const double dx = fx * (m_range.x1 - m_range.x0);
  const double dy = fy * (m_range.y1 - m_range.y0);
  // Marks the view as the user's, or the next spectrum would snap it back. The width does not
  // change, so ZoomTo's limits are not needed, and the view may move past the bins.
  m_zoomed = true;
  Apply({m_range.x0 + dx, m_range.x1 + dx, m_range.y0 + dy, m_range.y1 + dy});
}

void SpectrumChart::CentreOn(int bin) {
  // A span of kRowSpanBins around the bin, kept inside the bins there are,
  // with every value in height: the row's point and its neighbours are in
  // view whatever the zoom was.
  const ChartRange full = FullRange();
  const double span = std::min(full.x1 - full.x0, Khz(kRowSpanBins));
  // For bin 5 the span would start at bin -15 and is moved to start at 0. The inner max keeps the
  // upper bound from falling below the lower, which std::clamp requires.
  const double x0 = std::clamp(Khz(bin) - span / 2, full.x0, std::max(full.x0, full.x1 - span));
  m_zoomed = true;
  Apply({x0, x0 + span, full.y0, full.y1});
}

void SpectrumChart::SetMarker(int which, std::optional<int> bin) {
  // The marker number is used directly as an index and must be 0 or 1; an empty bin removes the
  // marker.
  m_markers[static_cast<std::size_t>(which)] = bin;
  viewport()->update();
  emit MarkersChanged();
}

QPointF SpectrumChart::ValueAt(QPoint viewPos) const {
  // View pixels go to the scene, then to the chart, then to axis values. Points outside the plot
  // are not refused, so a drag may end beyond its edge.
  const QPointF inChart = chart()->mapFromScene(mapToScene(viewPos));
  return chart()->mapToValue(inChart, m_series[0]);
}

std::optional<int> SpectrumChart::BinAt(QPoint viewPos) const {
  const QPointF inChart = chart()->mapFromScene(mapToScene(viewPos));
  if (!chart()->plotArea().contains(inChart)) return std::nullopt;
  const double khz = chart()->mapToValue(inChart, m_series[0]).x();
  // Rounds to the nearest bin: were bins 50 Hz apart, 1.03 kHz would be 20.6 and give bin 21. The
  // clamp is for a view panned past the first or last bin.
  const long bin = std::lround(khz * 1000.0 / BinHz(1));
  return static_cast<int>(std::clamp<long>(bin, 0, BinLimit() - 1));
}

void SpectrumChart::mousePressEvent(QMouseEvent* event) {
  setFocus();
  if (event->button() == Qt::LeftButton) {
    // A left press only notes the place; the release decides between a marker and a zoom.
    m_pressPos = event->pos();
    m_dragging = false;
  } else if (event->button() == Qt::MiddleButton) {
    m_panning = true;
    m_lastPanPos = event->pos();
  }
  event->accept();
}

void SpectrumChart::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->pos();
  if ((event->buttons() & Qt::LeftButton) != 0) {
    // Once begun, a drag stays one even if the pointer returns to its start.
    if (!m_dragging && (pos - m_pressPos).manhattanLength() > kDragThreshold) m_dragging = true;
    if (m_dragging) {
      m_band->setGeometry(QRect(m_pressPos, pos).normalized());
      m_band->show();
    }
  }
  if (m_panning) {
    const QRectF area = chart()->plotArea();
    const QPoint d = pos - m_lastPanPos;
    m_lastPanPos = pos;
    // The plot follows the pointer: 50 pixels right in a plot 500 wide moves the range by -0.1 of
    // its width. Screen y grows downwards, so its sign is not turned.
    if (area.width() > 0 && area.height() > 0) PanBy(-d.x() / area.width(), d.y() / area.height());
  }
  emit HoverChanged(BinAt(pos));
  event->accept();
}

void SpectrumChart::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    if (m_dragging) {
      m_band->hide();
      const QPointF a = ValueAt(m_pressPos);
      const QPointF b = ValueAt(event->pos());
      // The corners need no sorting here, as ZoomTo does it.
      ZoomTo({a.x(), b.x(), a.y(), b.y()});
    } else if (const auto bin = BinAt(event->pos())) {
      // A plain click places marker A, one with Shift marker B; a click outside the plot has no
      // bin and changes nothing.
      SetMarker((event->modifiers() & Qt::ShiftModifier) != 0 ? 1 : 0, bin);
    }
    m_dragging = false;
  } else if (event->button() == Qt::MiddleButton) {
    m_panning = false;
  }
  event->accept();
}

void SpectrumChart::mouseDoubleClickEvent(QMouseEvent* event) {
  ShowFullRange();
  event->accept();
}

// The wheel zooms in frequency only: a level scale that changed with every
// notch would lose the trace's height, which a rubber band sets on purpose.
void SpectrumChart::wheelEvent(QWheelEvent* event) {
  const int steps = event->angleDelta().y();
  // A purely horizontal scroll has no vertical delta and is ignored. Otherwise only the sign
  // counts: one event is one zoom step about the frequency under the pointer.
  if (steps != 0) {
    const double x = ValueAt(event->position().toPoint()).x();
    const double factor = steps > 0 ? kZoomIn : kZoomOut;
    ZoomTo({x + (m_range.x0 - x) * factor, x + (m_range.x1 - x) * factor, m_range.y0, m_range.y1});
  }
  event->accept();
}

void SpectrumChart::keyPressEvent(QKeyEvent* event) {
  const QPointF centre((m_range.x0 + m_range.x1) / 2, (m_range.y0 + m_range.y1) / 2);
  switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal: ZoomAbout(centre, kZoomIn); break;
    case Qt::Key_Minus: ZoomAbout(centre, kZoomOut); break;
    case Qt::Key_Left: PanBy(-kPanStep, 0); break;
    case Qt::Key_Right: PanBy(kPanStep, 0); break;
    case Qt::Key_Up: PanBy(0, kPanStep); break;
    case Qt::Key_Down: PanBy(0, -kPanStep); break;
    case Qt::Key_Home: ShowFullRange(); break;
    // Other keys go to the base class, and the early return leaves it to decide whether the event
    // is accepted.
    default: QChartView::keyPressEvent(event); return;
  }
  event->accept();
}

void SpectrumChart::leaveEvent(QEvent* event) {
  // No more moves arrive once the pointer is gone, so the last hovered bin must be cleared here.
  emit HoverChanged(std::nullopt);
  QChartView::leaveEvent(event);
}

void SpectrumChart::SetToneMarks(std::vector<ChartMark> marks) {
  m_toneMarks = std::move(marks);
  viewport()->update();
}

void SpectrumChart::drawForeground(QPainter* painter, const QRectF& rect) {
  QChartView::drawForeground(painter, rect);
  // The painter works in scene coordinates, so the plot area and the points are mapped there from
  // the chart.
  const QRectF area = chart()->mapRectToScene(chart()->plotArea());
  painter->save();
  painter->setPen(QColor(0, 110, 40));
  painter->setBrush(QColor(0, 160, 60));
  for (const ChartMark& mark : m_toneMarks) {
    const std::optional<double> level = TraceValue(m_spectrum, Trace::Magnitude, mark.bin);
    if (!level || mark.bin >= BinLimit()) continue;
    const QPointF at = chart()->mapToScene(chart()->mapToPosition(QPointF(Khz(mark.bin), YOf(*level)), m_series[0]));
    if (at.x() < area.left() || at.x() > area.right()) continue;
    // Above the trace's point, or at the top where the point is out of view.
    const double y = std::clamp(at.y(), area.top() + 18, area.bottom()) - 4;
    const QPointF tip(at.x(), y);
    // The triangle points down at the level. With the plot's top at 50 and a point above it, y is
    // 64, the triangle starts at 57 and the label's baseline is at 55, all inside the plot.
    painter->drawPolygon(QPolygonF({tip, tip + QPointF(-4, -7), tip + QPointF(4, -7)}));
    painter->drawText(QPointF(at.x() - 3, y - 9), mark.label);
  }
  painter->setBrush(Qt::NoBrush);
  for (int k = 0; k < 2; ++k) {
    const auto& bin = m_markers[static_cast<std::size_t>(k)];
    if (!bin) continue;
    // Only x is used; the lower edge of the range merely completes the point.
    const QPointF inChart = chart()->mapToPosition(QPointF(Khz(*bin), m_range.y0), m_series[0]);
    const double x = chart()->mapToScene(inChart).x();
    // A marker outside the view is not drawn but stays set, and returns when the view does.
    if (x < area.left() || x > area.right()) continue;
    QPen pen(k == 0 ? QColor(90, 0, 160) : QColor(0, 120, 140));
    pen.setStyle(Qt::DashLine);
    painter->setPen(pen);
    painter->drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
    painter->drawText(QPointF(x + 3, area.top() + 12), k == 0 ? QStringLiteral("A") : QStringLiteral("B"));
  }
  painter->restore();
}

}  // namespace quilvane
