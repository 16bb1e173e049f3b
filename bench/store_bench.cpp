// The results store's costs:
//  - keeping one live frame (its step and both parts) in an SQLite file, to
//    set beside the frame period of the board at 115200 baud (about 600 ms);
//  - history over a generated store of 100,000 runs: the newest 50, the
//    failed ones, one board's, and every run;
//  - yield over 100,000 runs of 10 limited measurements each, in SQLite and
//    in PostgreSQL (the server at $QUILVANE_BENCH_POSTGRES, a URL as --db
//    takes it, such as tests/support/postgres-cluster starts).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlError>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariant>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <sys/resource.h>

#include "BoardId.h"
#include "Protocol.h"
#include "Store.h"

using namespace quilvane;

namespace {

QTemporaryDir& Folder() {
  static QTemporaryDir dir;
  return dir;
}

BoardRecord Board() {
  BoardRecord b;
  b.port = "/dev/ttyACM0";
  b.serial = "SN0";
  b.boardId = std::string(kBoardId);
  b.start = NowIso8601();
  return b;
}

Spectrum Frame() {
  Spectrum s;
  for (SpectrumPart* p : {&s.re, &s.im}) {
    p->fetched = true;
    p->arrived = kBinCount;
    for (int b = 0; b < kBinCount; ++b) p->values[static_cast<std::size_t>(b)] = static_cast<std::int16_t>(b * 7 - 3000);
  }
  return s;
}

void KeepAFrame(benchmark::State& state) {
  std::string error;
  const auto store = ResultStore::Open(Folder().filePath(QStringLiteral("frames.sqlite")).toStdString(), &error);
  if (!store) {
    state.SkipWithError(error.c_str());
    return;
  }
  const auto run = store->BeginRun(Board(), "bench", "run 0", &error);
  const Spectrum frame = Frame();
  CommandRecord step;
  step.start = NowIso8601();
  step.seconds = 0.6;
  step.bytes = 2 * kBlockSize;
  int seq = 0;
  for (auto _ : state) {
    step.command = "frame " + std::to_string(++seq);
    if (!store->AddStep(*run, seq, step, &frame, &error)) state.SkipWithError(error.c_str());
  }
}
BENCHMARK(KeepAFrame)->Unit(benchmark::kMillisecond);

// 100,000 runs of one step each over 16 boards, one in ten failed, made in
// one transaction past the program's code (the program would take minutes
// to make them one by one).
std::string HundredThousandRuns() {
  static const std::string path = [] {
    const std::string where = Folder().filePath(QStringLiteral("history.sqlite")).toStdString();
    std::string error;
    if (!ResultStore::Open(where, &error)) std::fprintf(stderr, "%s\n", error.c_str());
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
      db.setDatabaseName(QString::fromStdString(where));
      db.open();
      QSqlQuery q(db);
      q.exec(QStringLiteral("BEGIN"));
      for (int b = 0; b < 16; ++b) {
        q.prepare(QStringLiteral("INSERT INTO boards(port, product, serial, board_id) VALUES (?, 'FT', ?, 'TWFFT1024')"));
        q.addBindValue(QStringLiteral("/dev/ttyACM%1").arg(b));
        q.addBindValue(QStringLiteral("SN%1").arg(b));
        q.exec();
      }
      for (int r = 1; r <= 100000; ++r) {
        const bool failed = r % 10 == 0;
        q.prepare(QStringLiteral("INSERT INTO runs(board, host, started, ended, command_line, exit_status, outcome) "
                                 "VALUES (?, 'bench', ?, ?, 'quilvane-cli real imag', ?, ?)"));
        q.addBindValue(r % 16 + 1);
        const QString when = QStringLiteral("2026-%1-%2T10:00:00.000Z")
                                 .arg(r % 12 + 1, 2, 10, QLatin1Char('0'))
                                 .arg(r % 28 + 1, 2, 10, QLatin1Char('0'));
        q.addBindValue(when);
        q.addBindValue(when);
        q.addBindValue(failed ? 1 : 0);
        q.addBindValue(failed ? QStringLiteral("failed") : QStringLiteral("passed"));
        q.exec();
        q.prepare(QStringLiteral("INSERT INTO steps(run, seq, command, started, duration_ms, outcome, bytes) "
                                 "VALUES (?, 1, 'real', ?, 600, ?, 5120)"));
        q.addBindValue(r);
        q.addBindValue(when);
        q.addBindValue(failed ? QStringLiteral("failed") : QStringLiteral("passed"));
        q.exec();
      }
      q.exec(QStringLiteral("COMMIT"));
      db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    return where;
  }();
  return path;
}

void History(benchmark::State& state, HistoryFilter filter) {
  std::string error;
  const auto store = ResultStore::Open(HundredThousandRuns(), &error);
  if (!store) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::size_t rows = 0;
  for (auto _ : state) {
    rows = store->History(filter, &error).size();
    if (!error.empty()) state.SkipWithError(error.c_str());
  }
  state.counters["runs"] = static_cast<double>(rows);
}

HistoryFilter Newest50() {
  HistoryFilter f;
  f.limit = 50;
  return f;
}
HistoryFilter Failed50() {
  HistoryFilter f;
  f.failedOnly = true;
  f.limit = 50;
  return f;
}
HistoryFilter OneBoardSince() {
  HistoryFilter f;
  f.board = "SN3";
  f.since = "2026-12-01";
  return f;
}

BENCHMARK_CAPTURE(History, newest_50, Newest50())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(History, failed_50, Failed50())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(History, one_board_since_december, OneBoardSince())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(History, every_run, HistoryFilter{})->Unit(benchmark::kMillisecond);

// 100,000 runs over 60,000 units at two stations, each with one measured
// step of 10 limited figures; one run in eight failed its SNR and was
// retested. Made past the program's code in one transaction.
bool FillYieldStore(const std::string& where, std::string* error) {
  {
    const auto store = ResultStore::Open(where, error);
    if (!store) return false;
  }
  const bool postgres = where.rfind("postgresql://", 0) == 0;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"),
                                                QStringLiteral("yield-fill"));
    if (postgres) {
      const QUrl url(QString::fromStdString(where));
      db.setHostName(url.host());
      db.setPort(url.port());
      db.setUserName(url.userName());
      db.setDatabaseName(url.path().mid(1));
    } else {
      db.setDatabaseName(QString::fromStdString(where));
    }
    db.open();
    QSqlQuery q(db);
    q.exec(QStringLiteral("BEGIN"));
    q.exec(QStringLiteral("INSERT INTO boards(port, product, serial, board_id) VALUES ('/dev/ttyACM0', 'FT', 'SN0', "
                          "'TWFFT1024')"));
    const char* names[] = {"snr_db", "sinad_db", "thd_dbc", "sfdr_dbc", "enob_bits",
                           "noise_floor_dbfs", "level_dbfs", "fundamental_hz", "snr_db", "thd_dbc"};
    // Each statement prepared once: PostgreSQL's driver prepares on the
    // server, a round trip each time.
    QSqlQuery run(db);
    run.prepare(QStringLiteral("INSERT INTO runs(board, host, started, ended, command_line, exit_status, outcome, dut, "
                               "station, limits_name) VALUES (1, 'bench', ?, ?, 'abs', ?, ?, ?, ?, 'line')"));
    QSqlQuery step(db);
    step.prepare(QStringLiteral("INSERT INTO steps(run, seq, command, started, duration_ms, outcome) "
                                "VALUES (?, 1, 'abs', ?, 600, ?)"));
    QSqlQuery figure(db);
    figure.prepare(QStringLiteral("INSERT INTO measurements(step, name, value, low, high, outcome) "
                                  "VALUES (?, ?, ?, ?, ?, ?)"));
    int dut = 0;
    for (int r = 1; r <= 100000; ++r) {
      const bool retest = r % 8 == 1 && r > 1;
      if (!retest) ++dut;
      const bool failed = r % 8 == 0;
      const QString when = QStringLiteral("2026-%1-%2T10:00:00.000Z")
                               .arg(r * 12 / 100001 + 1, 2, 10, QLatin1Char('0'))
                               .arg(r % 28 + 1, 2, 10, QLatin1Char('0'));
      run.addBindValue(when);
      run.addBindValue(when);
      run.addBindValue(failed ? 1 : 0);
      run.addBindValue(failed ? QStringLiteral("failed") : QStringLiteral("passed"));
      run.addBindValue(QStringLiteral("SN%1").arg(dut));
      run.addBindValue(r % 2 == 0 ? QStringLiteral("A") : QStringLiteral("B"));
      run.exec();
      step.addBindValue(r);
      step.addBindValue(when);
      step.addBindValue(failed ? QStringLiteral("failed") : QStringLiteral("passed"));
      step.exec();
      for (int m = 0; m < 10; ++m) {
        const bool bad = failed && m == 0;
        figure.addBindValue(r);
        figure.addBindValue(QString::fromLatin1(names[m]));
        figure.addBindValue(bad ? 55.0 : 70.0 + (r % 97) * 0.05 + m);
        figure.addBindValue(m % 3 == 2 ? QVariant(QMetaType(QMetaType::Double)) : QVariant(60.0 + m));
        figure.addBindValue(m % 3 == 1 ? QVariant(QMetaType(QMetaType::Double)) : QVariant(100.0 + m));
        figure.addBindValue(bad ? QStringLiteral("failed") : QStringLiteral("passed"));
        figure.exec();
      }
    }
    // A store in use has its statistics, which the planners choose by, and
    // in PostgreSQL what autovacuum keeps of its tables: vacuumed here,
    // autovacuum does not set about the million new rows while they are read.
    if (!q.exec(QStringLiteral("COMMIT")) ||
        !q.exec(postgres ? QStringLiteral("VACUUM ANALYZE") : QStringLiteral("ANALYZE"))) {
      *error = q.lastError().text().toStdString();
      return false;
    }
    q.finish();
    q = QSqlQuery();
    run = QSqlQuery();
    step = QSqlQuery();
    figure = QSqlQuery();
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("yield-fill"));
  return true;
}

void Yield(benchmark::State& state, bool postgres) {
  std::string where = Folder().filePath(QStringLiteral("yield.sqlite")).toStdString();
  if (postgres) {
    const char* server = std::getenv("QUILVANE_BENCH_POSTGRES");
    if (server == nullptr) {
      state.SkipWithError("QUILVANE_BENCH_POSTGRES names no PostgreSQL server");
      return;
    }
    where = server;
  }
  std::string error;
  // The library runs a benchmark again to choose its iterations: a second
  // fill would add a second 100,000 runs whose steps name the first ones.
  static std::set<std::string> filled;
  if (!filled.contains(where)) {
    if (!FillYieldStore(where, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    filled.insert(where);
  }
  const auto store = ResultStore::Open(where, &error, ResultStore::Access::ReadOnly);
  if (!store) {
    state.SkipWithError(error.c_str());
    return;
  }
  YieldReport report;
  // Where the time goes, part by part, averaged over the iterations.
  double seconds[5] = {};
  const auto timed = [&seconds](int part, bool done) {
    static auto from = std::chrono::steady_clock::now();
    const auto now = std::chrono::steady_clock::now();
    seconds[part] += std::chrono::duration<double>(now - from).count();
    from = now;
    return done;
  };
  // Part 4: the benchmark's own bookkeeping before and between the iterations.
  timed(4, true);
  for (auto _ : state) {
    const YieldFilter all;
    const bool done = timed(0, store->CountYield(all, report.counts, &error)) &&
                      timed(1, store->EachRetest(all, [](const YieldRetest&) { return true; }, &error)) &&
                      timed(2, store->YieldCauses(all, report.causes, &error)) &&
                      timed(3, store->YieldFigures(all, report.figures, &error));
    if (!done) state.SkipWithError(error.c_str());
    timed(4, true);
  }
  const char* parts[] = {"counts_ms", "retests_ms", "causes_ms", "figures_ms"};
  for (int k = 0; k < 4; ++k) state.counters[parts[k]] = seconds[k] * 1000.0 / static_cast<double>(state.iterations());
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["boards"] = static_cast<double>(report.counts.boards);
  state.counters["figures"] = static_cast<double>(report.figures.size());
  state.counters["max_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

BENCHMARK_CAPTURE(Yield, sqlite, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Yield, postgres, true)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
