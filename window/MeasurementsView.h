#pragma once

#include <QWidget>
#include <array>
#include <vector>

#include "Measurements.h"

class QLabel;
class QTableWidget;

namespace quilvane {

// The A/D figures of the spectrum shown, and during a live run their mean
// and spread over the run's frames.
class MeasurementsView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kFigureCount = 8;

  explicit MeasurementsView(QWidget* parent = nullptr);

  void Show(const MeasureOutcome& outcome);
  // A run starts afresh; each of its frames adds to the mean and spread.
  void StartRun();
  void AddRunFrame(const MeasureOutcome& outcome);
  // Each limited figure of the spectrum shown coloured by how it stands
  // against its limits, its limit line as the cell's tip; until the next Show.
  void ShowLimits(const std::vector<LimitCheck>& checks);

  QTableWidget* Table() const { return m_table; }
  QLabel* Harmonics() const { return m_harmonics; }
  QLabel* Hint() const { return m_hint; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void FitHeaders();

  QTableWidget* m_table = nullptr;
  QLabel* m_harmonics = nullptr;
  QLabel* m_hint = nullptr;
  std::array<RunningSpread, kFigureCount> m_run{};
};

}  // namespace quilvane
