#include "PlotWidget.h"

#include <QPainter>

#include "Plot.h"

namespace quilvane {

PlotWidget::PlotWidget(QWidget* parent) : QWidget(parent), m_image(EmptyPlotImage()) {
  setFixedSize(kPlotWidth, kPlotHeight);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void PlotWidget::SetImage(const QImage& image) {
  m_image = image;
  update();
}

void PlotWidget::paintEvent(QPaintEvent* /*event*/) {
  QPainter p(this);
  p.drawImage(0, 0, m_image);
}

}  // namespace quilvane
