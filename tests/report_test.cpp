// The JUnit and JSON reports from the records of a run: what CI servers
// validate and keep, and what scripts read.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include "Process.h"
#include "Reports.h"
#include "TestSupport.h"

using namespace quilvane;
using namespace quilvane::test;

namespace {

// Start and length are fixed, so the totals in the tests can be worked out by hand: at 0.5 s a
// command, a board with two iterations of six commands adds up to 6 s.
CommandRecord Command(const std::string& name, StepOutcome outcome = StepOutcome::Passed,
                      const std::string& message = "") {
  CommandRecord c;
  c.command = name;
  c.start = "2026-12-17T04:38:23.417Z";
  c.seconds = 0.5;
  c.outcome = outcome;
  c.message = message;
  return c;
}

// Every kind of test case on two boards, twice over: a real part given twice
// in the list, a failure with its bins, a short fetch, a cut fetch, a
// magnitude with its figures.
std::vector<BoardRecord> TwoBoardsTwice() {
  std::vector<BoardRecord> boards;
  for (const char* port : {"/dev/pts/3", "/dev/ttyACM0"}) {
    BoardRecord b;
    b.port = port;
    b.boardId = "TWFFT1024";
    b.start = "2026-12-17T04:38:23.000Z";
    for (int iteration = 1; iteration <= 2; ++iteration) {
      IterationRecord run;
      run.iteration = iteration;
      run.commands.push_back(Command("test-input"));
      run.commands.push_back(Command("fft"));
      // The message counts from one and the mismatch list from zero: line number 38 and bin 37 are
      // the same value.
      CommandRecord real = Command("real", StepOutcome::Failed,
                                   "FFT result (real part) does not match at the line number 38");
      // The leading false marks the real part, which the report prints as "real bin 37". The empty
      // last value is a bin that was never fetched: "missing" in the JUnit body, null in the JSON.
      real.mismatches = {{false, 37, 120, 377}, {false, 40, 5, std::nullopt}};
      run.commands.push_back(real);
      run.commands.push_back(
          Command("imag", StepOutcome::Error, "the fetch ended after 3000 of 5120 bytes"));
      CommandRecord cut = Command("real", StepOutcome::Passed, "the fetch was cut by a stop");
      // The outcome stays Passed on purpose: the flag alone has to turn the case into "skipped" in
      // JUnit and "cut" in JSON. As the second "real" of its iteration it also needs the "#2" in
      // its name.
      cut.stopped = true;
      run.commands.push_back(cut);
      CommandRecord abs = Command("abs");
      Measurement m;
      m.snrDb = 60.125;
      abs.measures.push_back({m, {}});
      run.commands.push_back(abs);
      b.runs.push_back(run);
    }
    boards.push_back(b);
  }
  return boards;
}

// One testcase element with what its children said. A passed case has no result child, so its
// result, message and body stay empty.
struct TestCase {
  QString suite;
  QString classname;
  QString name;
  QString result;  // failure, error, skipped or empty
  QString message;
  QString body;
  QString out;  // system-out
};

// The cases keep the order of the document, so the tests find one by arithmetic: 12 a board, 6 an
// iteration, then the command's place. The suites are keyed by name, and a second suite of the
// same name would replace the first.
struct ReadReport {
  std::map<QString, QString> root;
  std::map<QString, std::map<QString, QString>> suites;
  std::vector<TestCase> cases;
};

// Walks the start elements once. A testcase opens a new entry under the suite last seen, and the
// result and output elements that follow fill in that newest entry, so they must come after their
// testcase.
ReadReport Read(const QByteArray& xml) {
  ReadReport r;
  QXmlStreamReader in(xml);
  QString suite;
  // Reads the element the reader stands on at the moment of the call, so it has to run before the
  // reader moves on.
  const auto attributes = [&in] {
    std::map<QString, QString> out;
    for (const QXmlStreamAttribute& a : in.attributes()) out[a.name().toString()] = a.value().toString();
    return out;
  };
  while (!in.atEnd()) {
    in.readNext();
    if (!in.isStartElement()) continue;
    const QString name = in.name().toString();
    if (name == QLatin1String("testsuites")) {
      r.root = attributes();
    } else if (name == QLatin1String("testsuite")) {
      suite = in.attributes().value("name").toString();
      r.suites[suite] = attributes();
    } else if (name == QLatin1String("testcase")) {
      r.cases.push_back({suite, in.attributes().value("classname").toString(),
                         in.attributes().value("name").toString(), {}, {}, {}, {}});
    } else if (name == QLatin1String("failure") || name == QLatin1String("error") ||
               name == QLatin1String("skipped")) {
      r.cases.back().result = name;
      // The attribute is taken before the text, because readElementText moves the reader to the
      // end tag, where the attributes are gone.
      r.cases.back().message = in.attributes().value("message").toString();
      r.cases.back().body = in.readElementText();
    } else if (name == QLatin1String("system-out")) {
      r.cases.back().out = in.readElementText();
    }
  }
  // Broken XML also ends the loop, since atEnd turns true on an error. Without this check a report
  // cut off halfway would look like a short one.
  EXPECT_FALSE(in.hasError()) << in.errorString().toStdString();
  return r;
}

// Host name, wall time in seconds, and whether the run repeats, which puts the iteration into the
// names. The 7.25 s differs from the sum of the commands, so a report that mixes up the two is
// caught.
const RunFacts kRun{"bench-3", 7.25, true};

}  // namespace

TEST(JUnitReport, ValidForJenkinsWithEveryTestCaseUnique) {
  const QByteArray xml = JUnitReport(TwoBoardsTwice(), kRun);
  TempDir dir;
  dir.Write("r.xml", xml.toStdString());
  // An empty text means the schema accepts the file; otherwise the text says what it refused.
  EXPECT_EQ(ValidateJUnit(dir.Path() + "/r.xml"), "") << xml.toStdString();

  const ReadReport r = Read(xml);
  ASSERT_EQ(r.cases.size(), 2u * 2 * 6);
  std::set<std::pair<QString, QString>> seen;
  for (const TestCase& c : r.cases) {
    // insert reports false for a pair already in the set. The pair stays unique because the class
    // name carries the port, and the name carries the iteration and the "#2".
    EXPECT_TRUE(seen.insert({c.classname, c.name}).second) << c.classname.toStdString() << " " << c.name.toStdString();
  }
  const TestCase& again = r.cases[4 + 6];  // the second real of the second iteration on /dev/pts/3
  EXPECT_EQ(again.classname, QString("quilvane.pts_3.real"));
  EXPECT_EQ(again.name, QString("real #2 (iteration 2)"));
  // The first board fills cases 0 to 11, so 12 is the first command of the second board.
  EXPECT_EQ(r.cases[12].classname, QString("quilvane.ttyACM0.test-input"));
  EXPECT_EQ(r.cases[12].name, QString("test-input (iteration 1)"));

  // The text of a failure, an error and a cut in the body as in the message.
  const TestCase& failed = r.cases[2];
  EXPECT_EQ(failed.result, QString("failure"));
  // The body repeats the message and then gives one line for each mismatch, with bins counted from
  // zero as in the record.
  EXPECT_EQ(failed.body, failed.message +
                             "\nreal bin 37: expected 120, fetched 377\nreal bin 40: expected 5, fetched missing");
  EXPECT_EQ(r.cases[3].result, QString("error"));
  EXPECT_EQ(r.cases[3].body, QString("the fetch ended after 3000 of 5120 bytes"));
  EXPECT_EQ(r.cases[3].message, r.cases[3].body);
  EXPECT_EQ(r.cases[4].result, QString("skipped"));
  EXPECT_EQ(r.cases[4].body, QString("the fetch was cut by a stop"));
  EXPECT_TRUE(r.cases[5].out.startsWith("fundamental_hz=")) << r.cases[5].out.toStdString();
  // The newlines on both sides pin a whole line, so a figure with more digits would not match:
  // 60.125 has to come out as 60.1.
  EXPECT_TRUE(r.cases[5].out.contains("\nsnr_db=60.1\n")) << r.cases[5].out.toStdString();

  // The root: counts over both boards, and the run's wall time rather than
  // the 12 s that the commands of the two boards add up to.
  EXPECT_EQ(r.root.at("tests"), QString("24"));
  // One failure and one error in each of the four iterations. The cut fetches are checked on the
  // suites instead, because the schema takes no "skipped" on the root element.
  EXPECT_EQ(r.root.at("failures"), QString("4"));
  EXPECT_EQ(r.root.at("errors"), QString("4"));
  EXPECT_EQ(r.root.at("time"), QString("7.250"));
  for (const auto& [port, suite] : r.suites) {
    EXPECT_EQ(suite.at("hostname"), QString("bench-3")) << port.toStdString();
    EXPECT_EQ(suite.at("tests"), QString("12"));
    EXPECT_EQ(suite.at("skipped"), QString("2"));
    // Here the time is the sum of the commands, 12 times 0.5 s, unlike the wall time on the root.
    EXPECT_EQ(suite.at("time"), QString("6.000"));
  }
}

// Without --repeat a test case keeps the command's own name, as before.
TEST(JUnitReport, NamesCarryTheIterationOnlyWithRepeat) {
  std::vector<BoardRecord> boards = TwoBoardsTwice();
  // With one iteration left and the repeat flag off, the suffix goes, but "#2" must stay: the
  // iteration still holds two commands called "real".
  for (BoardRecord& b : boards) b.runs.resize(1);
  const ReadReport r = Read(JUnitReport(boards, {"bench-3", 3.0, false}));
  ASSERT_EQ(r.cases.size(), 12u);
  EXPECT_EQ(r.cases[0].name, QString("test-input"));
  EXPECT_EQ(r.cases[2].name, QString("real"));
  EXPECT_EQ(r.cases[4].name, QString("real #2"));
}

// The schema check itself catches what a server would refuse.
TEST(JUnitReport, TheSchemaRefusesWhatJenkinsRefuses) {
  TempDir dir;
  // Three things the schema must turn down: a skipped count on the root, properties inside a
  // testcase, and a time written with an exponent.
  const std::pair<const char*, const char*> refused[] = {
      {"skipped.xml", R"(<testsuites skipped="1"><testsuite name="a" tests="1" failures="0" errors="0"/></testsuites>)"},
      {"property.xml",
       R"(<testsuites><testsuite name="a" tests="1" failures="0" errors="0"><testcase name="x">)"
       R"(<properties><property name="snr_db" value="1"/></properties></testcase></testsuite></testsuites>)"},
      {"time.xml", R"(<testsuites time="1e3"><testsuite name="a" tests="1" failures="0" errors="0"/></testsuites>)"}};
  for (const auto& [name, text] : refused) {
    dir.Write(name, text);
    EXPECT_NE(ValidateJUnit(dir.Path() + "/" + name), "") << name;
  }
}

TEST(JUnitReport, APortIsOneReadableSegmentOfTheClassName) {
  // The leading /dev/ or slash goes, and the slashes and dots inside become underscores. A dot
  // left in would split the class name "quilvane.pts_3.real" at the wrong place. Hyphens stay.
  const std::pair<const char*, const char*> cases[] = {
      {"/dev/pts/3", "pts_3"},
      {"/dev/ttyACM0", "ttyACM0"},
      {"/dev/serial/by-id/usb-Tarnwell_FFT.1-if00", "serial_by-id_usb-Tarnwell_FFT_1-if00"},
      {"/tmp/bench/board", "tmp_bench_board"},
      {"COM3", "COM3"}};
  for (const auto& [port, segment] : cases) EXPECT_EQ(PortSegment(port), QString(segment)) << port;
}

TEST(JsonReport, EveryCommandHasItsOutcomeMessageAndAMismatchList) {
  const QJsonObject doc = QJsonDocument::fromJson(JsonReport(TwoBoardsTwice(), kRun)).object();
  EXPECT_EQ(doc["host"].toString(), QString("bench-3"));
  EXPECT_EQ(doc["duration_s"].toDouble(), 7.25);
  const QJsonArray commands = doc["boards"][0]["runs"][1]["commands"].toArray();
  const struct {
    const char* outcome;
    int mismatches;
    bool message;
  } expected[] = {{"passed", 0, false}, {"passed", 0, false}, {"failed", 2, true},
                  {"error", 0, true},   {"cut", 0, true},     {"passed", 0, false}};
  ASSERT_EQ(commands.size(), static_cast<int>(std::size(expected)));
  for (int k = 0; k < commands.size(); ++k) {
    const QJsonObject c = commands[k].toObject();
    SCOPED_TRACE(k);
    EXPECT_EQ(c["outcome"].toString(), QString(expected[k].outcome));
    // Asserted before the size is looked at, because toArray gives an empty array for a missing
    // key too, and a report without the list would pass as one with no mismatches.
    ASSERT_TRUE(c["mismatches"].isArray());
    EXPECT_EQ(c["mismatches"].toArray().size(), expected[k].mismatches);
    EXPECT_EQ(c["message"].isString(), expected[k].message);
    // A missing key reads as undefined, not as null, so this asks for the key to be there with an
    // explicit null.
    EXPECT_EQ(c["message"].isNull(), !expected[k].message);
  }
  EXPECT_EQ(commands[2]["message"].toString(), QString("FFT result (real part) does not match at the line number 38"));
  EXPECT_TRUE(commands[2]["mismatches"][1]["fetched"].isNull());
  EXPECT_TRUE(commands[4]["stopped"].toBool());
}

// A run's summary gives no figure over no measured frame, and beside the
// finite frames' mean the count of the infinite ones.
TEST(Reports, RunSummariesOverNoneAndOverInfiniteFrames) {
  BoardRecord b;
  b.port = "/dev/ttyACM0";
  b.boardId = "TWFFT1024";
  b.start = "2026-12-17T04:38:23.000Z";
  IterationRecord run;
  run.iteration = 1;
  CommandRecord none = Command("run 2");
  // The same note stands twice in each of two frames, and the JUnit output further down must still
  // give it once.
  const NoteText lost = {"bin 7 did not arrive", "bin 7 did not arrive"};
  none.measures = {{std::nullopt, lost}, {std::nullopt, lost}};
  CommandRecord some = Command("run 3");
  // The infinite frame is left out of the figures: the mean is (77.9 + 74.9) / 2 = 76.4. The
  // deviation divides by n - 1, so 3.0 / sqrt(2) = 2.12 prints as 2.1, where dividing by n would
  // give 1.5.
  for (const double snr : {77.9, std::numeric_limits<double>::infinity(), 74.9}) {
    Measurement m;
    m.snrDb = snr;
    some.measures.push_back({m, {}});
  }
  run.commands = {none, some};
  b.runs.push_back(run);

  const QJsonObject doc = QJsonDocument::fromJson(JsonReport({b}, kRun)).object();
  const QJsonArray commands = doc["boards"][0]["runs"][0]["commands"].toArray();
  const QJsonObject empty = commands[0]["measure_summary"].toObject();
  // The default of -1 tells a missing frame count from a real zero.
  EXPECT_EQ(empty["frames"].toInt(-1), 0);
  EXPECT_TRUE(empty["snr_db"]["mean"].isNull());
  EXPECT_TRUE(empty["snr_db"]["sd"].isNull());
  const QJsonObject snr = commands[1]["measure_summary"]["snr_db"].toObject();
  EXPECT_NEAR(snr["mean"].toDouble(), 76.4, 1e-9);
  EXPECT_EQ(snr["inf_frames"].toInt(), 1);
  EXPECT_FALSE(commands[1]["measure_summary"]["sinad_db"].toObject().contains("inf_frames"));

  const ReadReport r = Read(JUnitReport({b}, kRun));
  ASSERT_EQ(r.cases.size(), 2u);
  EXPECT_EQ(r.cases[0].out, QString("measure=none (bin 7 did not arrive)"));
  EXPECT_TRUE(r.cases[1].out.contains(QStringLiteral("\nsnr_db=76.4\nsnr_db_sd=2.1\nsnr_db_inf_frames=1\n")))
      << r.cases[1].out.toStdString();
}
