#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Records.h"
#include "Trend.h"
#include "Yield.h"

namespace quilvane {

// The version of the schema this program writes; an older store is brought
// up to it when opened, a newer one is refused.
inline constexpr int kStoreSchemaVersion = 3;

struct StoredRun {
  std::int64_t id = 0;
  std::string started;
  std::string ended;  // empty: the run did not end (the program was killed)
  std::string host;
  std::string port;
  std::string serial;
  std::string commandLine;
  std::optional<int> exitStatus;
  // The worst outcome of its steps: "passed" when it has none worse.
  std::string outcome;
};

struct StoredStep {
  std::int64_t id = 0;
  int seq = 0;
  std::string command;
  std::string started;
  std::int64_t durationMs = 0;
  std::string outcome;
  std::string verdict;
  std::optional<int> bytes;
  bool hasSpectrum = false;
};

struct HistoryFilter {
  std::string board;  // a serial number or a port; empty: every board
  bool failedOnly = false;
  std::string outcome;  // a run's worst outcome ("passed", "failed", "error", "cut"); empty: any
  std::string since;  // ISO 8601 date or time; empty: from the start
  int limit = 0;      // 0: no limit
  std::int64_t run = 0;  // that run alone; 0: any
};

// Every run kept in a database through Qt SQL: an SQLite file, or a
// PostgreSQL database shared by several stations. A store is used from the
// thread that opened it; each has a connection of its own.
class ResultStore {
 public:
  // Reading alone makes no schema and needs no permission to write.
  enum class Access { ReadWrite, ReadOnly };
  // where: a file name, or postgresql://USER@HOST[:PORT]/DB.
  static std::unique_ptr<ResultStore> Open(const std::string& where, std::string* error,
                                           Access access = Access::ReadWrite);
  ~ResultStore();
  ResultStore(const ResultStore&) = delete;
  ResultStore& operator=(const ResultStore&) = delete;

  // A run's steps are kept as they happen, each in a transaction of its
  // own, so that a program killed mid-run leaves every step before.
  std::optional<std::int64_t> BeginRun(const BoardRecord& board, const std::string& host,
                                       const std::string& commandLine, std::string* error);
  bool AddStep(std::int64_t run, int seq, const CommandRecord& step, const Spectrum* spectrum, std::string* error);
  bool EndRun(std::int64_t run, int exitStatus, std::string* error);
  // A diagnosis of the run's battery, its lines after any it holds already
  // (a repeated battery is diagnosed each time), in one transaction.
  bool AddDiagnosis(std::int64_t run, const std::vector<std::string>& lines, std::string* error);

  std::vector<StoredRun> History(const HistoryFilter& filter, std::string* error);
  // The same runs handed over one at a time as the database gives them, so
  // that a long history is never held whole; each returns false to stop.
  bool EachRun(const HistoryFilter& filter, const std::function<bool(const StoredRun&)>& each, std::string* error);
  // The line `history` prints for each of the same runs: "run ID: STARTED
  // HOST PORT SERIAL COMMAND-LINE -> OUTCOME", a dash for what is not known,
  // "unfinished" for a run that has not ended.
  bool EachHistoryLine(const HistoryFilter& filter, const std::function<bool(const std::string&)>& each,
                       std::string* error);
  std::vector<StoredStep> Steps(std::int64_t run, std::string* error);
  // The diagnosis lines kept with a run, in their order.
  std::vector<std::string> Diagnoses(std::int64_t run, std::string* error);
  // The spectrum kept with a step: its parts as far as they arrived.
  std::optional<Spectrum> StoredSpectrum(std::int64_t step, std::string* error);
  // The spectrum a run kept at step `seq`, or at its last step that kept
  // one when seq is 0 (*seqFound says which); the error names what is not
  // there ("no run 7", "run 7 step 2 kept no spectrum").
  std::optional<Spectrum> KeptSpectrum(std::int64_t run, int seq, int* seqFound, std::string* error);

  // Yield over the runs a filter picks, each part an aggregate the
  // database computes (docs/yield.md): the store is never read into memory.
  bool CountYield(const YieldFilter& filter, YieldCounts& counts, std::string* error);
  // The boards tested more than once, by unit, as the database gives them.
  bool EachRetest(const YieldFilter& filter, const std::function<bool(const YieldRetest&)>& each,
                  std::string* error);
  // The causes of the failed runs, most runs first.
  bool YieldCauses(const YieldFilter& filter, std::vector<YieldCause>& causes, std::string* error);
  // Each limited figure under each set of its limits, in the order of
  // kNamedFigures.
  bool YieldFigures(const YieldFilter& filter, std::vector<YieldFigure>& figures, std::string* error);
  // The four at once, for a report that is written whole.
  bool Yield(const YieldFilter& filter, YieldReport& report, std::string* error);
  // Each measured step's value of the figure `name` (a key of
  // kNamedFigures), oldest first.
  bool EachTrendPoint(const std::string& name, const YieldFilter& filter,
                      const std::function<bool(const TrendPoint&)>& each, std::string* error);
  // The same points gathered for a chart drawn whole, with the figure's
  // name and unit.
  bool Trend(const std::string& name, const YieldFilter& filter, TrendData& data, std::string* error);

 private:
  explicit ResultStore(std::string connection) : m_connection(std::move(connection)) {}
  bool Prepare(Access access, std::string* error);

  std::string m_connection;
  int m_version = kStoreSchemaVersion;  // as opened: a reader leaves an older store as it was
};

// A store's location as messages show it: a URL's password as ***.
std::string ShownLocation(const std::string& where);
// Why a postgresql:// URL's port cannot be one; empty when it can.
std::string LocationProblem(const std::string& where);

// The line `show` prints for a step.
std::string StepLine(const StoredStep& step);

}  // namespace quilvane
