#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QStringList>
#include <thread>
#include <vector>

#include "SelfTest.h"

class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace quilvane {

// "Self-test...": the battery's vectors to choose, Start and Cancel, the
// progress with the time left, a row of results per vector (the largest error
// to 0.1 LSB) and Close. A row chosen shows that vector's spectra. With
// Diagnose, a battery that failed is matched against the fault dictionary
// on a thread of its own, and the faults that explain it are shown.
class SelfTestDialog : public QDialog {
  Q_OBJECT
 public:
  explicit SelfTestDialog(QWidget* parent = nullptr);
  // Waits for a diagnosis under way, which reports to this dialog.
  ~SelfTestDialog() override;

  QListWidget* Vectors() const { return m_vectors; }
  QTableWidget* Results() const { return m_results; }
  QPushButton* StartButton() const { return m_start; }
  QPushButton* CancelButton() const { return m_cancel; }
  QPushButton* CloseButton() const { return m_close; }
  QLabel* ProgressText() const { return m_progressText; }
  QCheckBox* DiagnoseBox() const { return m_diagnose; }
  QGroupBox* DiagnosisBox() const { return m_diagnosisBox; }
  QPlainTextEdit* DiagnosisText() const { return m_diagnosis; }
  QStringList Chosen() const;

  // From the window, on the GUI thread.
  void VectorStarted(int index, int count, const QString& name);
  void VectorDone(const SelfTestResult& result);
  void UploadProgress(int line, int total);
  void Finished();

 signals:
  void StartPressed(const QStringList& vectors, double toleranceLsb);
  void CancelPressed();
  void ShowSpectrum(const Spectrum& spectrum);
  // The diagnosis lines are shown.
  void Diagnosed();

 private:
  void UpdateProgressText();
  void Diagnose();
  void ShowDiagnosis(const QStringList& lines);

  QListWidget* m_vectors = nullptr;
  QDoubleSpinBox* m_tolerance = nullptr;
  QPushButton* m_start = nullptr;
  QPushButton* m_cancel = nullptr;
  QPushButton* m_close = nullptr;
  QProgressBar* m_progress = nullptr;
  QLabel* m_progressText = nullptr;
  QTableWidget* m_results = nullptr;
  QCheckBox* m_diagnose = nullptr;
  QGroupBox* m_diagnosisBox = nullptr;
  QPlainTextEdit* m_diagnosis = nullptr;
  std::vector<Spectrum> m_spectra;
  // What the board returned for each vector of the battery, for a diagnosis.
  std::vector<dsp::BoardResponse> m_responses;
  bool m_failed = false;
  std::thread m_diagnoser;
  QElapsedTimer m_clock;
  int m_index = 0;
  int m_count = 0;
  int m_line = 0;
  QString m_name;
};

}  // namespace quilvane
