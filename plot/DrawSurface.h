#pragma once

#include <QImage>
#include <cstdint>
#include <string>
#include <string_view>

namespace quilvane {

// Colours packed with red in the lowest byte, then green, then blue.
using PackedColor = std::uint32_t;
inline constexpr PackedColor PackColor(int r, int g, int b) {
  return static_cast<PackedColor>(r) | (static_cast<PackedColor>(g) << 8) |
         (static_cast<PackedColor>(b) << 16);
}
QRgb ToQRgb(PackedColor c);

enum class PenStyle { Solid, Dot };
enum class BkMode { Transparent, Opaque };

struct Pen {
  PenStyle style = PenStyle::Solid;
  int width = 1;
  PackedColor color = 0;
};

struct LabelFont {
  int cellHeight = 14;  // pixels from the top of the cell to its bottom
  int weight = 400;
  std::string face = "Arial";
};

// The plot's drawing rules on a QImage: fills that leave out their right and
// bottom edges, one-pixel lines that leave out their end point, a dotted pen
// of 3 on and 3 off, text placed by the top-left of its cell. Qt's painter
// draws end points and dots of its own, so lines are rasterised here.
class CDrawSurface {
 public:
  CDrawSurface(int width, int height);
  explicit CDrawSurface(QImage image);

  const QImage& Image() const { return m_image; }
  QImage& Image() { return m_image; }

  void FillRect(int left, int top, int right, int bottom, PackedColor color);
  BkMode SetBkMode(BkMode mode);
  PackedColor SetTextColor(PackedColor color);
  LabelFont SelectFont(const LabelFont& font);
  Pen SelectPen(const Pen& pen);
  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  // With a room, a text wider than it is drawn narrower to fit (down to
  // three quarters of its width, past which it runs on as before); its place
  // stays.
  void TextOut(int x, int y, std::string_view utf8, int room = 0);

  int CurrentX() const { return m_curX; }
  int CurrentY() const { return m_curY; }

 private:
  void SetPixel(int x, int y, QRgb color);

  QImage m_image;
  BkMode m_bkMode = BkMode::Opaque;
  PackedColor m_bkColor = PackColor(255, 255, 255);
  PackedColor m_textColor = 0;
  LabelFont m_font;
  Pen m_pen;
  int m_curX = 0;
  int m_curY = 0;
};

}  // namespace quilvane
