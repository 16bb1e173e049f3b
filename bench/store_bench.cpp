// The results store's costs:
//  - keeping one live frame (its step and both parts) in an SQLite file, to
//    set beside the frame period of the board at 115200 baud (about 600 ms);
//  - history over a generated store of 100,000 runs: the newest 50, the
//    failed ones, one board's, and every run.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <cstdio>
#include <string>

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

}  // namespace

BENCHMARK_MAIN();
