// Yield and trends: aggregates the database computes over the runs a
// filter picks, so that a store of any size answers with a few rows.
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <algorithm>
#include <cmath>

#include "CommandLine.h"
#include "Limits.h"
#include "Store.h"
#include "StoreSql.h"

namespace quilvane {

using store::Fail;
using store::Q;
using store::S;
using store::Why;

namespace {

// A run passed when it ended and none of its steps did worse than pass; a
// run the program never ended (killed) did not.
QString Passed(const char* run) {
  return QStringLiteral("(%1.outcome = 'passed' AND %1.ended IS NOT NULL)").arg(QLatin1String(run));
}

// The filter as conditions on the runs `r`, and the values they bind.
bool FilterClause(const YieldFilter& filter, QString& where, QVariantList& binds, std::string* error) {
  where = QStringLiteral("1 = 1");
  binds.clear();
  for (const auto& [text, condition] : {std::pair{&filter.since, "r.started >= ?"},
                                        std::pair{&filter.until, "r.started < ?"}}) {
    if (text->empty()) continue;
    // The starts are kept in one form, UTC to the millisecond, so that the
    // texts compare as the instants do.
    const std::optional<std::string> instant = SinceInstant(*text);
    if (!instant) return Fail(error, "not an ISO 8601 date or time: " + *text);
    where += QStringLiteral(" AND ") + QLatin1String(condition);
    binds << Q(*instant);
  }
  if (!filter.station.empty()) {
    where += QStringLiteral(" AND r.station = ?");
    binds << Q(filter.station);
  }
  if (!filter.limits.empty()) {
    where += QStringLiteral(" AND r.limits_name = ?");
    binds << Q(filter.limits);
  }
  return true;
}

bool Unfiltered(const YieldFilter& filter) {
  return filter.since.empty() && filter.until.empty() && filter.station.empty() && filter.limits.empty();
}

// A query read once, forward: the drivers then keep no row already read.
struct Reading {
  explicit Reading(const QString& connection) : db(QSqlDatabase::database(connection, false)), q(db) {
    q.setForwardOnly(true);
  }
  bool Run(const QString& sql, const QVariantList& binds, std::string* error) {
    if (!q.prepare(sql)) return Fail(error, Why(q.lastError()));
    for (const QVariant& v : binds) q.addBindValue(v);
    return q.exec() || Fail(error, Why(q.lastError()));
  }
  bool Sqlite() const { return db.driverName() == QLatin1String("QSQLITE"); }
  QSqlDatabase db;
  QSqlQuery q;
};

std::optional<double> Number(const QVariant& v) {
  if (v.isNull()) return std::nullopt;
  return v.toDouble();
}

// The runs of the filter, each with `p` 1 when it passed and 0 when not.
QString JudgedRuns(const QString& where) {
  return QStringLiteral("(SELECT r.id, r.dut, CASE WHEN %1 THEN 1 ELSE 0 END AS p FROM runs r WHERE %2)")
      .arg(Passed("r"), where);
}

// Whether a unit's first and last runs passed, in the one pass that groups
// its runs: 2 id + p orders as the id does, and its parity is p.
constexpr const char* kFirstAndLast = "MIN(2 * r.id + r.p) % 2 AS f_ok, MAX(2 * r.id + r.p) % 2 AS l_ok";

}  // namespace

bool ResultStore::CountYield(const YieldFilter& filter, YieldCounts& counts, std::string* error) {
  QString where;
  QVariantList binds;
  if (!FilterClause(filter, where, binds, error)) return false;
  counts = YieldCounts{};
  Reading r(Q(m_connection));
  // One pass over the runs, grouped by unit; the runs without one fall in
  // the groups of NULL and '', which count as runs alone.
  const QString perUnit = QStringLiteral(
                              "SELECT CASE WHEN r.dut IS NULL OR r.dut = '' THEN 0 ELSE 1 END AS unit, COUNT(*) AS n, "
                              "SUM(r.p) AS passed, %1 FROM %2 r GROUP BY r.dut")
                              .arg(QLatin1String(kFirstAndLast), JudgedRuns(where));
  if (!r.Run(QStringLiteral("SELECT SUM(x.n), SUM(x.n - x.passed), SUM((1 - x.unit) * x.n), SUM(x.unit), "
                            "SUM(x.unit * x.f_ok * x.l_ok), SUM(x.unit * x.l_ok * (1 - x.f_ok)), "
                            "SUM(x.unit * (1 - x.l_ok)), SUM(x.unit * (x.n - 1)), "
                            "SUM(CASE WHEN x.n > 1 THEN x.unit ELSE 0 END) FROM (%1) x")
                 .arg(perUnit),
             binds, error)) {
    return false;
  }
  if (r.q.next()) {
    counts.runs = r.q.value(0).toLongLong();
    counts.failedRuns = r.q.value(1).toLongLong();
    counts.runsWithoutDut = r.q.value(2).toLongLong();
    counts.boards = r.q.value(3).toLongLong();
    counts.passedFirstTime = r.q.value(4).toLongLong();
    counts.passedAfterRetest = r.q.value(5).toLongLong();
    counts.failed = r.q.value(6).toLongLong();
    counts.retests = r.q.value(7).toLongLong();
    counts.retestedBoards = r.q.value(8).toLongLong();
  }
  return true;
}

bool ResultStore::EachRetest(const YieldFilter& filter, const std::function<bool(const YieldRetest&)>& each,
                             std::string* error) {
  QString where;
  QVariantList binds;
  if (!FilterClause(filter, where, binds, error)) return false;
  Reading r(Q(m_connection));
  if (!r.Run(QStringLiteral("SELECT r.dut, COUNT(*), %1 FROM %2 r WHERE r.dut IS NOT NULL AND r.dut <> '' "
                            "GROUP BY r.dut HAVING COUNT(*) > 1 ORDER BY r.dut")
                 .arg(QLatin1String(kFirstAndLast), JudgedRuns(where)),
             binds, error)) {
    return false;
  }
  YieldRetest retest;
  while (r.q.next()) {
    retest.dut = S(r.q.value(0));
    retest.runs = r.q.value(1).toLongLong();
    retest.firstPassed = r.q.value(2).toLongLong() == 1;
    retest.lastPassed = r.q.value(3).toLongLong() == 1;
    if (!each(retest)) break;
  }
  return true;
}

bool ResultStore::YieldCauses(const YieldFilter& filter, std::vector<YieldCause>& causes, std::string* error) {
  QString where;
  QVariantList binds;
  if (!FilterClause(filter, where, binds, error)) return false;
  Reading r(Q(m_connection));
  // A step's command without its count: every live frame ("frame 12") is one cause.
  const QString command = r.Sqlite() ? QStringLiteral(
                                           "CASE WHEN instr(s.command, ' ') > 0 THEN substr(s.command, 1, "
                                           "instr(s.command, ' ') - 1) ELSE s.command END")
                                     : QStringLiteral("split_part(s.command, ' ', 1)");
  // The limits the failed runs' figures crossed are found once, from the
  // few figures that failed, and serve both to name those runs and to tell
  // the runs that crossed none.
  const QString sql = QStringLiteral(
      "WITH failed AS (SELECT r.id, r.outcome FROM runs r WHERE %1 AND NOT %2), "
      "crossed AS (SELECT DISTINCT s.run, m.name || CASE WHEN m.low IS NOT NULL AND m.value < m.low THEN ' below low' "
      "WHEN m.high IS NOT NULL AND m.value > m.high THEN ' above high' ELSE ' outside its limits' END AS cause "
      "FROM measurements m JOIN steps s ON s.id = m.step WHERE m.outcome = 'failed' AND s.run IN (SELECT f.id FROM failed f)) "
      "SELECT c.cause, COUNT(*) AS n FROM (SELECT x.run, x.cause FROM crossed x "
      "UNION ALL "
      "SELECT f.id, CASE WHEN f.outcome = 'passed' THEN 'unfinished' ELSE COALESCE((SELECT %3 || ' ' || s.outcome "
      "FROM steps s WHERE s.run = f.id AND s.outcome = f.outcome ORDER BY s.seq LIMIT 1), f.outcome) END "
      "FROM failed f WHERE NOT EXISTS (SELECT 1 FROM crossed x WHERE x.run = f.id)) c GROUP BY c.cause ORDER BY n DESC, c.cause")
                          .arg(where, Passed("r"), command);
  if (!r.Run(sql, binds, error)) return false;
  causes.clear();
  while (r.q.next()) causes.push_back({S(r.q.value(0)), r.q.value(1).toLongLong()});
  return true;
}

bool ResultStore::YieldFigures(const YieldFilter& filter, std::vector<YieldFigure>& figures, std::string* error) {
  QString where;
  QVariantList binds;
  if (!FilterClause(filter, where, binds, error)) return false;
  Reading r(Q(m_connection));
  // Every figure is one of a step of a run, as the schema's references
  // hold: without a filter the figures are read alone, in the order of
  // their index (name, limits), which groups them without a sort.
  // The sums are taken about a limit rather than about zero: a figure's
  // values lie near its limits, and a sum of squares of values far from
  // zero (a frequency of 1049.51 Hz) would lose its spread to rounding.
  const QString sql = QStringLiteral(
      "SELECT m.name, m.low, m.high, COUNT(m.value), SUM(m.value - COALESCE(m.low, m.high)), "
      "SUM((m.value - COALESCE(m.low, m.high)) * (m.value - COALESCE(m.low, m.high))), "
      "SUM(CASE WHEN m.outcome = 'failed' THEN 1 ELSE 0 END), SUM(CASE WHEN m.outcome = 'marginal' THEN 1 ELSE 0 END) "
      "FROM %1 WHERE %2 AND m.outcome IS NOT NULL GROUP BY m.name, m.low, m.high")
                          .arg(Unfiltered(filter) ? QStringLiteral("measurements m")
                                                  : QStringLiteral("measurements m JOIN steps s ON s.id = m.step "
                                                                   "JOIN runs r ON r.id = s.run"),
                               where);
  if (!r.Run(sql, binds, error)) return false;
  figures.clear();
  while (r.q.next()) {
    YieldFigure f;
    f.name = S(r.q.value(0));
    f.low = Number(r.q.value(1));
    f.high = Number(r.q.value(2));
    f.count = r.q.value(3).toLongLong();
    f.outside = r.q.value(6).toLongLong();
    f.marginal = r.q.value(7).toLongLong();
    if (f.count > 0) {
      const double shift = f.low ? *f.low : f.high.value_or(0.0);
      const double sum = r.q.value(4).toDouble();
      const double squares = r.q.value(5).toDouble();
      const auto n = static_cast<double>(f.count);
      f.mean = shift + sum / n;
      // What is left of the squares after the mean's share; a remainder
      // within rounding of the squares themselves is no spread at all.
      const double spread = squares - sum * sum / n;
      if (f.count > 1) f.sd = spread > 1e-12 * squares ? std::sqrt(spread / (n - 1)) : 0.0;
      f.cpk = Cpk(f.low, f.high, f.mean, f.sd);
    }
    figures.push_back(std::move(f));
  }
  const auto rank = [](const YieldFigure& f) {
    const NamedFigure* named = FigureByKey(f.name);
    return named == nullptr ? std::size(kNamedFigures) : static_cast<std::size_t>(named - kNamedFigures);
  };
  std::stable_sort(figures.begin(), figures.end(), [&](const YieldFigure& a, const YieldFigure& b) {
    if (rank(a) != rank(b)) return rank(a) < rank(b);
    return std::pair(a.low, a.high) < std::pair(b.low, b.high);
  });
  return true;
}

bool ResultStore::Yield(const YieldFilter& filter, YieldReport& report, std::string* error) {
  report.retested.clear();
  return CountYield(filter, report.counts, error) &&
         EachRetest(
             filter,
             [&report](const YieldRetest& r) {
               report.retested.push_back(r);
               return true;
             },
             error) &&
         YieldCauses(filter, report.causes, error) && YieldFigures(filter, report.figures, error);
}

bool ResultStore::EachTrendPoint(const std::string& name, const YieldFilter& filter,
                                 const std::function<bool(const TrendPoint&)>& each, std::string* error) {
  QString where;
  QVariantList binds;
  if (!FilterClause(filter, where, binds, error)) return false;
  binds.prepend(Q(name));
  Reading r(Q(m_connection));
  const QString sql = QStringLiteral(
      "SELECT r.id, s.started, m.value, m.low, m.high, m.marginal_low, m.marginal_high, m.outcome "
      "FROM measurements m JOIN steps s ON s.id = m.step JOIN runs r ON r.id = s.run "
      "WHERE m.name = ? AND %1 ORDER BY s.id")
                          .arg(where);
  if (!r.Run(sql, binds, error)) return false;
  TrendPoint t;
  while (r.q.next()) {
    t.run = r.q.value(0).toLongLong();
    t.ms = QDateTime::fromString(r.q.value(1).toString(), Qt::ISODateWithMs).toMSecsSinceEpoch();
    t.value = Number(r.q.value(2));
    t.low = Number(r.q.value(3));
    t.high = Number(r.q.value(4));
    t.marginalLow = Number(r.q.value(5));
    t.marginalHigh = Number(r.q.value(6));
    t.mark = TrendMarkOf(S(r.q.value(7)));
    if (!each(t)) break;
  }
  return true;
}

bool ResultStore::Trend(const std::string& name, const YieldFilter& filter, TrendData& data, std::string* error) {
  data = TrendData{name, {}, {}};
  if (const NamedFigure* figure = FigureByKey(name)) data.unit = figure->unit;
  return EachTrendPoint(
      name, filter,
      [&data](const TrendPoint& p) {
        data.points.push_back(p);
        return true;
      },
      error);
}

}  // namespace quilvane
