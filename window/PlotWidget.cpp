#include "PlotWidget.h"

#include <QPainter>
#include <cmath>

#include "Plot.h"

namespace quilvane {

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
  const double ratio = devicePixelRatioF();
  const int k = WholePixelFactor(ratio);
  if (k == 1 && ratio == 1.0) {
    p.drawImage(0, 0, m_image);
    return;
  }
  if (m_scaled.isNull() || m_scaled.width() != m_image.width() * k || m_scaled.devicePixelRatio() != ratio) {
    m_scaled = m_image.scaled(m_image.size() * k, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    m_scaled.setDevicePixelRatio(ratio);
  }
  if (ratio == k) {
    p.drawImage(0, 0, m_scaled);
    return;
  }
  // A fractional ratio would stretch some pixels and not others: the plot
  // keeps whole k x k blocks, one device pixel each, centred on a device
  // pixel in its place.
  p.fillRect(rect(), palette().window());
  const QPointF margin((width() * ratio - m_scaled.width()) / 2, (height() * ratio - m_scaled.height()) / 2);
  p.drawImage(QPointF(std::round(margin.x()) / ratio, std::round(margin.y()) / ratio), m_scaled);
}

}  // namespace quilvane
