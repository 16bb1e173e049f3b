// Writes the installed icons from the program's own drawing: a scalable SVG
// and a PNG for each size of the hicolor theme.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <QTemporaryDir>
#include <cstdio>

#include "AppIcon.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_icons NAME DIR\n");
    return 64;
  }
  // The build runs this as whoever builds, often root without a session,
  // where Qt would complain on standard error of a missing runtime folder; a
  // temporary one is private to its owner, as Qt asks.
  QTemporaryDir runtime;
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  QGuiApplication app(argc, argv);
  const QString name = QString::fromLocal8Bit(argv[1]);
  const QString dir = QString::fromLocal8Bit(argv[2]);
  for (const int size : {16, 32, 48, 64, 128, 256}) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    quilvane::PaintAppIcon(p, size);
    p.end();
    if (!image.save(QStringLiteral("%1/%2-%3.png").arg(dir, name).arg(size), "PNG")) return 74;
  }
  QSvgGenerator svg;
  svg.setFileName(QStringLiteral("%1/%2.svg").arg(dir, name));
  svg.setSize(QSize(48, 48));
  svg.setViewBox(QRect(0, 0, 48, 48));
  svg.setTitle(QStringLiteral("Quilvane"));
  QPainter p;
  if (!p.begin(&svg)) return 74;
  quilvane::PaintAppIcon(p, 48);
  return p.end() ? 0 : 74;
}
