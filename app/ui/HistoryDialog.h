#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "FftResult.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace quilvane {

class ResultStore;

// The runs kept in the results store, newest first, filtered by board,
// outcome and date; a run's steps; and what to do with a stored spectrum:
// draw it beside the live one, open it in the panel without a board, or
// hold each fetched part against it.
class HistoryDialog : public QDialog {
  Q_OBJECT
 public:
  HistoryDialog(QString where, QWidget* parent);
  ~HistoryDialog() override;

  // Reads the runs again with the filters as they stand.
  void Refresh();

  QTableWidget* Runs() const { return m_runs; }
  QTableWidget* Steps() const { return m_steps; }
  QLineEdit* BoardFilter() const { return m_board; }
  QComboBox* OutcomeFilter() const { return m_outcome; }
  QLineEdit* SinceFilter() const { return m_since; }
  QLabel* Problem() const { return m_problem; }
  QPushButton* OverlayButton() const { return m_overlay; }
  QPushButton* ReplayButton() const { return m_replay; }
  QPushButton* GoldenButton() const { return m_golden; }

 signals:
  // name: "run 5 step 4".
  void Overlay(const quilvane::Spectrum& spectrum, const QString& name);
  void Replay(const quilvane::Spectrum& spectrum, const QString& name);
  void UseAsGolden(const quilvane::Spectrum& spectrum, const QString& name);

 private:
  void ShowSteps();
  // The spectrum of the step chosen, or of the run's last step that kept one.
  std::optional<Spectrum> Chosen(QString* name);
  void Say(const QString& text);

  QString m_where;
  std::unique_ptr<ResultStore> m_store;
  QLineEdit* m_board = nullptr;
  QComboBox* m_outcome = nullptr;
  QLineEdit* m_since = nullptr;
  QTableWidget* m_runs = nullptr;
  QTableWidget* m_steps = nullptr;
  QLabel* m_problem = nullptr;
  QPushButton* m_overlay = nullptr;
  QPushButton* m_replay = nullptr;
  QPushButton* m_golden = nullptr;
};

}  // namespace quilvane
