#pragma once

#include <QImage>
#include <QWidget>

namespace quilvane {

// The plot control: shows the last picture drawn, and keeps it through every
// repaint. On a high-DPI screen each pixel becomes a whole block of device
// pixels, never a blurred one.
class PlotWidget : public QWidget {
  Q_OBJECT
 public:
  explicit PlotWidget(QWidget* parent = nullptr);
  void SetImage(const QImage& image);
  const QImage& Image() const { return m_image; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage m_image;
  QImage m_scaled;  // m_image at the last whole factor painted, or null
};

// The whole factor by which a pixel of the plot is drawn at a device pixel
// ratio: its integer part, at least 1. Of the two whole factors nearest to a
// ratio of 1.5, only the smaller fits the plot's place among the buttons.
int WholePixelFactor(double devicePixelRatio);

}  // namespace quilvane
