#include "Store.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <string_view>

#include "CommandLine.h"
#include "Limits.h"
#include "Protocol.h"
#include "StoreSql.h"

namespace quilvane {

namespace {

using store::Fail;
using store::Q;
using store::S;
using store::Why;

// The schema as this program writes it; `id` columns are given by the
// database: INTEGER PRIMARY KEY in SQLite, an identity in PostgreSQL.
struct Dialect {
  const char* id;
  const char* blob;
};
constexpr Dialect kSqlite{"INTEGER PRIMARY KEY", "BLOB"};
constexpr Dialect kPostgres{"BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY", "BYTEA"};

QStringList SchemaStatements(const Dialect& d) {
  const QString id = QLatin1String(d.id);
  const QString blob = QLatin1String(d.blob);
  return {
      QStringLiteral("CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL)"),
      QStringLiteral("CREATE TABLE boards(id %1, port TEXT, product TEXT, serial TEXT, board_id TEXT)").arg(id),
      QStringLiteral("CREATE TABLE runs(id %1, board BIGINT REFERENCES boards(id), host TEXT, started TEXT, "
                     "ended TEXT, command_line TEXT, exit_status INTEGER, outcome TEXT NOT NULL DEFAULT 'passed')")
          .arg(id),
      QStringLiteral("CREATE TABLE steps(id %1, run BIGINT NOT NULL REFERENCES runs(id), seq INTEGER NOT NULL, "
                     "command TEXT NOT NULL, started TEXT, duration_ms BIGINT, outcome TEXT NOT NULL, verdict TEXT, "
                     "bytes INTEGER)")
          .arg(id),
      QStringLiteral("CREATE TABLE spectra(step BIGINT PRIMARY KEY REFERENCES steps(id), re %1, im %1, "
                     "re_count INTEGER NOT NULL, im_count INTEGER NOT NULL)")
          .arg(blob),
      QStringLiteral("CREATE TABLE measurements(step BIGINT NOT NULL REFERENCES steps(id), name TEXT NOT NULL, "
                     "value DOUBLE PRECISION)"),
      QStringLiteral("CREATE INDEX steps_by_run ON steps(run, seq)"),
      QStringLiteral("CREATE INDEX runs_by_board ON runs(board, started)"),
      QStringLiteral("CREATE INDEX runs_by_outcome ON runs(outcome, id)"),
  };
}

// What version 2 adds to version 1: the unit under test, the station, the
// operator and the limits in force with each run; each measured figure's
// limits and outcome. Every new column may be NULL, so that a run without
// them reads as before; a store of version 1 gets them when a writer opens it.
QStringList Version2Statements() {
  QStringList statements;
  for (const char* column : {"dut", "station", "operator", "limits_name", "limits_version", "limits_hash"}) {
    statements << QStringLiteral("ALTER TABLE runs ADD COLUMN %1 TEXT").arg(QLatin1String(column));
  }
  for (const char* column : {"low", "high", "marginal_low", "marginal_high"}) {
    statements << QStringLiteral("ALTER TABLE measurements ADD COLUMN %1 DOUBLE PRECISION").arg(QLatin1String(column));
  }
  statements << QStringLiteral("ALTER TABLE measurements ADD COLUMN outcome TEXT")
             << QStringLiteral("CREATE INDEX measurements_by_step ON measurements(step)")
             << QStringLiteral("CREATE INDEX runs_by_dut ON runs(dut, id)");
  return statements;
}

// What version 3 adds: the diagnosis of a run's battery, a row per line.
QStringList Version3Statements() {
  return {
      QStringLiteral("CREATE TABLE diagnoses(run BIGINT NOT NULL REFERENCES runs(id), line_no INTEGER NOT NULL, "
                     "line TEXT NOT NULL)"),
      QStringLiteral("CREATE INDEX diagnoses_by_run ON diagnoses(run, line_no)"),
  };
}

// A transaction that takes the write lock at its start: one that began to
// read and then wanted to write could only fail when another writer is at
// work, where this one waits its turn.
bool Begin(QSqlDatabase& db, std::string* error) {
  QSqlQuery q(db);
  const bool sqlite = db.driverName() == QLatin1String("QSQLITE");
  return q.exec(sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN")) || Fail(error, Why(q.lastError()));
}

bool Commit(QSqlDatabase& db, std::string* error) {
  QSqlQuery q(db);
  return q.exec(QStringLiteral("COMMIT")) || Fail(error, Why(q.lastError()));
}

void Rollback(QSqlDatabase& db) { QSqlQuery(db).exec(QStringLiteral("ROLLBACK")); }

// Brings a store up to this program's version in one transaction, the
// version read again inside it: two programs opening an old store at once
// upgrade it once.
bool Upgrade(QSqlDatabase& db, int& version, std::string* error) {
  if (!Begin(db, error)) return false;
  QSqlQuery q(db);
  // SQLite's transaction holds the write lock already; PostgreSQL's takes
  // the row, so that a second upgrader waits and then reads the new version.
  const bool sqlite = db.driverName() == QLatin1String("QSQLITE");
  if (!q.exec(sqlite ? QStringLiteral("SELECT value FROM meta WHERE key = 'schema_version'")
                     : QStringLiteral("SELECT value FROM meta WHERE key = 'schema_version' FOR UPDATE")) ||
      !q.next()) {
    Rollback(db);
    return Fail(error, Why(q.lastError()));
  }
  version = q.value(0).toInt();
  q.finish();
  QStringList statements;
  if (version < 2) statements << Version2Statements();
  if (version < 3) statements << Version3Statements();
  for (const QString& statement : statements) {
    if (!q.exec(statement)) {
      const std::string why = Why(q.lastError());
      Rollback(db);
      return Fail(error, "cannot bring the store up to schema version " + std::to_string(kStoreSchemaVersion) +
                             ": " + why);
    }
  }
  q.prepare(QStringLiteral("UPDATE meta SET value = ? WHERE key = 'schema_version'"));
  q.addBindValue(QString::number(kStoreSchemaVersion));
  if (!q.exec()) {
    Rollback(db);
    return Fail(error, Why(q.lastError()));
  }
  if (!Commit(db, error)) return false;
  version = kStoreSchemaVersion;
  return true;
}

// A part as the store keeps it: 1024 little-endian 16-bit values, the bins
// that did not arrive as 0; NULL for a part that was not fetched.
QVariant PartBlob(const SpectrumPart& part) {
  if (!part.fetched) return QVariant(QMetaType(QMetaType::QByteArray));
  QByteArray bytes(kBinCount * 2, '\0');
  for (int b = 0; b < kBinCount; ++b) {
    const auto v = static_cast<std::uint16_t>(part.Has(b) ? part.values[static_cast<std::size_t>(b)] : 0);
    bytes[2 * b] = static_cast<char>(v & 0xFF);
    bytes[2 * b + 1] = static_cast<char>(v >> 8);
  }
  return bytes;
}

void TakePart(const QVariant& blob, int count, SpectrumPart& part) {
  const QByteArray bytes = blob.toByteArray();
  if (blob.isNull() || bytes.size() != kBinCount * 2) return;
  part.fetched = true;
  part.arrived = std::clamp(count, 0, kBinCount);
  for (int b = 0; b < kBinCount; ++b) {
    const auto lo = static_cast<std::uint8_t>(bytes[2 * b]);
    const auto hi = static_cast<std::uint8_t>(bytes[2 * b + 1]);
    part.values[static_cast<std::size_t>(b)] = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | hi << 8));
  }
}

// A run that failed or erred, as the index of such runs names it.
constexpr const char* kFailedRun = "outcome IN ('failed', 'error')";

// A run keeps the worst outcome of its steps as they come, so that history
// reads one column instead of every step of every run; the ranks are the
// judge's severities.
const char* kRankOfRun =
    "CASE outcome WHEN 'error' THEN 4 WHEN 'failed' THEN 3 WHEN 'cut' THEN 2 WHEN 'skipped' THEN 1 ELSE 0 END";

// The id of the row an INSERT ... RETURNING id made: PostgreSQL's driver has
// no last insert id for tables without OIDs.
std::optional<std::int64_t> Returned(QSqlQuery& q) {
  if (!q.exec() || !q.next()) return std::nullopt;
  const std::int64_t id = q.value(0).toLongLong();
  // SQLite holds the statement open until told it is done, and a commit
  // with a statement open fails.
  q.finish();
  return id;
}

constexpr std::string_view kPostgresScheme = "postgresql://";

struct UrlParts {
  std::string beforePassword;  // "postgresql://USER:"
  std::string password;
  std::string afterPassword;   // "@HOST[:PORT]/DB"
  std::string port;            // as written; empty when not given
};

// A postgresql:// URL cut by hand rather than by QUrl, which gives up on a
// URL with a bad port and would then let its password through. The user
// ends at the last '@', so that a password holding one is still all hidden.
std::optional<UrlParts> CutUrl(const std::string& where) {
  if (where.rfind(kPostgresScheme, 0) != 0) return std::nullopt;
  UrlParts parts;
  const std::size_t at = where.rfind('@');
  const std::size_t hostStart = at == std::string::npos ? kPostgresScheme.size() : at + 1;
  if (at != std::string::npos) {
    const std::size_t colon = where.find(':', kPostgresScheme.size());
    if (colon < at) {
      parts.beforePassword = where.substr(0, colon + 1);
      parts.password = where.substr(colon + 1, at - colon - 1);
      parts.afterPassword = where.substr(at);
    }
  }
  const std::size_t hostEnd = std::min(where.find_first_of("/?", hostStart), where.size());
  const std::string host = where.substr(hostStart, hostEnd - hostStart);
  const std::size_t bracket = host.rfind(']');
  const std::size_t colon = host.rfind(':');
  if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) parts.port = host.substr(colon + 1);
  return parts;
}

// The runs a filter picks, newest first.
bool RunsQuery(const HistoryFilter& filter, bool sqlite, QString& sql, QVariantList& binds, std::string* error) {
  sql = QStringLiteral(
      "SELECT r.id, r.started, r.ended, r.host, b.port, b.serial, r.command_line, r.exit_status, r.outcome "
      "FROM runs r LEFT JOIN boards b ON b.id = r.board WHERE 1 = 1");
  if (!filter.board.empty()) {
    sql += QStringLiteral(" AND (b.serial = ? OR b.port = ?)");
    binds << Q(filter.board) << Q(filter.board);
  }
  if (filter.failedOnly) {
    // SQLite without statistics would rather read the outcome index and
    // sort; likely() leaves it the index of failed runs, in order.
    sql += sqlite ? QStringLiteral(" AND likely(r.%1)").arg(QLatin1String(kFailedRun))
                  : QStringLiteral(" AND r.") + QLatin1String(kFailedRun);
  }
  if (!filter.outcome.empty()) {
    sql += QStringLiteral(" AND r.outcome = ?");
    binds << Q(filter.outcome);
  }
  if (!filter.since.empty()) {
    // Every start is kept in one form, UTC to the millisecond, so that the
    // texts compare as the instants do.
    const std::optional<std::string> since = SinceInstant(filter.since);
    if (!since) return Fail(error, "not an ISO 8601 date or time: " + filter.since);
    sql += QStringLiteral(" AND r.started >= ?");
    binds << Q(*since);
  }
  if (filter.run > 0) {
    sql += QStringLiteral(" AND r.id = ?");
    binds << QVariant::fromValue(filter.run);
  }
  sql += QStringLiteral(" ORDER BY r.id DESC");
  if (filter.limit > 0) sql += QStringLiteral(" LIMIT %1").arg(filter.limit);
  return true;
}

// The same rows through the SQLite driver's own handle, as UTF-8.
bool EachSqliteRun(QSqlDatabase& db, const QString& sql, const QVariantList& binds,
                   const std::function<bool(const StoredRun&)>& each, std::string* error) {
  const QVariant handle = db.driver()->handle();
  if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) return Fail(error, "no SQLite connection");
  sqlite3* raw = *static_cast<sqlite3* const*>(handle.constData());
  const QByteArray text = sql.toUtf8();
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(raw, text.constData(), static_cast<int>(text.size()), &statement, nullptr) != SQLITE_OK) {
    return Fail(error, sqlite3_errmsg(raw));
  }
  const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> finalize(statement, sqlite3_finalize);
  for (int i = 0; i < static_cast<int>(binds.size()); ++i) {
    const QVariant& v = binds[i];
    if (v.typeId() == QMetaType::QString) {
      const QByteArray utf8 = v.toString().toUtf8();
      sqlite3_bind_text(statement, i + 1, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    } else {
      sqlite3_bind_int64(statement, i + 1, v.toLongLong());
    }
  }
  const auto column = [statement](int c, std::string& into) {
    const unsigned char* value = sqlite3_column_text(statement, c);
    into.assign(value == nullptr ? "" : reinterpret_cast<const char*>(value),
                static_cast<std::size_t>(sqlite3_column_bytes(statement, c)));
  };
  StoredRun r;
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
    r.id = sqlite3_column_int64(statement, 0);
    column(1, r.started);
    column(2, r.ended);
    column(3, r.host);
    column(4, r.port);
    column(5, r.serial);
    column(6, r.commandLine);
    r.exitStatus.reset();
    if (sqlite3_column_type(statement, 7) != SQLITE_NULL) r.exitStatus = sqlite3_column_int(statement, 7);
    column(8, r.outcome);
    if (!each(r)) return true;
  }
  return step == SQLITE_DONE || Fail(error, sqlite3_errmsg(raw));
}

// The same rows through the PostgreSQL driver's own connection: a cursor
// read a block at a time, so that memory stays flat, each value as the
// server sent it.
bool EachPostgresRun(QSqlDatabase& db, const QString& sql, const QVariantList& binds,
                     const std::function<bool(const StoredRun&)>& each, std::string* error) {
  const QVariant handle = db.driver()->handle();
  // Qt names the type by libpq's struct.
  if (!handle.isValid() || (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0)) {
    return Fail(error, "no PostgreSQL connection");
  }
  PGconn* raw = *static_cast<PGconn* const*>(handle.constData());
  const auto run = [raw, error](const QByteArray& command, const std::vector<QByteArray>& params,
                                ExecStatusType wanted) -> std::unique_ptr<PGresult, void (*)(PGresult*)> {
    std::vector<const char*> values;
    for (const QByteArray& p : params) values.push_back(p.constData());
    std::unique_ptr<PGresult, void (*)(PGresult*)> result(
        PQexecParams(raw, command.constData(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                     nullptr, 0),
        PQclear);
    if (PQresultStatus(result.get()) != wanted) {
      Fail(error, QString::fromUtf8(PQerrorMessage(raw)).simplified().toStdString());
      result.reset();
    }
    return result;
  };
  // The placeholders as libpq numbers them.
  QString numbered;
  std::vector<QByteArray> params;
  for (const QChar c : sql) {
    if (c != QLatin1Char('?')) {
      numbered += c;
      continue;
    }
    numbered += QLatin1Char('$') + QString::number(params.size() + 1);
    params.push_back(binds[static_cast<qsizetype>(params.size())].toString().toUtf8());
  }
  if (!run("BEGIN", {}, PGRES_COMMAND_OK)) return false;
  bool read = false;
  if (run("DECLARE quilvane_history NO SCROLL CURSOR FOR " + numbered.toUtf8(), params, PGRES_COMMAND_OK)) {
    const auto text = [](const PGresult* rows, int row, int c, std::string& into) {
      into.assign(PQgetvalue(rows, row, c), static_cast<std::size_t>(PQgetlength(rows, row, c)));
    };
    StoredRun r;
    bool more = true;
    while (more) {
      const auto rows = run("FETCH FORWARD 4096 FROM quilvane_history", {}, PGRES_TUPLES_OK);
      if (!rows) break;
      const int count = PQntuples(rows.get());
      for (int row = 0; row < count && more; ++row) {
        r.id = std::strtoll(PQgetvalue(rows.get(), row, 0), nullptr, 10);
        text(rows.get(), row, 1, r.started);
        text(rows.get(), row, 2, r.ended);
        text(rows.get(), row, 3, r.host);
        text(rows.get(), row, 4, r.port);
        text(rows.get(), row, 5, r.serial);
        text(rows.get(), row, 6, r.commandLine);
        r.exitStatus.reset();
        if (PQgetisnull(rows.get(), row, 7) == 0) r.exitStatus = std::atoi(PQgetvalue(rows.get(), row, 7));
        text(rows.get(), row, 8, r.outcome);
        more = each(r);
      }
      read = true;
      more = more && count > 0;
    }
  }
  // Only a read: nothing to keep, and a failed one leaves the connection
  // as it found it.
  run("ROLLBACK", {}, PGRES_COMMAND_OK);
  return read;
}

void AppendHistoryLine(const StoredRun& run, std::string& line) {
  const auto field = [&line](const std::string& s) {
    line += s.empty() ? std::string_view("-") : std::string_view(s);
  };
  line += "run ";
  line += std::to_string(run.id);
  line += ": ";
  for (const std::string* s : {&run.started, &run.host, &run.port, &run.serial}) {
    field(*s);
    line += ' ';
  }
  field(run.commandLine);
  line += " -> ";
  line += run.ended.empty() ? std::string_view("unfinished") : std::string_view(run.outcome);
}

}  // namespace

std::string ShownLocation(const std::string& where) {
  const std::optional<UrlParts> parts = CutUrl(where);
  if (!parts || parts->password.empty()) return where;
  return parts->beforePassword + "***" + parts->afterPassword;
}

std::string LocationProblem(const std::string& where) {
  const std::optional<UrlParts> parts = CutUrl(where);
  if (!parts || parts->port.empty()) return {};
  const bool digits = parts->port.size() <= 5 && parts->port.find_first_not_of("0123456789") == std::string::npos;
  if (!digits || std::stoi(parts->port) < 1 || std::stoi(parts->port) > 65535) {
    return "port " + parts->port + " is not a number from 1 to 65535";
  }
  return {};
}

std::unique_ptr<ResultStore> ResultStore::Open(const std::string& where, std::string* error, Access access) {
  static std::atomic<int> counter{0};
  const QString name = QStringLiteral("quilvane-store-%1").arg(++counter);
  const QString location = Q(where);
  const bool postgres = location.startsWith(QLatin1String("postgresql://"));
  const QString driver = postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
  const std::string shown = ShownLocation(where);
  if (!QSqlDatabase::isDriverAvailable(driver)) {
    Fail(error, shown + ": the Qt SQL driver " + driver.toStdString() + " is not installed");
    return nullptr;
  }
  if (const std::optional<UrlParts> parts = CutUrl(where); parts && !parts->password.empty()) {
    // A command line or an environment is readable by others on the machine.
    Fail(error, shown + ": a password does not belong in the URL; put it in ~/.pgpass");
    return nullptr;
  }
  if (const std::string problem = LocationProblem(where); !problem.empty()) {
    Fail(error, shown + ": " + problem);
    return nullptr;
  }
  std::unique_ptr<ResultStore> store(new ResultStore(name.toStdString()));
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, name);
    if (postgres) {
      const QUrl url(location);
      db.setHostName(url.host());
      if (url.port() > 0) db.setPort(url.port());
      db.setUserName(url.userName());
      db.setDatabaseName(url.path().mid(1));
    } else if (access == Access::ReadOnly && !QFileInfo(QFileInfo(location).absolutePath()).isWritable() &&
               !QFileInfo::exists(location + QStringLiteral("-wal"))) {
      // SQLite reads a WAL store through an index file beside it, which it
      // must make when no writer has the store open, and cannot in a folder
      // the user may not write. No writer has it open (it would have its
      // -wal file there): the store is read as it stands.
      db.setDatabaseName(QStringLiteral("file:") + QString::fromLatin1(QUrl::toPercentEncoding(location, "/")) +
                         QStringLiteral("?immutable=1"));
      db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
    } else {
      db.setDatabaseName(location);
      // Writers of other programs wait for each other instead of failing.
      db.setConnectOptions(access == Access::ReadOnly ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000;QSQLITE_OPEN_READONLY")
                                                      : QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
    }
    if (!db.open()) {
      Fail(error, shown + ": " + Why(db.lastError()));
      return nullptr;
    }
  }
  if (!store->Prepare(access, error)) {
    if (error != nullptr) *error = shown + ": " + *error;
    return nullptr;
  }
  return store;
}

ResultStore::~ResultStore() {
  {
    QSqlDatabase db = QSqlDatabase::database(Q(m_connection), false);
    db.close();
  }
  QSqlDatabase::removeDatabase(Q(m_connection));
}

bool ResultStore::Prepare(Access access, std::string* error) {
  QSqlDatabase db = QSqlDatabase::database(Q(m_connection), false);
  QSqlQuery q(db);
  const bool sqlite = db.driverName() == QLatin1String("QSQLITE");
  const bool writing = access == Access::ReadWrite;
  if (sqlite && writing) {
    // Readers never stop a writer, and a commit survives a crash of the program.
    for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", "PRAGMA foreign_keys=ON"}) {
      if (!q.exec(QLatin1String(pragma))) return Fail(error, Why(q.lastError()));
    }
  }
  // PostgreSQL compiles a query it costs high enough, which takes longer
  // (tens to hundreds of ms) than the store's queries then take to run.
  if (!sqlite) q.exec(QStringLiteral("SET jit = off"));
  if (writing && !db.tables().contains(QStringLiteral("meta"))) {
    if (!Begin(db, error)) return false;
    for (const QString& statement : SchemaStatements(sqlite ? kSqlite : kPostgres)) {
      if (!q.exec(statement)) {
        const std::string why = Why(q.lastError());
        Rollback(db);
        // Another program made the schema at the same moment: use theirs.
        if (db.tables().contains(QStringLiteral("meta"))) break;
        return Fail(error, why);
      }
    }
    q.prepare(QStringLiteral("INSERT INTO meta(key, value) VALUES ('schema_version', ?)"));
    q.addBindValue(QString::number(1));
    if (db.tables().contains(QStringLiteral("meta")) && !q.exec()) {
      Rollback(db);
    } else if (!Commit(db, error)) {
      return false;
    }
  }
  if (!q.exec(QStringLiteral("SELECT value FROM meta WHERE key = 'schema_version'")) || !q.next()) {
    return Fail(error, "no schema version: not a Quilvane results store");
  }
  int version = q.value(0).toInt();
  q.finish();
  if (version > kStoreSchemaVersion) {
    return Fail(error, "schema version " + std::to_string(version) + " is newer than this program's " +
                           std::to_string(kStoreSchemaVersion));
  }
  if (writing && version < kStoreSchemaVersion && !Upgrade(db, version, error)) return false;
  m_version = version;
  // The failed runs, newest first, straight from an index: history --failed
  // then reads the newest few of many without sorting them all. An index
  // adds nothing a reader of version 1 could trip on, and a store that
  // cannot take it (read-only, another writer making it) reads the same rows.
  if (writing) q.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS runs_failed ON runs(id) WHERE ") + QLatin1String(kFailedRun));
  // The figures that failed their limits, by step: yield names the causes
  // of the failed runs from these few rows rather than from every figure.
  if (writing && version >= 2) {
    q.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS measurements_failed ON measurements(step) WHERE outcome = 'failed'"));
    // Each figure under each set of its limits with what yield sums of it,
    // in one index: the figures are read from it alone, grouped as it
    // orders them.
    q.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS measurements_figures ON measurements(name, low, high, step, value, "
                          "outcome)"));
  }
  return true;
}

std::optional<std::int64_t> ResultStore::BeginRun(const BoardRecord& board, const std::string& host,
                                                  const std::string& commandLine, std::string* error) {
  QSqlDatabase db = QSqlDatabase::database(Q(m_connection), false);
  if (!Begin(db, error)) return std::nullopt;
  QSqlQuery q(db);
  std::optional<std::int64_t> boardId;
  q.prepare(QStringLiteral("SELECT id FROM boards WHERE port = ? AND product = ? AND serial = ? AND board_id = ?"));
  for (const std::string* v : {&board.port, &board.product, &board.serial, &board.boardId}) q.addBindValue(Q(*v));
  if (q.exec() && q.next()) boardId = q.value(0).toLongLong();
  if (!boardId) {
    q.prepare(QStringLiteral("INSERT INTO boards(port, product, serial, board_id) VALUES (?, ?, ?, ?) RETURNING id"));
    for (const std::string* v : {&board.port, &board.product, &board.serial, &board.boardId}) q.addBindValue(Q(*v));
    boardId = Returned(q);
  }
  std::optional<std::int64_t> run;
  if (boardId) {
    q.prepare(QStringLiteral("INSERT INTO runs(board, host, started, command_line, dut, station, operator, limits_name, "
                             "limits_version, limits_hash) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"));
    q.addBindValue(QVariant::fromValue(*boardId));
    q.addBindValue(Q(host));
    q.addBindValue(Q(board.start));
    q.addBindValue(Q(commandLine));
    for (const std::string* v : {&board.dut, &board.station, &board.operatorName, &board.limitsName,
                                 &board.limitsVersion, &board.limitsHash}) {
      q.addBindValue(v->empty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(Q(*v)));
    }
    run = Returned(q);
  }
  if (!run) {
    Fail(error, Why(q.lastError()));
    Rollback(db);
    return std::nullopt;
  }
  if (!Commit(db, error)) return std::nullopt;
  return run;
}

bool ResultStore::AddStep(std::int64_t run, int seq, const CommandRecord& step, const Spectrum* spectrum,
                          std::string* error) {
  QSqlDatabase db = QSqlDatabase::database(Q(m_connection), false);
  if (!Begin(db, error)) return false;
  QSqlQuery q(db);
  const auto abandon = [&](const QSqlError& e) {
    Rollback(db);
    return Fail(error, Why(e));
  };
  const StepOutcome outcome = OutcomeOf(step);
  q.prepare(QStringLiteral("INSERT INTO steps(run, seq, command, started, duration_ms, outcome, verdict, bytes) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"));
  q.addBindValue(QVariant::fromValue(run));
  q.addBindValue(seq);
  q.addBindValue(Q(step.command));
  q.addBindValue(Q(step.start));
  q.addBindValue(QVariant::fromValue(static_cast<qlonglong>(std::llround(step.seconds * 1000.0))));
  q.addBindValue(QLatin1String(StepOutcomeName(outcome)));
  q.addBindValue(step.verdict ? QVariant(Q(*step.verdict)) : QVariant(QMetaType(QMetaType::QString)));
  q.addBindValue(step.bytes ? QVariant(*step.bytes) : QVariant(QMetaType(QMetaType::Int)));
  const std::optional<std::int64_t> id = Returned(q);
  if (!id) return abandon(q.lastError());
  const QVariant stepId = QVariant::fromValue(*id);
  if (Severity(outcome) > 0) {
    q.prepare(QStringLiteral("UPDATE runs SET outcome = ? WHERE id = ? AND %1 < ?").arg(QLatin1String(kRankOfRun)));
    q.addBindValue(QLatin1String(StepOutcomeName(outcome)));
    q.addBindValue(QVariant::fromValue(run));
    q.addBindValue(Severity(outcome));
    if (!q.exec()) return abandon(q.lastError());
  }
  if (spectrum != nullptr && (spectrum->re.fetched || spectrum->im.fetched)) {
    q.prepare(QStringLiteral("INSERT INTO spectra(step, re, im, re_count, im_count) VALUES (?, ?, ?, ?, ?)"));
    q.addBindValue(stepId);
    q.addBindValue(PartBlob(spectrum->re));
    q.addBindValue(PartBlob(spectrum->im));
    // The store keeps a part's values as a run from bin 0: a part with a
    // record that was not a value keeps the bins before it.
    q.addBindValue(spectrum->re.fetched ? spectrum->re.FirstMissing() : 0);
    q.addBindValue(spectrum->im.fetched ? spectrum->im.FirstMissing() : 0);
    if (!q.exec()) return abandon(q.lastError());
  }
  const QVariant noNumber(QMetaType(QMetaType::Double));
  const auto number = [&](std::optional<double> v) { return v && std::isfinite(*v) ? QVariant(*v) : noNumber; };
  for (const MeasureOutcome& m : step.measures) {
    if (!m.measurement) continue;
    for (const NamedFigure& f : kNamedFigures) {
      const auto check = std::find_if(m.limits.begin(), m.limits.end(),
                                      [&](const LimitCheck& c) { return c.limit.key == f.key; });
      const bool limited = check != m.limits.end();
      q.prepare(QStringLiteral("INSERT INTO measurements(step, name, value, low, high, marginal_low, marginal_high, "
                               "outcome) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
      q.addBindValue(stepId);
      q.addBindValue(QLatin1String(f.key));
      q.addBindValue(number((*m.measurement).*f.value));
      q.addBindValue(limited ? number(check->limit.low) : noNumber);
      q.addBindValue(limited ? number(check->limit.high) : noNumber);
      q.addBindValue(limited ? number(check->limit.marginalLow) : noNumber);
      q.addBindValue(limited ? number(check->limit.marginalHigh) : noNumber);
      q.addBindValue(limited ? QVariant(QLatin1String(LimitOutcomeName(check->outcome)))
                             : QVariant(QMetaType(QMetaType::QString)));
      if (!q.exec()) return abandon(q.lastError());
    }
  }
  return Commit(db, error);
}

bool ResultStore::EndRun(std::int64_t run, int exitStatus, std::string* error) {
  QSqlQuery q(QSqlDatabase::database(Q(m_connection), false));
  q.prepare(QStringLiteral("UPDATE runs SET ended = ?, exit_status = ? WHERE id = ?"));
  q.addBindValue(Q(NowIso8601()));
  q.addBindValue(exitStatus);
  q.addBindValue(QVariant::fromValue(run));
  return q.exec() || Fail(error, Why(q.lastError()));
}

bool ResultStore::AddDiagnosis(std::int64_t run, const std::vector<std::string>& lines, std::string* error) {
  QSqlDatabase db = QSqlDatabase::database(Q(m_connection), false);
  if (!Begin(db, error)) return false;
  QSqlQuery q(db);
  q.prepare(QStringLiteral("SELECT COALESCE(MAX(line_no), 0) FROM diagnoses WHERE run = ?"));
  q.addBindValue(QVariant::fromValue(run));
  if (!q.exec() || !q.next()) {
    const std::string why = Why(q.lastError());
    Rollback(db);
    return Fail(error, why);
  }
  int lineNo = q.value(0).toInt();
  q.finish();
  for (const std::string& line : lines) {
    q.prepare(QStringLiteral("INSERT INTO diagnoses(run, line_no, line) VALUES (?, ?, ?)"));
    q.addBindValue(QVariant::fromValue(run));
    q.addBindValue(++lineNo);
    q.addBindValue(Q(line));
    if (!q.exec()) {
      const std::string why = Why(q.lastError());
      Rollback(db);
      return Fail(error, why);
    }
  }
  return Commit(db, error);
}

std::vector<StoredRun> ResultStore::History(const HistoryFilter& filter, std::string* error) {
  std::vector<StoredRun> runs;
  EachRun(
      filter,
      [&runs](const StoredRun& r) {
        runs.push_back(r);
        return true;
      },
      error);
  return runs;
}

bool ResultStore::EachRun(const HistoryFilter& filter, const std::function<bool(const StoredRun&)>& each,
                          std::string* error) {
  QSqlDatabase db = QSqlDatabase::database(Q(m_connection), false);
  const bool sqlite = db.driverName() == QLatin1String("QSQLITE");
  QString sql;
  QVariantList binds;
  if (!RunsQuery(filter, sqlite, sql, binds, error)) return false;
  // Qt's drivers turn every text into UTF-16 and a QVariant and back again,
  // most of the time a long history takes; each driver's own handle reads
  // the same rows as the database sends them.
  if (sqlite) return EachSqliteRun(db, sql, binds, each, error);
  if (db.driverName() == QLatin1String("QPSQL")) return EachPostgresRun(db, sql, binds, each, error);
  QSqlQuery q(db);
  // Read once, in order: a query that can go back keeps every row it read.
  q.setForwardOnly(true);
  q.prepare(sql);
  for (const QVariant& v : binds) q.addBindValue(v);
  if (!q.exec()) return Fail(error, Why(q.lastError()));
  StoredRun r;
  while (q.next()) {
    r.id = q.value(0).toLongLong();
    r.started = S(q.value(1));
    r.ended = S(q.value(2));
    r.host = S(q.value(3));
    r.port = S(q.value(4));
    r.serial = S(q.value(5));
    r.commandLine = S(q.value(6));
    r.exitStatus.reset();
    if (!q.value(7).isNull()) r.exitStatus = q.value(7).toInt();
    r.outcome = S(q.value(8));
    if (!each(r)) break;
  }
  return true;
}

bool ResultStore::EachHistoryLine(const HistoryFilter& filter, const std::function<bool(const std::string&)>& each,
                                  std::string* error) {
  std::string line;
  return EachRun(
      filter,
      [&](const StoredRun& r) {
        line.clear();
        AppendHistoryLine(r, line);
        return each(line);
      },
      error);
}

std::vector<StoredStep> ResultStore::Steps(std::int64_t run, std::string* error) {
  QSqlQuery q(QSqlDatabase::database(Q(m_connection), false));
  q.prepare(QStringLiteral("SELECT s.id, s.seq, s.command, s.started, s.duration_ms, s.outcome, s.verdict, s.bytes, "
                           "(SELECT COUNT(*) FROM spectra p WHERE p.step = s.id) FROM steps s WHERE s.run = ? "
                           "ORDER BY s.seq"));
  q.addBindValue(QVariant::fromValue(run));
  std::vector<StoredStep> steps;
  if (!q.exec()) {
    Fail(error, Why(q.lastError()));
    return steps;
  }
  while (q.next()) {
    StoredStep s;
    s.id = q.value(0).toLongLong();
    s.seq = q.value(1).toInt();
    s.command = S(q.value(2));
    s.started = S(q.value(3));
    s.durationMs = q.value(4).toLongLong();
    s.outcome = S(q.value(5));
    s.verdict = S(q.value(6));
    if (!q.value(7).isNull()) s.bytes = q.value(7).toInt();
    s.hasSpectrum = q.value(8).toInt() > 0;
    steps.push_back(std::move(s));
  }
  return steps;
}

std::vector<std::string> ResultStore::Diagnoses(std::int64_t run, std::string* error) {
  std::vector<std::string> lines;
  // A store from before diagnoses were kept, read without bringing it up to date.
  if (m_version < 3) return lines;
  QSqlQuery q(QSqlDatabase::database(Q(m_connection), false));
  q.prepare(QStringLiteral("SELECT line FROM diagnoses WHERE run = ? ORDER BY line_no"));
  q.addBindValue(QVariant::fromValue(run));
  if (!q.exec()) {
    Fail(error, Why(q.lastError()));
    return lines;
  }
  while (q.next()) lines.push_back(S(q.value(0)));
  return lines;
}

std::optional<Spectrum> ResultStore::StoredSpectrum(std::int64_t step, std::string* error) {
  QSqlQuery q(QSqlDatabase::database(Q(m_connection), false));
  q.prepare(QStringLiteral("SELECT re, im, re_count, im_count FROM spectra WHERE step = ?"));
  q.addBindValue(QVariant::fromValue(step));
  if (!q.exec()) {
    Fail(error, Why(q.lastError()));
    return std::nullopt;
  }
  if (!q.next()) return std::nullopt;
  Spectrum s;
  TakePart(q.value(0), q.value(2).toInt(), s.re);
  TakePart(q.value(1), q.value(3).toInt(), s.im);
  s.shown = s.re.fetched && s.im.fetched ? ShownSpectrum::Magnitude
            : s.im.fetched             ? ShownSpectrum::Imag
                                       : ShownSpectrum::Real;
  return s;
}

std::optional<Spectrum> ResultStore::KeptSpectrum(std::int64_t run, int seq, int* seqFound, std::string* error) {
  std::string why;
  HistoryFilter one;
  one.run = run;
  const std::vector<StoredRun> runs = History(one, &why);
  const std::vector<StoredStep> steps = why.empty() ? Steps(run, &why) : std::vector<StoredStep>();
  if (!why.empty()) {
    Fail(error, why);
    return std::nullopt;
  }
  const std::string name = "run " + std::to_string(run);
  if (runs.empty()) {
    Fail(error, "no " + name);
    return std::nullopt;
  }
  const auto kept = [&](const StoredStep& s) { return seq == 0 ? s.hasSpectrum : s.seq == seq; };
  const auto step = std::find_if(steps.rbegin(), steps.rend(), kept);
  if (step == steps.rend() && seq != 0) {
    Fail(error, name + " has no step " + std::to_string(seq));
    return std::nullopt;
  }
  if (step == steps.rend() || !step->hasSpectrum) {
    Fail(error, seq == 0 ? name + " kept no spectrum" : name + " step " + std::to_string(seq) + " kept no spectrum");
    return std::nullopt;
  }
  if (seqFound != nullptr) *seqFound = step->seq;
  std::optional<Spectrum> spectrum = StoredSpectrum(step->id, &why);
  if (!spectrum) {
    Fail(error, why);
    return spectrum;
  }
  // Where and when it came from: the run's port, and each part at the start
  // of the step that fetched it. A "real" or "imag" step kept the other part
  // as an earlier step of the run fetched it; any other step (a live frame,
  // a self-test vector) fetched both.
  spectrum->port = runs.front().port;
  const bool onePart = step->command == "real" || step->command == "imag";
  for (const bool imag : {false, true}) {
    const auto fetching = [&](const StoredStep& s) { return s.command == (imag ? "imag" : "real"); };
    const auto at = onePart ? std::find_if(step, steps.rend(), fetching) : steps.rend();
    const std::string& started = at != steps.rend() ? at->started : step->started;
    const QDateTime time = QDateTime::fromString(Q(started), Qt::ISODateWithMs);
    if (spectrum->Part(imag).fetched && time.isValid()) spectrum->Part(imag).fetchedAtMs = time.toMSecsSinceEpoch();
  }
  return spectrum;
}

std::string StepLine(const StoredStep& step) {
  std::string line = "step " + std::to_string(step.seq) + ": " + step.command + " -> " + step.outcome + " (" +
                     std::to_string(step.durationMs) + " ms";
  if (step.bytes) line += ", " + std::to_string(*step.bytes) + " bytes";
  line += ")";
  if (!step.verdict.empty()) line += " " + step.verdict;
  return line;
}

}  // namespace quilvane
