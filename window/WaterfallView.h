#pragma once

#include <QImage>
#include <QWidget>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "Measurements.h"

class QChart;
class QChartView;
class QLineSeries;
class QValueAxis;

namespace quilvane {

// A live run as a picture: the magnitude of the last frames in dBFS as
// colour, frequency across and the newest frame at the top, with a scale;
// under it the trend of SNR (dB) and of the fundamental's level (dBFS) over
// the run's time, each on an axis of its own.
class WaterfallView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRows = 200;
  static constexpr int kColumns = 512;  // bins 0-511
  static constexpr double kBottomDbfs = -120.0;

  explicit WaterfallView(QWidget* parent = nullptr);

  void Clear();
  // startMs: the frame's start on the wall clock; the trend's time counts
  // from the run's first frame.
  void AddFrame(const Spectrum& spectrum, const MeasureOutcome& measure, std::int64_t startMs);

  int Frames() const { return m_frames; }
  const QImage& Picture() const { return m_image; }
  // The colour of a level, as the scale shows it.
  QRgb ColourOf(double dbfs) const;
  // Over the run, NaN for a frame without a measurement.
  const std::vector<double>& SnrTrend() const { return m_snr; }
  const std::vector<double>& LevelTrend() const { return m_level; }
  QChart* Trend() const;

  QSize sizeHint() const override { return {560, 420}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int TrendHeight() const;
  // After a frame is added (its points join the lines, the axes widen to
  // hold them) or all are cleared.
  void UpdateTrend();

  QImage m_image;
  QImage m_scale;
  std::array<QRgb, 256> m_palette{};
  std::vector<double> m_snr;
  std::vector<double> m_level;
  std::vector<double> m_seconds;  // since the run's first frame
  std::int64_t m_firstMs = 0;
  int m_frames = 0;
  QChartView* m_trend = nullptr;
  QLineSeries* m_snrLine = nullptr;
  QLineSeries* m_levelLine = nullptr;
  QValueAxis* m_time = nullptr;
  QValueAxis* m_db = nullptr;
  QValueAxis* m_dbfs = nullptr;
  // The lowest and highest SNR and level so far.
  std::pair<double, double> m_snrSpan;
  std::pair<double, double> m_levelSpan;
};

}  // namespace quilvane
