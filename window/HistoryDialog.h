#pragma once

#include <QDialog>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "FftResult.h"
#include "Trend.h"

class QCheckBox;
class QChartView;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QThread;

namespace quilvane {

class HistoryReader;
struct StoredRun;
struct StoredStep;
struct YieldFilter;
struct YieldReport;

// The runs kept in the results store, newest first, filtered by board,
// outcome and date; a run's steps; and what to do with a stored spectrum:
// draw it beside the live one, open it in the panel without a board, or
// hold each fetched part against it. On the Yield tab, the boards' yield
// over the runs of a time, a station and a set of limits, as `yield` gives
// it, and the trend of one figure as `trend` draws it. The store is read on
// a thread of the dialog's own: the window goes on while a database server
// is slow, and an answer comes back as rows, a report, points, or the
// spectrum a button waits for.
class HistoryDialog : public QDialog {
  Q_OBJECT
 public:
  HistoryDialog(QString where, QWidget* parent);
  // Waits a moment for the reading thread; one held up in a database call is
  // left to end by itself.
  ~HistoryDialog() override;

  // Reads the runs again with the filters as they stand.
  void Refresh();
  // Reads the yield and the trend again with the Yield tab's filters; done
  // each time the tab is shown, as the store may have grown meanwhile.
  void RefreshYield();
  // A request is out: "Reading..." shows until its answer is in.
  bool Reading() const;
  // The thread the store is read on; held up in a database call, it outlives
  // the dialog and deletes itself when it ends.
  QThread* ReaderThread() const { return m_thread; }

  QTableWidget* Runs() const { return m_runs; }
  QTableWidget* Steps() const { return m_steps; }
  QLineEdit* BoardFilter() const { return m_board; }
  QComboBox* OutcomeFilter() const { return m_outcome; }
  QLineEdit* SinceFilter() const { return m_since; }
  QLabel* Problem() const { return m_problem; }
  QPushButton* OverlayButton() const { return m_overlay; }
  QPushButton* ReplayButton() const { return m_replay; }
  QPushButton* GoldenButton() const { return m_golden; }
  QTabWidget* Tabs() const { return m_tabs; }
  QWidget* YieldTab() const { return m_yieldTab; }
  QLineEdit* YieldSince() const { return m_yieldSince; }
  QLineEdit* YieldUntil() const { return m_yieldUntil; }
  QLineEdit* YieldStation() const { return m_yieldStation; }
  QLineEdit* YieldLimits() const { return m_yieldLimits; }
  // Two columns: what is counted and its count or share.
  QTableWidget* YieldSummary() const { return m_summary; }
  QTableWidget* Retested() const { return m_retested; }
  QTableWidget* Causes() const { return m_causes; }
  QTableWidget* Figures() const { return m_figures; }
  QComboBox* TrendFigure() const { return m_trendFigure; }
  QCheckBox* HistogramToggle() const { return m_histogram; }
  QChartView* TrendView() const { return m_trendView; }

 signals:
  // name: "run 5 step 4".
  void Overlay(const quilvane::Spectrum& spectrum, const QString& name, const QString& shown);
  void Replay(const quilvane::Spectrum& spectrum, const QString& name, const QString& shown);
  void UseAsGolden(const quilvane::Spectrum& spectrum, const QString& name, const QString& shown);

 private:
  using Use = void (HistoryDialog::*)(const Spectrum&, const QString&, const QString&);
  struct Parting;

  void ShowSteps();
  // Asks for the spectrum of the step chosen, or of the run's last step that
  // kept one, to be used when it arrives.
  void Choose(Use use);
  void RunsRead(quint64 request, const std::vector<StoredRun>& runs, const QString& problem);
  void StepsRead(quint64 request, const std::vector<StoredStep>& steps, const QString& problem);
  void SpectrumRead(quint64 request, const std::optional<Spectrum>& spectrum, const QString& name,
                    const QString& shown, const QString& problem);
  // True for the answer to the request *awaited names, which is then no longer
  // awaited; false for one that a newer request overtook.
  bool Awaited(quint64* awaited, quint64 request);
  QWidget* MakeRunsTab();
  QWidget* MakeYieldTab();
  YieldFilter ShownYieldFilter() const;
  void ReadTrend();
  void YieldRead(quint64 request, const YieldReport& report, const QString& problem);
  void TrendRead(quint64 request, const TrendData& trend, const QString& problem);
  // The trend read last, over time or as a histogram as the toggle says.
  void ShowTrend();
  void Say(const QString& text);
  void ShowReading();

  QThread* m_thread = nullptr;
  HistoryReader* m_reader = nullptr;
  std::shared_ptr<Parting> m_parting;
  // The request each kind of answer is awaited for; 0: none. An answer to
  // any other was overtaken by a newer request and is dropped.
  quint64 m_lastRequest = 0;
  quint64 m_runsRequest = 0;
  quint64 m_stepsRequest = 0;
  quint64 m_spectrumRequest = 0;
  quint64 m_yieldRequest = 0;
  quint64 m_trendRequest = 0;
  Use m_use = nullptr;
  QLabel* m_reading = nullptr;
  QLineEdit* m_board = nullptr;
  QComboBox* m_outcome = nullptr;
  QLineEdit* m_since = nullptr;
  QTableWidget* m_runs = nullptr;
  QTableWidget* m_steps = nullptr;
  QLabel* m_problem = nullptr;
  QPushButton* m_overlay = nullptr;
  QPushButton* m_replay = nullptr;
  QPushButton* m_golden = nullptr;
  QTabWidget* m_tabs = nullptr;
  QWidget* m_yieldTab = nullptr;
  QLineEdit* m_yieldSince = nullptr;
  QLineEdit* m_yieldUntil = nullptr;
  QLineEdit* m_yieldStation = nullptr;
  QLineEdit* m_yieldLimits = nullptr;
  QTableWidget* m_summary = nullptr;
  QTableWidget* m_retested = nullptr;
  QTableWidget* m_causes = nullptr;
  QTableWidget* m_figures = nullptr;
  QComboBox* m_trendFigure = nullptr;
  QCheckBox* m_histogram = nullptr;
  QChartView* m_trendView = nullptr;
  TrendData m_trend;
};

}  // namespace quilvane
