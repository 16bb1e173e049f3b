#include "HistoryReader.h"

#include <QFileInfo>
#include <type_traits>

#include "Translate.h"

namespace quilvane {

namespace {

// What a query gave, and why when it gave nothing; nothing without a store,
// whose problem is said already.
template <typename Query>
std::invoke_result_t<Query, ResultStore&, std::string*> Ask(ResultStore* store, QString* problem, Query query) {
  if (store == nullptr) return {};
  std::string why;
  auto result = query(*store, &why);
  *problem = QString::fromStdString(why);
  return result;
}

}  // namespace

HistoryReader::HistoryReader(QString where) : m_where(std::move(where)) {}

// Closes the store on the thread that opened it.
HistoryReader::~HistoryReader() = default;

ResultStore* HistoryReader::Store(QString* problem) {
  if (!m_store) {
    // Asking is no reason to make a store that is not there.
    if (!m_where.startsWith(QLatin1String("postgresql://")) && !QFileInfo::exists(m_where)) {
      *problem = QTr("Quilvane", "No results kept yet in %1").arg(m_where);
      return nullptr;
    }
    std::string why;
    m_store = ResultStore::Open(m_where.toStdString(), &why, ResultStore::Access::ReadOnly);
    if (!m_store) *problem = QString::fromStdString(why);
  }
  return m_store.get();
}

void HistoryReader::ReadRuns(quint64 request, const HistoryFilter& filter) {
  QString problem;
  const std::vector<StoredRun> runs =
      Ask(Store(&problem), &problem, [&](ResultStore& store, std::string* why) { return store.History(filter, why); });
  emit RunsRead(request, runs, problem);
}

void HistoryReader::ReadSteps(quint64 request, qint64 run) {
  QString problem;
  const std::vector<StoredStep> steps =
      Ask(Store(&problem), &problem, [&](ResultStore& store, std::string* why) { return store.Steps(run, why); });
  emit StepsRead(request, steps, problem);
}

void HistoryReader::ReadSpectrum(quint64 request, qint64 run, int seq) {
  QString problem;
  int found = 0;
  const std::optional<Spectrum> spectrum = Ask(Store(&problem), &problem, [&](ResultStore& store, std::string* why) {
    return store.KeptSpectrum(run, seq, &found, why);
  });
  // The name goes into the golden comparison's lines, which the store keeps
  // in the program's words; the window says it in the reader's.
  const auto named = [&](const QString& text) { return spectrum ? text.arg(run).arg(found) : QString(); };
  emit SpectrumRead(request, spectrum, named(QStringLiteral("run %1 step %2")), named(QTr("Quilvane", "run %1 step %2")),
                    problem);
}

void HistoryReader::ReadYield(quint64 request, const YieldFilter& filter) {
  QString problem;
  const YieldReport report = Ask(Store(&problem), &problem, [&](ResultStore& store, std::string* why) {
    YieldReport read;
    return store.Yield(filter, read, why) ? read : YieldReport{};
  });
  emit YieldRead(request, report, problem);
}

void HistoryReader::ReadTrend(quint64 request, const std::string& name, const YieldFilter& filter) {
  QString problem;
  TrendData trend = Ask(Store(&problem), &problem, [&](ResultStore& store, std::string* why) {
    TrendData read;
    if (!store.Trend(name, filter, read, why)) read.points.clear();
    return read;
  });
  trend.name = name;
  emit TrendRead(request, trend, problem);
}

}  // namespace quilvane
