#include "HistoryDialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>
#include <mutex>

#include "HistoryReader.h"
#include "Judge.h"
#include "Store.h"
#include "Translate.h"

namespace quilvane {

namespace {

constexpr int kShownRuns = 1000;
// How long closing waits for the reading thread before leaving it to end by
// itself: long enough for a query that is about to answer, short enough
// that nobody takes the window for hung.
constexpr unsigned long kPartingMs = 1000;

QString Text(const std::string& s) { return QString::fromStdString(s); }

constexpr StepOutcome kOutcomes[] = {StepOutcome::Passed, StepOutcome::Failed, StepOutcome::Error, StepOutcome::Cut,
                                     StepOutcome::Skipped};

// The store keeps an outcome in the program's words, which scripts and the
// command line read; the dialog shows it in the reader's language.
QString OutcomeText(const std::string& stored) {
  for (const StepOutcome o : kOutcomes) {
    if (stored == StepOutcomeName(o)) return StepOutcomeText(o);
  }
  return Text(stored);
}

QTableWidget* Table(const QStringList& headers, QWidget* parent) {
  auto* t = new QTableWidget(0, static_cast<int>(headers.size()), parent);
  t->setHorizontalHeaderLabels(headers);
  t->setSelectionBehavior(QAbstractItemView::SelectRows);
  t->setSelectionMode(QAbstractItemView::SingleSelection);
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  t->verticalHeader()->hide();
  t->horizontalHeader()->setStretchLastSection(true);
  return t;
}

void Fill(QTableWidget* table, int row, const QStringList& cells, const QVariant& key) {
  for (int c = 0; c < cells.size(); ++c) {
    auto* item = new QTableWidgetItem(cells[c]);
    item->setData(Qt::UserRole, key);
    table->setItem(row, c, item);
  }
}

}  // namespace

// Who deletes the reading thread: the dialog, once it has ended, or the
// thread's own end, when the dialog has gone without it.
struct HistoryDialog::Parting {
  std::mutex mutex;
  bool ended = false;
  bool left = false;
};

HistoryDialog::HistoryDialog(QString where, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QTr("Quilvane", "History"));
  auto* layout = new QVBoxLayout(this);
  auto* filters = new QHBoxLayout;
  m_board = new QLineEdit(this);
  m_board->setPlaceholderText(QTr("Quilvane", "serial or port"));
  m_outcome = new QComboBox(this);
  m_outcome->addItem(QTr("Quilvane", "any outcome"), QString());
  for (const StepOutcome o : kOutcomes) m_outcome->addItem(StepOutcomeText(o), QLatin1String(StepOutcomeName(o)));
  m_since = new QLineEdit(this);
  m_since->setPlaceholderText(QStringLiteral("YYYY-MM-DD"));
  auto* apply = new QPushButton(QTr("Quilvane", "Filter"), this);
  filters->addWidget(new QLabel(QTr("Quilvane", "Board:"), this));
  filters->addWidget(m_board, 2);
  filters->addWidget(new QLabel(QTr("Quilvane", "Outcome:"), this));
  filters->addWidget(m_outcome);
  filters->addWidget(new QLabel(QTr("Quilvane", "Since:"), this));
  filters->addWidget(m_since, 1);
  filters->addWidget(apply);
  layout->addLayout(filters);

  m_runs = Table({QTr("Quilvane", "Run", "a stored run's number"), QTr("Quilvane", "Started"), QTr("Quilvane", "Host"), QTr("Quilvane", "Port"),
                  QTr("Quilvane", "Serial"), QTr("Quilvane", "Outcome"), QTr("Quilvane", "Command line")},
                 this);
  m_steps = Table({QTr("Quilvane", "Step"), QTr("Quilvane", "Command"), QTr("Quilvane", "Outcome"),
                   QTr("Quilvane", "ms"), QTr("Quilvane", "Bytes"), QTr("Quilvane", "Verdict")},
                  this);
  layout->addWidget(m_runs, 3);
  layout->addWidget(m_steps, 2);
  m_problem = new QLabel(this);
  m_problem->setWordWrap(true);
  m_problem->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(m_problem);

  auto* buttons = new QHBoxLayout;
  m_overlay = new QPushButton(QTr("Quilvane", "Show beside the live one"), this);
  m_replay = new QPushButton(QTr("Quilvane", "Open in the panel"), this);
  m_golden = new QPushButton(QTr("Quilvane", "Use as golden"), this);
  auto* close = new QPushButton(QTr("Quilvane", "Close"), this);
  m_reading = new QLabel(this);
  buttons->addWidget(m_overlay);
  buttons->addWidget(m_replay);
  buttons->addWidget(m_golden);
  buttons->addStretch(1);
  buttons->addWidget(m_reading);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  resize(900, 560);

  connect(apply, &QPushButton::clicked, this, &HistoryDialog::Refresh);
  connect(m_board, &QLineEdit::returnPressed, this, &HistoryDialog::Refresh);
  connect(m_since, &QLineEdit::returnPressed, this, &HistoryDialog::Refresh);
  connect(m_outcome, &QComboBox::currentIndexChanged, this, &HistoryDialog::Refresh);
  connect(m_runs, &QTableWidget::itemSelectionChanged, this, &HistoryDialog::ShowSteps);
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  connect(m_overlay, &QPushButton::clicked, this, [this] { Choose(&HistoryDialog::Overlay); });
  connect(m_replay, &QPushButton::clicked, this, [this] { Choose(&HistoryDialog::Replay); });
  connect(m_golden, &QPushButton::clicked, this, [this] { Choose(&HistoryDialog::UseAsGolden); });

  // The thread has no parent: it may outlive the dialog.
  m_thread = new QThread;
  m_reader = new HistoryReader(std::move(where));
  m_reader->moveToThread(m_thread);
  m_parting = std::make_shared<Parting>();
  connect(m_thread, &QThread::finished, m_reader, &QObject::deleteLater);
  connect(
      m_thread, &QThread::finished, m_thread,
      [thread = m_thread, parting = m_parting] {
        std::lock_guard hold(parting->mutex);
        parting->ended = true;
        if (parting->left) thread->deleteLater();
      },
      Qt::DirectConnection);
  connect(m_reader, &HistoryReader::RunsRead, this, &HistoryDialog::RunsRead);
  connect(m_reader, &HistoryReader::StepsRead, this, &HistoryDialog::StepsRead);
  connect(m_reader, &HistoryReader::SpectrumRead, this, &HistoryDialog::SpectrumRead);
  m_thread->start();
  Refresh();
}

HistoryDialog::~HistoryDialog() {
  m_thread->quit();
  if (!m_thread->wait(kPartingMs)) {
    std::lock_guard hold(m_parting->mutex);
    if (!m_parting->ended) {
      m_parting->left = true;
      return;
    }
  }
  // Past its last database call: what is left of it is only its end.
  m_thread->wait();
  delete m_thread;
}

bool HistoryDialog::Reading() const { return m_runsRequest != 0 || m_stepsRequest != 0 || m_spectrumRequest != 0; }

void HistoryDialog::ShowReading() { m_reading->setText(Reading() ? QTr("Quilvane", "Reading...") : QString()); }

void HistoryDialog::Say(const QString& text) { m_problem->setText(text); }

void HistoryDialog::Refresh() {
  m_runs->setRowCount(0);
  m_steps->setRowCount(0);
  Say(QString());
  HistoryFilter filter;
  filter.board = m_board->text().trimmed().toStdString();
  filter.outcome = m_outcome->currentData().toString().toStdString();
  filter.since = m_since->text().trimmed().toStdString();
  filter.limit = kShownRuns;
  const quint64 request = m_runsRequest = ++m_lastRequest;
  QMetaObject::invokeMethod(m_reader, [reader = m_reader, request, filter] { reader->ReadRuns(request, filter); });
  ShowReading();
}

bool HistoryDialog::Awaited(quint64* awaited, quint64 request) {
  if (request != *awaited) return false;
  *awaited = 0;
  ShowReading();
  return true;
}

void HistoryDialog::RunsRead(quint64 request, const std::vector<StoredRun>& runs, const QString& problem) {
  if (!Awaited(&m_runsRequest, request)) return;
  if (!problem.isEmpty()) Say(problem);
  m_runs->setRowCount(static_cast<int>(runs.size()));
  for (int row = 0; row < static_cast<int>(runs.size()); ++row) {
    const StoredRun& r = runs[static_cast<std::size_t>(row)];
    const QString outcome = r.ended.empty() ? QTr("Quilvane", "unfinished") : OutcomeText(r.outcome);
    Fill(m_runs, row,
         {QString::number(r.id), Text(r.started), Text(r.host), Text(r.port), Text(r.serial), outcome,
          Text(r.commandLine)},
         QVariant::fromValue(static_cast<qlonglong>(r.id)));
  }
  m_runs->resizeColumnsToContents();
  if (!runs.empty()) m_runs->selectRow(0);
}

void HistoryDialog::ShowSteps() {
  m_stepsRequest = 0;
  m_steps->setRowCount(0);
  const QList<QTableWidgetItem*> chosen = m_runs->selectedItems();
  if (!chosen.isEmpty()) {
    const qint64 run = chosen.front()->data(Qt::UserRole).toLongLong();
    const quint64 request = m_stepsRequest = ++m_lastRequest;
    QMetaObject::invokeMethod(m_reader, [reader = m_reader, request, run] { reader->ReadSteps(request, run); });
  }
  ShowReading();
}

void HistoryDialog::StepsRead(quint64 request, const std::vector<StoredStep>& steps, const QString& problem) {
  if (!Awaited(&m_stepsRequest, request)) return;
  if (!problem.isEmpty()) Say(problem);
  m_steps->setRowCount(static_cast<int>(steps.size()));
  for (int row = 0; row < static_cast<int>(steps.size()); ++row) {
    const StoredStep& s = steps[static_cast<std::size_t>(row)];
    Fill(m_steps, row,
         {QString::number(s.seq), Text(s.command), OutcomeText(s.outcome), QString::number(s.durationMs),
          s.bytes ? QString::number(*s.bytes) : QString(), Text(s.verdict)},
         s.seq);
  }
  m_steps->resizeColumnsToContents();
}

void HistoryDialog::Choose(Use use) {
  const QList<QTableWidgetItem*> run = m_runs->selectedItems();
  if (run.isEmpty()) {
    Say(QTr("Quilvane", "Choose a run first."));
    return;
  }
  const qint64 id = run.front()->data(Qt::UserRole).toLongLong();
  const QList<QTableWidgetItem*> step = m_steps->selectedItems();
  const int seq = step.isEmpty() ? 0 : step.front()->data(Qt::UserRole).toInt();
  const quint64 request = m_spectrumRequest = ++m_lastRequest;
  m_use = use;
  QMetaObject::invokeMethod(m_reader,
                            [reader = m_reader, request, id, seq] { reader->ReadSpectrum(request, id, seq); });
  ShowReading();
}

void HistoryDialog::SpectrumRead(quint64 request, const std::optional<Spectrum>& spectrum, const QString& name,
                                 const QString& shown, const QString& problem) {
  if (!Awaited(&m_spectrumRequest, request)) return;
  Say(problem);
  if (spectrum) emit(this->*m_use)(*spectrum, name, shown);
}

}  // namespace quilvane
