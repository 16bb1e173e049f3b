#include "WaterfallView.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Analysis.h"
#include "Protocol.h"
#include "Translate.h"

namespace quilvane {

namespace {

// Dark blue through green to yellow: levels far apart stay apart and the
// order reads without a legend.
constexpr std::array<std::array<int, 3>, 6> kStops = {
    {{10, 10, 40}, {40, 40, 150}, {20, 130, 170}, {60, 180, 80}, {220, 210, 40}, {255, 255, 220}}};
const QColor kMissing(70, 70, 70);
const QColor kSnrColour(31, 119, 180);
const QColor kLevelColour(214, 39, 40);
constexpr int kScaleWidth = 14;

}  // namespace

WaterfallView::WaterfallView(QWidget* parent) : QWidget(parent), m_image(kColumns, kRows, QImage::Format_RGB32), m_scale(1, 256, QImage::Format_RGB32) {
  setObjectName(QStringLiteral("waterfall"));
  for (int i = 0; i < 256; ++i) {
    const double at = i / 255.0 * (kStops.size() - 1);
    const auto lo = static_cast<std::size_t>(std::floor(at));
    const std::size_t hi = std::min(lo + 1, kStops.size() - 1);
    const double f = at - static_cast<double>(lo);
    int rgb[3];
    for (std::size_t c = 0; c < 3; ++c) rgb[c] = static_cast<int>(std::lround(kStops[lo][c] * (1 - f) + kStops[hi][c] * f));
    m_palette[static_cast<std::size_t>(i)] = qRgb(rgb[0], rgb[1], rgb[2]);
  }
  // The scale, 0 dBFS at the top, drawn stretched.
  for (int y = 0; y < 256; ++y) m_scale.setPixel(0, y, m_palette[static_cast<std::size_t>(255 - y)]);
  setMinimumSize(320, 260);
  Clear();
}

QRgb WaterfallView::ColourOf(double dbfs) const {
  const double f = std::clamp((dbfs - kBottomDbfs) / -kBottomDbfs, 0.0, 1.0);
  return m_palette[static_cast<std::size_t>(std::lround(f * 255.0))];
}

void WaterfallView::Clear() {
  m_image.fill(kMissing);
  m_snr.clear();
  m_level.clear();
  m_frames = 0;
  update();
}

void WaterfallView::AddFrame(const Spectrum& spectrum, const MeasureOutcome& measure) {
  // Older rows move down one; the new frame is the top row.
  const auto stride = static_cast<std::size_t>(m_image.bytesPerLine());
  std::memmove(m_image.bits() + stride, m_image.bits(), stride * (kRows - 1));
  auto* row = reinterpret_cast<QRgb*>(m_image.scanLine(0));
  for (int b = 0; b < kColumns; ++b) {
    const std::optional<double> mag = TraceValue(spectrum, Trace::Magnitude, b);
    row[b] = mag ? ColourOf(Dbfs(*mag)) : kMissing.rgb();
  }
  const double none = std::nan("");
  m_snr.push_back(measure.measurement ? measure.measurement->snrDb : none);
  m_level.push_back(measure.measurement ? measure.measurement->levelDbfs : none);
  ++m_frames;
  update();
}

void WaterfallView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  const QFontMetrics fm = fontMetrics();
  const int line = fm.height();
  const int left = fm.horizontalAdvance(QStringLiteral("000")) + 8;
  const int right = kScaleWidth + fm.horizontalAdvance(QStringLiteral("-120")) + 12;
  const int trendHeight = std::max(90, height() / 3);
  const QRect fall(left, line + 4, width() - left - right, height() - trendHeight - 2 * line - 14);
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(QRect(0, 0, width(), line + 2), Qt::AlignCenter,
             QTr("Quilvane", "Waterfall: the last %1 frames, newest at the top (%2 so far)").arg(kRows).arg(m_frames));
  p.drawImage(fall, m_image);
  p.drawRect(fall.adjusted(0, 0, -1, -1));
  // Frequency across: a tick every 10 kHz.
  for (double khz = 0; khz <= BinHz(kColumns) / 1000.0; khz += 10.0) {
    const int x = fall.left() + static_cast<int>(std::lround(khz * 1000.0 / BinHz(kColumns) * fall.width()));
    p.drawLine(x, fall.bottom(), x, fall.bottom() + 3);
    p.drawText(QRect(x - 30, fall.bottom() + 3, 60, line), Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("%1").arg(khz, 0, 'f', 0));
  }
  p.drawText(QRect(fall.right() - 60, fall.bottom() + 3, 60 + right, line), Qt::AlignRight | Qt::AlignTop,
             QTr("Quilvane", "kHz"));
  // Frames ago down the side.
  for (int ago = 0; ago <= kRows; ago += 50) {
    const int y = fall.top() + ago * fall.height() / kRows;
    p.drawText(QRect(0, y - line / 2, left - 4, line), Qt::AlignRight | Qt::AlignVCenter, QString::number(ago));
  }
  // The colour scale.
  const QRect scale(fall.right() + 6, fall.top(), kScaleWidth, fall.height());
  p.drawImage(scale, m_scale);
  p.setPen(palette().color(QPalette::WindowText));
  for (int dbfs = 0; dbfs >= static_cast<int>(kBottomDbfs); dbfs -= 30) {
    const int y = scale.top() + static_cast<int>(std::lround(dbfs / kBottomDbfs * (scale.height() - 1)));
    p.drawText(QRect(scale.right() + 3, y - line / 2, right, line), Qt::AlignLeft | Qt::AlignVCenter,
               QString::number(dbfs));
  }
  p.drawText(QRect(scale.left() - 10, 0, right + 10, line + 2), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("dBFS"));
  PaintTrend(p, QRect(left, fall.bottom() + line + 8, fall.width(), height() - fall.bottom() - line - 10));
}

void WaterfallView::PaintTrend(QPainter& p, const QRect& area) const {
  const int line = fontMetrics().height();
  const QRect plot = area.adjusted(0, line + 2, 0, -2);
  p.drawRect(plot.adjusted(0, 0, -1, -1));
  double lo = INFINITY;
  double hi = -INFINITY;
  for (const std::vector<double>* trend : {&m_snr, &m_level}) {
    for (const double v : *trend) {
      if (std::isfinite(v)) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
    }
  }
  const auto last = [](const std::vector<double>& t) {
    return t.empty() ? QStringLiteral("-") : QString::fromStdString(Figure(t.back()));
  };
  p.setPen(kSnrColour);
  p.drawText(QRect(area.left(), area.top(), area.width() / 2, line), Qt::AlignLeft,
             QTr("Quilvane", "SNR %1 dB").arg(last(m_snr)));
  p.setPen(kLevelColour);
  p.drawText(QRect(area.left() + area.width() / 2, area.top(), area.width() / 2, line), Qt::AlignLeft,
             QTr("Quilvane", "Fundamental %1 dBFS").arg(last(m_level)));
  if (!(hi >= lo)) return;
  // A little room above and below, and a range of at least 10 dB.
  const double mid = (lo + hi) / 2;
  const double half = std::max((hi - lo) / 2 + 2.0, 5.0);
  lo = mid - half;
  hi = mid + half;
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(QRect(0, plot.top(), area.left() - 4, line), Qt::AlignRight, QString::number(std::lround(hi)));
  p.drawText(QRect(0, plot.bottom() - line, area.left() - 4, line), Qt::AlignRight, QString::number(std::lround(lo)));
  const auto n = static_cast<double>(std::max<std::size_t>(m_snr.size(), 2) - 1);
  p.setRenderHint(QPainter::Antialiasing);
  for (const auto& [trend, colour] : {std::pair{&m_snr, kSnrColour}, std::pair{&m_level, kLevelColour}}) {
    QPainterPath path;
    bool drawing = false;
    for (std::size_t k = 0; k < trend->size(); ++k) {
      const double v = (*trend)[k];
      if (!std::isfinite(v)) {
        drawing = false;
        continue;
      }
      const QPointF at(plot.left() + static_cast<double>(k) / n * (plot.width() - 1),
                       plot.bottom() - (v - lo) / (hi - lo) * (plot.height() - 1));
      if (drawing) {
        path.lineTo(at);
      } else {
        path.moveTo(at);
      }
      drawing = true;
    }
    p.setPen(QPen(colour, 1.5));
    p.drawPath(path);
  }
}

}  // namespace quilvane
