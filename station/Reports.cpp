#include "Reports.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamWriter>
#include <array>
#include <cmath>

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
  int skipped = 0;
  double seconds = 0;
  void Add(const BoardRecord& b) {
    for (const IterationRecord& r : b.runs) {
      for (const CommandRecord& c : r.commands) {
        ++tests;
        failures += c.outcome == CommandRecord::Outcome::Failure;
        errors += c.outcome == CommandRecord::Outcome::Error;
        skipped += c.outcome == CommandRecord::Outcome::Pass && c.stopped;
        seconds += c.seconds;
      }
    }
  }
  void Write(QXmlStreamWriter& xml) const {
    xml.writeAttribute(QStringLiteral("tests"), QString::number(tests));
    xml.writeAttribute(QStringLiteral("failures"), QString::number(failures));
    xml.writeAttribute(QStringLiteral("errors"), QString::number(errors));
    xml.writeAttribute(QStringLiteral("skipped"), QString::number(skipped));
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

// JSON has no infinity: an unbounded ratio is the text the measure line prints.
QJsonValue FigureValue(double v) { return std::isfinite(v) ? QJsonValue(v) : QJsonValue(Q(Figure(v))); }

QJsonObject MeasureJson(const MeasureOutcome& o) {
  if (!o.measurement) return QJsonObject{{QStringLiteral("none"), Q(o.missing)}};
  const Measurement& m = *o.measurement;
  QJsonArray harmonics;
  for (const HarmonicMark& h : m.harmonics) {
    harmonics.append(QJsonObject{{QStringLiteral("order"), h.order},
                                 {QStringLiteral("bin"), h.bin},
                                 {QStringLiteral("dbc"), FigureValue(h.levelDbc)}});
  }
  QJsonObject out{{QStringLiteral("fundamental_bin"), m.fundamentalBin},
                  {QStringLiteral("harmonics"), harmonics},
                  {QStringLiteral("coherent"), m.coherent},
                  {QStringLiteral("nearest_coherent_hz"), m.coherentHz}};
  for (const NamedFigure& f : kNamedFigures) out[QLatin1String(f.key)] = FigureValue(m.*f.value);
  return out;
}

std::array<std::pair<const char*, Spread>, 5> SummaryFigures(const MeasureSummary& s) {
  return {{{"snr_db", s.snr}, {"sinad_db", s.sinad}, {"thd_dbc", s.thd}, {"sfdr_dbc", s.sfdr}, {"enob_bits", s.enob}}};
}

// A command's measurements in the JSON: a single spectrum's as "measure", a
// run's frame by frame with their spread.
void AddMeasures(const CommandRecord& c, QJsonObject& command) {
  if (c.measures.empty()) return;
  if (c.command.rfind("run ", 0) != 0) {
    command[QStringLiteral("measure")] = MeasureJson(c.measures.back());
    return;
  }
  QJsonArray frames;
  for (std::size_t k = 0; k < c.measures.size(); ++k) {
    frames.append(QJsonObject{{QStringLiteral("frame"), static_cast<int>(k + 1)},
                              {QStringLiteral("measure"), MeasureJson(c.measures[k])}});
  }
  command[QStringLiteral("frames")] = frames;
  const MeasureSummary s = Summarise(c.measures);
  QJsonObject summary{{QStringLiteral("frames"), s.frames}};
  for (const auto& [name, spread] : SummaryFigures(s)) {
    summary[QLatin1String(name)] =
        QJsonObject{{QStringLiteral("mean"), FigureValue(spread.mean)}, {QStringLiteral("sd"), FigureValue(spread.sd)}};
  }
  command[QStringLiteral("measure_summary")] = summary;
}

// The figures as properties of the test case: a single spectrum's, or a
// run's means with their standard deviations.
void WriteMeasureProperties(const CommandRecord& c, QXmlStreamWriter& xml) {
  if (c.measures.empty()) return;
  std::vector<std::pair<QString, std::string>> properties;
  const MeasureSummary s = Summarise(c.measures);
  if (s.frames == 0) {
    properties.emplace_back(QStringLiteral("measure"), "none (" + c.measures.back().missing + ")");
  } else if (c.measures.size() == 1) {
    const Measurement& m = *c.measures.front().measurement;
    for (const NamedFigure& f : kNamedFigures) properties.emplace_back(QLatin1String(f.key), Figure(m.*f.value, f.decimals));
  } else {
    properties.emplace_back(QStringLiteral("measure_frames"), std::to_string(s.frames));
    for (const auto& [name, spread] : SummaryFigures(s)) {
      properties.emplace_back(QLatin1String(name), Figure(spread.mean));
      properties.emplace_back(QLatin1String(name) + QStringLiteral("_sd"), Figure(spread.sd));
    }
  }
  xml.writeStartElement(QStringLiteral("properties"));
  for (const auto& [name, value] : properties) {
    xml.writeStartElement(QStringLiteral("property"));
    xml.writeAttribute(QStringLiteral("name"), name);
    xml.writeAttribute(QStringLiteral("value"), Q(value));
    xml.writeEndElement();
  }
  xml.writeEndElement();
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
        WriteMeasureProperties(c, xml);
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
        } else if (c.stopped) {
          // What a stop cut short did not pass.
          xml.writeStartElement(QStringLiteral("skipped"));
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
        command[QStringLiteral("stopped")] = c.stopped;
        QJsonArray mismatches;
        for (const Mismatch& m : c.mismatches) {
          mismatches.append(QJsonObject{{QStringLiteral("part"), m.imag ? QStringLiteral("imag") : QStringLiteral("real")},
                                        {QStringLiteral("bin"), m.bin},
                                        {QStringLiteral("expected"), m.expected},
                                        {QStringLiteral("fetched"), m.fetched ? QJsonValue(*m.fetched) : QJsonValue()}});
        }
        command[QStringLiteral("mismatches")] = mismatches;
        AddMeasures(c, command);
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

}  // namespace quilvane
