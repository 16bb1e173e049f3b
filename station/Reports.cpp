/*
 * Turns the finished board records and the facts of the run into two byte arrays, a JUnit XML
 * document and a JSON document. Both builders walk the boards, then the iterations, then the
 * commands, and both take a command's outcome from OutcomeOf, so one rule decides in either
 * format. The XML goes out as a stream, where an element's attributes must precede its content:
 * the totals are therefore summed before the first suite is opened. The JSON is built from the
 * inside out, since a Qt JSON container is stored in its parent by value and has to be full by
 * then.
 */
#include "Reports.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamWriter>
#include <array>
#include <cmath>
#include <map>

#include "Limits.h"
#include "Protocol.h"

namespace quilvane {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The board and the command's word: CI servers take a class name's last
// dot as the parting of package and class, so the port is one segment.
QString ClassName(const std::string& port, const std::string& command) {
  // With no space in the command find gives npos and substr keeps the whole word. "run 5" on
  // /dev/ttyACM0 gives quilvane.ttyACM0.run, so runs of different lengths share a class.
  return QStringLiteral("quilvane.") + PortSegment(port) + QLatin1Char('.') + Q(command.substr(0, command.find(' ')));
}

// The command as given; a command given again in the list is told by its
// turn ("real #2"), and with --repeat the iteration follows, since a server
// keeps only one of two test cases of the same class and name.
QString CaseName(const std::string& command, int turn, int iteration, bool repeated) {
  QString name = Q(command);
  // Turns count from 1, and the first carries no mark. The second "real" of iteration 3 in a
  // repeated run becomes "real #2 (iteration 3)".
  if (turn > 1) name += QStringLiteral(" #%1").arg(turn);
  if (repeated) name += QStringLiteral(" (iteration %1)").arg(iteration);
  return name;
}

QString MismatchLine(const Mismatch& m) {
  // Each arg call fills the lowest marker still open, so the calls must stay in the order of the
  // markers. The fetched value is turned to text first because it may be absent: "imag bin 12:
  // expected 40, fetched missing".
  return QStringLiteral("%1 bin %2: expected %3, fetched %4")
      .arg(m.imag ? QStringLiteral("imag") : QStringLiteral("real"))
      .arg(m.bin)
      .arg(m.expected)
      .arg(m.fetched ? QString::number(*m.fetched) : QStringLiteral("missing"));
}

// Tallies of test cases, for one suite or, when Add is called board after board, for the whole
// report. Add accumulates and does not reset, so each suite needs a Counts of its own.
struct Counts {
  int tests = 0;
  int failures = 0;
  int errors = 0;
  int skipped = 0;
  double seconds = 0;  // one board's commands, which ran one after another
  void Add(const BoardRecord& b) {
    for (const IterationRecord& r : b.runs) {
      for (const CommandRecord& c : r.commands) {
        ++tests;
        const StepOutcome outcome = OutcomeOf(c);
        // A comparison adds 0 or 1, and since a record has one outcome it lands in at most one of
        // the three tallies; a pass raises tests alone.
        failures += outcome == StepOutcome::Failed;
        errors += outcome == StepOutcome::Error;
        // The same two outcomes get a skipped element in JUnitReport. The two conditions must
        // change together, or the count would no longer match the elements.
        skipped += outcome == StepOutcome::Cut || outcome == StepOutcome::Skipped;
        seconds += c.seconds;
      }
    }
  }
  // The schema CI servers validate against has no skipped count on
  // <testsuites>: only a suite gives it.
  void Write(QXmlStreamWriter& xml, bool suite) const {
    // Call this right after writeStartElement: once text or a child has been written, the stream
    // can take no more attributes for the element.
    xml.writeAttribute(QStringLiteral("tests"), QString::number(tests));
    xml.writeAttribute(QStringLiteral("failures"), QString::number(failures));
    xml.writeAttribute(QStringLiteral("errors"), QString::number(errors));
    if (suite) xml.writeAttribute(QStringLiteral("skipped"), QString::number(skipped));
  }
};

QString Seconds(double s) { return QString::number(s, 'f', 3); }

// A failure, error or skip: its text as the message and as the body, where
// servers that show only one of them find it.
void WriteResult(QXmlStreamWriter& xml, const QString& element, const std::string& message, const QStringList& more) {
  xml.writeStartElement(element);
  xml.writeAttribute(QStringLiteral("message"), Q(message));
  xml.writeCharacters((QStringList{Q(message)} + more).join(QLatin1Char('\n')));
  xml.writeEndElement();
}

QJsonValue Optional(const std::string& s) { return s.empty() ? QJsonValue() : QJsonValue(Q(s)); }

QJsonArray PartValues(const SpectrumPart& part) {
  QJsonArray out;
  // A bin without a value becomes null and is not left out, so that an entry's index in the array
  // is its bin number.
  for (int b = 0; b < kBinCount; ++b) {
    out.append(part.Has(b) ? QJsonValue(part.values[static_cast<std::size_t>(b)]) : QJsonValue());
  }
  return out;
}

// JSON has no infinity: an unbounded ratio is the text the measure line prints.
QJsonValue FigureValue(double v) { return std::isfinite(v) ? QJsonValue(v) : QJsonValue(Q(Figure(v))); }

QJsonValue LimitValue(std::optional<double> v) { return v ? QJsonValue(*v) : QJsonValue(); }

// Each limited figure: its value, its limits and how it stands.
QJsonArray LimitsJson(const MeasureOutcome& o) {
  QJsonArray out;
  for (const LimitCheck& c : o.limits) {
    out.append(QJsonObject{{QStringLiteral("name"), Q(c.limit.key)},
                           {QStringLiteral("value"), FigureValue(c.value)},
                           {QStringLiteral("low"), LimitValue(c.limit.low)},
                           {QStringLiteral("high"), LimitValue(c.limit.high)},
                           {QStringLiteral("marginal_low"), LimitValue(c.limit.marginalLow)},
                           {QStringLiteral("marginal_high"), LimitValue(c.limit.marginalHigh)},
                           {QStringLiteral("outcome"), QLatin1String(LimitOutcomeName(c.outcome))}});
  }
  return out;
}

// Two shapes come out of here: without a measurement an object with the reason under "none",
// otherwise the figures. The early return also guards the dereference that follows it.
QJsonObject MeasureJson(const MeasureOutcome& o) {
  if (!o.measurement) {
    QJsonObject none{{QStringLiteral("none"), Q(o.missing.original)}};
    if (o.limitsUnmet) none[QStringLiteral("limits_unmet")] = true;
    return none;
  }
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
  // f.value is a pointer to a member of Measurement, and the dot binds tighter than .*, so this
  // reads the field that the table entry names. WriteMeasureLines walks the same table, which
  // keeps the keys of both reports alike.
  for (const NamedFigure& f : kNamedFigures) out[QLatin1String(f.key)] = FigureValue(m.*f.value);
  if (!o.limits.empty()) out[QStringLiteral("limits")] = LimitsJson(o);
  return out;
}

// The frames whose figure was infinite, where the others' mean is given;
// 0 where every frame's was, and their infinity is the mean.
int InfiniteFramesBeside(const Spread& s) {
  // With plusInfinite 2 and minusInfinite 1 beside a finite mean the result is 3. With a mean that
  // is not finite it is 0, and the callers then write no count.
  return std::isfinite(s.mean) ? s.plusInfinite + s.minusInfinite : 0;
}

std::array<std::pair<const char*, Spread>, 5> SummaryFigures(const MeasureSummary& s) {
  return {{{"snr_db", s.snr}, {"sinad_db", s.sinad}, {"thd_dbc", s.thd}, {"sfdr_dbc", s.sfdr}, {"enob_bits", s.enob}}};
}

// A command's measurements in the JSON: a single spectrum's as "measure", a
// run's frame by frame with their spread.
void AddMeasures(const CommandRecord& c, QJsonObject& command) {
  if (c.measures.empty()) return;
  // Starting rfind at 0 tests the prefix alone. The space is part of it, so just a "run N" command
  // takes the frame path below.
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
    // No frame measured gives no figure, not a figure of 0.
    QJsonObject figure{{QStringLiteral("mean"), s.frames > 0 ? FigureValue(spread.mean) : QJsonValue()},
                       {QStringLiteral("sd"), s.frames > 0 ? FigureValue(spread.sd) : QJsonValue()}};
    // A mean over part of the frames would mislead if unmarked: inf_frames tells how many stand
    // outside it, and is written only when there are some.
    if (const int inf = InfiniteFramesBeside(spread); inf > 0) figure[QStringLiteral("inf_frames")] = inf;
    summary[QLatin1String(name)] = figure;
  }
  command[QStringLiteral("measure_summary")] = summary;
}

// The figures of the test case, a NAME=VALUE line each in its output (the
// schema gives a test case no properties): a single spectrum's, or a run's
// means with their standard deviations.
void WriteMeasureLines(const CommandRecord& c, QXmlStreamWriter& xml) {
  if (c.measures.empty()) return;
  std::vector<std::pair<QString, std::string>> properties;
  const MeasureSummary s = Summarise(c.measures);
  // This test has to come first: a lone outcome without a measurement ends here, with its reason,
  // and does not reach the branch below that dereferences it.
  if (s.frames == 0) {
    properties.emplace_back(QStringLiteral("measure"), "none (" + c.measures.back().missing.original + ")");
  } else if (c.measures.size() == 1) {
    // The branch goes by the number of measures, not by the command, so a "run 1" gives plain
    // figures here although the JSON gives it frames and a summary.
    const Measurement& m = *c.measures.front().measurement;
    for (const NamedFigure& f : kNamedFigures) properties.emplace_back(QLatin1String(f.key), Figure(m.*f.value, f.decimals));
    // A limited figure's limits and outcome beside its value.
    for (const LimitCheck& check : c.measures.front().limits) {
      const QString key = Q(check.limit.key);
      // Each side that is set gives a line of its own, the key joined to the suffix: a limit on
      // snr_db with low alone set gives snr_db_low and then snr_db_outcome.
      for (const auto& [side, value] : {std::pair{"_low", check.limit.low}, std::pair{"_high", check.limit.high},
                                        std::pair{"_marginal_low", check.limit.marginalLow},
                                        std::pair{"_marginal_high", check.limit.marginalHigh}}) {
        if (value) properties.emplace_back(key + QLatin1String(side), LimitNumber(*value));
      }
      properties.emplace_back(key + QStringLiteral("_outcome"), LimitOutcomeName(check.outcome));
    }
  } else {
    properties.emplace_back(QStringLiteral("measure_frames"), std::to_string(s.frames));
    for (const auto& [name, spread] : SummaryFigures(s)) {
      // The limits of a run's frames are not listed here: its lines are the mean and _sd of each
      // figure, with _inf_frames added where the mean leaves frames out.
      properties.emplace_back(QLatin1String(name), Figure(spread.mean));
      properties.emplace_back(QLatin1String(name) + QStringLiteral("_sd"), Figure(spread.sd));
      if (const int inf = InfiniteFramesBeside(spread); inf > 0) {
        properties.emplace_back(QLatin1String(name) + QStringLiteral("_inf_frames"), std::to_string(inf));
      }
    }
  }
  QStringList lines;
  for (const auto& [name, value] : properties) lines << name + QLatin1Char('=') + Q(value);
  xml.writeTextElement(QStringLiteral("system-out"), lines.join(QLatin1Char('\n')));
}

}  // namespace

// Traced for "/dev/pts/3": the prefix goes and leaves "pts/3", then the slash becomes an
// underscore. "COM3" passes unchanged, and an empty port gives an empty segment.
QString PortSegment(const std::string& port) {
  QString segment = Q(port);
  if (segment.startsWith(QLatin1String("/dev/"))) segment.remove(0, 5);
  while (segment.startsWith(QLatin1Char('/'))) segment.remove(0, 1);
  for (QChar& ch : segment) {
    // The ranges are spelled out because QChar's own letter and digit tests accept characters
    // beyond ASCII. The dot must not be kept, since it would part the class name at the wrong
    // place.
    const bool kept = (ch >= QLatin1Char('a') && ch <= QLatin1Char('z')) ||
                      (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z')) ||
                      (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) || ch == QLatin1Char('-') ||
                      ch == QLatin1Char('_');
    if (!kept) ch = QLatin1Char('_');
  }
  return segment;
}

QByteArray JUnitReport(const std::vector<BoardRecord>& boards, const RunFacts& run) {
  QByteArray out;
  QXmlStreamWriter xml(&out);
  xml.setAutoFormatting(true);
  xml.writeStartDocument();
  xml.writeStartElement(QStringLiteral("testsuites"));
  Counts all;
  for (const BoardRecord& b : boards) all.Add(b);
  xml.writeAttribute(QStringLiteral("name"), QStringLiteral("quilvane"));
  all.Write(xml, false);
  // The boards ran side by side: the sum of their times is not the run's.
  xml.writeAttribute(QStringLiteral("time"), Seconds(run.seconds));
  for (const BoardRecord& b : boards) {
    Counts suite;
    suite.Add(b);
    xml.writeStartElement(QStringLiteral("testsuite"));
    xml.writeAttribute(QStringLiteral("name"), Q(b.port));
    suite.Write(xml, true);
    xml.writeAttribute(QStringLiteral("time"), Seconds(suite.seconds));
    xml.writeAttribute(QStringLiteral("timestamp"), Q(b.start));
    xml.writeAttribute(QStringLiteral("hostname"), Q(run.host));
    xml.writeStartElement(QStringLiteral("properties"));
    const std::pair<const char*, const std::string*> properties[] = {
        {"port", &b.port},           {"product", &b.product},         {"serial", &b.serial},
        {"board_id", &b.boardId},    {"start", &b.start},             {"dut", &b.dut},
        {"station", &b.station},     {"operator", &b.operatorName},   {"limits_name", &b.limitsName},
        {"limits_version", &b.limitsVersion}, {"limits_sha256", &b.limitsHash}};
    // The board's facts and the diagnosis lines share this. It writes at once, so the calls must
    // fall between the start and the end of the properties element.
    const auto property = [&xml](const QString& name, const std::string& value) {
      xml.writeStartElement(QStringLiteral("property"));
      xml.writeAttribute(QStringLiteral("name"), name);
      xml.writeAttribute(QStringLiteral("value"), Q(value));
      xml.writeEndElement();
    };
    for (const auto& [name, value] : properties) {
      if (!value->empty()) property(QString::fromLatin1(name), *value);
    }
    // A diagnosis line each, in order.
    for (const IterationRecord& r : b.runs) {
      // The diagnoses take a pass of their own over the iterations, because the properties must be
      // closed before the first test case. An iteration without one adds nothing, and the lines of
      // one diagnosis share a name.
      if (!r.diagnosis) continue;
      const QString name = run.repeated ? QStringLiteral("diagnosis (iteration %1)").arg(r.iteration) : QStringLiteral("diagnosis");
      for (const std::string& line : dsp::DiagnosisLines(*r.diagnosis)) property(name, line);
    }
    xml.writeEndElement();
    for (const IterationRecord& r : b.runs) {
      // Fresh for each iteration, so turns start at 1 again and the iteration number does the
      // rest.
      std::map<std::string, int> turns;
      for (const CommandRecord& c : r.commands) {
        xml.writeStartElement(QStringLiteral("testcase"));
        xml.writeAttribute(QStringLiteral("classname"), ClassName(b.port, c.command));
        // operator[] creates a count of 0 and the increment comes before use: the list real, imag,
        // real yields the turns 1, 1 and 2.
        xml.writeAttribute(QStringLiteral("name"), CaseName(c.command, ++turns[c.command], r.iteration, run.repeated));
        xml.writeAttribute(QStringLiteral("time"), Seconds(c.seconds));
        const StepOutcome outcome = OutcomeOf(c);
        if (outcome == StepOutcome::Failed) {
          QStringList lines;
          for (const Mismatch& m : c.mismatches) lines << MismatchLine(m);
          for (const MeasureOutcome& m : c.measures) {
            if (m.limitsUnmet) lines << QStringLiteral("limit: no measurement failed");
            for (const LimitCheck& check : m.limits) {
              if (check.outcome == LimitOutcome::Failed) lines << Q(LimitLine(check));
            }
          }
          WriteResult(xml, QStringLiteral("failure"), c.message, lines);
        } else if (outcome == StepOutcome::Error) {
          WriteResult(xml, QStringLiteral("error"), c.message, {});
        } else if (outcome == StepOutcome::Cut || outcome == StepOutcome::Skipped) {
          // What a stop cut short did not pass.
          WriteResult(xml, QStringLiteral("skipped"), c.message, {});
        }
        // Written whatever the outcome, after the result element, so a failed case still shows its
        // figures.
        WriteMeasureLines(c, xml);
        xml.writeEndElement();
      }
    }
    xml.writeEndElement();
  }
  xml.writeEndElement();
  xml.writeEndDocument();
  return out;
}

namespace {

QJsonObject DiagnosisJson(const dsp::Diagnosis& d) {
  const auto names = [](const std::vector<std::string>& list) {
    QJsonArray out;
    for (const std::string& name : list) out.append(Q(name));
    return out;
  };
  QJsonArray nearest;
  for (const dsp::Candidate& c : d.nearest) {
    nearest.append(QJsonObject{{QStringLiteral("fault"), Q(c.fault)},
                               {QStringLiteral("bins"), c.bins},
                               {QStringLiteral("largest_lsb"), c.largest}});
  }
  QJsonArray stuck;
  for (const auto& [bit, value] : d.stuckBits) {
    stuck.append(QJsonObject{{QStringLiteral("bit"), bit}, {QStringLiteral("value"), value}});
  }
  QJsonArray wrong;
  for (const int bin : d.alwaysWrong) wrong.append(bin);
  // The order written here does not show in the output, as Qt keeps an object's keys sorted. A
  // stage of 0 or less counts as none and becomes null.
  return QJsonObject{{QStringLiteral("lines"), names(dsp::DiagnosisLines(d))},
                     {QStringLiteral("compared"), d.compared},
                     {QStringLiteral("left_out"), names(d.leftOut)},
                     {QStringLiteral("failed"), d.failed},
                     {QStringLiteral("exact"), names(d.exact)},
                     {QStringLiteral("splitter"), Optional(d.splitter)},
                     {QStringLiteral("inseparable"), Optional(d.inseparable)},
                     {QStringLiteral("nearest"), nearest},
                     {QStringLiteral("stage"), d.stage > 0 ? QJsonValue(d.stage) : QJsonValue()},
                     {QStringLiteral("stuck_bits"), stuck},
                     {QStringLiteral("always_wrong"), wrong}};
}

}  // namespace

// Builds the whole tree in memory and turns it to text at the end. An absent fact of a board or
// command is null, but the measure and diagnosis keys are left out when there is nothing to put
// under them.
QByteArray JsonReport(const std::vector<BoardRecord>& boards, const RunFacts& run) {
  QJsonArray list;
  for (const BoardRecord& b : boards) {
    QJsonObject board;
    board[QStringLiteral("port")] = Q(b.port);
    board[QStringLiteral("product")] = Optional(b.product);
    board[QStringLiteral("serial")] = Optional(b.serial);
    board[QStringLiteral("board_id")] = Optional(b.boardId);
    board[QStringLiteral("start")] = Optional(b.start);
    board[QStringLiteral("dut")] = Optional(b.dut);
    board[QStringLiteral("station")] = Optional(b.station);
    board[QStringLiteral("operator")] = Optional(b.operatorName);
    // The name decides for all three: without it the version and the hash are not written, even if
    // they were set.
    board[QStringLiteral("limits")] =
        b.limitsName.empty() ? QJsonValue()
                             : QJsonValue(QJsonObject{{QStringLiteral("name"), Q(b.limitsName)},
                                                      {QStringLiteral("version"), Q(b.limitsVersion)},
                                                      {QStringLiteral("sha256"), Q(b.limitsHash)}});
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
        // The record's own outcome field is not enough: RunFrames can leave it at Passed when a
        // stop cuts a run and set stopped instead, and OutcomeOf takes the whole record into
        // account.
        command[QStringLiteral("outcome")] = QLatin1String(StepOutcomeName(OutcomeOf(c)));
        command[QStringLiteral("message")] = Optional(c.message);
        command[QStringLiteral("marginal")] = c.marginal;
        QJsonArray mismatches;
        for (const Mismatch& m : c.mismatches) {
          mismatches.append(QJsonObject{{QStringLiteral("part"), m.imag ? QStringLiteral("imag") : QStringLiteral("real")},
                                        {QStringLiteral("bin"), m.bin},
                                        {QStringLiteral("expected"), m.expected},
                                        {QStringLiteral("fetched"), m.fetched ? QJsonValue(*m.fetched) : QJsonValue()}});
        }
        command[QStringLiteral("mismatches")] = mismatches;
        // AddMeasures writes into command, so it must run before the append, which stores a copy.
        AddMeasures(c, command);
        commands.append(command);
      }
      QJsonObject iteration{{QStringLiteral("iteration"), r.iteration}, {QStringLiteral("commands"), commands}};
      if (r.diagnosis) iteration[QStringLiteral("diagnosis")] = DiagnosisJson(*r.diagnosis);
      runs.append(iteration);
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
  return QJsonDocument(QJsonObject{{QStringLiteral("boards"), list},
                                   {QStringLiteral("host"), Q(run.host)},
                                   {QStringLiteral("duration_s"), run.seconds}})
      .toJson(QJsonDocument::Indented);
}

}  // namespace quilvane
