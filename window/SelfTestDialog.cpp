/*
 * Lets the user run a battery of vectors and follow it: Start empties the last battery's results
 * and emits the chosen names, and the caller answers with VectorStarted, UploadProgress and
 * VectorDone, then Finished. VectorDone adds a table row, a spectrum and a board response at the
 * same index, so a selected row finds its spectrum by number. If a complete vector failed and the
 * box is ticked, Finished has a worker thread match the responses. The worker touches no widget:
 * it posts its lines back to ShowDiagnosis on the dialog's thread.
 */
#include "SelfTestDialog.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "Protocol.h"
#include <cmath>

#include "Diagnosis.h"
#include "Faults.h"
#include "Vectors.h"
#include "Translate.h"

namespace quilvane {

namespace {
// A vector takes the upload's 1024 lines of 50 ms and three commands of 200 ms.
constexpr double kSecondsPerVector = VectorBoardSeconds();
}  // namespace

SelfTestDialog::SelfTestDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("selfTestDialog"));
  setWindowTitle(QTr("Quilvane", "Self-test"));
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel(QTr("Quilvane", "Vectors:")));
  m_vectors = new QListWidget(this);
  for (const std::string& name : dsp::DefaultBattery()) {
    // Constructed with the list as its parent, the item adds itself and is owned by the list.
    auto* item = new QListWidgetItem(QString::fromStdString(name), m_vectors);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
  }
  m_vectors->setMaximumWidth(180);
  left->addWidget(m_vectors);
  auto* tolerance = new QHBoxLayout;
  tolerance->addWidget(new QLabel(QTr("Quilvane", "Tolerance:")));
  m_tolerance = new QDoubleSpinBox(this);
  m_tolerance->setRange(0, 100);
  m_tolerance->setSuffix(QStringLiteral(" LSB"));
  // The special text replaces the number at the range's minimum, so a tolerance of 0 reads as
  // bit-exact.
  m_tolerance->setSpecialValueText(QTr("Quilvane", "bit-exact"));
  tolerance->addWidget(m_tolerance);
  left->addLayout(tolerance);
  m_diagnose = new QCheckBox(QTr("Quilvane", "Diagnose a failure"), this);
  m_diagnose->setChecked(true);
  left->addWidget(m_diagnose);
  top->addLayout(left);

  m_results = new QTableWidget(0, 5, this);
  m_results->setObjectName(QStringLiteral("selfTestResults"));
  m_results->setHorizontalHeaderLabels({QTr("Quilvane", "Vector"), QTr("Quilvane", "Verdict"),
                                        QTr("Quilvane", "Mismatches"), QTr("Quilvane", "Largest error"),
                                        QTr("Quilvane", "SNR")});
  m_results->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  m_results->verticalHeader()->hide();
  m_results->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_results->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_results->setSelectionMode(QAbstractItemView::SingleSelection);
  top->addWidget(m_results, 1);
  layout->addLayout(top, 1);

  m_diagnosisBox = new QGroupBox(QTr("Quilvane", "Diagnosis"), this);
  auto* diagnosis = new QVBoxLayout(m_diagnosisBox);
  m_diagnosis = new QPlainTextEdit(m_diagnosisBox);
  m_diagnosis->setObjectName(QStringLiteral("selfTestDiagnosis"));
  m_diagnosis->setReadOnly(true);
  m_diagnosis->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  m_diagnosis->setMaximumHeight(fontMetrics().lineSpacing() * 7);
  diagnosis->addWidget(m_diagnosis);
  m_diagnosisBox->hide();
  layout->addWidget(m_diagnosisBox);

  m_progressText = new QLabel(QTr("Quilvane", "Choose the vectors and press Start."), this);
  layout->addWidget(m_progressText);
  m_progress = new QProgressBar(this);
  m_progress->setTextVisible(false);
  layout->addWidget(m_progress);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  m_start = new QPushButton(QTr("Quilvane", "Start"), this);
  m_cancel = new QPushButton(QTr("Quilvane", "Cancel"), this);
  m_cancel->setEnabled(false);
  // Closing hides the dialog; a battery under way goes on (Cancel stops it),
  // and the menu's Self-test... shows the dialog again with its rows.
  m_close = new QPushButton(QTr("Quilvane", "Close"), this);
  buttons->addWidget(m_start);
  buttons->addWidget(m_cancel);
  buttons->addWidget(m_close);
  layout->addLayout(buttons);

  connect(m_start, &QPushButton::clicked, this, [this] {
    const QStringList chosen = Chosen();
    if (chosen.isEmpty()) return;
    // Rows and spectra are emptied together, since a row's number is the index into m_spectra.
    // Responses left over from the last battery would be diagnosed with the new ones.
    m_results->setRowCount(0);
    m_spectra.clear();
    m_responses.clear();
    m_failed = false;
    m_diagnosisBox->hide();
    m_start->setEnabled(false);
    // Cancel's enabled state doubles as the sign that a battery is running; UploadProgress tests
    // it.
    m_cancel->setEnabled(true);
    m_clock.start();
    // Bit-exact goes out as -1.0, while a tolerance of 0.5 goes out as 0.5.
    emit StartPressed(chosen, m_tolerance->value() > 0 ? m_tolerance->value() : -1.0);
  });
  // Cancel only tells the caller; the buttons change back when Finished is called.
  connect(m_cancel, &QPushButton::clicked, this, &SelfTestDialog::CancelPressed);
  connect(m_close, &QPushButton::clicked, this, &QDialog::close);
  connect(m_results, &QTableWidget::currentCellChanged, this, [this](int row) {
    // Emptying the table can report row -1, which must not become an index. The upper bound covers
    // a row whose spectrum is not stored yet, as VectorDone inserts the row first.
    if (row >= 0 && row < static_cast<int>(m_spectra.size())) emit ShowSpectrum(m_spectra[static_cast<std::size_t>(row)]);
  });
  resize(760, 420);
}

SelfTestDialog::~SelfTestDialog() {
  // Destroying a std::thread that is still joinable ends the program, and the worker needs this
  // dialog to post its result to.
  if (m_diagnoser.joinable()) m_diagnoser.join();
}

QStringList SelfTestDialog::Chosen() const {
  QStringList out;
  for (int i = 0; i < m_vectors->count(); ++i) {
    if (m_vectors->item(i)->checkState() == Qt::Checked) out << m_vectors->item(i)->text();
  }
  return out;
}

void SelfTestDialog::VectorStarted(int index, int count, const QString& name) {
  m_index = index;
  m_count = count;
  m_name = name;
  m_line = 0;
  m_progress->setRange(0, count * 1024);
  UpdateProgressText();
}

void SelfTestDialog::UploadProgress(int line, int total) {
  // Before the first VectorStarted m_count is 0, and after Finished Cancel is off; a late line
  // then cannot pull the full bar back.
  if (total <= 0 || m_count == 0 || !m_cancel->isEnabled()) return;
  m_line = line;
  m_progress->setValue(m_index * 1024 + line);
  UpdateProgressText();
}

void SelfTestDialog::UpdateProgressText() {
  const double done = m_index + m_line / 1024.0;
  const double left = std::max(0.0, (m_count - done) * kSecondsPerVector);
  const int minutes = static_cast<int>(left) / 60;
  const int seconds = static_cast<int>(left) % 60;
  m_progressText->setText(QTr("Quilvane", "Vector %1 of %2 (%3): sample line %4 of 1024, about %5 min %6 s left")
                              .arg(m_index + 1)
                              .arg(m_count)
                              .arg(m_name)
                              .arg(m_line)
                              .arg(minutes)
                              .arg(seconds, 2, 10, QLatin1Char('0')));
}

void SelfTestDialog::VectorDone(const SelfTestResult& r) {
  const int row = m_results->rowCount();
  m_results->insertRow(row);
  const QString snr = std::isinf(r.quality.snrDb) ? QStringLiteral("inf") : QString::number(r.quality.snrDb, 'f', 1);
  const QStringList cells = {QString::fromStdString(r.vector),
                             !r.complete     ? QTr("Quilvane", "incomplete")
                             : r.passed      ? (r.quality.mismatches == 0 ? QTr("Quilvane", "bit-exact")
                                                                          : QTr("Quilvane", "within tolerance"))
                                             : QTr("Quilvane", "FAIL"),
                             QString::number(r.quality.mismatches),
                             // To 0.1 LSB, as the command line says it: 0.5 is not 1.
                             QStringLiteral("%1 LSB").arg(r.quality.maxErrorLsb, 0, 'f', 1),
                             snr + QStringLiteral(" dB")};
  for (int c = 0; c < cells.size(); ++c) {
    auto* item = new QTableWidgetItem(cells[c]);
    if (c == 1 && !r.passed) item->setForeground(Qt::red);
    m_results->setItem(row, c, item);
  }
  m_spectra.push_back(r.spectrum);
  m_responses.push_back(ResponseOf(r));
  // An incomplete vector does not set m_failed, so a battery that was merely cut short starts no
  // diagnosis.
  m_failed = m_failed || (r.complete && !r.passed);
}

void SelfTestDialog::Finished() {
  m_start->setEnabled(true);
  m_cancel->setEnabled(false);
  int passed = 0;
  // Passes are counted from the verdict texts in the table, so these two strings must stay the
  // same as those VectorDone writes.
  for (int r = 0; r < m_results->rowCount(); ++r) passed += m_results->item(r, 1)->text() != QTr("Quilvane", "FAIL") &&
                                                            m_results->item(r, 1)->text() != QTr("Quilvane", "incomplete");
  m_progress->setValue(m_progress->maximum());
  m_progressText->setText(QTr("Quilvane", "%1 of %2 vectors passed in %3 s")
                              .arg(passed)
                              .arg(m_results->rowCount())
                              .arg(m_clock.isValid() ? m_clock.elapsed() / 1000 : 0));
  // This comes last because Diagnose turns Start off again, after it was turned on above.
  if (m_failed && m_diagnose->isChecked()) Diagnose();
}

// Matching one board against the dictionary can take a good part of a
// second (a fault outside the universe is looked for butterfly by
// butterfly), so it runs on a thread of its own; Start waits for it, so
// that one diagnosis at a time reports to the dialog.
void SelfTestDialog::Diagnose() {
  m_start->setEnabled(false);
  m_diagnosis->setPlainText(QTr("Quilvane", "Diagnosing..."));
  m_diagnosisBox->show();
  // Assigning to a std::thread that is still joinable ends the program, so the previous worker is
  // joined first, even if it has long finished.
  if (m_diagnoser.joinable()) m_diagnoser.join();
  // The responses are copied into the worker, so it never reads m_responses while the GUI thread
  // may change it.
  m_diagnoser = std::thread([this, board = m_responses] {
    dsp::Diagnosis diagnosis;
    std::string why;
    QStringList lines;
    if (dsp::DiagnoseBattery(board, dsp::FaultSet("all"), diagnosis, &why)) {
      for (const std::string& line : dsp::DiagnosisLines(diagnosis)) lines << QString::fromStdString(line);
    } else {
      lines << QString::fromStdString(why);
    }
    // Widgets may be touched on the GUI thread only, so the call is queued to the dialog's thread.
    // It carries its own copy of the lines, as the worker's are gone once it ends.
    QMetaObject::invokeMethod(this, [this, lines] { ShowDiagnosis(lines); }, Qt::QueuedConnection);
  });
}

void SelfTestDialog::ShowDiagnosis(const QStringList& lines) {
  m_diagnosis->setPlainText(lines.join(QLatin1Char('\n')));
  // Both outcomes of the matching arrive here, the reason for a failure as a line like the others,
  // so Start comes back either way.
  m_start->setEnabled(true);
  emit Diagnosed();
}

}  // namespace quilvane
