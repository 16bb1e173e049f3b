// Yield and trend over a day of a small line: simulated boards in the
// process, some noisy, some with a harmonic, some retested, at two stations
// writing one store; the expected figures are worked out here from what
// each run reported, never from the store.
#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "BoardId.h"
#include "CliRunner.h"
#include "PtyBoard.h"
#include "StoreBackends.h"
#include "TestSupport.h"
#include "TrendChart.h"
#include "Yield.h"

using namespace quilvane;
using namespace quilvane::test;

namespace {

constexpr const char* kLimits = R"({
  "name": "line 2", "version": "1",
  "limits": {
    "snr_db": {"low": 60, "marginal_low": 70},
    "thd_dbc": {"high": -60, "marginal_high": -70}
  }
})";

// What a board's signal is on one run.
struct Signal {
  double noiseRms = 10;        // the simulator's own
  double harmonicDbc = -78;    // its second harmonic
};
const Signal kClean{};
const Signal kNoisy{150, -78};           // SNR far below 60 dB
const Signal kSomewhatNoisy{15, -78};    // SNR between 60 and 70 dB
const Signal kDistorted{10, -50};        // THD far above -60 dBc
const Signal kSomewhatDistorted{10, -65};

struct Visit {
  std::string dut;  // empty: the operator gave none
  std::string station;
  Signal signal;
};

QJsonObject ReadJson(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return QJsonDocument::fromJson(QByteArray::fromStdString(text.str())).object();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// What one run said of itself in its JSON report.
struct Reported {
  std::string dut;
  bool passed = false;
  std::set<std::string> causes;
  // name -> (value, outcome) of each limited figure
  std::vector<std::tuple<std::string, double, std::string>> figures;
};

class DayOfALine : public ::testing::Test {
 protected:
  // One run of the line's test on a board of that signal; the run's report.
  Reported Test(const Visit& visit) {
    sim::FirmwareOptions firmware;
    firmware.boardId = std::string(kBoardId);
    firmware.signal.gaussianRms = visit.signal.noiseRms;
    firmware.signal.harmonics = {{2, visit.signal.harmonicDbc}, {3, -84.0}};
    firmware.signal.seed = static_cast<std::uint32_t>(++m_seed);
    // The same spectra on every run of the test, whenever it runs.
    firmware.realTimeAdc = false;
    sim::PtyBoard board(firmware, false);
    std::string error;
    EXPECT_TRUE(board.Start(&error)) << error;
    std::vector<std::string> words = {"--db", m_store, "--limits", m_limits, "--station", visit.station,
                                      "--json", m_dir.Path() + "/run.json"};
    if (!visit.dut.empty()) words.insert(words.end(), {"--dut", visit.dut});
    for (const char* c : {"normal-input", "fft", "real", "imag", "abs"}) words.emplace_back(c);
    ProgramArgs args;
    EXPECT_TRUE(ParseProgramArgs(words, Program::Cli, args, &error)) << error;
    args.ports.ports = {board.DevicePath()};
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunCli(args, m_clock, out, err);
    EXPECT_TRUE(status == 0 || status == 1) << err.str();
    Reported r;
    r.dut = visit.dut;
    r.passed = status == 0;
    const QJsonObject run = ReadJson(args.json);
    for (const QJsonValue command : run[QStringLiteral("boards")][0][QStringLiteral("runs")][0][QStringLiteral("commands")].toArray()) {
      for (const QJsonValue limit : command[QStringLiteral("measure")][QStringLiteral("limits")].toArray()) {
        const std::string name = limit[QStringLiteral("name")].toString().toStdString();
        const double value = limit[QStringLiteral("value")].toDouble();
        const std::string outcome = limit[QStringLiteral("outcome")].toString().toStdString();
        // A figure that is no number ("-inf" dBc: no harmonic above the
        // noise) is judged but has no value to average.
        r.figures.emplace_back(name, limit[QStringLiteral("value")].isDouble() ? value : NAN, outcome);
        if (outcome == "failed") {
          const bool below = !limit[QStringLiteral("low")].isNull() && value < limit[QStringLiteral("low")].toDouble();
          r.causes.insert(name + (below ? " below low" : " above high"));
        }
      }
    }
    EXPECT_EQ(r.figures.size(), 2u) << out.str();
    EXPECT_EQ(r.passed, r.causes.empty()) << out.str();
    return r;
  }

  int Ask(std::vector<std::string> words) {
    std::string error;
    ProgramArgs args;
    words.insert(words.begin(), {"--db", m_store});
    EXPECT_TRUE(ParseProgramArgs(words, Program::Cli, args, &error)) << error;
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunCli(args, m_clock, out, err);
    m_out = out.str();
    m_err = err.str();
    return status;
  }

  TempDir m_dir;
  std::string m_store;
  std::string m_limits;
  SystemClock m_clock;
  int m_seed = 0;
  std::string m_out;
  std::string m_err;
};

std::string Percent1(double share) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%", 100.0 * share);
  return text;
}

TEST_F(DayOfALine, YieldCausesAndCapabilityAsTheRunsReportedThem) {
  m_store = FreshStore(kPostgres, m_dir.Path());
  if (m_store.empty()) GTEST_SKIP() << "no PostgreSQL server: ctest starts one for these tests";
  m_limits = m_dir.Path() + "/limits.json";
  m_dir.Write("limits.json", kLimits);

  // The day: twenty boards at two stations; four fail and come back, one of
  // them failing again; one more fails and stays failed; one board's
  // operator forgot its serial number.
  std::vector<Visit> day;
  for (int k = 1; k <= 20; ++k) {
    const std::string dut = "SN" + std::to_string(100 + k);
    const std::string station = k % 2 == 0 ? "A" : "B";
    const Signal signal = k <= 12 ? kClean
                          : k <= 14 ? kSomewhatNoisy
                          : k == 15 ? kSomewhatDistorted
                          : k <= 17 ? kNoisy
                          : k <= 19 ? kDistorted
                                    : kNoisy;
    day.push_back({dut, station, signal});
  }
  for (int k : {16, 17, 18}) day.push_back({"SN" + std::to_string(100 + k), "A", kClean});
  day.push_back({"SN119", "B", kDistorted});
  day.push_back({"", "A", kClean});

  std::vector<Reported> runs;
  for (const Visit& v : day) runs.push_back(Test(v));

  // What the store should say, from the runs' own reports.
  std::map<std::string, std::vector<bool>> byBoard;
  std::map<std::string, int> causes;
  int failedRuns = 0;
  std::map<std::string, std::vector<double>> values;
  std::map<std::string, int> outside;
  std::map<std::string, int> marginal;
  for (const Reported& r : runs) {
    if (!r.dut.empty()) byBoard[r.dut].push_back(r.passed);
    failedRuns += r.passed ? 0 : 1;
    for (const std::string& c : r.causes) ++causes[c];
    for (const auto& [name, value, outcome] : r.figures) {
      if (!std::isnan(value)) values[name].push_back(value);
      outside[name] += outcome == "failed" ? 1 : 0;
      marginal[name] += outcome == "marginal" ? 1 : 0;
    }
  }
  int firstTime = 0, afterRetest = 0, failed = 0, retests = 0;
  for (const auto& [dut, results] : byBoard) {
    firstTime += results.front() && results.back() ? 1 : 0;
    afterRetest += !results.front() && results.back() ? 1 : 0;
    failed += results.back() ? 0 : 1;
    retests += static_cast<int>(results.size()) - 1;
  }
  // The scenario is what it meant to be: noise and harmonics did their work.
  std::string said;
  for (const Reported& r : runs) {
    said += r.dut + (r.passed ? " passed:" : " failed:");
    for (const auto& [name, value, outcome] : r.figures) said += " " + name + " " + std::to_string(value) + " " + outcome;
    said += "\n";
  }
  SCOPED_TRACE(said);
  ASSERT_EQ(byBoard.size(), 20u);
  ASSERT_EQ(afterRetest, 3);
  ASSERT_EQ(failed, 2);
  ASSERT_GT(marginal["snr_db"], 0);
  ASSERT_GT(marginal["thd_dbc"], 0);

  const std::string json = m_dir.Path() + "/yield.json";
  ASSERT_EQ(Ask({"yield", "--json", json}), 0) << m_err;
  const auto lines = Lines(m_out);
  ASSERT_GE(lines.size(), 4u) << m_out;
  EXPECT_EQ(lines[0], "yield: 20 boards tested, " + std::to_string(firstTime) + " passed first time, 3 passed after "
                      "retest, 2 failed");
  EXPECT_EQ(lines[1], "first-pass yield: " + Percent1(firstTime / 20.0) + ", final yield: " +
                          Percent1((firstTime + 3) / 20.0));
  EXPECT_EQ(lines[2], "retests: " + std::to_string(retests) + " runs on 4 boards");
  EXPECT_EQ(lines[3], "runs: " + std::to_string(runs.size()) + ", " + std::to_string(failedRuns) +
                          " failed, 1 without a dut (not counted as boards)");
  const std::vector<std::string> retested(lines.begin() + 4, lines.begin() + 8);
  EXPECT_EQ(retested, (std::vector<std::string>{"retested: SN116 2 runs, passed after retest",
                                                "retested: SN117 2 runs, passed after retest",
                                                "retested: SN118 2 runs, passed after retest",
                                                "retested: SN119 2 runs, failed"}));

  // The causes, most runs first, each with its share of the failed runs.
  std::vector<std::pair<int, std::string>> ranked;
  for (const auto& [cause, n] : causes) ranked.emplace_back(-n, cause);
  std::sort(ranked.begin(), ranked.end());
  ASSERT_EQ(ranked.size(), 2u);
  for (std::size_t k = 0; k < ranked.size(); ++k) {
    EXPECT_EQ(lines.at(8 + k), "cause: " + ranked[k].second + ": " + std::to_string(-ranked[k].first) + " of " +
                                   std::to_string(failedRuns) + " failed runs (" +
                                   Percent1(-ranked[k].first / static_cast<double>(failedRuns)) + ")");
  }

  const QJsonObject report = ReadJson(json);
  const QJsonObject boards = report[QStringLiteral("boards")].toObject();
  EXPECT_EQ(boards[QStringLiteral("passed_first_time")].toInt(), firstTime);
  EXPECT_EQ(boards[QStringLiteral("passed_after_retest")].toInt(), 3);
  EXPECT_EQ(boards[QStringLiteral("failed")].toInt(), 2);
  EXPECT_DOUBLE_EQ(report[QStringLiteral("first_pass_yield")].toDouble(), firstTime / 20.0);
  const QJsonArray figures = report[QStringLiteral("figures")].toArray();
  ASSERT_EQ(figures.size(), 2);
  for (const QJsonValue f : figures) {
    const std::string name = f[QStringLiteral("name")].toString().toStdString();
    const std::vector<double>& v = values[name];
    double mean = 0;
    for (const double x : v) mean += x / static_cast<double>(v.size());
    double squares = 0;
    for (const double x : v) squares += (x - mean) * (x - mean);
    const double sd = std::sqrt(squares / static_cast<double>(v.size() - 1));
    const double cpk = name == "snr_db" ? (mean - 60) / (3 * sd) : (-60 - mean) / (3 * sd);
    EXPECT_EQ(f[QStringLiteral("count")].toInt(), static_cast<int>(v.size())) << name;
    EXPECT_NEAR(f[QStringLiteral("mean")].toDouble(), mean, 1e-9) << name;
    EXPECT_NEAR(f[QStringLiteral("sd")].toDouble(), sd, 1e-9) << name;
    EXPECT_NEAR(f[QStringLiteral("cpk")].toDouble(), cpk, 1e-9) << name;
    EXPECT_EQ(f[QStringLiteral("outside")].toInt(), outside[name]) << name;
    EXPECT_EQ(f[QStringLiteral("marginal")].toInt(), marginal[name]) << name;
  }
  EXPECT_EQ(lines.back().rfind("figure: thd_dbc <= -60 dBc: n " + std::to_string(values["thd_dbc"].size()) + ", mean ", 0),
            0u)
      << lines.back();

  // One station's boards alone.
  int stationA = 0;
  std::set<std::string> seenA;
  for (const Visit& v : day) {
    if (v.station == "A" && !v.dut.empty()) seenA.insert(v.dut);
  }
  stationA = static_cast<int>(seenA.size());
  ASSERT_EQ(Ask({"yield", "--station", "A"}), 0) << m_err;
  EXPECT_EQ(Lines(m_out).front().rfind("yield: " + std::to_string(stationA) + " boards tested, ", 0), 0u) << m_out;
  ASSERT_EQ(Ask({"yield", "--limits", "another"}), 0) << m_err;
  EXPECT_EQ(Lines(m_out).front(), "yield: 0 boards tested, 0 passed first time, 0 passed after retest, 0 failed");
  EXPECT_EQ(m_out.find("figure:"), std::string::npos) << m_out;
  // A filter that every run meets reads the figures through their runs, and
  // finds what reading them without one does.
  ASSERT_EQ(Ask({"yield"}), 0) << m_err;
  const std::string unfiltered = m_out;
  ASSERT_EQ(Ask({"yield", "--since", "2000-01-01"}), 0) << m_err;
  EXPECT_EQ(m_out, unfiltered);
  EXPECT_NE(unfiltered.find("figure: snr_db >= 60 dB: n "), std::string::npos) << unfiltered;

  // The trend: the limit is a line across the plot; every failed point lies
  // below it and every passed one above.
  const std::string png = m_dir.Path() + "/snr.png";
  ASSERT_EQ(Ask({"trend", "snr_db", "--png", png}), 0) << m_err;
  EXPECT_EQ(m_out, "trend: snr_db: " + std::to_string(runs.size()) + " steps written to " + png + "\n");
  const QImage image(QString::fromStdString(png));
  ASSERT_FALSE(image.isNull());
  const auto colour = [&image](int x, int y) { return image.pixel(x, y) | 0xFF000000; };
  std::vector<int> limitRows;
  int left = image.width();
  int right = 0;
  for (int y = 0; y < image.height(); ++y) {
    std::vector<int> xs;
    for (int x = 0; x < image.width(); ++x) {
      if (colour(x, y) == kLimitColour) xs.push_back(x);
    }
    if (static_cast<int>(xs.size()) < image.width() / 2) continue;
    limitRows.push_back(y);
    left = std::min(left, xs.front());
    right = std::max(right, xs.back());
  }
  ASSERT_FALSE(limitRows.empty());
  EXPECT_LE(limitRows.back() - limitRows.front(), 2) << "one limit line";
  // Within the plot, across which the limit runs (the legend is beside it).
  int lowestPassed = -1;
  int highestFailed = image.height();
  int failedPixels = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = left; x <= right; ++x) {
      if (colour(x, y) == kPassedColour) lowestPassed = std::max(lowestPassed, y);
      if (colour(x, y) != kFailedColour) continue;
      highestFailed = std::min(highestFailed, y);
      ++failedPixels;
    }
  }
  EXPECT_GT(failedPixels, 0);
  EXPECT_GE(lowestPassed, 0);
  EXPECT_LT(lowestPassed, limitRows.front());
  EXPECT_GT(highestFailed, limitRows.back());
  // Kept for a look when the test is run by hand.
  if (const char* keep = std::getenv("QUILVANE_KEEP_TREND")) image.save(QString::fromLocal8Bit(keep));

  const std::string svg = m_dir.Path() + "/thd.svg";
  ASSERT_EQ(Ask({"trend", "thd_dbc", "--histogram", "--svg", svg}), 0) << m_err;
  std::ifstream svgIn(svg);
  std::stringstream svgText;
  svgText << svgIn.rdbuf();
  EXPECT_NE(svgText.str().find("<svg"), std::string::npos);
  EXPECT_NE(svgText.str().find("thd_dbc histogram"), std::string::npos);
}

// What yield and trend refuse, and how: nothing is asked of a store for a
// question that cannot be one, and a store that is not one is named.
TEST(YieldQuestions, MistakesAreSaidAndTheStoreIsLeftAlone) {
  const struct {
    std::vector<std::string> words;
    std::string error;
  } usage[] = {
      {{"trend", "snr", "--png", "t.png"}, "trend: unknown measurement snr (one of fundamental_hz, level_dbfs, snr_db, "
                                           "sinad_db, thd_dbc, sfdr_dbc, enob_bits, noise_floor_dbfs)"},
      {{"trend", "snr_db"}, "trend needs --png FILE or --svg FILE, one of them"},
      {{"trend", "snr_db", "--png", "a.png", "--svg", "a.svg"}, "trend needs --png FILE or --svg FILE, one of them"},
      {{"yield", "--until", "2026-13-01"},
       "--until needs an ISO 8601 date or time: 2026-12-17, 2026-12-17T10:00, 2026-12-17T10:00:00+01:00"},
      {{"history", "--until", "2026-12-01"}, "--until needs yield or trend"},
      {{"yield", "--histogram"}, "--histogram needs trend"},
      {{"history", "--svg", "a.svg"}, "--svg needs trend"},
      {{"yield", "abs"}, "yield asks the results store: it takes no board commands"},
  };
  for (const auto& c : usage) {
    ProgramArgs args;
    std::string error;
    EXPECT_FALSE(ParseProgramArgs(c.words, Program::Cli, args, &error)) << c.words[0];
    EXPECT_EQ(error, c.error);
  }
  TempDir dir;
  dir.Write("not-a-store.sqlite", "this is not a database");
  const std::string before = "this is not a database";
  ProgramArgs args;
  std::string error;
  ASSERT_TRUE(ParseProgramArgs({"--db", dir.Path() + "/not-a-store.sqlite", "yield"}, Program::Cli, args, &error));
  std::ostringstream out;
  std::ostringstream err;
  InstantClock clock;
  EXPECT_EQ(RunCli(args, clock, out, err), 66);
  EXPECT_EQ(err.str().rfind("quilvane-cli: " + dir.Path() + "/not-a-store.sqlite: ", 0), 0u) << err.str();
  EXPECT_EQ(out.str(), "");
  std::ifstream kept(dir.Path() + "/not-a-store.sqlite");
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ(text, before);
}

// Cpk from its definition, each side alone and both; nothing without a
// spread or a limit.
TEST(YieldFigures, CpkTakesTheNearerLimit) {
  EXPECT_DOUBLE_EQ(*Cpk(60.0, std::nullopt, 66.0, 2.0), 1.0);
  EXPECT_DOUBLE_EQ(*Cpk(std::nullopt, -60.0, -69.0, 1.0), 3.0);
  EXPECT_DOUBLE_EQ(*Cpk(0.0, 10.0, 7.0, 0.5), 2.0);
  EXPECT_DOUBLE_EQ(*Cpk(0.0, 10.0, 11.5, 0.5), -1.0);
  EXPECT_FALSE(Cpk(0.0, 10.0, 5.0, 0.0));
  EXPECT_FALSE(Cpk(0.0, 10.0, 5.0, std::nullopt));
  EXPECT_FALSE(Cpk(std::nullopt, std::nullopt, 5.0, 1.0));
}

}  // namespace
