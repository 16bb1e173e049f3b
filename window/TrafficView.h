#pragma once

#include <QAbstractTableModel>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <string>

#include "TrafficLog.h"

class QCheckBox;
class QComboBox;
class QTableView;

namespace quilvane {

// The rows of the traffic view: the log's writes and read bursts, and the
// notes on what was odd, in the order they came; at most kMaxRows.
class TrafficTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  static constexpr std::size_t kMaxRows = 20000;
  enum class Kind { Sent, Received, Note };
  struct Row {
    std::int64_t timeMs;
    Kind kind;
    std::string port;
    std::vector<std::uint8_t> bytes;  // empty for a note
    std::string note;
  };

  using QAbstractTableModel::QAbstractTableModel;
  void Append(std::vector<Row> rows);
  void Clear();
  // Which rows are shown: sent, received, or both (notes always).
  void SetFilter(bool sent, bool received);
  // The rows shown, as --trace writes them; notes as "T_MS ! note: TEXT".
  std::string Text() const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  bool Shown(const Row& row) const;
  void RebuildShown();

  std::deque<Row> m_all;
  std::vector<const Row*> m_shown;
  bool m_sent = true;
  bool m_received = true;
};

// "Traffic": what went over the wire, as it happens; a filter, Pause, Clear
// and Save.
class TrafficView : public QWidget {
  Q_OBJECT
 public:
  TrafficView(const TrafficLog& log, QWidget* parent);
  void AddNote(const QString& text);
  // Takes what the log has gained (the timer does it four times a second).
  void Poll();
  // Empty when written, otherwise the system's reason.
  std::string SaveText(const QString& path) const;

  TrafficTableModel* Model() const { return m_model; }
  QComboBox* Filter() const { return m_filter; }
  QCheckBox* PauseBox() const { return m_pause; }

 private:
  const TrafficLog& m_log;
  std::uint64_t m_seen = 0;
  TrafficTableModel* m_model = nullptr;
  QTableView* m_table = nullptr;
  QComboBox* m_filter = nullptr;
  QCheckBox* m_pause = nullptr;
  std::vector<TrafficTableModel::Row> m_notes;  // waiting while the view is paused
  QTimer m_timer;
};

}  // namespace quilvane
