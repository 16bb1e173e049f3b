#pragma once

// The two kinds of results store the tests run against: an SQLite file of
// the test's own, and a database of its own in the PostgreSQL server that
// ctest starts (its URL in the file QUILVANE_TEST_POSTGRES while it runs).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <atomic>
#include <fstream>
#include <string>
#include <vector>

namespace quilvane::test {

inline constexpr const char* kSqlite = "sqlite";
inline constexpr const char* kPostgres = "postgres";

// The server's URL; empty when the test runs outside ctest.
inline std::string PostgresServer() {
  std::ifstream in(QUILVANE_TEST_POSTGRES);
  std::string url;
  std::getline(in, url);
  return url;
}

// Points a connection at a store, past the program's own code.
inline void Configure(QSqlDatabase& db, const std::string& where) {
  if (where.rfind("postgresql://", 0) == 0) {
    const QUrl url(QString::fromStdString(where));
    db.setHostName(url.host());
    db.setPort(url.port());
    db.setUserName(url.userName());
    db.setDatabaseName(url.path().mid(1));
  } else {
    db.setDatabaseName(QString::fromStdString(where));
  }
}

// The rows a query gives, each column as text ("NULL" for NULL), past the
// program's own code.
inline std::vector<std::vector<std::string>> Rows(const std::string& where, const std::string& sql) {
  static std::atomic<int> counter{0};
  const QString name = QStringLiteral("test-rows-%1").arg(++counter);
  std::vector<std::vector<std::string>> rows;
  {
    const bool postgres = where.rfind("postgresql://", 0) == 0;
    QSqlDatabase db = QSqlDatabase::addDatabase(postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), name);
    Configure(db, where);
    QSqlQuery q(db);
    if (db.open() && q.exec(QString::fromStdString(sql))) {
      while (q.next()) {
        std::vector<std::string> row;
        for (int c = 0; c < q.record().count(); ++c) {
          row.push_back(q.value(c).isNull() ? std::string("NULL") : q.value(c).toString().toStdString());
        }
        rows.push_back(std::move(row));
      }
    }
    db.close();
  }
  QSqlDatabase::removeDatabase(name);
  return rows;
}

// Runs one statement on a store, past the program's own code.
inline bool Execute(const std::string& where, const std::string& sql, std::string* why = nullptr) {
  static std::atomic<int> counter{0};
  const QString name = QStringLiteral("test-direct-%1").arg(++counter);
  bool done = false;
  {
    const bool postgres = where.rfind("postgresql://", 0) == 0;
    QSqlDatabase db = QSqlDatabase::addDatabase(postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), name);
    Configure(db, where);
    QSqlQuery q(db);
    done = db.open() && q.exec(QString::fromStdString(sql));
    if (!done && why != nullptr) *why = (q.lastError().isValid() ? q.lastError() : db.lastError()).text().toStdString();
    db.close();
  }
  QSqlDatabase::removeDatabase(name);
  return done;
}

// A store nobody has used yet: a new file in dir, or a new database. Empty,
// with the test skipped, for PostgreSQL outside ctest.
inline std::string FreshStore(const std::string& backend, const std::string& dir) {
  static std::atomic<int> counter{0};
  const int n = ++counter;
  if (backend == kSqlite) return dir + "/h" + std::to_string(n) + ".sqlite";
  const std::string server = PostgresServer();
  if (server.empty()) return {};
  const std::string name = "quilvane_" + std::to_string(::getpid()) + "_" + std::to_string(n);
  std::string why;
  EXPECT_TRUE(Execute(server, "CREATE DATABASE " + name, &why)) << why;
  return server.substr(0, server.rfind('/') + 1) + name;
}

}  // namespace quilvane::test
