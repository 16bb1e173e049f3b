/*
 * Paints the current plot image in a widget of fixed size, using a copy enlarged by a whole factor
 * when the screen's pixel ratio is 2 or more.
 */
#include "PlotWidget.h"

#include <QPainter>
#include <cmath>

#include "Plot.h"

namespace quilvane {

// Rounds down, so 1.5 gives 1 and 2.75 gives 2; ratios below 1 also give 1.
int WholePixelFactor(double devicePixelRatio) {
  return devicePixelRatio >= 1.0 ? static_cast<int>(std::floor(devicePixelRatio)) : 1;
}

PlotWidget::PlotWidget(QWidget* parent) : QWidget(parent), m_image(EmptyPlotImage()) {
  setFixedSize(kPlotWidth, kPlotHeight);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void PlotWidget::SetImage(const QImage& image) {
  m_image = image;
  m_scaled = QImage();
  update();
}

void PlotWidget::paintEvent(QPaintEvent* /*event*/) {
  QPainter p(this);
  const int k = WholePixelFactor(devicePixelRatioF());
  if (k == 1) {
    p.drawImage(0, 0, m_image);
    return;
  }
  if (m_scaled.devicePixelRatio() != k || m_scaled.isNull()) {
    // The fast transformation repeats pixels without blending them.
    m_scaled = m_image.scaled(m_image.size() * k, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    m_scaled.setDevicePixelRatio(k);
  }
  p.drawImage(0, 0, m_scaled);
}

}  // namespace quilvane
