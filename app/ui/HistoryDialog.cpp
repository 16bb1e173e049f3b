/*
 * Shows stored runs in an upper table and the steps of the selected run in a lower one. Refresh
 * opens the store if needed, reads the runs through the filters and selects the first row; that
 * selection makes ShowSteps fill the lower table. The three action buttons go through Chosen,
 * which turns the current selection into a spectrum and a name for the matching signal. Row keys
 * kept in the table items link the selection back to the store, and problems from all these paths
 * share one label.
 */
#include "HistoryDialog.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "Store.h"
#include "Translate.h"

namespace quilvane {

namespace {

// The most runs one refresh asks the store for; a narrower filter brings other runs within the
// limit.
constexpr int kShownRuns = 1000;

QString Text(const std::string& s) { return QString::fromStdString(s); }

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

// The row must already exist, so callers set the row count first. The key goes on every cell,
// which lets a reader take it from whichever selected item comes first. The table owns the items.
void Fill(QTableWidget* table, int row, const QStringList& cells, const QVariant& key) {
  for (int c = 0; c < cells.size(); ++c) {
    auto* item = new QTableWidgetItem(cells[c]);
    item->setData(Qt::UserRole, key);
    table->setItem(row, c, item);
  }
}

}  // namespace

HistoryDialog::HistoryDialog(QString where, QWidget* parent) : QDialog(parent), m_where(std::move(where)) {
  setWindowTitle(QTr("Quilvane", "History"));
  auto* layout = new QVBoxLayout(this);
  auto* filters = new QHBoxLayout;
  m_board = new QLineEdit(this);
  m_board->setPlaceholderText(QTr("Quilvane", "serial or port"));
  m_outcome = new QComboBox(this);
  m_outcome->addItem(QTr("Quilvane", "any outcome"), QString());
  // The outcome word is stored as item data as well as text, since Refresh filters by the data.
  // The "any outcome" entry carries an empty string instead, so its translated label never reaches
  // the filter.
  for (const char* o : {"passed", "failed", "error", "cut", "skipped"}) m_outcome->addItem(QLatin1String(o), QLatin1String(o));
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
  buttons->addWidget(m_overlay);
  buttons->addWidget(m_replay);
  buttons->addWidget(m_golden);
  buttons->addStretch(1);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  resize(900, 560);

  connect(apply, &QPushButton::clicked, this, &HistoryDialog::Refresh);
  connect(m_board, &QLineEdit::returnPressed, this, &HistoryDialog::Refresh);
  connect(m_since, &QLineEdit::returnPressed, this, &HistoryDialog::Refresh);
  // Connected only after the combo box has been filled, because adding the first item changes the
  // current index and would start a Refresh before the tables exist.
  connect(m_outcome, &QComboBox::currentIndexChanged, this, &HistoryDialog::Refresh);
  connect(m_runs, &QTableWidget::itemSelectionChanged, this, &HistoryDialog::ShowSteps);
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  // Builds the click handler for one of the three signals. It emits only when Chosen returns a
  // spectrum; otherwise Chosen has already put the reason in the label.
  const auto hand = [this](void (HistoryDialog::*signal)(const Spectrum&, const QString&)) {
    return [this, signal] {
      QString name;
      if (const std::optional<Spectrum> s = Chosen(&name)) emit(this->*signal)(*s, name);
    };
  };
  connect(m_overlay, &QPushButton::clicked, this, hand(&HistoryDialog::Overlay));
  connect(m_replay, &QPushButton::clicked, this, hand(&HistoryDialog::Replay));
  connect(m_golden, &QPushButton::clicked, this, hand(&HistoryDialog::UseAsGolden));
  Refresh();
}

HistoryDialog::~HistoryDialog() = default;

void HistoryDialog::Say(const QString& text) { m_problem->setText(text); }

// Empties both tables and the message first, so an early return leaves no rows from an earlier
// search on screen.
void HistoryDialog::Refresh() {
  m_runs->setRowCount(0);
  m_steps->setRowCount(0);
  Say(QString());
  if (!m_store) {
    // Asking is no reason to make a store that is not there.
    if (!m_where.startsWith(QLatin1String("postgresql://")) && !QFileInfo::exists(m_where)) {
      Say(QTr("Quilvane", "No results kept yet in %1").arg(m_where));
      return;
    }
    std::string why;
    m_store = ResultStore::Open(m_where.toStdString(), &why, ResultStore::Access::ReadOnly);
    if (!m_store) {
      Say(Text(why));
      return;
    }
  }
  HistoryFilter filter;
  filter.board = m_board->text().trimmed().toStdString();
  filter.outcome = m_outcome->currentData().toString().toStdString();
  filter.since = m_since->text().trimmed().toStdString();
  filter.limit = kShownRuns;
  std::string why;
  const std::vector<StoredRun> runs = m_store->History(filter, &why);
  if (!why.empty()) Say(Text(why));
  m_runs->setRowCount(static_cast<int>(runs.size()));
  for (int row = 0; row < static_cast<int>(runs.size()); ++row) {
    const StoredRun& r = runs[static_cast<std::size_t>(row)];
    // A run without an end time is shown as unfinished, whatever its outcome field holds.
    const QString outcome = r.ended.empty() ? QTr("Quilvane", "unfinished") : Text(r.outcome);
    Fill(m_runs, row,
         {QString::number(r.id), Text(r.started), Text(r.host), Text(r.port), Text(r.serial), outcome,
          Text(r.commandLine)},
         QVariant::fromValue(static_cast<qlonglong>(r.id)));
  }
  m_runs->resizeColumnsToContents();
  // Selecting the row fires itemSelectionChanged, which fills the steps table, so ShowSteps needs
  // no direct call here.
  if (!runs.empty()) m_runs->selectRow(0);
}

// Writes to the label only when reading the steps gives an error, so a message left by Refresh
// otherwise stays visible.
void HistoryDialog::ShowSteps() {
  m_steps->setRowCount(0);
  const QList<QTableWidgetItem*> chosen = m_runs->selectedItems();
  if (chosen.isEmpty() || !m_store) return;
  std::string why;
  const std::vector<StoredStep> steps = m_store->Steps(chosen.front()->data(Qt::UserRole).toLongLong(), &why);
  if (!why.empty()) Say(Text(why));
  m_steps->setRowCount(static_cast<int>(steps.size()));
  for (int row = 0; row < static_cast<int>(steps.size()); ++row) {
    const StoredStep& s = steps[static_cast<std::size_t>(row)];
    // A step without a byte count gets a blank cell, which keeps it distinct from a count of 0.
    // The step's seq is the row key that Chosen reads back.
    Fill(m_steps, row,
         {QString::number(s.seq), Text(s.command), Text(s.outcome), QString::number(s.durationMs),
          s.bytes ? QString::number(*s.bytes) : QString(), Text(s.verdict)},
         s.seq);
  }
  m_steps->resizeColumnsToContents();
}

// Sets name only on success; on failure it returns nullopt and shows why.
std::optional<Spectrum> HistoryDialog::Chosen(QString* name) {
  const QList<QTableWidgetItem*> run = m_runs->selectedItems();
  if (run.isEmpty() || !m_store) {
    Say(QTr("Quilvane", "Choose a run first."));
    return std::nullopt;
  }
  const std::int64_t id = run.front()->data(Qt::UserRole).toLongLong();
  const QList<QTableWidgetItem*> step = m_steps->selectedItems();
  // With no step selected, 0 is passed and the store picks the step, reporting its number in
  // found. For run 5 whose last kept spectrum is in step 4, seq is 0, found becomes 4 and the name
  // reads "run 5 step 4".
  const int seq = step.isEmpty() ? 0 : step.front()->data(Qt::UserRole).toInt();
  std::string why;
  int found = 0;
  std::optional<Spectrum> spectrum = m_store->KeptSpectrum(id, seq, &found, &why);
  if (!spectrum) {
    Say(Text(why));
    return std::nullopt;
  }
  *name = QStringLiteral("run %1 step %2").arg(id).arg(found);
  // Clears a message left by an earlier failed choice.
  Say(QString());
  return spectrum;
}

}  // namespace quilvane
