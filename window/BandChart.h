#pragma once

#include <QChartView>
#include <QPointF>
#include <array>
#include <optional>
#include <vector>

#include "Protocol.h"
#include "Analysis.h"

class QLineSeries;
class QScatterSeries;
class QValueAxis;
class QRubberBand;

namespace quilvane {

inline constexpr int kTraceCount = 8;
// The traces of the board's parts, which the user shows and hides one by one;
// the rest are a live run's average and holds.
inline constexpr int kPartTraceCount = 5;

// A bin named on the chart: the fundamental and its harmonics.
struct ChartMark {
  int bin = 0;
  QString label;
};

// A range of the chart's axes: x in kHz, y in counts or dBFS.
struct ChartRange {
  double x0 = 0, x1 = 1, y0 = 0, y1 = 1;
  bool operator==(const ChartRange&) const = default;
};

// The whole band of the last spectrum as a chart: one line per trace, marks
// on the bins that failed verification, two markers, zoom and pan by mouse
// and keyboard.
class SpectrumChart : public QChartView {
  Q_OBJECT
 public:
  explicit SpectrumChart(QWidget* parent = nullptr);

  void SetSpectrum(const Spectrum& spectrum);
  void SetDbfs(bool on);
  bool Dbfs() const { return m_dbfs; }
  // Bins 0-1023 instead of the first Nyquist zone, 0-511.
  void SetAllBins(bool on);
  int BinLimit() const { return m_allBins ? kBinCount : kLastPeakBin + 1; }
  void SetTraceVisible(Trace trace, bool visible);
  bool TraceVisible(Trace trace) const;
  void SetMismatchMarksVisible(bool visible);
  // A stored spectrum's magnitude drawn beside the live one, under its name
  // ("Stored: run 5 step 4"); nothing removes it.
  void SetStored(const std::optional<Spectrum>& stored, const QString& name);
  QLineSeries* StoredSeries() const { return m_stored; }
  QScatterSeries* MismatchMarks() const { return m_marks; }
  QLineSeries* Series(Trace trace) const { return m_series[static_cast<std::size_t>(trace)]; }

  ChartRange Range() const { return m_range; }
  // The whole band and the levels of the shown traces.
  ChartRange FullRange() const;
  void ShowFullRange();
  // Zooms by factor (below 1 zooms in) about a point given in axis values.
  void ZoomAbout(QPointF centre, double factor);
  void ZoomTo(const ChartRange& range);
  // Moves the view by fractions of its width and height.
  void PanBy(double fx, double fy);
  // Shows a span of 40 bins with the bin in the middle (or as near as the
  // edges allow) and every level.
  void CentreOn(int bin);

  // Marker 0 is A, 1 is B.
  void SetMarker(int which, std::optional<int> bin);
  std::optional<int> Marker(int which) const { return m_markers[static_cast<std::size_t>(which)]; }
  // Marks drawn over the magnitude, each with its label.
  void SetToneMarks(std::vector<ChartMark> marks);
  const std::vector<ChartMark>& ToneMarks() const { return m_toneMarks; }
  // The bin under a point of the view, if it is over the plot area.
  std::optional<int> BinAt(QPoint viewPos) const;

 signals:
  void HoverChanged(std::optional<int> bin);
  void MarkersChanged();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void drawForeground(QPainter* painter, const QRectF& rect) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Rebuild();
  // A series hidden or empty has no place in the legend. The legend is under
  // the plot while its labels fit in one row there, else beside it: Qt cuts
  // the labels of a row that is too long ("Expected r...").
  void UpdateLegend();
  void Apply(const ChartRange& range);
  QPointF ValueAt(QPoint viewPos) const;
  double YOf(double counts) const;

  Spectrum m_spectrum;
  std::array<QLineSeries*, kTraceCount> m_series{};
  QScatterSeries* m_marks = nullptr;
  std::optional<Spectrum> m_storedSpectrum;
  QLineSeries* m_stored = nullptr;
  QValueAxis* m_x = nullptr;
  QValueAxis* m_y = nullptr;
  QRubberBand* m_band = nullptr;
  ChartRange m_range;
  bool m_zoomed = false;
  bool m_dbfs = false;
  bool m_allBins = false;
  std::array<std::optional<int>, 2> m_markers{};
  std::vector<ChartMark> m_toneMarks;
  QPoint m_pressPos;
  QPoint m_lastPanPos;
  bool m_dragging = false;
  bool m_panning = false;
};

}  // namespace quilvane
