#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "Analysis.h"

class QTableWidget;

namespace quilvane {

// A cell's text, right-aligned as figures are, and its tooltip; the item is
// made on first use.
void SetFigureCell(QTableWidget* table, int row, int column, const QString& text, const QString& tip = {});

// The peak table: bin, frequency, interpolated frequency, level.
class PeakTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;
  void SetPeaks(std::vector<Peak> peaks);
  int BinOfRow(int row) const { return m_peaks.at(static_cast<std::size_t>(row)).bin; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::vector<Peak> m_peaks;
};

// The mismatch table: part, bin, frequency, expected, fetched, difference.
class MismatchTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;
  void SetMismatches(std::vector<Mismatch> mismatches);
  int BinOfRow(int row) const { return m_rows.at(static_cast<std::size_t>(row)).bin; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::vector<Mismatch> m_rows;
};

}  // namespace quilvane
