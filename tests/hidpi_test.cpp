// The classic plot on a screen of twice the usual density: each plot pixel
// is a 2 x 2 block of one colour.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>

#include "Plot.h"
#include "PlotWidget.h"

using namespace quilvane;

TEST(ClassicPlot, DoubleDensityShowsWholeBlocks) {
  PlotWidget plot;
  QImage picture(480, 160, QImage::Format_RGB32);
  for (int y = 0; y < 160; ++y) {
    for (int x = 0; x < 480; ++x) picture.setPixel(x, y, (x + y) % 2 == 0 ? qRgb(255, 0, 0) : qRgb(255, 255, 255));
  }
  plot.SetImage(picture);
  plot.show();
  const QPixmap grabbed = plot.grab();
  ASSERT_EQ(grabbed.devicePixelRatio(), 2.0);
  const QImage shown = grabbed.toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shown.size(), QSize(960, 320));
  for (int y = 0; y < 320; ++y) {
    for (int x = 0; x < 960; ++x) {
      ASSERT_EQ(shown.pixel(x, y), picture.pixel(x / 2, y / 2)) << x << "," << y;
    }
  }
}

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_SCALE_FACTOR", "2");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
