#pragma once

#include <QImage>
#include <QWidget>
#include <array>
#include <vector>

#include "Measurements.h"

namespace quilvane {

// A live run as a picture: the magnitude of the last frames in dBFS as
// colour, frequency across and the newest frame at the top, with a scale;
// under it the trend of SNR and of the fundamental's level over the run.
class WaterfallView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRows = 200;
  static constexpr int kColumns = 512;  // bins 0-511
  static constexpr double kBottomDbfs = -120.0;

  explicit WaterfallView(QWidget* parent = nullptr);

  void Clear();
  void AddFrame(const Spectrum& spectrum, const MeasureOutcome& measure);

  int Frames() const { return m_frames; }
  const QImage& Picture() const { return m_image; }
  // The colour of a level, as the scale shows it.
  QRgb ColourOf(double dbfs) const;
  // Over the run, NaN for a frame without a measurement.
  const std::vector<double>& SnrTrend() const { return m_snr; }
  const std::vector<double>& LevelTrend() const { return m_level; }

  QSize sizeHint() const override { return {560, 420}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void PaintTrend(QPainter& p, const QRect& area) const;

  QImage m_image;
  QImage m_scale;
  std::array<QRgb, 256> m_palette{};
  std::vector<double> m_snr;
  std::vector<double> m_level;
  int m_frames = 0;
};

}  // namespace quilvane
