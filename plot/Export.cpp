#include "Export.h"

#include <QBuffer>
#include <QFileInfo>
#include <QHash>

namespace quilvane {

namespace {

// The image as a palette of its own colours when it has at most 256 of them,
// every pixel the very colour it had, which compresses to a fraction of 32
// bits a pixel; otherwise the image as it is.
QImage WithPaletteWhenExact(const QImage& image) {
  const QImage rgb = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  QImage indexed(rgb.size(), QImage::Format_Indexed8);
  QHash<QRgb, uchar> index;
  QList<QRgb> palette;
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    uchar* out = indexed.scanLine(y);
    for (int x = 0; x < rgb.width(); ++x) {
      auto found = index.constFind(in[x]);
      if (found == index.constEnd()) {
        if (palette.size() == 256) return image;
        found = index.insert(in[x], static_cast<uchar>(palette.size()));
        palette.append(in[x]);
      }
      out[x] = *found;
    }
  }
  indexed.setColorTable(palette);
  return indexed;
}

}  // namespace

const char* PlotImageFormat(const std::string& path) {
  const QString suffix = QFileInfo(QString::fromStdString(path)).suffix().toLower();
  if (suffix.isEmpty() || suffix == QLatin1String("png")) return "PNG";
  if (suffix == QLatin1String("bmp")) return "BMP";
  if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) return "JPG";
  return nullptr;
}

QByteArray EncodedImage(const QImage& image, const char* format, int quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly)) return QByteArray();
  // PNG is lossless at any setting; Qt reads its quality as the inverse of
  // zlib's level, so 0 is the strongest compression, where 100 stores the
  // pixels uncompressed.
  const bool png = qstricmp(format, "PNG") == 0;
  const bool saved = png ? WithPaletteWhenExact(image).save(&buffer, format, 0) : image.save(&buffer, format, quality);
  return saved ? bytes : QByteArray();
}

std::string SavePlotImage(const QImage& plot, const std::string& path) {
  const char* format = PlotImageFormat(path);
  if (format == nullptr) return "the suffix names no image format";
  // Full quality: the plot's thin lines blur at the default JPEG quality.
  const QByteArray bytes = EncodedImage(plot, format, 100);
  return bytes.isEmpty() ? "the plot could not be encoded" : WriteWholeFile(path, bytes);
}

}  // namespace quilvane
