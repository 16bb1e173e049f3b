/*
 * Paints a run's spectra as a scrolling colour image, with a chart of SNR and fundamental level
 * below it. AddFrame shifts m_image down a row, colours the new top row through m_palette and adds
 * one value to each of m_snr, m_level and m_seconds, which UpdateTrend turns into chart points.
 * The image holds the last kRows frames, while the trend keeps the whole run until Clear. The
 * trend is a child widget, and paintEvent draws the rest in the space above it.
 */
#include "WaterfallView.h"

#include <QChartView>
#include <QLineSeries>
#include <QPainter>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>

#include "Analysis.h"
#include "Protocol.h"
#include "Translate.h"

namespace quilvane {

namespace {

// Dark blue through green to yellow: levels far apart stay apart and the
// order reads without a legend.
constexpr std::array<std::array<int, 3>, 6> kStops = {
    {{10, 10, 40}, {40, 40, 150}, {20, 130, 170}, {60, 180, 80}, {220, 210, 40}, {255, 255, 220}}};
// A plain grey, apart from the palette's colours, marks bins without a value and rows not filled
// yet.
const QColor kMissing(70, 70, 70);
const QColor kSnrColour(31, 119, 180);
const QColor kLevelColour(214, 39, 40);
constexpr int kScaleWidth = 14;

}  // namespace

WaterfallView::WaterfallView(QWidget* parent) : QWidget(parent), m_image(kColumns, kRows, QImage::Format_RGB32), m_scale(1, 256, QImage::Format_RGB32) {
  setObjectName(QStringLiteral("waterfall"));
  for (int i = 0; i < 256; ++i) {
    // The 256 entries are spread over the five gaps between the stops. Entry 51 falls on the
    // second stop; entry 100 is at 1.96, so it is 4% of the second stop and 96% of the third,
    // which gives (21, 126, 169).
    const double at = i / 255.0 * (kStops.size() - 1);
    const auto lo = static_cast<std::size_t>(std::floor(at));
    // Entry 255 falls exactly on the last stop, where lo + 1 would run past the array.
    const std::size_t hi = std::min(lo + 1, kStops.size() - 1);
    const double f = at - static_cast<double>(lo);
    int rgb[3];
    for (std::size_t c = 0; c < 3; ++c) rgb[c] = static_cast<int>(std::lround(kStops[lo][c] * (1 - f) + kStops[hi][c] * f));
    m_palette[static_cast<std::size_t>(i)] = qRgb(rgb[0], rgb[1], rgb[2]);
  }
  // The scale, 0 dBFS at the top, drawn stretched.
  for (int y = 0; y < 256; ++y) m_scale.setPixel(0, y, m_palette[static_cast<std::size_t>(255 - y)]);
  setMinimumSize(320, 310);

  auto* trend = new QChart;
  trend->setAnimationOptions(QChart::NoAnimation);
  trend->setMargins(QMargins(2, 2, 2, 2));
  trend->legend()->setAlignment(Qt::AlignTop);
  m_time = new QValueAxis;
  m_time->setTitleText(QTr("Quilvane", "Time since the run's start (s)"));
  m_time->setLabelFormat(QStringLiteral("%g"));
  m_db = new QValueAxis;
  m_db->setTitleText(QStringLiteral("dB"));
  m_dbfs = new QValueAxis;
  m_dbfs->setTitleText(QStringLiteral("dBFS"));
  trend->addAxis(m_time, Qt::AlignBottom);
  trend->addAxis(m_db, Qt::AlignLeft);
  trend->addAxis(m_dbfs, Qt::AlignRight);
  for (auto [line, axis, colour] : {std::tuple{&m_snrLine, m_db, kSnrColour}, std::tuple{&m_levelLine, m_dbfs, kLevelColour}}) {
    *line = new QLineSeries;
    (*line)->setPen(QPen(colour, 1.5));
    // A series can be attached to an axis only once both belong to the chart, hence the axes above
    // and the series here come first.
    trend->addSeries(*line);
    (*line)->attachAxis(m_time);
    (*line)->attachAxis(axis);
    // Each axis in the colour of its line, so that the two read apart.
    axis->setLabelsColor(colour);
    axis->setTitleBrush(colour);
    axis->setLabelFormat(QStringLiteral("%g"));
    axis->setTickCount(4);
  }
  m_trend = new QChartView(trend, this);
  m_trend->setObjectName(QStringLiteral("trend"));
  m_trend->setRenderHint(QPainter::Antialiasing);
  // Clear works on the lines and axes through UpdateTrend, so it must follow their creation.
  Clear();
}

QChart* WaterfallView::Trend() const { return m_trend->chart(); }

// Room for the legend, a plot that reads and the time axis with its title.
// Room for the legend, the time axis's title and four labelled ticks: a
// shorter chart elides every label.
int WaterfallView::TrendHeight() const { return std::max(200, height() * 2 / 5); }

void WaterfallView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The trend is placed by hand, and paintEvent leaves the same TrendHeight() free. At a height of
  // 600 the trend gets 240; at the minimum of 310 it gets 200, and 110 are left for the waterfall
  // and its labels.
  m_trend->setGeometry(0, height() - TrendHeight(), width(), TrendHeight());
}

QRgb WaterfallView::ColourOf(double dbfs) const {
  // The level becomes a fraction from 0 at kBottomDbfs to 1 at 0 dBFS, and levels beyond either
  // end take the end's colour. Halfway gives 127.5, rounded to entry 128.
  const double f = std::clamp((dbfs - kBottomDbfs) / -kBottomDbfs, 0.0, 1.0);
  return m_palette[static_cast<std::size_t>(std::lround(f * 255.0))];
}

void WaterfallView::Clear() {
  m_image.fill(kMissing);
  m_snr.clear();
  m_level.clear();
  m_seconds.clear();
  m_frames = 0;
  UpdateTrend();
  update();
}

void WaterfallView::AddFrame(const Spectrum& spectrum, const MeasureOutcome& measure, std::int64_t startMs) {
  // Older rows move down one; the new frame is the top row.
  const auto stride = static_cast<std::size_t>(m_image.bytesPerLine());
  // Source and target overlap, so memcpy would not do. Copying kRows - 1 rows lets the bottom one,
  // the oldest, fall out.
  std::memmove(m_image.bits() + stride, m_image.bits(), stride * (kRows - 1));
  // A Format_RGB32 pixel is one QRgb, so the row can be written directly.
  auto* row = reinterpret_cast<QRgb*>(m_image.scanLine(0));
  for (int b = 0; b < kColumns; ++b) {
    const std::optional<double> mag = TraceValue(spectrum, Trace::Magnitude, b);
    row[b] = mag ? ColourOf(Dbfs(*mag)) : kMissing.rgb();
  }
  // A NaN keeps the three lists equally long; UpdateTrend puts no point in the line for it.
  const double none = std::nan("");
  m_snr.push_back(measure.measurement ? measure.measurement->snrDb : none);
  m_level.push_back(measure.measurement ? measure.measurement->levelDbfs : none);
  // Times count from the first frame after Clear: starts at 5000 and 5250 ms become 0 and 0.25 s.
  if (m_frames == 0) m_firstMs = startMs;
  m_seconds.push_back(static_cast<double>(startMs - m_firstMs) / 1000.0);
  ++m_frames;
  // To be called once per frame, as it appends the newest value to the lines.
  UpdateTrend();
  update();
}

void WaterfallView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  const QFontMetrics fm = fontMetrics();
  const int line = fm.height();
  const int left = fm.horizontalAdvance(QStringLiteral("000")) + 8;
  const int right = kScaleWidth + fm.horizontalAdvance(QStringLiteral("-120")) + 12;
  // Of the 2 * line + 10 taken off, line + 4 hold the title above and line + 6 the ticks and their
  // labels below.
  const QRect fall(left, line + 4, width() - left - right, height() - TrendHeight() - 2 * line - 10);
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(QRect(0, 0, width(), line + 2), Qt::AlignCenter,
             QTr("Quilvane", "Waterfall: the last %1 frames, newest at the top (%2 so far)").arg(kRows).arg(m_frames));
  p.drawImage(fall, m_image);
  // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so the frame is
  // shrunk to stay on the image's edge.
  p.drawRect(fall.adjusted(0, 0, -1, -1));
  // Frequency across: a tick every 10 kHz.
  for (double khz = 0; khz <= BinHz(kColumns) / 1000.0; khz += 10.0) {
    // The right edge stands for BinHz(kColumns), so a tick at half that frequency lands in the
    // middle.
    const int x = fall.left() + static_cast<int>(std::lround(khz * 1000.0 / BinHz(kColumns) * fall.width()));
    p.drawLine(x, fall.bottom(), x, fall.bottom() + 3);
    p.drawText(QRect(x - 30, fall.bottom() + 3, 60, line), Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("%1").arg(khz, 0, 'f', 0));
  }
  p.drawText(QRect(fall.right() - 60, fall.bottom() + 3, 60 + right, line), Qt::AlignRight | Qt::AlignTop,
             QTr("Quilvane", "kHz"));
  // Frames ago down the side.
  for (int ago = 0; ago <= kRows; ago += 50) {
    // The product comes first: in whole numbers, ago / kRows would be 0 for all but the last row.
    const int y = fall.top() + ago * fall.height() / kRows;
    p.drawText(QRect(0, y - line / 2, left - 4, line), Qt::AlignRight | Qt::AlignVCenter, QString::number(ago));
  }
  // The colour scale.
  const QRect scale(fall.right() + 6, fall.top(), kScaleWidth, fall.height());
  p.drawImage(scale, m_scale);
  p.setPen(palette().color(QPalette::WindowText));
  for (int dbfs = 0; dbfs >= static_cast<int>(kBottomDbfs); dbfs -= 30) {
    // Both levels are zero or below, so the quotient runs from 0 at the top to 1 at the bottom, as
    // m_scale is drawn.
    const int y = scale.top() + static_cast<int>(std::lround(dbfs / kBottomDbfs * (scale.height() - 1)));
    p.drawText(QRect(scale.right() + 3, y - line / 2, right, line), Qt::AlignLeft | Qt::AlignVCenter,
               QString::number(dbfs));
  }
  p.drawText(QRect(scale.left() - 10, 0, right + 10, line + 2), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("dBFS"));
}

void WaterfallView::UpdateTrend() {
  const auto last = [](const std::vector<double>& t) {
    return t.empty() ? QStringLiteral("-") : QString::fromStdString(Figure(t.back()));
  };
  m_snrLine->setName(QTr("Quilvane", "SNR %1 dB").arg(last(m_snr)));
  m_levelLine->setName(QTr("Quilvane", "Fundamental %1 dBFS").arg(last(m_level)));
  constexpr double kNone = std::numeric_limits<double>::infinity();
  for (auto [trend, line, axis, span] : {std::tuple{&m_snr, m_snrLine, m_db, &m_snrSpan},
                                         std::tuple{&m_level, m_levelLine, m_dbfs, &m_levelSpan}}) {
    if (trend->empty()) {
      line->clear();
      *span = {kNone, -kNone};
    } else if (std::isfinite(trend->back())) {
      // A frame without a measurement has no point: the line goes from the
      // frame before to the frame after.
      line->append(m_seconds.back(), trend->back());
      *span = {std::min(span->first, trend->back()), std::max(span->second, trend->back())};
    }
    // A span still at its start has first above second, which means no points yet; 0 stands in for
    // both ends.
    const double lo = span->first <= span->second ? span->first : 0.0;
    const double hi = span->first <= span->second ? span->second : 0.0;
    // The axes change only for a point outside them: laying them out again
    // costs more than the point.
    if (trend->empty() || lo < axis->min() || hi > axis->max()) {
      // A little room above and below, and a range of at least 10 dB.
      const double mid = (lo + hi) / 2;
      // Values from 60 to 62 give 61 ± 5, so 56 to 66; values from 40 to 70 give 55 ± 17, so 38 to
      // 72. With no points the range is -5 to 5.
      const double half = std::max((hi - lo) / 2 + 2.0, 5.0);
      axis->setRange(mid - half, mid + half);
      axis->applyNiceNumbers();
    }
  }
  const double seconds = m_seconds.empty() ? 0.0 : m_seconds.back();
  if (m_seconds.empty() || seconds > m_time->max()) {
    // At least 1 s, as the first frame stands at 0 and would leave the axis without a width.
    // Rounding to nice numbers usually leaves room for later frames before the next change.
    m_time->setRange(0, std::max(1.0, seconds));
    m_time->applyNiceNumbers();
  }
}

}  // namespace quilvane
