#include "Reports.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamWriter>

#include "Protocol.h"

namespace quilvane {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

QString ClassName(const std::string& command) {
  return QStringLiteral("quilvane.") + Q(command.substr(0, command.find(' ')));
}

QString MismatchLine(const Mismatch& m) {
  return QStringLiteral("%1 bin %2: expected %3, fetched %4")
      .arg(m.imag ? QStringLiteral("imag") : QStringLiteral("real"))
      .arg(m.bin)
      .arg(m.expected)
      .arg(m.fetched ? QString::number(*m.fetched) : QStringLiteral("missing"));
}

struct Counts {
  int tests = 0;
  int failures = 0;
  int errors = 0;
  double seconds = 0;
  void Add(const BoardRecord& b) {
    for (const IterationRecord& r : b.runs) {
      for (const CommandRecord& c : r.commands) {
        ++tests;
        failures += c.outcome == CommandRecord::Outcome::Failure;
        errors += c.outcome == CommandRecord::Outcome::Error;
        seconds += c.seconds;
      }
    }
  }
  void Write(QXmlStreamWriter& xml) const {
    xml.writeAttribute(QStringLiteral("tests"), QString::number(tests));
    xml.writeAttribute(QStringLiteral("failures"), QString::number(failures));
    xml.writeAttribute(QStringLiteral("errors"), QString::number(errors));
    xml.writeAttribute(QStringLiteral("time"), QString::number(seconds, 'f', 3));
  }
};

QJsonValue Optional(const std::string& s) { return s.empty() ? QJsonValue() : QJsonValue(Q(s)); }

QJsonArray PartValues(const SpectrumPart& part) {
  QJsonArray out;
  for (int b = 0; b < kBinCount; ++b) {
    out.append(part.Has(b) ? QJsonValue(part.values[static_cast<std::size_t>(b)]) : QJsonValue());
  }
  return out;
}

}  // namespace

QByteArray JUnitReport(const std::vector<BoardRecord>& boards) {
  QByteArray out;
  QXmlStreamWriter xml(&out);
  xml.setAutoFormatting(true);
  xml.writeStartDocument();
  xml.writeStartElement(QStringLiteral("testsuites"));
  Counts all;
  for (const BoardRecord& b : boards) all.Add(b);
  xml.writeAttribute(QStringLiteral("name"), QStringLiteral("quilvane"));
  all.Write(xml);
  for (const BoardRecord& b : boards) {
    Counts suite;
    suite.Add(b);
    xml.writeStartElement(QStringLiteral("testsuite"));
    xml.writeAttribute(QStringLiteral("name"), Q(b.port));
    suite.Write(xml);
    xml.writeAttribute(QStringLiteral("skipped"), QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("timestamp"), Q(b.start));
    xml.writeStartElement(QStringLiteral("properties"));
    const std::pair<const char*, const std::string*> properties[] = {
        {"port", &b.port}, {"product", &b.product}, {"serial", &b.serial}, {"board_id", &b.boardId}, {"start", &b.start}};
    for (const auto& [name, value] : properties) {
      if (value->empty()) continue;
      xml.writeStartElement(QStringLiteral("property"));
      xml.writeAttribute(QStringLiteral("name"), QString::fromLatin1(name));
      xml.writeAttribute(QStringLiteral("value"), Q(*value));
      xml.writeEndElement();
    }
    xml.writeEndElement();
    for (const IterationRecord& r : b.runs) {
      for (const CommandRecord& c : r.commands) {
        xml.writeStartElement(QStringLiteral("testcase"));
        xml.writeAttribute(QStringLiteral("classname"), ClassName(c.command));
        xml.writeAttribute(QStringLiteral("name"), Q(c.command));
        xml.writeAttribute(QStringLiteral("time"), QString::number(c.seconds, 'f', 3));
        if (c.outcome == CommandRecord::Outcome::Failure) {
          xml.writeStartElement(QStringLiteral("failure"));
          xml.writeAttribute(QStringLiteral("message"), Q(c.message));
          QStringList lines;
          for (const Mismatch& m : c.mismatches) lines << MismatchLine(m);
          xml.writeCharacters(lines.join(QLatin1Char('\n')));
          xml.writeEndElement();
        } else if (c.outcome == CommandRecord::Outcome::Error) {
          xml.writeStartElement(QStringLiteral("error"));
          xml.writeAttribute(QStringLiteral("message"), Q(c.message));
          xml.writeEndElement();
        }
        xml.writeEndElement();
      }
    }
    xml.writeEndElement();
  }
  xml.writeEndElement();
  xml.writeEndDocument();
  return out;
}

QByteArray JsonReport(const std::vector<BoardRecord>& boards) {
  QJsonArray list;
  for (const BoardRecord& b : boards) {
    QJsonObject board;
    board[QStringLiteral("port")] = Q(b.port);
    board[QStringLiteral("product")] = Optional(b.product);
    board[QStringLiteral("serial")] = Optional(b.serial);
    board[QStringLiteral("board_id")] = Optional(b.boardId);
    board[QStringLiteral("start")] = Optional(b.start);
    QJsonArray runs;
    for (const IterationRecord& r : b.runs) {
      QJsonArray commands;
      for (const CommandRecord& c : r.commands) {
        QJsonObject command;
        command[QStringLiteral("command")] = Q(c.command);
        command[QStringLiteral("start")] = Q(c.start);
        command[QStringLiteral("duration_s")] = c.seconds;
        command[QStringLiteral("bytes")] = c.bytes ? QJsonValue(*c.bytes) : QJsonValue();
        command[QStringLiteral("verdict")] = c.verdict ? QJsonValue(Q(*c.verdict)) : QJsonValue();
        QJsonArray mismatches;
        for (const Mismatch& m : c.mismatches) {
          mismatches.append(QJsonObject{{QStringLiteral("part"), m.imag ? QStringLiteral("imag") : QStringLiteral("real")},
                                        {QStringLiteral("bin"), m.bin},
                                        {QStringLiteral("expected"), m.expected},
                                        {QStringLiteral("fetched"), m.fetched ? QJsonValue(*m.fetched) : QJsonValue()}});
        }
        command[QStringLiteral("mismatches")] = mismatches;
        commands.append(command);
      }
      runs.append(QJsonObject{{QStringLiteral("iteration"), r.iteration}, {QStringLiteral("commands"), commands}});
    }
    board[QStringLiteral("runs")] = runs;
    if (b.spectrum) {
      board[QStringLiteral("spectrum")] = QJsonObject{{QStringLiteral("re"), PartValues(b.spectrum->re)},
                                                      {QStringLiteral("im"), PartValues(b.spectrum->im)}};
    } else {
      board[QStringLiteral("spectrum")] = QJsonValue();
    }
    list.append(board);
  }
  return QJsonDocument(QJsonObject{{QStringLiteral("boards"), list}}).toJson(QJsonDocument::Indented);
}

bool WriteReport(const std::string& path, const QByteArray& content) {
  QFile f(Q(path));
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return f.write(content) == content.size() && f.flush();
}

}  // namespace quilvane
