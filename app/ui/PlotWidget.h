#pragma once

#include <QImage>
#include <QWidget>

namespace quilvane {

// The plot control: shows the last picture drawn, and keeps it through every
// repaint.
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
};

}  // namespace quilvane
