/*
 * Reads a JSON limits file into a LimitSet and judges a Measurement against it. LoadLimits gets
 * the bytes and hands them to ParseLimits, which refuses the whole set at the first problem and
 * names its place through Refuse. That strictness carries the rest: each figure's key is found in
 * kNamedFigures, each has a low or a high limit, and a marginal limit comes only with the limit it
 * narrows. CheckLimits, LimitLine and LimitMessage dereference on the strength of these rules, so
 * a LimitSet filled in another way has to keep them too.
 */
#include "Limits.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace quilvane {

namespace {

// Returns false in every case, so that a check can refuse and report in one return statement. With
// a null error the reason is dropped.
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

// Qt's reader keeps the last of two equal keys of an object, so a stricter
// limit written first would vanish without a word: the bytes, already known
// to be JSON, are walked once more for a key given twice. Its place, or
// empty.
std::string KeyGivenTwice(const QByteArray& bytes) {
  struct Level {
    bool object = false;
    bool expectKey = false;
    QString path;  // of the object or array itself
    QString key;   // the object's key read last
    std::set<QString> keys;
  };
  std::vector<Level> levels;
  const auto within = [](const QString& path, const QString& key) {
    return path.isEmpty() ? key : path + QLatin1Char('.') + key;
  };
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '"') {
      // A string is skipped whole, so brackets and commas inside it are not taken for structure. A
      // backslash takes the next byte with it, which keeps an escaped quote from ending the
      // string.
      qsizetype end = i + 1;
      while (end < bytes.size() && bytes[end] != '"') end += bytes[end] == '\\' ? 2 : 1;
      const QByteArray quoted = bytes.mid(i, end - i + 1);
      i = end;
      // Strings that are values or array elements stop here; only an object's key is wanted, which
      // comes after its opening brace or a comma.
      if (levels.empty() || !levels.back().object || !levels.back().expectKey) continue;
      Level& level = levels.back();
      // The key as the reader decodes it: "\u0061" and "a" are one key.
      const QString key = QJsonDocument::fromJson("[" + quoted + "]").array().at(0).toString();
      // {"a":{"b":1,"b":2}} gives "a.b". Keys are held per object, so the same key in two objects
      // is no clash.
      if (!level.keys.insert(key).second) return within(level.path, key).toStdString();
      level.key = key;
      level.expectKey = false;
    } else if (c == '{' || c == '[') {
      Level next;
      next.object = c == '{';
      next.expectKey = next.object;
      // An array adds nothing to the path: objects in an array under "a" have the path "a"
      // themselves.
      if (!levels.empty()) next.path = levels.back().object ? within(levels.back().path, levels.back().key) : levels.back().path;
      levels.push_back(std::move(next));
    } else if (c == '}' || c == ']') {
      if (!levels.empty()) levels.pop_back();
    } else if (c == ',' && !levels.empty() && levels.back().object) {
      levels.back().expectKey = true;
    }
  }
  return {};
}

bool ReadText(const QJsonObject& o, const char* key, bool required, std::string& out, std::string* error) {
  const QJsonValue v = o.value(QLatin1String(key));
  // A text that may be left out is then a success, and `out` keeps what it held.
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
    // A misspelt side is refused, as dropping it would leave the figure with one limit fewer and
    // no word of it.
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
  // With low 10 and marginal_low 12, a value of 11 is marginal and 12 is already out of the band.
  if (limit.marginalLow) {
    if (!limit.low) return Refuse(error, at + ".marginal_low", "a marginal band without the low limit it narrows");
    if (!within(*limit.marginalLow)) return Refuse(error, at + ".marginal_low", "outside the limits");
  }
  if (limit.marginalHigh) {
    if (!limit.high) return Refuse(error, at + ".marginal_high", "a marginal band without the high limit it narrows");
    if (!within(*limit.marginalHigh)) return Refuse(error, at + ".marginal_high", "outside the limits");
  }
  // With marginal_low 8 above marginal_high 5, each value would be below the one or above the
  // other, and none could pass.
  if (limit.marginalLow && limit.marginalHigh && *limit.marginalLow > *limit.marginalHigh) {
    return Refuse(error, at, "the marginal bands overlap: marginal_low is above marginal_high");
  }
  return true;
}

// The value with its figure's decimals, or with as many more as it takes to
// stand on the same side of each of its limits as the value itself:
// "1049.51 Hz > 1049.51 Hz" would contradict itself.
std::string ValueWithUnit(const LimitCheck& c) {
  const NamedFigure& f = *FigureByKey(c.limit.key);
  // Gives -1, 0 or 1, so a shown value equal to a limit that the value itself is not equal to
  // counts as misleading.
  const auto side = [](double a, double b) { return (a > b) - (a < b); };
  const auto misleads = [&](const std::string& shown) {
    const double read = std::strtod(shown.c_str(), nullptr);
    for (const std::optional<double>& l : {c.limit.low, c.limit.high, c.limit.marginalLow, c.limit.marginalHigh}) {
      if (l && side(read, *l) != side(c.value, *l)) return true;
    }
    return false;
  };
  std::string shown = Figure(c.value, f.decimals);
  // With two decimals, 1049.512 over a limit of 1049.51 first shows as 1049.51, which equals the
  // limit, and a third decimal settles it. At most 17 decimals are tried, and a value that is not
  // finite keeps its first text.
  for (int decimals = f.decimals + 1; std::isfinite(c.value) && decimals <= 17 && misleads(shown); ++decimals) {
    shown = Figure(c.value, decimals);
  }
  return shown + " " + f.unit;
}

}  // namespace

const char* LimitOutcomeName(LimitOutcome outcome) {
  switch (outcome) {
    case LimitOutcome::Passed: return "passed";
    case LimitOutcome::Marginal: return "marginal";
    case LimitOutcome::Failed: return "failed";
  }
  // A value that is none of the enumerators reads as failed rather than passed.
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
  // The shortest text that reads back as the same double, so a limit of 0.1 shows as 0.1 and is
  // not rounded to the figure's decimals.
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
  if (const std::string twice = KeyGivenTwice(bytes); !twice.empty()) {
    Refuse(error, twice, "given twice");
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
  // The loop that reads the figures asks for known names only and would pass over an unknown one,
  // so those are looked for here.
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
  // Figures are stored in the order of kNamedFigures, whatever the file's order, and the checks
  // come out in that order.
  for (const NamedFigure& f : kNamedFigures) {
    const QJsonValue v = figures.value(QLatin1String(f.key));
    if (v.isUndefined()) continue;
    FigureLimit limit;
    if (!ReadFigure(f.key, v, limit, error)) return std::nullopt;
    set.figures.push_back(limit);
  }
  // Taken over the bytes as read, so a change of spacing alone gives another hash for the same
  // limits.
  set.sha256 = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
  return set;
}

std::optional<LimitSet> LoadLimits(const std::string& path, std::string* error) {
  // A FIFO would wait for a writer and a device never end: only a regular
  // file of a limits file's size is read, and opening never waits.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    Refuse(error, path, std::strerror(errno));
    return std::nullopt;
  }
  struct stat st {};
  std::string problem;
  const std::string tooLarge = "larger than " + std::to_string(kMaxLimitsFileBytes / 1024) + " KiB: not a limits file";
  // Asks about the open descriptor, not the path, so the file judged is the one read even if the
  // path is replaced meanwhile.
  if (::fstat(fd, &st) != 0) {
    problem = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    problem = "not a regular file";
  } else if (st.st_size > kMaxLimitsFileBytes) {
    problem = tooLarge;
  }
  QByteArray bytes;
  if (problem.empty()) {
    // QFile does not own a descriptor opened this way, so the close below is the one that releases
    // it, on success and on failure.
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly)) {
      problem = file.errorString().toStdString();
    } else {
      // One byte more than allowed is asked for, so a file that grew after fstat is still found
      // too large.
      bytes = file.read(kMaxLimitsFileBytes + 1);
      if (bytes.size() > kMaxLimitsFileBytes) problem = tooLarge;
    }
  }
  ::close(fd);
  if (!problem.empty()) {
    Refuse(error, path, problem);
    return std::nullopt;
  }
  std::string why;
  std::optional<LimitSet> set = ParseLimits(bytes, &why);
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
  // Relies on the enumerators running from best to worst. An empty list counts as passed.
  for (const LimitCheck& c : checks) worst = std::max(worst, c.outcome);
  return worst;
}

std::string LimitLine(const LimitCheck& c) {
  const NamedFigure& f = *FigureByKey(c.limit.key);
  const std::string unit = std::string(" ") + f.unit;
  std::string relation;
  const FigureLimit& l = c.limit;
  // The negated test sends NaN here as well when there is a low limit.
  if (c.outcome == LimitOutcome::Failed && l.low && !(c.value >= *l.low)) {
    relation = "< " + LimitNumber(*l.low) + unit;
  } else if (c.outcome == LimitOutcome::Failed) {
    // Reached with a value above high, or with NaN and no low limit; in both cases high is set.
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
    // With no low limit there must be a high one, as ReadFigure refuses a figure without either.
    relation = "<= " + LimitNumber(*l.high) + unit;
  }
  return "limit: " + std::string(f.key) + " " + ValueWithUnit(c) + " " + relation + " " +
         LimitOutcomeName(c.outcome);
}

std::string LimitMessage(const LimitCheck& c) {
  const NamedFigure& f = *FigureByKey(c.limit.key);
  const std::string value = std::string(f.label) + " " + ValueWithUnit(c);
  const std::string unit = std::string(" ") + f.unit;
  const FigureLimit& l = c.limit;
  switch (c.outcome) {
    case LimitOutcome::Failed:
      // Tests in the same order as LimitLine, so that both texts name the same limit for one
      // check.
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
