/*
 * Rasterises fills and lines pixel by pixel into a 32-bit RGB image and leaves text to QPainter.
 * Both pixel paths end in SetPixel, which clips to the image. Pen, font, text colour and
 * background mode stay set between calls, and their setters hand back the old value so that a
 * caller can restore it. A line starts where the last MoveTo or LineTo ended.
 */
#include "DrawSurface.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <utility>

namespace quilvane {

namespace {

constexpr double kNarrowestText = 0.75;

// Liberation Sans has Arial's metrics; the label font names "Arial".
QString FaceFor(const std::string& face) {
  if (face == "Arial") return QStringLiteral("Liberation Sans");
  return QString::fromStdString(face);
}

// A positive cell height is ascent plus descent; Qt sizes fonts by the em.
QFont MakeQFont(const LabelFont& f) {
  // Measuring a face is the slow part of drawing a plot; the label font is
  // always the same one. Fonts are per thread in Qt, and so is this cache.
  thread_local LabelFont cachedFor{-1, 0, {}};
  thread_local QFont cached;
  if (cachedFor.cellHeight == f.cellHeight && cachedFor.weight == f.weight && cachedFor.face == f.face) {
    return cached;
  }
  QFont font(FaceFor(f.face));
  font.setStyleHint(QFont::SansSerif);
  font.setWeight(f.weight >= 700 ? QFont::Bold : QFont::Normal);
  font.setPixelSize(100);
  const QFontMetricsF probe(font);
  const double cellPerEm = (probe.ascent() + probe.descent()) / 100.0;
  // Scales the em so that ascent plus descent fill the cell: were they 115 at 100 pixels, a cell
  // of 14 would need 14 / 1.15 = 12.2 pixels, or 9.1 points at 96 dots per inch.
  font.setPointSizeF(f.cellHeight / cellPerEm * 72.0 / 96.0);
  cachedFor = f;
  cached = font;
  return font;
}

}  // namespace

QRgb ToQRgb(PackedColor c) {
  return qRgb(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
              static_cast<int>((c >> 16) & 0xFF));
}

CDrawSurface::CDrawSurface(int width, int height)
    : m_image(width, height, QImage::Format_RGB32) {
  m_image.fill(Qt::white);
  // 3780 dots per metre is 96 per inch, the resolution MakeQFont assumes when it converts pixels
  // to points.
  m_image.setDotsPerMeterX(3780);
  m_image.setDotsPerMeterY(3780);
}

CDrawSurface::CDrawSurface(QImage image) : m_image(std::move(image)) {
  // SetPixel writes each scan line as an array of QRgb, so any other pixel format must be
  // converted first.
  m_image = m_image.convertToFormat(QImage::Format_RGB32);
  m_image.setDotsPerMeterX(3780);
  m_image.setDotsPerMeterY(3780);
}

void CDrawSurface::SetPixel(int x, int y, QRgb color) {
  if (x < 0 || y < 0 || x >= m_image.width() || y >= m_image.height()) return;
  // The non-const scanLine detaches a shared QImage, so copies taken earlier keep their pixels.
  reinterpret_cast<QRgb*>(m_image.scanLine(y))[x] = color;
}

void CDrawSurface::FillRect(int left, int top, int right, int bottom, PackedColor color) {
  const QRgb c = ToQRgb(color);
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) SetPixel(x, y, c);
  }
}

BkMode CDrawSurface::SetBkMode(BkMode mode) { return std::exchange(m_bkMode, mode); }

PackedColor CDrawSurface::SetTextColor(PackedColor color) {
  return std::exchange(m_textColor, color);
}

LabelFont CDrawSurface::SelectFont(const LabelFont& font) { return std::exchange(m_font, font); }

Pen CDrawSurface::SelectPen(const Pen& pen) { return std::exchange(m_pen, pen); }

void CDrawSurface::MoveTo(int x, int y) {
  m_curX = x;
  m_curY = y;
}

void CDrawSurface::LineTo(int x, int y) {
  // Bresenham from the current position; the end point itself is not set.
  const QRgb on = ToQRgb(m_pen.color);
  const QRgb gap = ToQRgb(m_bkColor);
  const int dx = std::abs(x - m_curX);
  const int dy = -std::abs(y - m_curY);
  const int sx = m_curX < x ? 1 : -1;
  const int sy = m_curY < y ? 1 : -1;
  int err = dx + dy;
  int px = m_curX;
  int py = m_curY;
  for (int k = 0; px != x || py != y; ++k) {
    // k restarts with each LineTo: a dotted line from x = 0 to 8 sets 0, 1, 2, 6 and 7.
    if (m_pen.style == PenStyle::Solid || k % 6 < 3) {
      SetPixel(px, py, on);
    } else if (m_bkMode == BkMode::Opaque) {
      SetPixel(px, py, gap);
    }
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      px += sx;
    }
    if (e2 <= dx) {
      err += dx;
      py += sy;
    }
  }
  // The next LineTo begins by setting this point, so joined segments leave out only the very last
  // one.
  m_curX = x;
  m_curY = y;
}

void CDrawSurface::TextOut(int x, int y, std::string_view utf8, int room) {
  if (utf8.empty()) return;
  QPainter painter(&m_image);
  const QFont font = MakeQFont(m_font);
  painter.setFont(font);
  painter.setPen(QColor(ToQRgb(m_textColor)));
  const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  const QFontMetricsF metrics(font, &m_image);
  const double width = metrics.horizontalAdvance(text);
  // With a room of 60, a width of 75 is scaled by 0.8; a width of 100 stops at 0.75 and overruns.
  const double squeeze = room > 0 && width > room ? std::max(kNarrowestText, room / width) : 1.0;
  if (m_bkMode == BkMode::Opaque) {
    painter.fillRect(QRectF(x, y, width * squeeze, m_font.cellHeight), QColor(ToQRgb(m_bkColor)));
  }
  // drawText takes the baseline, hence the ascent; translating before scaling keeps the left edge
  // at x.
  painter.translate(x, y + metrics.ascent());
  painter.scale(squeeze, 1.0);
  painter.drawText(QPointF(0, 0), text);
}

}  // namespace quilvane
