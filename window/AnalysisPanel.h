#pragma once

#include <QObject>
#include <QVariantMap>
#include <QString>
#include <array>
#include <optional>

#include "LiveRun.h"
#include "BandChart.h"
#include "Measurements.h"

class QCheckBox;
class QComboBox;
class QLayout;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableView;
class QTableWidget;
class QWidget;

namespace quilvane {

class MeasurementsView;
class PeakTableModel;
class WaterfallView;
class TrafficLog;
class TrafficView;
class MismatchTableModel;

// The analysis panel beside and below the classic area: the chart with its
// options, the readout of cursor and markers, and the peak and mismatch
// tables. It lives in two panes that the window lays out around the classic
// area.
class AnalysisPanel : public QObject {
  Q_OBJECT
 public:
  // traffic: the log the Traffic tab shows; none, no such tab.
  explicit AnalysisPanel(QWidget* host, const TrafficLog* traffic = nullptr);

  QWidget* ChartPane() const { return m_chartPane; }
  QWidget* TablePane() const { return m_tablePane; }
  void SetVisible(bool visible);
  bool IsVisible() const;

  void SetSpectrum(const Spectrum& spectrum);
  // A stored spectrum beside the live one on the chart; nothing removes it.
  void SetStored(const std::optional<Spectrum>& stored, const QString& name);
  const Spectrum& Current() const { return m_spectrum; }

  SpectrumChart* Chart() const { return m_chart; }
  QLabel* Summary() const { return m_summary; }
  QTableWidget* Readout() const { return m_readout; }
  QTabWidget* Tabs() const { return m_tabs; }
  QTableView* PeakTable() const { return m_peakView; }
  QTableView* MismatchTable() const { return m_mismatchView; }
  QSpinBox* PeakCount() const { return m_peakCount; }
  QCheckBox* TraceBox(Trace trace) const { return m_traceBoxes[static_cast<std::size_t>(trace)]; }
  QCheckBox* MarksBox() const { return m_marksBox; }
  QCheckBox* DbfsBox() const { return m_dbfsBox; }
  QCheckBox* AllBinsBox() const { return m_allBinsBox; }
  // The Save button's choices: chart, spectrum, raw blocks.
  QMenu* SaveMenu() const { return m_saveMenu; }

  // A live run: Run/Stop shows which one a press asks for; each whole frame
  // brings its spectrum, average, holds and figures.
  void SetRunning(bool running);
  bool Running() const { return m_running; }
  void SetLiveFrame(const LiveFrame& frame);
  // A line in the live run's place, about a run that could not start.
  void SetLiveMessage(const QString& text);
  QPushButton* RunButton() const { return m_runButton; }
  QComboBox* AverageModeBox() const { return m_averageMode; }
  QSpinBox* AverageFrames() const { return m_averageFrames; }
  QDoubleSpinBox* AverageAlpha() const { return m_averageAlpha; }
  QCheckBox* MaxHoldBox() const { return m_maxHoldBox; }
  QCheckBox* MinHoldBox() const { return m_minHoldBox; }
  QLabel* LiveFigures() const { return m_liveFigures; }
  AverageSettings Averaging() const;

  // The options a user sets (traces, marks, dBFS, all bins, peaks, average
  // and holds) as named values for the settings file; SetOptions takes what
  // it knows and leaves the rest at its default, so that an empty map restores
  // every default.
  QVariantMap Options() const;
  void SetOptions(const QVariantMap& options);

  // Each save: empty when done, otherwise why not, in the system's words
  // where the system said why.
  std::string SaveChartPng(const QString& path) const;
  std::string SaveChartSvg(const QString& path) const;
  std::string SaveCsv(const QString& path) const;
  // The values as tab-separated text on the clipboard.
  void CopyValues() const;
  // The fetched parts' blocks as received: DIR/real-K.bin, DIR/imag-K.bin.
  // Why not, when none was fetched or a file could not be written.
  std::string SaveRawBlocks(const QString& dir) const;

  // A note on what the board sent oddly: in the Notes tab and among the traffic.
  void AddNote(const QString& text);
  QListWidget* Notes() const { return m_notes; }
  MeasurementsView* Measurements() const { return m_measureView; }
  WaterfallView* Waterfall() const { return m_waterfall; }
  const MeasureOutcome& Measured() const { return m_measure; }
  TrafficView* Traffic() const { return m_traffic; }

 signals:
  void RunStopPressed();
  void AveragingChanged(const AverageSettings& settings);
  void HoldsChanged(bool max, bool min);
  void ResetPressed();

 private:
  // The live run's controls in two rows, the second ending in trailing (the
  // export buttons): one row of them would set the window wider than a
  // 1024-pixel screen.
  QLayout* BuildLiveRows(QWidget* pane, const QList<QWidget*>& trailing);
  void UpdateLiveTraces();
  QWidget* BuildChartPane(QWidget* host);
  QWidget* BuildTablePane(QWidget* host);
  void UpdateTables();
  void UpdateSummary();
  void UpdateReadout();
  void SaveWithDialog(const QString& title, const QString& name, const QString& filter,
                      std::string (AnalysisPanel::*save)(const QString&) const);

  Spectrum m_spectrum;
  std::optional<int> m_hover;
  QWidget* m_chartPane = nullptr;
  QWidget* m_tablePane = nullptr;
  SpectrumChart* m_chart = nullptr;
  QLabel* m_summary = nullptr;
  QTableWidget* m_readout = nullptr;
  QTabWidget* m_tabs = nullptr;
  QTableView* m_peakView = nullptr;
  QTableView* m_mismatchView = nullptr;
  PeakTableModel* m_peaks = nullptr;
  MismatchTableModel* m_mismatches = nullptr;
  QSpinBox* m_peakCount = nullptr;
  std::array<QCheckBox*, kPartTraceCount> m_traceBoxes{};
  QCheckBox* m_marksBox = nullptr;
  QCheckBox* m_dbfsBox = nullptr;
  QCheckBox* m_allBinsBox = nullptr;
  QPushButton* m_runButton = nullptr;
  QMenu* m_saveMenu = nullptr;
  QComboBox* m_averageMode = nullptr;
  QSpinBox* m_averageFrames = nullptr;
  QDoubleSpinBox* m_averageAlpha = nullptr;
  QCheckBox* m_maxHoldBox = nullptr;
  QCheckBox* m_minHoldBox = nullptr;
  QLabel* m_liveFigures = nullptr;
  QListWidget* m_notes = nullptr;
  TrafficView* m_traffic = nullptr;
  MeasurementsView* m_measureView = nullptr;
  WaterfallView* m_waterfall = nullptr;
  MeasureOutcome m_measure;
  bool m_running = false;
  // The run under way or last ended: its last frame's number and bad frames.
  int m_liveFrames = 0;
  int m_liveBadFrames = 0;
};

}  // namespace quilvane
