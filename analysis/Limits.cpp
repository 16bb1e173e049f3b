#include "Limits.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace quilvane {

namespace {

bool Refuse(std::string* error, const std::string& location, const std::string& reason) {
  if (error != nullptr) *error = location + ": " + reason;
  return false;
}

// Qt's parser gives an offset into the bytes; people read lines and columns.
std::string LineAndColumn(const QByteArray& bytes, int offset) {
  int line = 1;
  int column = 1;
  for (int i = 0; i < offset && i < bytes.size(); ++i) {
    if (bytes[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

bool ReadText(const QJsonObject& o, const char* key, bool required, std::string& out, std::string* error) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (v.isUndefined()) return !required || Refuse(error, key, "missing");
  if (!v.isString()) return Refuse(error, key, "not a text");
  out = v.toString().toStdString();
  return !required || !out.empty() || Refuse(error, key, "empty");
}

bool ReadFigure(const std::string& key, const QJsonValue& value, FigureLimit& limit, std::string* error) {
  const std::string at = "limits." + key;
  if (!value.isObject()) return Refuse(error, at, "not an object");
  limit.key = key;
  const QJsonObject o = value.toObject();
  const struct {
    const char* name;
    std::optional<double> FigureLimit::*side;
  } sides[] = {{"low", &FigureLimit::low},
               {"high", &FigureLimit::high},
               {"marginal_low", &FigureLimit::marginalLow},
               {"marginal_high", &FigureLimit::marginalHigh}};
  for (auto it = o.begin(); it != o.end(); ++it) {
    const std::string name = it.key().toStdString();
    const auto side = std::find_if(std::begin(sides), std::end(sides), [&](const auto& s) { return name == s.name; });
    if (side == std::end(sides)) {
      return Refuse(error, at + "." + name, "unknown key (low, high, marginal_low, marginal_high)");
    }
    if (!it.value().isDouble()) return Refuse(error, at + "." + name, "not a number");
    limit.*(side->side) = it.value().toDouble();
  }
  if (!limit.low && !limit.high) return Refuse(error, at, "neither low nor high");
  if (limit.low && limit.high && *limit.low > *limit.high) {
    return Refuse(error, at, "low " + LimitNumber(*limit.low) + " is above high " + LimitNumber(*limit.high));
  }
  const auto within = [&](double v) { return (!limit.low || v >= *limit.low) && (!limit.high || v <= *limit.high); };
  if (limit.marginalLow) {
    if (!limit.low) return Refuse(error, at + ".marginal_low", "a marginal band without the low limit it narrows");
    if (!within(*limit.marginalLow)) return Refuse(error, at + ".marginal_low", "outside the limits");
  }
  if (limit.marginalHigh) {
    if (!limit.high) return Refuse(error, at + ".marginal_high", "a marginal band without the high limit it narrows");
    if (!within(*limit.marginalHigh)) return Refuse(error, at + ".marginal_high", "outside the limits");
  }
  if (limit.marginalLow && limit.marginalHigh && *limit.marginalLow > *limit.marginalHigh) {
    return Refuse(error, at, "the marginal bands overlap: marginal_low is above marginal_high");
  }
  return true;
}

std::string WithUnit(double v, int decimals, const char* unit) { return Figure(v, decimals) + " " + unit; }

}  // namespace

const char* LimitOutcomeName(LimitOutcome outcome) {
  switch (outcome) {
    case LimitOutcome::Passed: return "passed";
    case LimitOutcome::Marginal: return "marginal";
    case LimitOutcome::Failed: return "failed";
  }
  return "failed";
}

const NamedFigure* FigureByKey(const std::string& key) {
  for (const NamedFigure& f : kNamedFigures) {
    if (key == f.key) return &f;
  }
  return nullptr;
}

std::string LimitNumber(double v) {
  char buf[32];
  const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  return std::string(buf, end);
}

std::optional<LimitSet> ParseLimits(const QByteArray& bytes, std::string* error) {
  QJsonParseError parse;
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parse);
  if (parse.error != QJsonParseError::NoError) {
    Refuse(error, LineAndColumn(bytes, parse.offset), parse.errorString().toStdString());
    return std::nullopt;
  }
  if (!doc.isObject()) {
    Refuse(error, "top level", "not an object");
    return std::nullopt;
  }
  const QJsonObject top = doc.object();
  for (auto it = top.begin(); it != top.end(); ++it) {
    if (it.key() != QLatin1String("name") && it.key() != QLatin1String("version") &&
        it.key() != QLatin1String("text") && it.key() != QLatin1String("limits")) {
      Refuse(error, it.key().toStdString(), "unknown key (name, version, text, limits)");
      return std::nullopt;
    }
  }
  LimitSet set;
  if (!ReadText(top, "name", true, set.name, error) || !ReadText(top, "version", true, set.version, error) ||
      !ReadText(top, "text", false, set.text, error)) {
    return std::nullopt;
  }
  const QJsonValue limits = top.value(QLatin1String("limits"));
  if (!limits.isObject()) {
    Refuse(error, "limits", limits.isUndefined() ? "missing" : "not an object");
    return std::nullopt;
  }
  const QJsonObject figures = limits.toObject();
  for (auto it = figures.begin(); it != figures.end(); ++it) {
    if (FigureByKey(it.key().toStdString()) == nullptr) {
      Refuse(error, "limits." + it.key().toStdString(), "unknown measurement");
      return std::nullopt;
    }
  }
  if (figures.isEmpty()) {
    Refuse(error, "limits", "no measurement is limited");
    return std::nullopt;
  }
  for (const NamedFigure& f : kNamedFigures) {
    const QJsonValue v = figures.value(QLatin1String(f.key));
    if (v.isUndefined()) continue;
    FigureLimit limit;
    if (!ReadFigure(f.key, v, limit, error)) return std::nullopt;
    set.figures.push_back(limit);
  }
  set.sha256 = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
  return set;
}

std::optional<LimitSet> LoadLimits(const std::string& path, std::string* error) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) {
    Refuse(error, path, file.errorString().toStdString());
    return std::nullopt;
  }
  std::string why;
  std::optional<LimitSet> set = ParseLimits(file.readAll(), &why);
  if (!set) Refuse(error, path, why);
  return set;
}

std::vector<LimitCheck> CheckLimits(const Measurement& m, const LimitSet& limits) {
  std::vector<LimitCheck> checks;
  for (const FigureLimit& limit : limits.figures) {
    LimitCheck c;
    c.limit = limit;
    c.value = m.*(FigureByKey(limit.key)->value);
    // A figure that is not a number has no side of a limit to be on.
    if (std::isnan(c.value) || (limit.low && c.value < *limit.low) || (limit.high && c.value > *limit.high)) {
      c.outcome = LimitOutcome::Failed;
    } else if ((limit.marginalLow && c.value < *limit.marginalLow) ||
               (limit.marginalHigh && c.value > *limit.marginalHigh)) {
      c.outcome = LimitOutcome::Marginal;
    }
    checks.push_back(c);
  }
  return checks;
}

LimitOutcome WorstOf(const std::vector<LimitCheck>& checks) {
  LimitOutcome worst = LimitOutcome::Passed;
  for (const LimitCheck& c : checks) worst = std::max(worst, c.outcome);
  return worst;
}

std::string LimitLine(const LimitCheck& c) {
  const NamedFigure& f = *FigureByKey(c.limit.key);
  const std::string unit = std::string(" ") + f.unit;
  std::string relation;
  const FigureLimit& l = c.limit;
  if (c.outcome == LimitOutcome::Failed && l.low && !(c.value >= *l.low)) {
    relation = "< " + LimitNumber(*l.low) + unit;
  } else if (c.outcome == LimitOutcome::Failed) {
    relation = "> " + LimitNumber(*l.high) + unit;
  } else if (c.outcome == LimitOutcome::Marginal && l.marginalLow && c.value < *l.marginalLow) {
    relation = "< " + LimitNumber(*l.marginalLow) + unit;
  } else if (c.outcome == LimitOutcome::Marginal) {
    relation = "> " + LimitNumber(*l.marginalHigh) + unit;
  } else if (l.low && l.high) {
    relation = "in " + LimitNumber(*l.low) + ".." + LimitNumber(*l.high) + unit;
  } else if (l.low) {
    relation = ">= " + LimitNumber(*l.low) + unit;
  } else {
    relation = "<= " + LimitNumber(*l.high) + unit;
  }
  return "limit: " + std::string(f.key) + " " + WithUnit(c.value, f.decimals, f.unit) + " " + relation + " " +
         LimitOutcomeName(c.outcome);
}

std::string LimitMessage(const LimitCheck& c) {
  const NamedFigure& f = *FigureByKey(c.limit.key);
  const std::string value = std::string(f.label) + " " + WithUnit(c.value, f.decimals, f.unit);
  const std::string unit = std::string(" ") + f.unit;
  const FigureLimit& l = c.limit;
  switch (c.outcome) {
    case LimitOutcome::Failed:
      if (l.low && !(c.value >= *l.low)) return value + " below its low limit " + LimitNumber(*l.low) + unit;
      return value + " above its high limit " + LimitNumber(*l.high) + unit;
    case LimitOutcome::Marginal:
      if (l.marginalLow && c.value < *l.marginalLow) {
        return value + " within its marginal band below " + LimitNumber(*l.marginalLow) + unit;
      }
      return value + " within its marginal band above " + LimitNumber(*l.marginalHigh) + unit;
    case LimitOutcome::Passed: break;
  }
  return value + " within its limits";
}

}  // namespace quilvane
