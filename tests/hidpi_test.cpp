// The classic plot on a screen of twice the usual density: each plot pixel
// is a 2 x 2 block of one colour.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>

#include "Plot.h"
#include "PlotWidget.h"

using namespace quilvane;

namespace {

QImage Checkerboard() {
  QImage picture(480, 160, QImage::Format_RGB32);
  for (int y = 0; y < 160; ++y) {
    for (int x = 0; x < 480; ++x) picture.setPixel(x, y, (x + y) % 2 == 0 ? qRgb(255, 0, 0) : qRgb(255, 255, 255));
  }
  return picture;
}

// The plot as the screen shows it, in device pixels.
QImage Shown(PlotWidget& plot, double ratio) {
  plot.SetImage(Checkerboard());
  plot.show();
  const QPixmap grabbed = plot.grab();
  EXPECT_EQ(grabbed.devicePixelRatio(), ratio);
  return grabbed.toImage().convertToFormat(QImage::Format_RGB32);
}

// Each pixel of the picture is a k x k block at (left, top) of the shown image.
void ExpectWholeBlocks(const QImage& shown, int k, int left, int top) {
  const QImage picture = Checkerboard();
  for (int y = 0; y < 160 * k; ++y) {
    for (int x = 0; x < 480 * k; ++x) {
      ASSERT_EQ(shown.pixel(left + x, top + y), picture.pixel(x / k, y / k)) << x << "," << y;
    }
  }
}

}  // namespace

TEST(ClassicPlot, DoubleDensityShowsWholeBlocks) {
  if (qApp->devicePixelRatio() != 2.0) GTEST_SKIP() << "runs at a scale factor of 2";
  PlotWidget plot;
  const QImage shown = Shown(plot, 2.0);
  ASSERT_EQ(shown.size(), QSize(960, 320));
  ExpectWholeBlocks(shown, 2, 0, 0);
}

// At 1.5 the plot stays pixel for pixel, centred in its place, never
// stretched unevenly.
TEST(ClassicPlot, FractionalScaleStaysCrisp) {
  if (qApp->devicePixelRatio() != 1.5) GTEST_SKIP() << "runs at a scale factor of 1.5";
  PlotWidget plot;
  const QImage shown = Shown(plot, 1.5);
  ASSERT_EQ(shown.size(), QSize(720, 240));
  ExpectWholeBlocks(shown, 1, 120, 40);
}

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The scale factor of the run: 2 unless QUILVANE_TEST_SCALE names another.
  const QByteArray scale = qgetenv("QUILVANE_TEST_SCALE");
  qputenv("QT_SCALE_FACTOR", scale.isEmpty() ? QByteArray("2") : scale);
  // A runtime folder of its own, as QtTestMain gives the other tests.
  QTemporaryDir runtime;
  qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
