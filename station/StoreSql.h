#pragma once

// What the store's sources share: texts between Qt and the program, and a
// database error as one line.
#include <QSqlError>
#include <QString>
#include <QVariant>
#include <string>

namespace quilvane::store {

inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline std::string S(const QVariant& v) { return v.isNull() ? std::string() : v.toString().toStdString(); }

// One line: a server's message comes in several, indented.
inline std::string Why(const QSqlError& e) {
  const QString text = e.text().simplified();
  return text.isEmpty() ? std::string("unknown database error") : text.toStdString();
}

inline bool Fail(std::string* error, const std::string& why) {
  if (error != nullptr) *error = why;
  return false;
}

}  // namespace quilvane::store
