/*
 * Formats yield results as printed lines and as JSON, and works out the figures both need, such as
 * Cpk and shares. FigureLine takes its limits, mean, sd and Cpk from FigureTextsOf, which gets a
 * figure's unit and decimals from UnitOf, so the line and other users of those texts agree. A
 * value that does not exist prints as "-" in the lines and is null in the JSON. The functions keep
 * no state and depend on their arguments and the table of named figures.
 */
#include "Yield.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string_view>

#include "Limits.h"
#include "Measurements.h"

namespace quilvane {

namespace {

std::string Count(std::int64_t n) { return std::to_string(n); }

// A figure's own unit and decimals; a name the program does not know (a
// store written by a later version) prints bare, to 2 decimals.
std::pair<std::string, int> UnitOf(const std::string& name) {
  std::pair<std::string, int> unit{std::string(), 2};
  if (const NamedFigure* f = FigureByKey(name)) {
    // The unit brings its own leading space, so callers append it straight to a number and an
    // unknown name leaves no trailing blank.
    unit.first = ' ';
    unit.first += f->unit;
    unit.second = f->decimals;
  }
  return unit;
}

std::string Limits(const YieldFigure& f) {
  const std::string unit = UnitOf(f.name).first;
  if (f.low && f.high) return "in " + LimitNumber(*f.low) + ".." + LimitNumber(*f.high) + unit;
  if (f.low) return ">= " + LimitNumber(*f.low) + unit;
  if (f.high) return "<= " + LimitNumber(*f.high) + unit;
  return "unlimited";
}

// JSON has no NaN or infinity, so those become null just as an absent value does.
QJsonValue JsonNumber(std::optional<double> v) { return v && std::isfinite(*v) ? QJsonValue(*v) : QJsonValue(); }
// An empty filter bound means no bound, which null tells apart from a text.
QJsonValue JsonText(const std::string& s) { return s.empty() ? QJsonValue() : QJsonValue(QString::fromStdString(s)); }

}  // namespace

const char* RetestResult(const YieldRetest& r) {
  // The last run decides, and runs between the first and last are not looked at: pass, fail, pass
  // reads "passed first time", while pass then fail reads "failed".
  if (!r.lastPassed) return "failed";
  return r.firstPassed ? "passed first time" : "passed after retest";
}

std::optional<double> Cpk(std::optional<double> low, std::optional<double> high, double mean,
                          std::optional<double> sd) {
  // Written as !(sd > 0) so that a NaN is turned away together with zero and negative values,
  // before the division below.
  if (!sd || !(*sd > 0) || (!low && !high)) return std::nullopt;
  // At least one limit exists here, so infinity does not survive as the distance. With limits 60
  // and 80, mean 72 and sd 2 the distances are 12 and 8, giving 8 / 6 = 1.33; a mean outside its
  // limits gives a negative Cpk.
  double nearest = INFINITY;
  if (low) nearest = std::min(nearest, mean - *low);
  if (high) nearest = std::min(nearest, *high - mean);
  return nearest / (3.0 * *sd);
}

std::string Percent(std::int64_t part, std::int64_t whole) {
  if (whole <= 0) return "-";
  return Figure(100.0 * static_cast<double>(part) / static_cast<double>(whole), 1) + "%";
}

std::string YieldCountLines(const YieldCounts& c) {
  std::string text;
  // The views may point into temporaries such as the string Count returns. Those live until the
  // calling statement ends, and say copies them before that.
  const auto say = [&text](std::initializer_list<std::string_view> parts) {
    for (const std::string_view part : parts) text += part;
    text += '\n';
  };
  say({"yield: ", Count(c.boards), " boards tested, ", Count(c.passedFirstTime), " passed first time, ",
       Count(c.passedAfterRetest), " passed after retest, ", Count(c.failed), " failed"});
  say({"first-pass yield: ", Percent(c.passedFirstTime, c.boards),
       ", final yield: ", Percent(c.passedFirstTime + c.passedAfterRetest, c.boards)});
  say({"retests: ", Count(c.retests), " runs on ", Count(c.retestedBoards), " boards"});
  say({"runs: ", Count(c.runs), ", ", Count(c.failedRuns), " failed, ", Count(c.runsWithoutDut),
       " without a dut (not counted as boards)"});
  return text;
}

std::string RetestLine(const YieldRetest& r) {
  return "retested: " + r.dut + " " + Count(r.runs) + " runs, " + RetestResult(r);
}

std::string CauseLine(const YieldCause& cause, std::int64_t failedRuns) {
  std::string line = "cause: ";
  // These texts are named because the loop's list holds only views: before C++23, strings made
  // inside that list would be gone before the loop body ran.
  const std::string runs = Count(cause.runs);
  const std::string of = Count(failedRuns);
  // A run may have several causes, so the shares of all causes can add up to more than 100%.
  const std::string share = Percent(cause.runs, failedRuns);
  for (const std::string_view part : {std::string_view(cause.cause), std::string_view(": "), std::string_view(runs),
                                      std::string_view(" of "), std::string_view(of),
                                      std::string_view(" failed runs ("), std::string_view(share),
                                      std::string_view(")")}) {
    line += part;
  }
  return line;
}

FigureTexts FigureTextsOf(const YieldFigure& f) {
  // An unknown name has 2 decimals of its own, so its mean and sd print with 4.
  const int decimals = UnitOf(f.name).second + 2;
  const auto shown = [](const std::optional<double>& v, int d) { return v ? Figure(*v, d) : std::string("-"); };
  // The mean is a plain double that stays 0 without values, so the count has to tell whether there
  // is one; sd and Cpk say so themselves.
  return FigureTexts{Limits(f), f.count > 0 ? Figure(f.mean, decimals) : std::string("-"), shown(f.sd, decimals),
                     shown(f.cpk, 2)};
}

std::string FigureLine(const YieldFigure& f) {
  const FigureTexts texts = FigureTextsOf(f);
  // Named for the same reason as in CauseLine: the views in the list must not outlive their
  // strings.
  const std::string count = Count(f.count);
  const std::string outside = Count(f.outside);
  const std::string marginal = Count(f.marginal);
  std::string line = "figure: ";
  for (const std::string_view part :
       {std::string_view(f.name), std::string_view(" "), std::string_view(texts.limits), std::string_view(": n "),
        std::string_view(count), std::string_view(", mean "), std::string_view(texts.mean), std::string_view(", sd "),
        std::string_view(texts.sd), std::string_view(", Cpk "), std::string_view(texts.cpk),
        std::string_view(", outside "), std::string_view(outside), std::string_view(", marginal "),
        std::string_view(marginal)}) {
    line += part;
  }
  return line;
}

QByteArray YieldJson(const YieldReport& report, const YieldFilter& filter) {
  const YieldCounts& c = report.counts;
  // Gives a fraction where the lines print a percentage: 3 of 4 is 0.75 here and "75.0%" there. A
  // whole of zero gives null.
  const auto share = [](std::int64_t part, std::int64_t whole) {
    return whole > 0 ? QJsonValue(static_cast<double>(part) / static_cast<double>(whole)) : QJsonValue();
  };
  QJsonArray retested;
  for (const YieldRetest& r : report.retested) {
    // The casts to qint64 pick one QJsonValue constructor; where std::int64_t is long rather than
    // long long, the call would be ambiguous without them.
    retested.append(QJsonObject{{"dut", QString::fromStdString(r.dut)},
                                {"runs", static_cast<qint64>(r.runs)},
                                {"result", QString::fromLatin1(RetestResult(r))}});
  }
  QJsonArray causes;
  for (const YieldCause& cause : report.causes) {
    causes.append(QJsonObject{{"cause", QString::fromStdString(cause.cause)},
                              {"runs", static_cast<qint64>(cause.runs)},
                              {"share", share(cause.runs, c.failedRuns)}});
  }
  QJsonArray figures;
  for (const YieldFigure& f : report.figures) {
    figures.append(QJsonObject{{"name", QString::fromStdString(f.name)},
                               {"low", JsonNumber(f.low)},
                               {"high", JsonNumber(f.high)},
                               {"count", static_cast<qint64>(f.count)},
                               {"mean", f.count > 0 ? JsonNumber(f.mean) : QJsonValue()},
                               {"sd", JsonNumber(f.sd)},
                               {"cpk", JsonNumber(f.cpk)},
                               {"outside", static_cast<qint64>(f.outside)},
                               {"marginal", static_cast<qint64>(f.marginal)}});
  }
  // QJsonObject keeps its keys sorted, so the output does not follow the order written here.
  const QJsonObject root{
      {"filter", QJsonObject{{"since", JsonText(filter.since)},
                             {"until", JsonText(filter.until)},
                             {"station", JsonText(filter.station)},
                             {"limits", JsonText(filter.limits)}}},
      {"boards", QJsonObject{{"tested", static_cast<qint64>(c.boards)},
                             {"passed_first_time", static_cast<qint64>(c.passedFirstTime)},
                             {"passed_after_retest", static_cast<qint64>(c.passedAfterRetest)},
                             {"failed", static_cast<qint64>(c.failed)},
                             {"retests", static_cast<qint64>(c.retests)},
                             {"retested", static_cast<qint64>(c.retestedBoards)}}},
      {"first_pass_yield", share(c.passedFirstTime, c.boards)},
      {"final_yield", share(c.passedFirstTime + c.passedAfterRetest, c.boards)},
      {"runs", QJsonObject{{"total", static_cast<qint64>(c.runs)},
                           {"failed", static_cast<qint64>(c.failedRuns)},
                           {"without_dut", static_cast<qint64>(c.runsWithoutDut)}}},
      {"retested", retested},
      {"causes", causes},
      {"figures", figures},
  };
  return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

}  // namespace quilvane
