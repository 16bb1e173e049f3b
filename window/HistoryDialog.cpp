/*
 * Shows stored runs, their steps, yield tables and a trend chart, all read by an object that lives
 * on a second thread. Each reading is a numbered request queued to that reader, and its answer
 * comes back as a signal carrying the same number. The dialog keeps the newest number for each
 * kind of answer and drops the others, so a slow reply cannot overwrite a later one. Reading the
 * runs selects the first row, which in turn asks for that run's steps; yield and trend are asked
 * for together but answered separately. Closing has to settle which side deletes the thread, as a
 * database call may outlast the dialog.
 */
#include "HistoryDialog.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>
#include <mutex>

#include "HistoryReader.h"
#include "Judge.h"
#include "Measurements.h"
#include "Store.h"
#include "Translate.h"
#include "TrendChart.h"
#include "Yield.h"

namespace quilvane {

namespace {

// Sent as the filter's limit each time the runs are read; narrower filters are the way to runs
// beyond it.
constexpr int kShownRuns = 1000;
// How long closing waits for the reading thread before leaving it to end by
// itself: long enough for a query that is about to answer, short enough
// that nobody takes the window for hung.
constexpr unsigned long kPartingMs = 1000;

QString Text(const std::string& s) { return QString::fromStdString(s); }

// Gives the order of the outcome filter's entries and the words OutcomeText can translate. An
// outcome left out here could not be filtered for and would appear in its stored form.
constexpr StepOutcome kOutcomes[] = {StepOutcome::Passed, StepOutcome::Failed, StepOutcome::Error, StepOutcome::Cut,
                                     StepOutcome::Skipped};

// The store keeps an outcome in the program's words, which scripts and the
// command line read; the dialog shows it in the reader's language.
QString OutcomeText(const std::string& stored) {
  for (const StepOutcome o : kOutcomes) {
    if (stored == StepOutcomeName(o)) return StepOutcomeText(o);
  }
  // A word that matches no known outcome is shown as it stands rather than hidden.
  return Text(stored);
}

// A retested board's result, as the program words it, in the reader's
// language.
QString RetestText(const YieldRetest& retest) {
  // The result is compared word for word, and whatever matches neither text below is shown as
  // failed. A change to the wording RetestResult gives has to be made here too.
  const std::string result = RetestResult(retest);
  if (result == "passed first time") return QTr("Quilvane", "Passed first time");
  if (result == "passed after retest") return QTr("Quilvane", "Passed after retest");
  return QTr("Quilvane", "Failed", "boards whose last run failed");
}

// Selection by single whole rows is what lets the callers take the front of selectedItems():
// whichever cell that is, it belongs to the chosen row.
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

// Puts the key on each cell of the row, so it can be read back from any of them. The row must
// exist already, since setItem ignores a place outside the table; callers set the row count first.
// The table owns the items.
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
  // Guards both flags. The thread's end sets ended and the destructor sets left, each looking at
  // the other's flag under the same lock, so exactly one side takes on the deletion.
  std::mutex mutex;
  bool ended = false;
  bool left = false;
};

HistoryDialog::HistoryDialog(QString where, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QTr("Quilvane", "History"));
  auto* layout = new QVBoxLayout(this);
  m_tabs = new QTabWidget(this);
  m_tabs->addTab(MakeRunsTab(), QTr("Quilvane", "Runs", "the tab of the stored runs"));
  m_yieldTab = MakeYieldTab();
  m_tabs->addTab(m_yieldTab, QTr("Quilvane", "Yield"));
  layout->addWidget(m_tabs, 1);
  m_problem = new QLabel(this);
  m_problem->setWordWrap(true);
  m_problem->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(m_problem);
  auto* bottom = new QHBoxLayout;
  auto* close = new QPushButton(QTr("Quilvane", "Close"), this);
  m_reading = new QLabel(this);
  bottom->addStretch(1);
  bottom->addWidget(m_reading);
  bottom->addWidget(close);
  layout->addLayout(bottom);
  resize(960, 680);
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  // Opening the Yield tab is what first reads it; the constructor asks for the runs alone.
  connect(m_tabs, &QTabWidget::currentChanged, this, [this] {
    if (m_tabs->currentWidget() == m_yieldTab) RefreshYield();
  });

  // The thread has no parent: it may outlive the dialog.
  m_thread = new QThread;
  // Made without a parent, because an object that has one cannot be moved to another thread.
  m_reader = new HistoryReader(std::move(where));
  m_reader->moveToThread(m_thread);
  m_parting = std::make_shared<Parting>();
  // The reader lives on the thread that is ending, so it is deleted there, and with it the store
  // it opened on that thread.
  connect(m_thread, &QThread::finished, m_reader, &QObject::deleteLater);
  // Runs directly on the ending thread, since the dialog's own thread may be blocked in the
  // destructor's wait. It holds the thread pointer and a share of the flags but not the dialog,
  // which may be gone by then.
  connect(
      m_thread, &QThread::finished, m_thread,
      [thread = m_thread, parting = m_parting] {
        std::lock_guard hold(parting->mutex);
        parting->ended = true;
        if (parting->left) thread->deleteLater();
      },
      Qt::DirectConnection);
  // The reader emits on its own thread, so these connections are queued: the handlers run on the
  // dialog's thread and need no lock for the widgets or request numbers. Destroying the dialog
  // disconnects them, so a late answer reaches nobody.
  connect(m_reader, &HistoryReader::RunsRead, this, &HistoryDialog::RunsRead);
  connect(m_reader, &HistoryReader::StepsRead, this, &HistoryDialog::StepsRead);
  connect(m_reader, &HistoryReader::SpectrumRead, this, &HistoryDialog::SpectrumRead);
  connect(m_reader, &HistoryReader::YieldRead, this, &HistoryDialog::YieldRead);
  connect(m_reader, &HistoryReader::TrendRead, this, &HistoryDialog::TrendRead);
  m_thread->start();
  // Comes last because it uses the filter fields, the problem line and the reader.
  Refresh();
}

QWidget* HistoryDialog::MakeRunsTab() {
  auto* tab = new QWidget(this);
  auto* layout = new QVBoxLayout(tab);
  auto* filters = new QHBoxLayout;
  m_board = new QLineEdit(tab);
  m_board->setPlaceholderText(QTr("Quilvane", "serial or port"));
  m_outcome = new QComboBox(tab);
  m_outcome->addItem(QTr("Quilvane", "any outcome"), QString());
  // The text is translated but the data is the stored word, so filtering works the same in every
  // language.
  for (const StepOutcome o : kOutcomes) m_outcome->addItem(StepOutcomeText(o), QLatin1String(StepOutcomeName(o)));
  m_since = new QLineEdit(tab);
  m_since->setPlaceholderText(QStringLiteral("YYYY-MM-DD"));
  auto* apply = new QPushButton(QTr("Quilvane", "Filter"), tab);
  filters->addWidget(new QLabel(QTr("Quilvane", "Board:"), tab));
  filters->addWidget(m_board, 2);
  filters->addWidget(new QLabel(QTr("Quilvane", "Outcome:"), tab));
  filters->addWidget(m_outcome);
  filters->addWidget(new QLabel(QTr("Quilvane", "Since:"), tab));
  filters->addWidget(m_since, 1);
  filters->addWidget(apply);
  layout->addLayout(filters);

  m_runs = Table({QTr("Quilvane", "Run", "a stored run's number"), QTr("Quilvane", "Started"), QTr("Quilvane", "Host"), QTr("Quilvane", "Port"),
                  QTr("Quilvane", "Serial"), QTr("Quilvane", "Outcome"), QTr("Quilvane", "Command line")},
                 tab);
  m_steps = Table({QTr("Quilvane", "Step"), QTr("Quilvane", "Command"), QTr("Quilvane", "Outcome"),
                   QTr("Quilvane", "ms"), QTr("Quilvane", "Bytes"), QTr("Quilvane", "Verdict")},
                  tab);
  layout->addWidget(m_runs, 3);
  layout->addWidget(m_steps, 2);

  auto* buttons = new QHBoxLayout;
  m_overlay = new QPushButton(QTr("Quilvane", "Show beside the live one"), tab);
  m_replay = new QPushButton(QTr("Quilvane", "Open in the panel"), tab);
  m_golden = new QPushButton(QTr("Quilvane", "Use as golden"), tab);
  buttons->addWidget(m_overlay);
  buttons->addWidget(m_replay);
  buttons->addWidget(m_golden);
  buttons->addStretch(1);
  layout->addLayout(buttons);

  connect(apply, &QPushButton::clicked, this, &HistoryDialog::Refresh);
  connect(m_board, &QLineEdit::returnPressed, this, &HistoryDialog::Refresh);
  connect(m_since, &QLineEdit::returnPressed, this, &HistoryDialog::Refresh);
  // Connected after the entries are in: adding the first one changes the current index, which
  // would call Refresh before the reader exists.
  connect(m_outcome, &QComboBox::currentIndexChanged, this, &HistoryDialog::Refresh);
  connect(m_runs, &QTableWidget::itemSelectionChanged, this, &HistoryDialog::ShowSteps);
  // The three buttons differ only in the signal they pass; SpectrumRead emits it once the spectrum
  // has arrived.
  connect(m_overlay, &QPushButton::clicked, this, [this] { Choose(&HistoryDialog::Overlay); });
  connect(m_replay, &QPushButton::clicked, this, [this] { Choose(&HistoryDialog::Replay); });
  connect(m_golden, &QPushButton::clicked, this, [this] { Choose(&HistoryDialog::UseAsGolden); });
  return tab;
}

QWidget* HistoryDialog::MakeYieldTab() {
  auto* tab = new QWidget(this);
  auto* layout = new QVBoxLayout(tab);
  auto* filters = new QHBoxLayout;
  // Makes one labelled filter field in which Return reads the yield again, and hands back the edit
  // for the member that keeps it.
  const auto field = [&](const QString& label, const QString& placeholder, int stretch) {
    auto* edit = new QLineEdit(tab);
    edit->setPlaceholderText(placeholder);
    filters->addWidget(new QLabel(label, tab));
    filters->addWidget(edit, stretch);
    connect(edit, &QLineEdit::returnPressed, this, &HistoryDialog::RefreshYield);
    return edit;
  };
  m_yieldSince = field(QTr("Quilvane", "Since:"), QStringLiteral("YYYY-MM-DD"), 1);
  m_yieldUntil = field(QTr("Quilvane", "Until:"), QStringLiteral("YYYY-MM-DD"), 1);
  m_yieldStation = field(QTr("Quilvane", "Station:"), QTr("Quilvane", "any station"), 1);
  m_yieldLimits = field(QTr("Quilvane", "Limits:"), QTr("Quilvane", "any limits' name"), 1);
  auto* apply = new QPushButton(QTr("Quilvane", "Filter"), tab);
  filters->addWidget(apply);
  layout->addLayout(filters);

  // The tables above, the chart below: either may be given more room.
  auto* split = new QSplitter(Qt::Vertical, tab);
  // The summary down the left, beside the retests and causes over the
  // figures: all of them in sight above a chart of some height.
  auto* tables = new QWidget(split);
  auto* tablesLayout = new QHBoxLayout(tables);
  tablesLayout->setContentsMargins(0, 0, 0, 0);
  m_summary = Table({QTr("Quilvane", "Boards and runs"), QTr("Quilvane", "Count")}, tables);
  m_retested = Table({QTr("Quilvane", "Retested board"), QTr("Quilvane", "Runs", "a count of runs"),
                      QTr("Quilvane", "Result")},
                     tables);
  m_causes = Table({QTr("Quilvane", "Cause"), QTr("Quilvane", "Runs", "a count of runs"),
                    QTr("Quilvane", "Share of the failed runs")},
                   tables);
  m_figures = Table({QTr("Quilvane", "Figure"), QTr("Quilvane", "Limits"), QStringLiteral("n"),
                     QTr("Quilvane", "Mean"), QTr("Quilvane", "SD", "standard deviation"), QStringLiteral("Cpk"),
                     QTr("Quilvane", "Outside"), QTr("Quilvane", "Marginal")},
                    tables);
  // One line to a row at a fixed height, so that the height of the summary can be reckoned below
  // from its row count.
  for (QTableWidget* table : {m_summary, m_retested, m_causes, m_figures}) {
    table->setWordWrap(false);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
  }
  auto* right = new QVBoxLayout;
  auto* failures = new QHBoxLayout;
  failures->addWidget(m_retested, 2);
  failures->addWidget(m_causes, 3);
  right->addLayout(failures, 1);
  right->addWidget(m_figures, 1);
  tablesLayout->addWidget(m_summary, 2);
  tablesLayout->addLayout(right, 5);

  auto* trend = new QWidget(split);
  auto* trendLayout = new QVBoxLayout(trend);
  trendLayout->setContentsMargins(0, 0, 0, 0);
  auto* chooser = new QHBoxLayout;
  m_trendFigure = new QComboBox(trend);
  for (const NamedFigure& f : kNamedFigures) m_trendFigure->addItem(QLatin1String(f.key), QLatin1String(f.key));
  // Chosen before the connection below is made, as the change of index would otherwise call
  // ReadTrend while there is no reader yet.
  m_trendFigure->setCurrentIndex(m_trendFigure->findData(QStringLiteral("snr_db")));
  m_histogram = new QCheckBox(QTr("Quilvane", "Histogram"), trend);
  chooser->addWidget(new QLabel(QTr("Quilvane", "Trend of:"), trend));
  chooser->addWidget(m_trendFigure);
  chooser->addWidget(m_histogram);
  chooser->addStretch(1);
  trendLayout->addLayout(chooser);
  m_trendView = new QChartView(trend);
  m_trendView->setRenderHint(QPainter::Antialiasing);
  trendLayout->addWidget(m_trendView, 1);
  split->addWidget(tables);
  split->addWidget(trend);
  // Room for the summary's eleven rows under its header at first; the chart
  // takes what is left, and a resized dialog gives it the difference.
  const int summaryHeight = m_summary->verticalHeader()->defaultSectionSize() * 12 + 2 * m_summary->frameWidth();
  split->setChildrenCollapsible(false);
  split->setStretchFactor(0, 0);
  split->setStretchFactor(1, 1);
  // The chart starts with twice the tables' share, 532 to 266 in the example above; the splitter
  // fits the two to the room there is.
  split->setSizes({summaryHeight, summaryHeight * 2});
  layout->addWidget(split, 1);

  connect(apply, &QPushButton::clicked, this, &HistoryDialog::RefreshYield);
  connect(m_trendFigure, &QComboBox::currentIndexChanged, this, &HistoryDialog::ReadTrend);
  // The toggle redraws the points already held and sends no request to the store.
  connect(m_histogram, &QCheckBox::toggled, this, &HistoryDialog::ShowTrend);
  return tab;
}

HistoryDialog::~HistoryDialog() {
  // Takes effect once the reader is back in its event loop; a database call under way is not
  // interrupted.
  m_thread->quit();
  if (!m_thread->wait(kPartingMs)) {
    std::lock_guard hold(m_parting->mutex);
    // The thread may have ended between the timeout and the lock. Its handler then ran without
    // seeing left and deleted nothing, so the deletion falls to the code below.
    if (!m_parting->ended) {
      m_parting->left = true;
      // From here the thread's own end deletes it; the shared flags live on in the handler's copy
      // of the pointer.
      return;
    }
  }
  // Past its last database call: what is left of it is only its end.
  m_thread->wait();
  // The reader needs no delete here, as the thread's end has already disposed of it.
  delete m_thread;
}

bool HistoryDialog::Reading() const {
  return m_runsRequest != 0 || m_stepsRequest != 0 || m_spectrumRequest != 0 || m_yieldRequest != 0 ||
         m_trendRequest != 0;
}

// The label does not follow the request numbers by itself: whatever changes one has to end in a
// call to this, directly or through Awaited or ReadTrend.
void HistoryDialog::ShowReading() { m_reading->setText(Reading() ? QTr("Quilvane", "Reading...") : QString()); }

// Replaces the message shown before; an empty text clears the line.
void HistoryDialog::Say(const QString& text) { m_problem->setText(text); }

void HistoryDialog::Refresh() {
  m_runs->setRowCount(0);
  m_steps->setRowCount(0);
  Say(QString());
  HistoryFilter filter;
  filter.board = m_board->text().trimmed().toStdString();
  // Takes the entry's data, the stored word, and not the translated text on show.
  filter.outcome = m_outcome->currentData().toString().toStdString();
  filter.since = m_since->text().trimmed().toStdString();
  filter.limit = kShownRuns;
  // One counter serves all kinds of request and is raised before use, so no request is ever
  // numbered 0, the mark for none. If the filter is applied twice as requests 7 and 8,
  // m_runsRequest is 8 and the answer to 7 is dropped.
  const quint64 request = m_runsRequest = ++m_lastRequest;
  // Queued to the reader's thread, where the body runs later. It works on copies and must not
  // touch a widget or the dialog.
  QMetaObject::invokeMethod(m_reader, [reader = m_reader, request, filter] { reader->ReadRuns(request, filter); });
  ShowReading();
}

bool HistoryDialog::Awaited(quint64* awaited, quint64 request) {
  // The awaited number stays as it is, so "Reading..." remains until the newer request is
  // answered.
  if (request != *awaited) return false;
  *awaited = 0;
  ShowReading();
  return true;
}

void HistoryDialog::RunsRead(quint64 request, const std::vector<StoredRun>& runs, const QString& problem) {
  if (!Awaited(&m_runsRequest, request)) return;
  // An empty problem is not passed on, as it would wipe a message left by another kind of answer.
  if (!problem.isEmpty()) Say(problem);
  m_runs->setRowCount(static_cast<int>(runs.size()));
  for (int row = 0; row < static_cast<int>(runs.size()); ++row) {
    const StoredRun& r = runs[static_cast<std::size_t>(row)];
    // A run without an end time counts as unfinished, whatever its outcome field holds.
    const QString outcome = r.ended.empty() ? QTr("Quilvane", "unfinished") : OutcomeText(r.outcome);
    // The run's number is the key that ShowSteps and Choose read back from the selected row.
    Fill(m_runs, row,
         {QString::number(r.id), Text(r.started), Text(r.host), Text(r.port), Text(r.serial), outcome,
          Text(r.commandLine)},
         QVariant::fromValue(static_cast<qlonglong>(r.id)));
  }
  m_runs->resizeColumnsToContents();
  // The selection signal calls ShowSteps, so the steps follow without a further call. The rows
  // must be filled by now, because ShowSteps takes the run's number from the cells.
  if (!runs.empty()) m_runs->selectRow(0);
}

void HistoryDialog::ShowSteps() {
  // Gives up any steps still on their way for the run chosen before: no answer is numbered 0. With
  // no row selected it stays so, and the table stays empty.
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
    // A step without a byte count gets an empty cell rather than a 0. The key is the step's number
    // within its run, which Choose sends along.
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
    // Without a run nothing is sent, and a spectrum already asked for is still awaited.
    Say(QTr("Quilvane", "Choose a run first."));
    return;
  }
  const qint64 id = run.front()->data(Qt::UserRole).toLongLong();
  const QList<QTableWidgetItem*> step = m_steps->selectedItems();
  // 0 is sent when no step is selected. The answer's name carries the number of the step the
  // spectrum was found in.
  const int seq = step.isEmpty() ? 0 : step.front()->data(Qt::UserRole).toInt();
  const quint64 request = m_spectrumRequest = ++m_lastRequest;
  // Kept beside the request number and replaced with it. If two buttons are pressed before an
  // answer arrives, the first answer is dropped and only the second button's signal goes out.
  m_use = use;
  QMetaObject::invokeMethod(m_reader,
                            [reader = m_reader, request, id, seq] { reader->ReadSpectrum(request, id, seq); });
  ShowReading();
}

void HistoryDialog::SpectrumRead(quint64 request, const std::optional<Spectrum>& spectrum, const QString& name,
                                 const QString& shown, const QString& problem) {
  if (!Awaited(&m_spectrumRequest, request)) return;
  // An empty problem is passed on here, so a spectrum that arrives also clears an earlier "Choose
  // a run first."
  Say(problem);
  // Calls the signal through the pointer Choose stored. It is set by now, since no answer passes
  // Awaited before Choose has sent a request.
  if (spectrum) emit(this->*m_use)(*spectrum, name, shown);
}

YieldFilter HistoryDialog::ShownYieldFilter() const {
  const auto text = [](const QLineEdit* edit) { return edit->text().trimmed().toStdString(); };
  // The braces fill the filter by position, so this order has to match the order of the members in
  // YieldFilter.
  return YieldFilter{text(m_yieldSince), text(m_yieldUntil), text(m_yieldStation), text(m_yieldLimits)};
}

void HistoryDialog::RefreshYield() {
  for (QTableWidget* table : {m_summary, m_retested, m_causes, m_figures}) table->setRowCount(0);
  Say(QString());
  const quint64 request = m_yieldRequest = ++m_lastRequest;
  QMetaObject::invokeMethod(m_reader,
                            [reader = m_reader, request, filter = ShownYieldFilter()] { reader->ReadYield(request, filter); });
  // Both readings use the same filters, and ReadTrend also updates the "Reading..." label for the
  // two of them.
  ReadTrend();
}

void HistoryDialog::ReadTrend() {
  const quint64 request = m_trendRequest = ++m_lastRequest;
  // The combo box and the filter fields are read in the capture list, on the dialog's thread; the
  // body on the reader's thread sees only the copies.
  QMetaObject::invokeMethod(m_reader, [reader = m_reader, request, name = m_trendFigure->currentData().toString().toStdString(),
                                       filter = ShownYieldFilter()] { reader->ReadTrend(request, name, filter); });
  ShowReading();
}

void HistoryDialog::YieldRead(quint64 request, const YieldReport& report, const QString& problem) {
  if (!Awaited(&m_yieldRequest, request)) return;
  if (!problem.isEmpty()) Say(problem);
  const YieldCounts& c = report.counts;
  const auto count = [](std::int64_t n) { return QString::number(n); };
  const auto share = [](std::int64_t part, std::int64_t whole) { return Text(Percent(part, whole)); };
  // Both yields are shares of the boards tested, not of the runs. With 50 boards, 45 passed first
  // time and 3 after a retest, the first-pass yield is 45 of 50 and the final yield 48 of 50.
  const std::vector<QStringList> summary = {
      {QTr("Quilvane", "Boards tested"), count(c.boards)},
      {QTr("Quilvane", "Passed first time"), count(c.passedFirstTime)},
      {QTr("Quilvane", "Passed after retest"), count(c.passedAfterRetest)},
      {QTr("Quilvane", "Failed", "boards whose last run failed"), count(c.failed)},
      {QTr("Quilvane", "First-pass yield"), share(c.passedFirstTime, c.boards)},
      {QTr("Quilvane", "Final yield"), share(c.passedFirstTime + c.passedAfterRetest, c.boards)},
      {QTr("Quilvane", "Retests (runs)"), count(c.retests)},
      {QTr("Quilvane", "Retested boards"), count(c.retestedBoards)},
      {QTr("Quilvane", "Runs", "a count of runs"), count(c.runs)},
      {QTr("Quilvane", "Failed runs"), count(c.failedRuns)},
      {QTr("Quilvane", "Runs without a DUT"), count(c.runsWithoutDut)}};
  // Sets the row count before filling, as Fill needs the rows to exist. The key is just the row's
  // index, which nothing here reads back.
  const auto fill = [](QTableWidget* table, const std::vector<QStringList>& rows) {
    table->setRowCount(static_cast<int>(rows.size()));
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) Fill(table, row, rows[static_cast<std::size_t>(row)], row);
    table->resizeColumnsToContents();
  };
  // After a problem the summary stays empty, since the zeros of a blank report would read as real
  // counts.
  fill(m_summary, problem.isEmpty() ? summary : std::vector<QStringList>{});
  std::vector<QStringList> rows;
  for (const YieldRetest& r : report.retested) rows.push_back({Text(r.dut), count(r.runs), RetestText(r)});
  fill(m_retested, rows);
  rows.clear();
  for (const YieldCause& cause : report.causes) {
    // The whole is the failed runs, not all runs: a cause behind 3 of 12 failures gives the share
    // 3 of 12, however many runs passed.
    rows.push_back({Text(cause.cause), count(cause.runs), share(cause.runs, c.failedRuns)});
  }
  fill(m_causes, rows);
  rows.clear();
  for (const YieldFigure& f : report.figures) {
    const FigureTexts texts = FigureTextsOf(f);
    rows.push_back({Text(f.name), Text(texts.limits), count(f.count), Text(texts.mean), Text(texts.sd),
                    Text(texts.cpk), count(f.outside), count(f.marginal)});
  }
  fill(m_figures, rows);
}

void HistoryDialog::TrendRead(quint64 request, const TrendData& trend, const QString& problem) {
  if (!Awaited(&m_trendRequest, request)) return;
  if (!problem.isEmpty()) Say(problem);
  // Kept so that the histogram toggle can redraw it without asking the store again. After a failed
  // query the reader sends the figure's name with no points, so the chart drawn before does not
  // stay up as if it were the answer.
  m_trend = trend;
  ShowTrend();
}

void HistoryDialog::ShowTrend() {
  const QString name = Text(m_trend.name);
  QChart* chart = m_histogram->isChecked() ? NewHistogramChart(m_trend, QTr("Quilvane", "%1 histogram").arg(name))
                                           : NewTrendChart(m_trend, QTr("Quilvane", "%1 trend").arg(name));
  // setChart takes ownership of the new chart and releases the old one to the caller. The old one
  // is therefore fetched first and deleted only once the view has let go of it.
  QChart* old = m_trendView->chart();
  m_trendView->setChart(chart);
  delete old;
}

}  // namespace quilvane
