/*
 * Feeds analysis results to Qt tables: two models, each over a vector it owns, and a helper that
 * writes single cells of a QTableWidget. A new result replaces the whole vector between
 * beginResetModel and endResetModel, so a view drops its old indexes and asks again for counts and
 * cells. Numbers become text only when a view asks for them. The title arrays set the column
 * counts, and their order must match the cases of the data methods.
 */
#include "AnalysisTables.h"

#include <QTableWidget>
#include "Translate.h"

namespace quilvane {

// Alignment is set only when the item is created. Later calls change just the text and the
// tooltip, and an empty tip clears the one before.
void SetFigureCell(QTableWidget* table, int row, int column, const QString& text, const QString& tip) {
  QTableWidgetItem* item = table->item(row, column);
  if (item == nullptr) {
    item = new QTableWidgetItem;
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    table->setItem(row, column, item);
  }
  item->setText(text);
  item->setToolTip(tip);
}

namespace {

// QT_TRANSLATE_NOOP only marks the titles for extraction; Header translates them at each request.
const char* const kPeakColumns[] = {
    QT_TRANSLATE_NOOP("Quilvane", "Bin"), QT_TRANSLATE_NOOP("Quilvane", "Frequency (Hz)"),
    QT_TRANSLATE_NOOP("Quilvane", "Interpolated (Hz)"), QT_TRANSLATE_NOOP("Quilvane", "Level (counts)"),
    QT_TRANSLATE_NOOP("Quilvane", "Level (dBFS)")};
const char* const kMismatchColumns[] = {
    QT_TRANSLATE_NOOP("Quilvane", "Part"),     QT_TRANSLATE_NOOP("Quilvane", "Bin"),
    QT_TRANSLATE_NOOP("Quilvane", "Frequency (Hz)"), QT_TRANSLATE_NOOP("Quilvane", "Expected"),
    QT_TRANSLATE_NOOP("Quilvane", "Fetched"),  QT_TRANSLATE_NOOP("Quilvane", "Difference")};

QVariant Header(const char* const* names, int count, int section, Qt::Orientation orientation, int role) {
  // The section is checked before it indexes names, and vertical headers get no text.
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= count) return {};
  return QTr("Quilvane", names[section]);
}

QVariant RightAligned() { return QVariant::fromValue(int(Qt::AlignRight | Qt::AlignVCenter)); }

}  // namespace

void PeakTableModel::SetPeaks(std::vector<Peak> peaks) {
  beginResetModel();
  m_peaks = std::move(peaks);
  endResetModel();
}

int PeakTableModel::rowCount(const QModelIndex& parent) const {
  // A table's cells have no children: under a valid parent the count must be 0, as Qt's model
  // rules ask.
  return parent.isValid() ? 0 : static_cast<int>(m_peaks.size());
}

int PeakTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(std::size(kPeakColumns));
}

QVariant PeakTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  if (role == Qt::TextAlignmentRole) return RightAligned();
  if (role != Qt::DisplayRole) return {};
  const Peak& p = m_peaks[static_cast<std::size_t>(index.row())];
  switch (index.column()) {
    // The bin stays a number; the other columns are text with fixed decimals, so 1234.5 Hz reads
    // 1234.50.
    case 0: return p.bin;
    case 1: return QString::number(p.hz, 'f', 2);
    case 2: return QString::number(p.interpolatedHz, 'f', 2);
    case 3: return QString::number(p.levelCounts, 'f', 1);
    case 4: return QString::number(p.levelDbfs, 'f', 2);
    default: return {};
  }
}

QVariant PeakTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  return Header(kPeakColumns, static_cast<int>(std::size(kPeakColumns)), section, orientation, role);
}

void MismatchTableModel::SetMismatches(std::vector<Mismatch> mismatches) {
  beginResetModel();
  m_rows = std::move(mismatches);
  endResetModel();
}

int MismatchTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int MismatchTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(std::size(kMismatchColumns));
}

QVariant MismatchTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  // The part column holds words and keeps the view's default alignment.
  if (role == Qt::TextAlignmentRole) return index.column() == 0 ? QVariant() : RightAligned();
  if (role != Qt::DisplayRole) return {};
  const Mismatch& m = m_rows[static_cast<std::size_t>(index.row())];
  const QString missing = QTr("Quilvane", "missing");
  switch (index.column()) {
    case 0: return m.imag ? QTr("Quilvane", "imag") : QTr("Quilvane", "real");
    case 1: return m.bin;
    case 2: return QString::number(BinHz(m.bin), 'f', 2);
    case 3: return m.expected;
    // An entry without a fetched value says so in both of the last columns, since no difference
    // exists. Expected 100 and fetched 97 give -3.
    case 4: return m.fetched ? QVariant(*m.fetched) : QVariant(missing);
    case 5: return m.fetched ? QVariant(*m.fetched - m.expected) : QVariant(missing);
    default: return {};
  }
}

QVariant MismatchTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  return Header(kMismatchColumns, static_cast<int>(std::size(kMismatchColumns)), section, orientation, role);
}

}  // namespace quilvane
