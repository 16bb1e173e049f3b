/*
 * Shows the traffic log as a table that follows it: a timer calls Poll, which takes the entries
 * after m_seen, merges the waiting notes in by time and appends the batch to the model. The model
 * keeps its rows in m_all and shows those that pass the filter through m_shown, which points into
 * m_all. Whatever changes the rows or the filter therefore rebuilds or empties m_shown within the
 * same model reset. While Pause is ticked, Poll leaves m_seen and the notes alone, and the first
 * poll afterwards goes on from there.
 */
#include "TrafficView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "Export.h"
#include "Translate.h"

namespace quilvane {

namespace {

// The order is that of the cases in data() and of the column widths set in the view. The titles
// are only marked for translation here; headerData looks them up.
const char* const kColumns[] = {QT_TRANSLATE_NOOP("Quilvane", "Time (ms)"), QT_TRANSLATE_NOOP("Quilvane", "Dir"),
                                QT_TRANSLATE_NOOP("Quilvane", "Port"), QT_TRANSLATE_NOOP("Quilvane", "Bytes (hex)"),
                                QT_TRANSLATE_NOOP("Quilvane", "Text")};
constexpr int kPollMs = 250;

// Not for notes: any kind but Sent comes out as Received, so Text() handles notes before it calls
// this.
TrafficEntry AsEntry(const TrafficTableModel::Row& row) {
  return {row.timeMs, row.kind == TrafficTableModel::Kind::Sent ? TrafficDirection::Sent : TrafficDirection::Received,
          row.port, row.bytes};
}

}  // namespace

void TrafficTableModel::Append(std::vector<Row> rows) {
  if (rows.empty()) return;
  beginResetModel();
  // Beyond kMaxRows the oldest rows go: 19990 rows and 30 new ones make 20020, and the first 20
  // are dropped. The pointers to those rows dangle until RebuildShown, which must run before the
  // reset ends and views read the model again.
  for (Row& r : rows) m_all.push_back(std::move(r));
  while (m_all.size() > kMaxRows) m_all.pop_front();
  RebuildShown();
  endResetModel();
}

void TrafficTableModel::Clear() {
  beginResetModel();
  m_all.clear();
  m_shown.clear();
  endResetModel();
}

void TrafficTableModel::SetFilter(bool sent, bool received) {
  beginResetModel();
  m_sent = sent;
  m_received = received;
  // Hidden rows stay in m_all, so widening the filter later brings them back.
  RebuildShown();
  endResetModel();
}

void TrafficTableModel::RebuildShown() {
  m_shown.clear();
  for (const Row& r : m_all) {
    if (Shown(r)) m_shown.push_back(&r);
  }
}

bool TrafficTableModel::Shown(const Row& row) const {
  return row.kind == Kind::Note || (row.kind == Kind::Sent ? m_sent : m_received);
}

std::string TrafficTableModel::Text() const {
  std::string text;
  for (const Row* r : m_shown) {
    // A note has no direction or bytes to trace, so it gets a line form of its own.
    text += r->kind == Kind::Note ? std::to_string(r->timeMs) + " ! note: " + r->note : TraceLine(AsEntry(*r));
    text += '\n';
  }
  return text;
}

int TrafficTableModel::rowCount(const QModelIndex& parent) const {
  // The table is flat: a valid parent is a cell, and cells have no children.
  return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
}

int TrafficTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(std::size(kColumns));
}

QVariant TrafficTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(m_shown.size())) return {};
  const Row& r = *m_shown[static_cast<std::size_t>(index.row())];
  if (role == Qt::ForegroundRole && r.kind == Kind::Note) return QColor(170, 90, 0);
  if (role == Qt::TextAlignmentRole && index.column() == 0) return int(Qt::AlignRight | Qt::AlignVCenter);
  // A note reads whole in its tooltip; the column may cut it.
  if (role == Qt::ToolTipRole && r.kind == Kind::Note) return QString::fromStdString(r.note);
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case 0: return QString::number(r.timeMs);
    // The signs are > for sent, < for received and ! for a note.
    case 1: return r.kind == Kind::Sent ? QStringLiteral(">") : r.kind == Kind::Received ? QStringLiteral("<") : QStringLiteral("!");
    case 2: return QString::fromStdString(r.port);
    case 3: return QString::fromStdString(HexText(r.bytes));
    default: return QString::fromStdString(r.kind == Kind::Note ? r.note : TrafficText(r.bytes));
  }
}

QVariant TrafficTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
      section >= static_cast<int>(std::size(kColumns))) {
    return {};
  }
  return QTr("Quilvane", kColumns[section]);
}

TrafficView::TrafficView(const TrafficLog& log, QWidget* parent) : QWidget(parent), m_log(log) {
  setObjectName(QStringLiteral("trafficView"));
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  m_filter = new QComboBox(this);
  m_filter->addItems({QTr("Quilvane", "Sent and received"), QTr("Quilvane", "Sent"), QTr("Quilvane", "Received")});
  // Entry 0 gives (true, true), entry 1 (true, false) and entry 2 (false, true), so the entries'
  // order matters. The connection is made after addItems, which changes the current index while
  // m_model is still null.
  connect(m_filter, &QComboBox::currentIndexChanged, this,
          [this](int k) { m_model->SetFilter(k != 2, k != 1); });
  row->addWidget(m_filter);
  m_pause = new QCheckBox(QTr("Quilvane", "Pause"), this);
  m_pause->setToolTip(QTr("Quilvane", "The view stands still; the log goes on"));
  row->addWidget(m_pause);
  auto* clear = new QPushButton(QTr("Quilvane", "Clear"), this);
  clear->setObjectName(QStringLiteral("trafficClear"));
  connect(clear, &QPushButton::clicked, this, [this] {
    // Moving m_seen to the log's count skips the entries not fetched yet, so those that came in
    // during a pause do not turn up after Clear.
    m_seen = m_log.Added();
    m_model->Clear();
  });
  row->addWidget(clear);
  auto* save = new QPushButton(QTr("Quilvane", "Save..."), this);
  connect(save, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getSaveFileName(this, QTr("Quilvane", "Save the traffic"),
                                                      QStringLiteral("traffic.txt"),
                                                      QTr("Quilvane", "Text files (*.txt)"));
    if (path.isEmpty()) return;
    if (const std::string why = SaveText(path); !why.empty()) {
      QMessageBox::warning(this, QStringLiteral("Quilvane"),
                           QTr("Quilvane", "Cannot write %1: %2").arg(path, QString::fromStdString(why)));
    }
  });
  row->addWidget(save);
  row->addStretch(1);
  layout->addLayout(row);

  m_model = new TrafficTableModel(this);
  m_table = new QTableView(this);
  m_table->setModel(m_model);
  m_table->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  m_table->verticalHeader()->hide();
  m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_table->setWordWrap(false);
  QHeaderView* header = m_table->horizontalHeader();
  const int digit = m_table->fontMetrics().horizontalAdvance(QLatin1Char('0'));
  // Widths are in digits of the fixed font, so the font is set first. The model must be set too,
  // as the header has no sections to resize without it. The fifth column takes the rest.
  for (const auto& [column, chars] : {std::pair{0, 9}, std::pair{1, 4}, std::pair{2, 13}, std::pair{3, 24}}) {
    header->resizeSection(column, digit * chars);
  }
  header->setStretchLastSection(true);
  m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 4);
  layout->addWidget(m_table);

  m_timer.setInterval(kPollMs);
  connect(&m_timer, &QTimer::timeout, this, &TrafficView::Poll);
  m_timer.start();
}

void TrafficView::Poll() {
  // Nothing is fetched or dropped here, and m_seen stays put.
  if (m_pause->isChecked()) return;
  std::vector<TrafficTableModel::Row> rows;
  for (TrafficEntry& e : m_log.EntriesAfter(m_seen, &m_seen)) {
    rows.push_back({e.timeMs,
                    e.direction == TrafficDirection::Sent ? TrafficTableModel::Kind::Sent
                                                          : TrafficTableModel::Kind::Received,
                    std::move(e.port), std::move(e.bytes), {}});
  }
  // Notes among the bytes by their time; a note follows the bytes of its moment.
  for (TrafficTableModel::Row& note : m_notes) {
    // The search relies on rows being in time order. With rows at 10, 20, 20 and 30 ms, a note of
    // 20 ms goes in before the 30. Only this batch is searched, so a note never moves in among
    // rows already in the model.
    const auto at = std::upper_bound(rows.begin(), rows.end(), note.timeMs,
                                     [](std::int64_t t, const TrafficTableModel::Row& r) { return t < r.timeMs; });
    rows.insert(at, std::move(note));
  }
  m_notes.clear();
  if (rows.empty()) return;
  m_model->Append(std::move(rows));
  m_table->scrollToBottom();
}

void TrafficView::AddNote(const QString& text) {
  m_notes.push_back({ProgramMs(), TrafficTableModel::Kind::Note, {}, {}, text.toStdString()});
  // Polling at once shows the note without waiting for the timer; during a pause it stays in
  // m_notes.
  Poll();
}

std::string TrafficView::SaveText(const QString& path) const {
  // The text comes from the model, so rows the filter hides, and those a pause holds back, are not
  // in the file.
  return WriteWholeFile(LocalFileName(path), m_model->Text());
}

}  // namespace quilvane
