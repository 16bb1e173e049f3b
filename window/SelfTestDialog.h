#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <vector>

#include "SelfTest.h"

class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace quilvane {

// "Self-test...": the battery's vectors to choose, Start and Cancel, the
// progress with the time left, a row of results per vector (the largest error
// to 0.1 LSB) and Close. A row chosen shows that vector's spectra.
class SelfTestDialog : public QDialog {
  Q_OBJECT
 public:
  explicit SelfTestDialog(QWidget* parent = nullptr);

  QListWidget* Vectors() const { return m_vectors; }
  QTableWidget* Results() const { return m_results; }
  QPushButton* StartButton() const { return m_start; }
  QPushButton* CancelButton() const { return m_cancel; }
  QPushButton* CloseButton() const { return m_close; }
  QLabel* ProgressText() const { return m_progressText; }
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

 private:
  void UpdateProgressText();

  QListWidget* m_vectors = nullptr;
  QDoubleSpinBox* m_tolerance = nullptr;
  QPushButton* m_start = nullptr;
  QPushButton* m_cancel = nullptr;
  QPushButton* m_close = nullptr;
  QProgressBar* m_progress = nullptr;
  QLabel* m_progressText = nullptr;
  QTableWidget* m_results = nullptr;
  std::vector<Spectrum> m_spectra;
  QElapsedTimer m_clock;
  int m_index = 0;
  int m_count = 0;
  int m_line = 0;
  QString m_name;
};

}  // namespace quilvane
