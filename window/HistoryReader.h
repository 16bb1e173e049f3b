#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FftResult.h"
#include "Store.h"

namespace quilvane {

// Reads the results store for the History dialog from a thread of its own,
// so that a slow or stalled database server never holds up the window. The
// store is opened on that thread at the first request (a Qt SQL connection
// serves only the thread that made it) and kept for the next ones; it is
// never made by asking. Each request is answered by the signal of its kind
// with the request's id, and with why when something went wrong.
class HistoryReader : public QObject {
  Q_OBJECT
 public:
  explicit HistoryReader(QString where);
  ~HistoryReader() override;

  void ReadRuns(quint64 request, const quilvane::HistoryFilter& filter);
  void ReadSteps(quint64 request, qint64 run);
  // The spectrum a run kept at step seq, or at its last step that kept one
  // when seq is 0.
  void ReadSpectrum(quint64 request, qint64 run, int seq);
  void ReadYield(quint64 request, const quilvane::YieldFilter& filter);
  // The points of the figure `name` (a key of kNamedFigures).
  void ReadTrend(quint64 request, const std::string& name, const quilvane::YieldFilter& filter);

 signals:
  void RunsRead(quint64 request, const std::vector<quilvane::StoredRun>& runs, const QString& problem);
  void StepsRead(quint64 request, const std::vector<quilvane::StoredStep>& steps, const QString& problem);
  // name: "run 5 step 4", the program's words; shown: the same in the
  // reader's language.
  void SpectrumRead(quint64 request, const std::optional<quilvane::Spectrum>& spectrum, const QString& name,
                    const QString& shown, const QString& problem);
  // Nothing of a report or a trend that could not be read whole.
  void YieldRead(quint64 request, const quilvane::YieldReport& report, const QString& problem);
  void TrendRead(quint64 request, const quilvane::TrendData& trend, const QString& problem);

 private:
  ResultStore* Store(QString* problem);

  QString m_where;
  std::unique_ptr<ResultStore> m_store;
};

}  // namespace quilvane
