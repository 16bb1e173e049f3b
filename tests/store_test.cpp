// The results store, on SQLite and on a PostgreSQL server alike: what a run
// keeps, how history reads it back, and what it refuses.
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <filesystem>
#include <mutex>
#include <thread>

#include "Store.h"
#include "StoreWriter.h"
#include "StoreBackends.h"
#include "TestSupport.h"

using namespace quilvane;
using quilvane::test::TempDir;

namespace {

BoardRecord Board(const std::string& port, const std::string& serial) {
  BoardRecord b;
  b.port = port;
  b.serial = serial;
  b.boardId = "TWFFT1024";
  b.start = "2026-12-17T10:00:00.000Z";
  return b;
}

CommandRecord Step(const std::string& command, StepOutcome outcome = StepOutcome::Passed) {
  CommandRecord r;
  r.command = command;
  r.start = "2026-12-17T10:00:01.000Z";
  r.seconds = 0.25;
  r.outcome = outcome;
  return r;
}

class Store : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    m_where = test::FreshStore(GetParam(), m_dir.Path());
    if (m_where.empty()) GTEST_SKIP() << "no PostgreSQL server: ctest starts one for these tests";
  }
  TempDir m_dir;
  std::string m_where;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Backends, Store, ::testing::Values(test::kSqlite, test::kPostgres),
                         [](const ::testing::TestParamInfo<std::string>& backend) { return backend.param; });

TEST_P(Store, ARunComesBackAsItWasKept) {
  std::string error;
  const auto store = ResultStore::Open(m_where, &error);
  ASSERT_TRUE(store) << error;
  const std::optional<std::int64_t> run = store->BeginRun(Board("/dev/ttyACM0", "SN1"), "bench", "quilvane-cli real", &error);
  ASSERT_TRUE(run) << error;

  Spectrum s;
  s.re.fetched = true;
  s.re.arrived = 500;  // a short block: the rest did not arrive
  s.re.values[0] = -32768;
  s.re.values[499] = 32767;
  s.re.values[700] = 99;  // an earlier block's value, past what arrived
  CommandRecord real = Step("real", StepOutcome::Error);
  real.bytes = 2500;
  real.verdict = "FFT result (real part) incomplete: 500 of 1024 values arrived";
  ASSERT_TRUE(store->AddStep(*run, 1, Step("fft"), nullptr, &error)) << error;
  ASSERT_TRUE(store->AddStep(*run, 2, real, &s, &error)) << error;
  ASSERT_TRUE(store->EndRun(*run, 3, &error)) << error;

  const std::vector<StoredRun> runs = store->History({}, &error);
  ASSERT_EQ(runs.size(), 1u) << error;
  EXPECT_EQ(runs[0].outcome, "error");
  EXPECT_EQ(runs[0].exitStatus, 3);
  // A run still going, on a board without a serial number: a dash for what
  // is not known.
  const std::optional<std::int64_t> going = store->BeginRun(Board("/dev/ttyACM3", ""), "bench", "quilvane-cli fft", &error);
  ASSERT_TRUE(going) << error;
  std::vector<std::string> lines;
  ASSERT_TRUE(store->EachHistoryLine(
      {},
      [&lines](const std::string& line) {
        lines.push_back(line);
        return true;
      },
      &error))
      << error;
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "run " + std::to_string(*going) +
                           ": 2026-12-17T10:00:00.000Z bench /dev/ttyACM3 - quilvane-cli fft -> unfinished",
                       "run " + std::to_string(*run) +
                           ": 2026-12-17T10:00:00.000Z bench /dev/ttyACM0 SN1 quilvane-cli real -> error"}));
  const std::vector<StoredStep> steps = store->Steps(*run, &error);
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(StepLine(steps[0]), "step 1: fft -> passed (250 ms)");
  EXPECT_EQ(StepLine(steps[1]),
            "step 2: real -> error (250 ms, 2500 bytes) FFT result (real part) incomplete: 500 of 1024 values arrived");
  ASSERT_TRUE(steps[1].hasSpectrum);
  const std::optional<Spectrum> back = store->StoredSpectrum(steps[1].id, &error);
  ASSERT_TRUE(back) << error;
  EXPECT_TRUE(back->re.Has(499));
  EXPECT_FALSE(back->re.Has(500));
  EXPECT_EQ(back->re.values[0], -32768);
  EXPECT_EQ(back->re.values[499], 32767);
  EXPECT_EQ(back->re.values[700], 0);  // what did not arrive is not kept
  EXPECT_FALSE(back->im.fetched);

  // A battery diagnosed twice in one run (--repeat): the second diagnosis's
  // lines follow the first's; a run without one has none.
  ASSERT_TRUE(store->AddDiagnosis(*run, {"diagnosis: stage-truncate:3 explains every vector exactly"}, &error)) << error;
  ASSERT_TRUE(store->AddDiagnosis(*run, {"diagnosis: no fault of the universe explains the board",
                                         "diagnosis: the fault sits in stage 4"},
                                  &error))
      << error;
  EXPECT_EQ(store->Diagnoses(*run, &error),
            (std::vector<std::string>{"diagnosis: stage-truncate:3 explains every vector exactly",
                                      "diagnosis: no fault of the universe explains the board",
                                      "diagnosis: the fault sits in stage 4"}));
  EXPECT_EQ(store->Diagnoses(*going, &error), std::vector<std::string>{});
  EXPECT_EQ(error, "");
}

// History filters by board, by outcome and by time, newest first; a run
// that never ended says so.
TEST_P(Store, HistoryFiltersAndOrders) {
  std::string error;
  const auto store = ResultStore::Open(m_where, &error);
  ASSERT_TRUE(store) << error;
  const struct {
    const char* port;
    const char* serial;
    StepOutcome outcome;
    bool stopped;
    bool ended;
  } runs[] = {
      {"/dev/ttyACM0", "SN1", StepOutcome::Passed, false, true},
      {"/dev/ttyACM1", "SN2", StepOutcome::Failed, false, true},
      {"/dev/ttyACM0", "SN1", StepOutcome::Passed, true, true},
      {"/dev/ttyACM1", "SN2", StepOutcome::Passed, false, false},
  };
  for (const auto& r : runs) {
    const auto id = store->BeginRun(Board(r.port, r.serial), "bench", "quilvane-cli real", &error);
    ASSERT_TRUE(id) << error;
    CommandRecord step = Step("real", r.outcome);
    step.stopped = r.stopped;
    ASSERT_TRUE(store->AddStep(*id, 1, step, nullptr, &error)) << error;
    if (r.ended) {
      ASSERT_TRUE(store->EndRun(*id, 0, &error)) << error;
    }
  }
  // Each run as history prints it, its number and what follows the arrow.
  const auto outcomes = [&](const HistoryFilter& f) {
    std::vector<std::string> out;
    EXPECT_TRUE(store->EachHistoryLine(
        f,
        [&out](const std::string& line) {
          const std::size_t colon = line.find(':');
          const std::size_t arrow = line.rfind(" -> ");
          EXPECT_EQ(line.rfind("run ", 0), 0u) << line;
          if (colon != std::string::npos && arrow != std::string::npos) {
            out.push_back(line.substr(4, colon - 4) + " " + line.substr(arrow + 4));
          }
          return true;
        },
        &error));
    return out;
  };
  EXPECT_EQ(outcomes({}), (std::vector<std::string>{"4 unfinished", "3 cut", "2 failed", "1 passed"}));
  EXPECT_EQ(outcomes({"SN1", false, "", "", 0, 0}), (std::vector<std::string>{"3 cut", "1 passed"}));
  EXPECT_EQ(outcomes({"/dev/ttyACM1", true, "", "", 0, 0}), (std::vector<std::string>{"2 failed"}));
  EXPECT_EQ(outcomes({"", false, "cut", "", 0, 0}), (std::vector<std::string>{"3 cut"}));
  EXPECT_EQ(outcomes({"", false, "", "", 2, 0}), (std::vector<std::string>{"4 unfinished", "3 cut"}));
  EXPECT_EQ(outcomes({"", false, "", "2027-01-01", 0, 0}), std::vector<std::string>{});
  EXPECT_EQ(outcomes({"", false, "", "", 0, 2}), std::vector<std::string>{"2 failed"});
  EXPECT_TRUE(error.empty()) << error;
  // Every run started at 10:00:00.000Z: --since is an instant in any zone.
  const struct {
    const char* since;
    std::size_t runs;
  } instants[] = {
      {"2026-12-17T10:00:00Z", 4},         {"2026-12-17T11:00:00+01:00", 4}, {"2026-12-17T05:00-05:00", 4},
      {"2026-12-17T10:00:00.001Z", 0},     {"2026-12-17T10:00:00.0001Z", 0}, {"2026-12-17T09:30:00-00:31", 0},
      {"2026-12-18T09:59+2359", 4}, {"2026-12-17T09:59:59.9995Z", 4},
  };
  for (const auto& c : instants) {
    EXPECT_EQ(store->History({"", false, "", c.since, 0, 0}, &error).size(), c.runs) << c.since;
    EXPECT_TRUE(error.empty()) << error;
  }
  EXPECT_TRUE(store->History({"", false, "", "yesterday", 0, 0}, &error).empty());
  EXPECT_EQ(error, "not an ISO 8601 date or time: yesterday");
}

// A store of a later version is refused with the reason, and a database
// that holds tables of its own but no schema version is not taken for one.
TEST_P(Store, RefusesWhatItCannotUse) {
  std::string error;
  ASSERT_TRUE(ResultStore::Open(m_where, &error)) << error;
  ASSERT_TRUE(test::Execute(m_where, "UPDATE meta SET value = '99' WHERE key = 'schema_version'", &error)) << error;
  EXPECT_FALSE(ResultStore::Open(m_where, &error));
  EXPECT_EQ(error, m_where + ": schema version 99 is newer than this program's " + std::to_string(kStoreSchemaVersion));

  ASSERT_TRUE(test::Execute(m_where, "DELETE FROM meta", &error)) << error;
  EXPECT_FALSE(ResultStore::Open(m_where, &error));
  EXPECT_EQ(error, m_where + ": no schema version: not a Quilvane results store");
}

// A store of an older version is brought up to this version by the first
// program that opens it to write, keeping its runs; two opening it at once
// upgrade it once; reading alone leaves it as it was.
TEST_P(Store, AnOlderStoreIsBroughtUpToDateAndKeepsItsRuns) {
  // Each version as it was written: without what the later ones added.
  const std::vector<const char*> toVersion2 = {"DROP TABLE diagnoses",
                                               "UPDATE meta SET value = '2' WHERE key = 'schema_version'"};
  std::vector<const char*> toVersion1 = toVersion2;
  toVersion1.insert(toVersion1.end(),
                    {"DROP INDEX runs_by_dut", "DROP INDEX measurements_by_step", "DROP INDEX measurements_failed",
                     "DROP INDEX measurements_figures",
                     "ALTER TABLE runs DROP COLUMN dut",
                     "ALTER TABLE runs DROP COLUMN station", "ALTER TABLE runs DROP COLUMN operator",
                     "ALTER TABLE runs DROP COLUMN limits_name", "ALTER TABLE runs DROP COLUMN limits_version",
                     "ALTER TABLE runs DROP COLUMN limits_hash", "ALTER TABLE measurements DROP COLUMN low",
                     "ALTER TABLE measurements DROP COLUMN high", "ALTER TABLE measurements DROP COLUMN marginal_low",
                     "ALTER TABLE measurements DROP COLUMN marginal_high", "ALTER TABLE measurements DROP COLUMN outcome",
                     "UPDATE meta SET value = '1' WHERE key = 'schema_version'"});
  for (const auto& [version, statements] : {std::pair{std::string("1"), toVersion1}, std::pair{std::string("2"), toVersion2}}) {
    SCOPED_TRACE("from version " + version);
    const std::string where = test::FreshStore(GetParam(), m_dir.Path());
    std::string error;
    std::optional<std::int64_t> run;
    {
      const auto store = ResultStore::Open(where, &error);
      ASSERT_TRUE(store) << error;
      BoardRecord board;
      board.port = "/dev/ttyACM0";
      board.start = "2026-12-01T08:00:00.000Z";
      run = store->BeginRun(board, "host", "quilvane-cli abs", &error);
      ASSERT_TRUE(run) << error;
    }
    for (const char* sql : statements) ASSERT_TRUE(test::Execute(where, sql, &error)) << sql << ": " << error;
    {
      const auto reader = ResultStore::Open(where, &error, ResultStore::Access::ReadOnly);
      ASSERT_TRUE(reader) << error;
      // A reader of a store from before diagnoses finds none, rather than an error.
      EXPECT_EQ(reader->Diagnoses(*run, &error), std::vector<std::string>{});
      EXPECT_EQ(error, "");
    }
    EXPECT_EQ(test::Rows(where, "SELECT value FROM meta"), (std::vector<std::vector<std::string>>{{version}}));
    std::vector<std::thread> openers;
    std::atomic<int> opened{0};
    for (int k = 0; k < 2; ++k) {
      openers.emplace_back([&] {
        std::string why;
        if (ResultStore::Open(where, &why)) ++opened;
      });
    }
    for (std::thread& t : openers) t.join();
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(test::Rows(where, "SELECT value FROM meta"),
              (std::vector<std::vector<std::string>>{{std::to_string(kStoreSchemaVersion)}}));
    EXPECT_EQ(test::Rows(where, "SELECT port, dut, limits_hash FROM runs JOIN boards ON boards.id = runs.board"),
              (std::vector<std::vector<std::string>>{{"/dev/ttyACM0", "NULL", "NULL"}}));
    // The run kept before the upgrade takes its diagnosis after it.
    const auto store = ResultStore::Open(where, &error);
    ASSERT_TRUE(store) << error;
    ASSERT_TRUE(store->AddDiagnosis(*run, {"diagnosis: no fault of the universe explains the board"}, &error)) << error;
    EXPECT_EQ(store->Diagnoses(*run, &error),
              std::vector<std::string>{"diagnosis: no fault of the universe explains the board"});
  }
}

// What cannot be a store is named with the system's reason: a file that is
// not a database, a folder that does not exist, a server that is not there.
TEST(ResultStore, NamesWhatItCannotOpen) {
  TempDir dir;
  dir.Write("text.sqlite", "not a database at all, just text that goes on for a while.......");
  for (const std::string& where : {dir.Path() + "/text.sqlite", dir.Path() + "/no/such/folder/h.sqlite",
                                   std::string("postgresql://postgres@127.0.0.1:1/none")}) {
    std::string error;
    EXPECT_FALSE(ResultStore::Open(where, &error)) << where;
    EXPECT_EQ(error.rfind(where + ": ", 0), 0u) << error;
    EXPECT_GT(error.size(), where.size() + 2) << error;
  }
  // A password on a command line is there for every user of the machine
  // to read: refused, and not repeated.
  const struct {
    const char* where;
    const char* error;
  } urls[] = {
      {"postgresql://postgres:s3cret@127.0.0.1:1/none",
       "postgresql://postgres:***@127.0.0.1:1/none: a password does not belong in the URL; put it in ~/.pgpass"},
      {"postgresql://postgres:s3cret@127.0.0.1:99999/none",
       "postgresql://postgres:***@127.0.0.1:99999/none: a password does not belong in the URL; put it in ~/.pgpass"},
      {"postgresql://u:p@ss/w@rd@host/db", "postgresql://u:***@host/db: a password does not belong in the URL; put it in ~/.pgpass"},
      {"postgresql://postgres@127.0.0.1:99999/none",
       "postgresql://postgres@127.0.0.1:99999/none: port 99999 is not a number from 1 to 65535"},
      {"postgresql://postgres@127.0.0.1:0/none", "postgresql://postgres@127.0.0.1:0/none: port 0 is not a number from 1 to 65535"},
      {"postgresql://[::1]:5x/none", "postgresql://[::1]:5x/none: port 5x is not a number from 1 to 65535"},
  };
  for (const auto& c : urls) {
    std::string error;
    EXPECT_FALSE(ResultStore::Open(c.where, &error)) << c.where;
    EXPECT_EQ(error, c.error);
  }
}

// Reading a store writes nothing to it: a file that holds no store yet is
// not made one, and a file the user may not write is read.
TEST(ResultStore, ReadingNeedsNoWritePermission) {
  TempDir dir;
  dir.Write("empty.sqlite", "");
  std::string error;
  EXPECT_FALSE(ResultStore::Open(dir.Path() + "/empty.sqlite", &error, ResultStore::Access::ReadOnly));
  EXPECT_EQ(error, dir.Path() + "/empty.sqlite: no schema version: not a Quilvane results store");
  EXPECT_EQ(std::filesystem::file_size(dir.Path() + "/empty.sqlite"), 0u);

  const std::string kept = dir.Path() + "/kept.sqlite";
  {
    const auto store = ResultStore::Open(kept, &error);
    ASSERT_TRUE(store) << error;
    const auto run = store->BeginRun(Board("/dev/ttyACM0", "SN1"), "bench", "quilvane-cli real", &error);
    ASSERT_TRUE(run) << error;
    ASSERT_TRUE(store->EndRun(*run, 0, &error)) << error;
  }
  std::filesystem::permissions(kept, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
  const auto reader = ResultStore::Open(kept, &error, ResultStore::Access::ReadOnly);
  ASSERT_TRUE(reader) << error;
  EXPECT_EQ(reader->History({}, &error).size(), 1u) << error;
  std::string refused;
  EXPECT_FALSE(reader->BeginRun(Board("/dev/ttyACM0", "SN1"), "bench", "quilvane-cli real", &refused));
  EXPECT_NE(refused.find("readonly"), std::string::npos) << refused;
}

// Boards on threads of their own, each with its own connection to one store:
// every step of every run is kept, none refused as locked.
TEST_P(Store, WritersOnManyThreadsAllGetThrough) {
  const std::string& path = m_where;
  std::string error;
  ASSERT_TRUE(ResultStore::Open(path, &error)) << error;
  constexpr int kBoards = 8;
  constexpr int kSteps = 40;
  std::vector<std::string> errors(kBoards);
  std::vector<std::thread> threads;
  for (int k = 0; k < kBoards; ++k) {
    threads.emplace_back([&, k] {
      const auto store = ResultStore::Open(path, &errors[k]);
      if (!store) return;
      const auto run = store->BeginRun(Board("/dev/ttyACM" + std::to_string(k), "SN"), "bench", "run", &errors[k]);
      for (int s = 1; run && s <= kSteps && errors[k].empty(); ++s) {
        store->AddStep(*run, s, Step("frame " + std::to_string(s)), nullptr, &errors[k]);
      }
      if (run && errors[k].empty()) store->EndRun(*run, 0, &errors[k]);
    });
  }
  for (std::thread& t : threads) t.join();
  for (const std::string& e : errors) EXPECT_EQ(e, "");
  const auto store = ResultStore::Open(path, &error);
  ASSERT_TRUE(store) << error;
  const std::vector<StoredRun> runs = store->History({}, &error);
  ASSERT_EQ(runs.size(), static_cast<std::size_t>(kBoards));
  for (const StoredRun& r : runs) EXPECT_EQ(store->Steps(r.id, &error).size(), static_cast<std::size_t>(kSteps));
}

// Another connection that holds every writer of the store back until it
// lets go: SQLite's exclusive lock, PostgreSQL's lock on the runs.
class HeldStore {
 public:
  HeldStore(const std::string& where, bool postgres) {
    static int counter = 0;
    m_name = QStringLiteral("test-held-%1").arg(++counter);
    QSqlDatabase db = QSqlDatabase::addDatabase(postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), m_name);
    test::Configure(db, where);
    QSqlQuery q(db);
    m_held = db.open() && q.exec(postgres ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN EXCLUSIVE")) &&
             (!postgres || q.exec(QStringLiteral("LOCK TABLE runs IN ACCESS EXCLUSIVE MODE")));
  }
  ~HeldStore() {
    QSqlDatabase::database(m_name, false).close();
    QSqlDatabase::removeDatabase(m_name);
  }
  bool Held() const { return m_held; }
  bool LetGo() { return QSqlQuery(QSqlDatabase::database(m_name, false)).exec(QStringLiteral("COMMIT")); }

 private:
  QString m_name;
  bool m_held = false;
};

// The threads that drive boards only queue their rows: a database that holds
// every writer back holds none of them up, and every row is kept once it
// lets go.
TEST_P(Store, AWriterQueuesPastADatabaseThatDoesNotAnswer) {
  std::string error;
  ASSERT_TRUE(ResultStore::Open(m_where, &error)) << error;
  std::vector<std::string> problems;
  std::mutex said;
  {
    HeldStore held(m_where, GetParam() == test::kPostgres);
    ASSERT_TRUE(held.Held());
    StoreWriter writer(m_where, [&](const std::string& why) {
      std::lock_guard hold(said);
      problems.push_back(why);
    });
    // Were a call to wait on the database, this thread, which holds the
    // lock, could never get past it.
    const std::uint64_t run = writer.BeginRun(Board("/dev/ttyACM0", "SN1"), "bench", "run 0");
    constexpr int kFrames = 50;
    for (int k = 1; k <= kFrames; ++k) writer.AddStep(run, Step("frame " + std::to_string(k)), nullptr);
    writer.EndRun(run, 0);
    ASSERT_TRUE(held.LetGo());
    EXPECT_TRUE(writer.Flush(StoreWriter::kExitFlushMs));
    EXPECT_FALSE(writer.Failed());
    EXPECT_EQ(writer.Lost(), 0u);
  }
  EXPECT_EQ(problems, std::vector<std::string>{});
  const auto store = ResultStore::Open(m_where, &error);
  ASSERT_TRUE(store) << error;
  const std::vector<StoredRun> runs = store->History({}, &error);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(store->Steps(runs[0].id, &error).size(), 50u);
  EXPECT_EQ(runs[0].exitStatus, 0);
}

// A queue that is full drops what does not fit, counts it and says so once;
// what did fit is kept.
TEST_P(Store, AWriterThatFallsBehindSaysSoOnce) {
  std::string error;
  ASSERT_TRUE(ResultStore::Open(m_where, &error)) << error;
  std::vector<std::string> problems;
  std::mutex said;
  std::size_t lost = 0;
  {
    HeldStore held(m_where, GetParam() == test::kPostgres);
    ASSERT_TRUE(held.Held());
    StoreWriter writer(
        m_where,
        [&](const std::string& why) {
          std::lock_guard hold(said);
          problems.push_back(why);
        },
        4);
    const std::uint64_t run = writer.BeginRun(Board("/dev/ttyACM0", "SN1"), "bench", "run 0");
    for (int k = 1; k <= 20; ++k) writer.AddStep(run, Step("frame " + std::to_string(k)), nullptr);
    ASSERT_TRUE(held.LetGo());
    writer.Flush(StoreWriter::kExitFlushMs);
    EXPECT_TRUE(writer.Failed());
    // 21 requests into a queue of 4: the writer may have taken the first
    // off the queue before the lock held it, so one more may have fitted.
    lost = writer.Lost();
    EXPECT_GE(lost, 16u);
    EXPECT_LE(lost, 17u);
  }
  EXPECT_EQ(problems, std::vector<std::string>{"the store falls behind; steps are not being kept"});
  const auto store = ResultStore::Open(m_where, &error);
  ASSERT_TRUE(store) << error;
  const std::vector<StoredRun> runs = store->History({}, &error);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(store->Steps(runs[0].id, &error).size(), 20u - lost);
}
