/*
 * Parses the command lines of the window program and the command-line program into one
 * ProgramArgs, and holds their help texts. ParseProgramArgs walks the words once: it looks each up
 * in a rule table, takes the values that the rule asks for and lets the rule check and store them,
 * while plain board commands are queued in order. Combinations are checked after the last word, so
 * options and commands may come in either order. The first refusal ends the parse with one
 * translated reason. A date reader for --since and --until and a ranking of exit statuses complete
 * it.
 */
#include "CommandLine.h"

#include "BoardId.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include <QDateTime>
#include <QRegularExpression>

#include "Analysis.h"
#include "Export.h"
#include "Faults.h"
#include "Limits.h"
#include "Measurements.h"
#include "Protocol.h"
#include "Translate.h"
#include "Vectors.h"

namespace quilvane {

namespace {
// The commands that take no value and are queued exactly as typed. "run" is absent because it
// needs a frame count, so it has a rule in the option table. The checks at the end of
// ParseProgramArgs compare these same spellings, so a renamed command must change there and in the
// help text too.
constexpr std::array<const char*, 9> kCommands = {"test-input", "normal-input",    "fft",
                                                  "real",       "imag",            "abs",
                                                  "selftest",   "selftest-matrix", "selftest-plan"};

// The whole text must be the number: from_chars stops at the first character that does not fit, so
// "12x" leaves r.ptr short of the end, and an empty text, a leading space or a "+" is an error. A
// value too large for int is refused as well. out may already be overwritten when the result is
// false, as with "0" and a least of 1, so callers must not use it then.
bool ParseInt(const std::string& text, int& out, int least) {
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, out);
  return r.ec == std::errc() && r.ptr == end && out >= least;
}

// For counts where zero makes no sense; "0" and "-3" parse as integers but fall below the least of
// 1.
bool ParseCount(const std::string& text, int& out) { return ParseInt(text, out, 1); }

// A finite number written out whole: from_chars also reads "inf" and "nan",
// which no option means.
bool ParseReal(const std::string& text, double& out) {
  // An exponent is accepted, so "1e3" is 1000, while "5Hz" is refused for its tail and "1e999" for
  // its range. As in ParseInt, out can hold a refused value.
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, out);
  return r.ec == std::errc() && r.ptr == end && std::isfinite(out);
}

// N (2 to 256 frames) or exp:ALPHA (above 0 up to 1).
bool ParseAverage(const std::string& text, AverageSettings& out) {
  // The prefix decides the form, so a bare "0.5" is read as a frame count and refused at its
  // point. Both branches parse into locals first: out changes only when the whole text is good.
  if (text.rfind("exp:", 0) == 0) {
    const std::string alpha = text.substr(4);
    double a = 0;
    // Written as a negated range to keep 0 out and 1 in: "exp:1" is accepted, "exp:0" is not.
    if (!ParseReal(alpha, a) || !(a > 0.0 && a <= 1.0)) return false;
    out.mode = AverageMode::Exponential;
    out.alpha = a;
    return true;
  }
  int n = 0;
  if (!ParseInt(text, n, kMinAverageFrames) || n > kMaxAverageFrames) return false;
  out.mode = AverageMode::Linear;
  out.frames = n;
  return true;
}
}  // namespace

// Reads an ISO 8601 date or time and gives the same instant in UTC with milliseconds, or nothing
// when the text is no valid instant. "2026-12-17T10:00:00+01:00" becomes
// "2026-12-17T09:00:00.000Z". A text without Z or an offset is taken in the computer's local time
// zone, so its result depends on where the program runs.
std::optional<std::string> SinceInstant(const std::string& text) {
  // Qt's expressions rather than std::regex, whose GCC 12 headers warn
  // falsely under the sanitizers.
  static const QRegularExpression form(QStringLiteral(
      R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,9}))?)?(Z|([+-])(\d{2})(?::?(\d{2}))?)?)?$)"));
  // The expression checks only the shape and the digit counts. It lets seconds stand only after
  // minutes, a fraction only after seconds and a zone only after a time, so a date with a zone but
  // no time does not match.
  const QRegularExpressionMatch m = form.match(QString::fromStdString(text));
  if (!m.hasMatch()) return std::nullopt;
  // A group that took no part in the match has a start of -1. That tells a missing part from one
  // that was written as zeros.
  const auto matched = [&m](int group) { return m.capturedStart(group) >= 0; };
  // Missing parts count as 0, so a date alone means midnight and "10:00" means 10:00:00.
  const auto number = [&m, &matched](int group) { return matched(group) ? m.captured(group).toInt() : 0; };
  const QDate date(number(1), number(2), number(3));
  const QTime time(number(4), number(5), number(6));
  // Here the values are checked: "2026-02-30" and "24:00" have the right shape but give an invalid
  // date or time. The offset is not part of either, so its hours and minutes need their own
  // bounds.
  if (!date.isValid() || !time.isValid() || number(10) > 23 || number(11) > 59) return std::nullopt;
  // In seconds, positive east of UTC: "+01:30" gives 3600 + 1800 = 5400, and "-01:30" gives -5400.
  // With Z the groups are missing and the offset is 0.
  const int offset = (m.captured(9) == QLatin1String("-") ? -1 : 1) * (number(10) * 3600 + number(11) * 60);
  // Group 8 is the whole zone, Z or an offset. Testing it, and not the offset's value, keeps "Z"
  // apart from a text with no zone, as both have an offset of 0.
  QDateTime instant = matched(8) ? QDateTime(date, time, Qt::OffsetFromUTC, offset) : QDateTime(date, time);
  if (matched(7)) {
    // Times are kept to the millisecond: a finer instant is the next one kept.
    const std::string fraction = m.captured(7).toStdString();
    // Looks from the fourth digit on, the first one below a millisecond. Trailing zeros do not
    // count: ".1230" is exactly 123 ms, ".1234" is finer. A fraction of three digits or fewer has
    // nothing there to find.
    const bool finer = fraction.find_first_not_of('0', 3) != std::string::npos;
    // Two zeros are enough to pad a single digit to three: ".5" becomes "500". ".1234" gives 123 +
    // 1 = 124 ms. ".9999" gives 999 + 1 = 1000 ms, which addMSecs carries into the next second,
    // and into the next day if need be.
    instant = instant.addMSecs(std::stoi((fraction + "00").substr(0, 3)) + (finer ? 1 : 0));
  }
  // The year is checked after the conversion, because the offset can move an instant over the
  // edge: the first hour of year 1 at +01:00 lies before year 1 in UTC. Within these bounds the
  // year has four digits, so each result has the same width.
  const QDateTime utc = instant.toUTC();
  if (!utc.isValid() || utc.date().year() < 1 || utc.date().year() > 9999) return std::nullopt;
  return utc.toString(Qt::ISODateWithMs).toStdString();
}

// Knows only the words in kCommands. "run", "serve" and the store queries are rules of the option
// table, so this is false for them.
bool IsCliCommand(const std::string& word) {
  return std::find(kCommands.begin(), kCommands.end(), word) != kCommands.end();
}

// One literal for the whole text, since lupdate must find it and the translation is looked up by
// the exact source. Nothing builds it from the option table, so a new or changed option for the
// window has to be written here by hand.
std::string GuiUsage() {
  return Tr("Quilvane",
            "usage: quilvane [--port PATH]... [--simulate [N]] [--data DIR] [--classic]\n"
         "  --port PATH   probe only this serial device (repeatable, in the order given)\n"
         "  --simulate [N]  use N built-in simulated boards (1)\n"
         "  --data DIR    the folder of FixedIn.txt, ram_0_real.txt, ram_0_imag.txt\n"
         "  --classic     start with the analysis panel hidden (this time only)\n"
         "  -h, --help    this text; --version  the version and the board id it looks for\n");
}

// The hint is translated here but handed on with its %1 still in place, together with the
// program's name.
std::string UsageError(std::string_view program, const std::string& what) {
  return UsageErrorText(program, what, Tr("Quilvane", "Try '%1 --help' for more information."));
}

// Like GuiUsage, a single translated literal kept by hand beside the option table. The defaults
// and ranges it quotes, and the order of statuses on its last line, repeat what the code decides
// elsewhere: the order must agree with the ranks in WorseStatus.
std::string CliUsage() {
  return Tr("Quilvane",
            "usage: quilvane-cli [--port PATH]... [--simulate [N]] [--data DIR] [--png FILE] [--csv FILE]\n"
         "                    [--all] [--report FILE] [--json FILE] [--repeat N]\n"
         "                    [--peaks N] [--mismatches] [--measure [--fundamental HZ]] [--limits FILE]\n"
         "                    [--dut SERIAL] [--station NAME] [--operator NAME]\n"
         "                    [--average N|exp:ALPHA] [--hold max|min]\n"
         "                    [--wait-board SECONDS] [--reconnect] [--fetch-idle MS] [--fetch-timeout MS]\n"
         "                    [--vectors LIST] [--tolerance LSB] [--diagnose] [--trace FILE] [--raw DIR]\n"
         "                    [--db DB [--golden RUN[:STEP]]] COMMAND...\n"
         "       quilvane-cli [--faults catalogue|all] [--vectors LIST] [--diagnose] selftest-matrix\n"
         "       quilvane-cli [--faults catalogue|all] [--cover K] [--budget SECONDS] [--diagnose] selftest-plan\n"
         "       quilvane-cli --write-vector NAME DIR\n"
         "       quilvane-cli --db DB history [--board SERIAL|PORT] [--failed] [--since DATE] [--limit N]\n"
         "       quilvane-cli --db DB show RUN | export RUN --csv FILE\n"
         "       quilvane-cli --db DB yield [--since DATE] [--until DATE] [--station NAME] [--limits NAME]\n"
         "                    [--json FILE]\n"
         "       quilvane-cli --db DB trend MEASUREMENT [--since DATE] [--until DATE] [--station NAME]\n"
         "                    [--limits NAME] --png FILE|--svg FILE [--histogram]\n"
         "       quilvane-cli [--port PATH]... [--simulate] [--data DIR] [--listen ADDR:PORT] serve\n"
         "COMMAND: test-input | normal-input | fft | real | imag | abs | run N | selftest |\n"
         "         selftest-matrix | selftest-plan\n"
         "  --port PATH   probe only this serial device (repeatable, in the order given)\n"
         "  --simulate [N]  use N built-in simulated boards (1)\n"
         "  --data DIR    the folder of FixedIn.txt, ram_0_real.txt, ram_0_imag.txt\n"
         "  --all         run the commands on every board found, all at once; lines\n"
         "                start with the board's port; --png/--csv get the port's name\n"
         "  --report FILE a JUnit XML report; --json FILE the same as JSON\n"
         "  --repeat N    the command list N times on each board, then a summary\n"
         "  --png FILE    write the plot after the last command that draws, as the suffix\n"
         "                says: .png (also with none), .bmp, .jpg\n"
         "  --csv FILE    write the last spectrum shown: bin, frequency_hz, the value shown,\n"
         "                re, im, mag, dbfs (and expected_re, expected_im, mismatch in test mode)\n"
         "  --peaks N     after abs, the N largest peaks of the magnitude\n"
         "  --mismatches  after each verification, one line per mismatching bin\n"
         "  --measure     after abs and each frame of a run, SNR, SINAD, THD, SFDR and ENOB\n"
         "                of the largest tone in bins 2-511 (a run ends with their spread)\n"
         "  --fundamental HZ  with --measure or --limits, the tone in the bin nearest HZ\n"
         "  --limits FILE the measured figures held against a limits file (JSON); a figure\n"
         "                outside its limits fails the step, one in its marginal band passes\n"
         "  --dut SERIAL  the unit under test (the port's USB serial number)\n"
         "  --station NAME, --operator NAME  the station (the host name) and the operator;\n"
         "                the three are kept with every run and in every report\n"
         "  --average N   a live run averages the power of the last N frames (2-256);\n"
         "  --average exp:ALPHA  or exponentially, ALPHA the newest frame's weight (0-1]\n"
         "  --hold max|min  a live run keeps the largest or smallest magnitude (repeatable)\n"
         "  --wait-board SECONDS  with no board found, watch for one that long\n"
         "  --reconnect   a live run waits for a lost board to come back and goes on\n"
         "  --fetch-idle MS, --fetch-timeout MS  the fetch wait's bounds (2000, 10000)\n"
         "  --vectors LIST  the self-test's vectors, comma-separated (default: the battery);\n"
         "                quick (the default) and full name whole batteries\n"
         "  --faults catalogue|all  the faults of the matrix and the plan (catalogue)\n"
         "  --diagnose    selftest: the faults of --faults (all) that explain what the board\n"
         "                returned; selftest-matrix: whether that names each fault; selftest-plan:\n"
         "                vectors that also tell apart every two faults some vector can\n"
         "  --cover K     the plan catches each fault with K vectors at least (2)\n"
         "  --budget SECONDS  the plan stops before its board time passes this\n"
         "  --tolerance LSB a vector within this many LSB of the exact DFT passes too;\n"
         "                with --golden, a bin within this many LSB of the golden one\n"
         "  --trace FILE  every write and read burst on the lines as it happens, a line each:\n"
         "                T_MS DIR PORT HEX (DIR > sent, < received); - for standard error\n"
         "  --raw DIR     each fetched block as received into DIR/real-K.bin, DIR/imag-K.bin\n"
         "                (K counts the fetches of that part from 1)\n"
         "  --write-vector NAME DIR  write the sample files of a vector and its model's\n"
         "                result into DIR, and stop\n"
         "  --db DB       keep every step of the run in a results store: an SQLite file, or\n"
         "                postgresql://USER@HOST[:PORT]/DB (default: $QUILVANE_DB)\n"
         "  --golden RUN[:STEP]  compare each fetched part bin by bin with the spectrum that\n"
         "                run kept (at that step, or its last) in the store\n"
         "  --golden-partial  with --golden, compare the bins of a kept part that came\n"
         "                short (otherwise such a golden spectrum is refused)\n"
         "history: the runs kept, newest first, one line each (--board SERIAL|PORT,\n"
         "         --failed, --since DATE, --limit N); show RUN: its steps;\n"
         "         export RUN --csv FILE: its last stored spectrum\n"
         "yield: boards tested, passed first time, passed after retest and failed, the\n"
         "         causes of failure and each limited figure's mean, sd and Cpk, over the\n"
         "         runs that started from --since DATE and before --until DATE, of\n"
         "         --station NAME and under the limits named --limits NAME (see docs/yield.md)\n"
         "trend MEASUREMENT: the figure of each measured step over time with its limits,\n"
         "         as --png FILE or --svg FILE; --histogram: its values' histogram\n"
         "selftest-matrix: the battery against every firmware fault of the simulator, in the\n"
         "         process, a row per fault (--json FILE: the same as JSON); the vectors of\n"
         "         the full battery unless --vectors says otherwise\n"
         "selftest-plan: vectors chosen from a pool by greedy set cover, most catches per\n"
         "         second of board time, in the process; a line per vector and the plan\n"
         "run N: N frames of fft, real, imag and abs on the A/D input, one line each;\n"
         "run 0: until SIGINT or SIGTERM.\n"
         "serve: the board as a SCPI instrument on TCP until SIGINT or SIGTERM; prints\n"
         "         'listening on ADDR:PORT' once the port is open (see docs/scpi.md)\n"
         "  --listen ADDR:PORT  where serve listens (127.0.0.1:5025; port 0: any free one)\n"
         "  -h, --help    this text; --version  the version and the board id it looks for\n"
         "With no COMMAND, searches for the board and prints its port.\n"
         "Exit status:\n"
         "   0  done, and every verification matched\n"
         "   1  a verification did not match\n"
         "   2  no board found, or a board went away and did not come back\n"
         "   3  a fetch ended without a full block\n"
         "  64  usage error\n"
         "  66  a sample or reference file could not be read\n"
         "  69  serve could not listen on its address and port\n"
         "  74  an output file could not be written (checked before the board is searched)\n"
         "With --all, the worst over the boards (2, 3, 66, 1, 74, 0).\n");
}

namespace {

// Which program knows a word of the command line.
enum class Knows { Both, Cli, Window };
// What follows the word: nothing, one value, an optional count (--simulate
// [N]), or two values (--write-vector NAME DIR).
enum class Takes { Nothing, Value, OptionalCount, TwoValues };

// One word of the command line: what it takes and what it does with it.
// Apply checks the value and stores it; false with the reason for a value it
// refuses. The help text stays one text, as its translations are.
struct OptionRule {
  // Compared with the whole word, dashes included. Words without dashes, such as "history" or
  // "run", are rules as well when they take a value or set something other than a plain board
  // command.
  const char* name;
  // A word that the other program alone knows is reported as unknown, just like a misspelt one.
  Knows knows;
  Takes takes;
  // A plain function pointer, so the lambdas in the table cannot capture and have only their
  // arguments to work with. values holds exactly what takes promises: none, one or two entries,
  // and for OptionalCount none or one, which the rule must check before it reads v[0].
  bool (*apply)(ProgramArgs& out, const std::vector<std::string>& values, std::string& why);
};

// Gives false in each case, so a rule can write "check || Refuse(why, text)" and return its
// verdict and set the reason in one expression.
bool Refuse(std::string& why, const std::string& text) {
  why = text;
  return false;
}

// The 64-bit counterpart of ParseCount for run numbers in the results store. Because 0 is refused,
// a goldenRun of 0 can stand for "no --golden" in the later checks. run is written only on
// success.
bool RunNumber(const std::string& v, std::int64_t& run) {
  long long n = 0;
  const char* end = v.data() + v.size();
  const auto r = std::from_chars(v.data(), end, n);
  if (r.ec != std::errc() || r.ptr != end || n < 1) return false;
  run = n;
  return true;
}

// Rules that cannot fail leave why unnamed, and the flag rules return the value of their
// assignment, which is true. Most values overwrite the field, so the last of a repeated option
// counts; --port, --hold and run add to what is there. Each rule sees only its own values:
// whatever depends on another option belongs in the checks after the loop of ParseProgramArgs.
const OptionRule kOptionRules[] = {
    {"--port", Knows::Both, Takes::Value,
     [](ProgramArgs& out, const std::vector<std::string>& v, std::string&) {
       // Appended, not assigned: the list keeps the order in which the ports were given, which is
       // the order promised for probing.
       out.ports.ports.push_back(v[0]);
       return true;
     }},
    {"--data", Knows::Both, Takes::Value,
     [](ProgramArgs& out, const std::vector<std::string>& v, std::string&) {
       out.dataDir = v[0];
       return true;
     }},
    {"--simulate", Knows::Both, Takes::OptionalCount,
     [](ProgramArgs& out, const std::vector<std::string>& v, std::string& why) {
       out.ports.simulate = true;
       // Without a count, simulated keeps the value it had. "--simulate 0" does reach ParseCount,
       // as it is all digits, and is refused there.
       return v.empty() || ParseCount(v[0], out.ports.simulated) ||
              Refuse(why, Tr("Quilvane", "--simulate needs 1 or more boards"));
     }},
    {"--help", Knows::Both, Takes::Nothing,
     [](ProgramArgs& out, const std::vector<std::string>&, std::string&) { return out.help = true; }},
    {"-h", Knows::Both, Takes::Nothing,
     [](ProgramArgs& out, const std::vector<std::string>&, std::string&) { return out.help = true; }},
    {"--version", Knows::Both, Takes::Nothing,
     [](ProgramArgs& out, const std::vector<std::string>&, std::string&) { return out.version = true; }},
    {"--classic", Knows::Window, Takes::Nothing,
     [](ProgramArgs& out, const std::vector<std::string>&, std::string&) { return out.classic = true; }},
    {"--png", Knows::Cli, Takes::Value,
     [](ProgramArgs& out, const std::vector<std::string>& v, std::string& why) {
       // The suffix is checked while parsing, so a file name that cannot be written is refused
       // before any command is run.
       if (PlotImageFormat(v[0]) == nullptr) {
         return Refuse(why, Fill(Tr("Quilvane", "--png: %1 names no image format that can be written (.png, .bmp, .jpg)"),
                                 {v[0]}));
       }
       out.png = v[0];
       return true;
     }},
    {"--csv", Knows::Cli, Takes::Value,
     [](ProgramArgs& out, const std::vector<std::string>& v, std::string&) {
       out.csv = v[0];
       return true;
     }},
    {"--peaks", Knows::Cli, Takes::Value,
     [](ProgramArgs& out, const std::vector<std::string>& v, std::string& why) {
       return ParseCount(v[0], out.peaks) || Refuse(why, Tr("Quilvane", "--peaks needs a whole number of 1 or more"));
     }},
    {"--average", Knows::Cli, Takes::Value,
     [](ProgramArgs& out, const std::vector<std::string>& v, std::string& why) {
       return ParseAverage(v[0], out.average) ||
              Refuse(why, Tr("Quilvane", "--average needs N (2-256) or exp:ALPHA (0-1]"));
     }},
    {"--hold", Knows::Cli, Takes::Value,
     [](ProgramArgs& out, const std::vector<std::string>& v, std::string& why) {
       // Each use sets its own flag, so "--hold max --hold min" turns both on.
       if (v[0] != "max" && v[0] != "min") return Refuse(why, Tr("Quilvane", "--hold needs max or min"));
       (v[0] == "max" ? out.holdMax : out.holdMin) = true;
       return true;
     }},
    {"--vectors", Knows::Cli, Takes::Value,
     [](ProgramArgs& out, const std::vector<std::string>& v, std::string& why) {
       // A second --vectors replaces the first list and does not add to it. Within one list,
       // battery names and single vectors may be mixed; they are expanded in place and in order,
       // and a vector named twice stays in twice.
       out.vectors.clear();
       for (const std::string& name : dsp::SplitVectorList(v[0])) {
         const std::vector<std::string> battery = dsp::NamedBattery(name);
         if (!battery.empty()) {
           out.vectors.insert(out.vectors.end(), battery.begin(), battery.end());
           continue;
         }
         std::string bad;
         // The vector is built only to learn whether the name is good; the result is dropped and
         // the name kept. bad receives the reason, which is put into the message.
         if (!dsp::MakeVector(name, &bad)) return Refuse(why, Fill(Tr("Quilvane", "--vectors: %1"), {bad}));
         out.vectors.push_back(name);
       }
       // Reached with an empty list when the text splits into no names at all.
       return !out.vectors.empty() || Refuse(why, Tr("Quilvane", "--vectors needs at least one name"));
     }},
    {"--tolerance", Knows::Cli, Takes::Value,
     [](ProgramArgs& out, const std::vector<std::string>& v, std::string& why) {
       // No two 16-bit values are further apart than this.
       constexpr double kWidestLsb = 65535;
       // The widest gap is that between -32768 and 32767, which is 65535. Zero is allowed and asks
       // for an exact match.
       return (ParseReal(v[0], out.tolerance) && out.tolerance >= 0 && out.tolerance <= kWidestLsb) ||
              Refuse(why, Tr("Quilvane", "--tolerance needs a number of LSB from 0 to 65535"));
     }},
    {"--faults", Knows::Cli, Takes::Value,
     [](ProgramArgs& out, const std::vector<std::string>& v, std::string& why) {
       // An empty set means that the name is unknown. faultsGiven records that the user chose,
       // since the default differs by command: the help text gives all for the --diagnose of
       // selftest, and catalogue for the matrix and the plan.
       if (dsp::FaultSet(v[0]).empty()) return Refuse(why, Tr("Quilvane", "--faults needs catalogue or all"));
       out.faults = v[0];
       out.faultsGiven = true;
       return true;
     }},
    {"--diagnose", Knows::Cli, Takes::Nothing,
     [](ProgramArgs& out, const std::vector<std::string>&, std::string&) { return out.diagnose = true; }},
    {"--cover", Knows::Cli, Takes::Value,
     [](ProgramArgs& out, const std::vector<std::string>& v, std::string& why) {
       return ParseCount(v[0], out.cover) || Refuse(why, Tr("Quilvane", "--cover needs a whole number of 1 or more"));
     }},
    {"--budget", Knows::Cli, Takes::Value,
     [](ProgramArgs& out, const std::vector<std::string>& v, std::string& why) {
       return (ParseReal(v[0], out.budget) && out.budget > 0) ||
              Refuse(why, Tr("Quilvane", "--budget needs a number of seconds"));
     }},
    {"--fundamental", Knows::Cli, Takes::Value,
     [](ProgramArgs& out, const std::vector<std::string>& v, std::string& why) {
       double hz = 0;
       // The bin nearest the frequency must be one the figures are taken from.
       if (!ParseReal(v[0], hz) || !(hz / kBinHz >= kFirstMeasuredBin - 0.5 && hz / kBinHz < kLastMeasuredBin + 0.5)) {
         return Refuse(why, Fill(Tr("Quilvane", "--fundamental needs a frequency in the measured band, %1 Hz (bin %2) to "
                                                "%3 Hz (bin %4)"),
                                 {Figure(BinHz(kFirstMeasuredBin), 2), std::to_string(kFirstMeasuredBin),
                                  Figure(BinHz(kLastMeasuredBin), 2), std::to_string(kLastMeasuredBin)}));
       }
       out.fundamentalHz = hz;
       return true;
     }},
    {"--db", Knows::Cli, Takes::Value,
     [](ProgramArgs& out, const std::vector<std::string>& v, std::string&) {
       out.db = v[0];
       return true;
     }},
    {"--golden", Knows::Cli, Takes::Value,
     [](ProgramArgs& out, const std::vector<std::string>& v, std::string& why) {
       // "12:3" is split into run 12 and step 3. Without a colon, substr takes the whole text as
       // the run and step stays 0, which stands for the run's last step. "12:" and "12:0" are
       // refused, because ParseCount takes neither an empty text nor 0, so a written step can
       // never be mistaken for that 0.
       const std::size_t colon = v[0].find(':');
       int step = 0;
       const bool stepOk = colon == std::string::npos || ParseCount(v[0].substr(colon + 1), step);
       if (!RunNumber(v[0].substr(0, colon), out.goldenRun) || !stepOk) {
         return Refuse(why, Tr("Quilvane", "--golden needs RUN or RUN:STEP, the numbers history and show print"));
       }
       out.goldenStep = step;
       return true;
     }},
    {"--golden-partial", Knows::Cli, Takes::Nothing,
     [](ProgramArgs& out, const std::vector<std::string>&, std::string&) { return out.goldenPartial = true; }},
    {"--board", Knows::Cli, Takes::Value,
     [](ProgramArgs& out, const std::vector<std::string>& v, std::string&) {
       out.historyBoard = v[0];
       return true;
     }},
    {"--since", Knows::Cli, Takes::Value,
     [](ProgramArgs& out, const std::vector<std::string>& v, std::string& why) {
       // SinceInstant serves only as a check here. The text is stored as typed, so whoever uses
       // historySince has to convert it to an instant; the same goes for --until.
       if (!SinceInstant(v[0])) {
         return Refuse(why, Tr("Quilvane", "--since needs an ISO 8601 date or time: 2026-12-17, 2026-12-17T10:00, "
                                           "2026-12-17T10:00:00+01:00"));
       }
       out.historySince = v[0];
       return true;
     }},
    {"--until", Knows::Cli, Takes::Value,
     [](ProgramArgs& out, const std::vector<std::string>& v, std::string& why) {
       if (!SinceInstant(v[0])) {
         return Refuse(why, Tr("Quilvane", "--until needs an ISO 8601 date or time: 2026-12-17, 2026-12-17T10:00, "
                                           "2026-12-17T10:00:00+01:00"));
       }
       out.until = v[0];
       return true;
     }},
    {"yield", Knows::Cli, Takes::Nothing,
     [](ProgramArgs& out, const std::vector<std::string>&, std::string&) {
       // The words that ask the results store set query and add nothing to commands. The checks
       // after the loop rely on this split to refuse a mix of the two.
       out.query = "yield";
       return true;
     }},
    {"trend", Knows::Cli, Takes::Value,
     [](ProgramArgs& out, const std::vector<std::string>& v, std::string& why) {
       out.query = "trend";
       out.trendFigure = v[0];
       // A null result means no figure has this key. The message then lists the known keys from
       // kNamedFigures, so a figure added there shows up without a change here.
       if (FigureByKey(v[0]) != nullptr) return true;
       std::string names;
       for (const NamedFigure& f : kNamedFigures) names += std::string(names.empty() ? "" : ", ") + f.key;
       return Refuse(why, Fill(Tr("Quilvane", "trend: unknown measurement %1 (one of %2)"), {v[0], names}));
     }},
    {"--svg", Knows::Cli, Takes::Value,
     [](ProgramArgs& out, const std::vector<std::string>& v, std::string&) {
       out.svg = v[0];
       return true;
     }},
    {"--histogram", Knows::Cli, Takes::Nothing,
     [](ProgramArgs& out, const std::vector<std::string>&, std::string&) { return out.histogram = true; }},
    {"--limit", Knows::Cli, Takes::Value,
     [](ProgramArgs& out, const std::vector<std::string>& v, std::string& why) {
       return ParseCount(v[0], out.historyLimit) ||
              Refuse(why, Tr("Quilvane", "--limit needs a whole number of 1 or more"));
     }},
    {"--failed", Knows::Cli, Takes::Nothing,
     [](ProgramArgs& out, const std::vector<std::string>&, std::string&) { return out.historyFailed = true; }},
    {"history", Knows::Cli, Takes::Nothing,
     [](ProgramArgs& out, const std::vector<std::string>&, std::string&) {
       out.query = "history";
       return true;
     }},
    {"show", Knows::Cli, Takes::Value,
     [](ProgramArgs& out, const std::vector<std::string>& v, std::string& why) {
       out.query = "show";
       return RunNumber(v[0], out.queryRun) || Refuse(why, Fill(Tr("Quilvane", "%1 needs a run number"), {"show"}));
     }},
    {"export", Knows::Cli, Takes::Value,
     [](ProgramArgs& out, const std::vector<std::string>& v, std::string& why) {
       out.query = "export";
       return RunNumber(v[0], out.queryRun) || Refuse(why, Fill(Tr("Quilvane", "%1 needs a run number"), {"export"}));
     }},
    {"serve", Knows::Cli, Takes::Nothing,
     [](ProgramArgs& out, const std::vector<std::string>&, std::string&) { return out.serve = true; }},
    {"--listen", Knows::Cli, Takes::Value,
     [](ProgramArgs& out, const std::vector<std::string>& v, std::string&) {
       // Stored as typed: at this point only its pairing with serve is checked, not the form
       // ADDR:PORT.
       out.listen = v[0];
       return true;
     }},
    {"--trace", Knows::Cli, Takes::Value,
     [](ProgramArgs& out, const std::vector<std::string>& v, std::string&) {
       out.trace = v[0];
       return true;
     }},
    {"--raw", Knows::Cli, Takes::Value,
     [](ProgramArgs& out, const std::vector<std::string>& v, std::string&) {
       out.rawDir = v[0];
       return true;
     }},
    {"--report", Knows::Cli, Takes::Value,
     [](ProgramArgs& out, const std::vector<std::string>& v, std::string&) {
       out.report = v[0];
       return true;
     }},
    {"--json", Knows::Cli, Takes::Value,
     [](ProgramArgs& out, const std::vector<std::string>& v, std::string&) {
       out.json = v[0];
       return true;
     }},
    {"--repeat", Knows::Cli, Takes::Value,
     [](ProgramArgs& out, const std::vector<std::string>& v, std::string& why) {
       return ParseCount(v[0], out.repeat) || Refuse(why, Tr("Quilvane", "--repeat needs a whole number of 1 or more"));
     }},
    {"--wait-board", Knows::Cli, Takes::Value,
     [](ProgramArgs& out, const std::vector<std::string>& v, std::string& why) {
       // Fractions and 0 are accepted; only a negative or unreadable number is refused.
       double seconds = -1;
       if (!ParseReal(v[0], seconds) || seconds < 0) return Refuse(why, Tr("Quilvane", "--wait-board needs a number of seconds"));
       out.waitBoardSeconds = seconds;
       return true;
     }},
    {"--fetch-idle", Knows::Cli, Takes::Value,
     [](ProgramArgs& out, const std::vector<std::string>& v, std::string& why) {
       return ParseCount(v[0], out.fetchIdleMs) ||
              Refuse(why, Fill(Tr("Quilvane", "%1 needs a number of milliseconds"), {"--fetch-idle"}));
     }},
    {"--fetch-timeout", Knows::Cli, Takes::Value,
     [](ProgramArgs& out, const std::vector<std::string>& v, std::string& why) {
       return ParseCount(v[0], out.fetchTimeoutMs) ||
              Refuse(why, Fill(Tr("Quilvane", "%1 needs a number of milliseconds"), {"--fetch-timeout"}));
     }},
    {"run", Knows::Cli, Takes::Value,
     [](ProgramArgs& out, const std::vector<std::string>& v, std::string& why) {
       int frames = 0;
       if (!ParseInt(v[0], frames, 0)) return Refuse(why, Tr("Quilvane", "run needs a number of frames, 0 for no limit"));
       // Queued in a normal form, so "run 007" becomes "run 7". The "run " at the start, with its
       // space, is what isRun looks for below, so the two must stay alike.
       out.commands.push_back("run " + std::to_string(frames));
       return true;
     }},
    {"--write-vector", Knows::Cli, Takes::TwoValues,
     [](ProgramArgs& out, const std::vector<std::string>& v, std::string& why) {
       out.writeVector = v[0];
       out.writeVectorDir = v[1];
       std::string bad;
       // The name is checked at once by building the vector, as for --vectors. The folder is not
       // looked at here.
       return dsp::MakeVector(out.writeVector, &bad) || Refuse(why, Fill(Tr("Quilvane", "--write-vector: %1"), {bad}));
     }},
    {"--all", Knows::Cli, Takes::Nothing,
     [](ProgramArgs& out, const std::vector<std::string>&, std::string&) { return out.all = true; }},
    {"--mismatches", Knows::Cli, Takes::Nothing,
     [](ProgramArgs& out, const std::vector<std::string>&, std::string&) { return out.mismatches = true; }},
    {"--measure", Knows::Cli, Takes::Nothing,
     [](ProgramArgs& out, const std::vector<std::string>&, std::string&) { return out.measure = true; }},
    {"--reconnect", Knows::Cli, Takes::Nothing,
     [](ProgramArgs& out, const std::vector<std::string>&, std::string&) { return out.reconnect = true; }},
    {"--limits", Knows::Cli, Takes::Value,
     [](ProgramArgs& out, const std::vector<std::string>& v, std::string&) {
       out.limits = v[0];
       return true;
     }},
    {"--dut", Knows::Cli, Takes::Value,
     [](ProgramArgs& out, const std::vector<std::string>& v, std::string&) {
       out.dut = v[0];
       return true;
     }},
    {"--station", Knows::Cli, Takes::Value,
     [](ProgramArgs& out, const std::vector<std::string>& v, std::string&) {
       out.station = v[0];
       return true;
     }},
    {"--operator", Knows::Cli, Takes::Value,
     [](ProgramArgs& out, const std::vector<std::string>& v, std::string&) {
       out.operatorName = v[0];
       return true;
     }},
};

// Gives the rule for word in the program at hand, or null. The last comparison accepts a Cli rule
// when cli is true and a Window rule when it is false. A name that matches but belongs to the
// other program does not end the search, so the table may hold one rule per program under the same
// name.
const OptionRule* RuleFor(const std::string& word, bool cli) {
  for (const OptionRule& rule : kOptionRules) {
    if (word != rule.name) continue;
    if (rule.knows == Knows::Both || (rule.knows == Knows::Cli) == cli) return &rule;
  }
  return nullptr;
}

}  // namespace

// Fills out as it goes, so after a false result out holds the words read up to then and should not
// be used. error may be null when the caller does not want the reason.
bool ParseProgramArgs(const std::vector<std::string>& args, Program program, ProgramArgs& out,
                      std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error != nullptr) *error = what;
    return false;
  };
  const bool cli = program == Program::Cli;
  // Holds the options and commands as written, but not their values, as those are skipped by
  // advancing i. In "--station --repeat" the second word is the station's name, and --repeat does
  // not count as given.
  std::vector<std::string> given;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    given.push_back(a);
    const OptionRule* rule = RuleFor(a, cli);
    if (rule == nullptr) {
      // Plain commands are accepted for the command-line program alone; the window program reports
      // "fft" as an unknown command.
      if (cli && IsCliCommand(a)) {
        out.commands.push_back(a);
        continue;
      }
      // The test for an empty word must come first, as a[0] is the character looked at. An empty
      // word ends up as an unknown command.
      if (!a.empty() && a[0] == '-') return fail(Fill(Tr("Quilvane", "unknown option: %1"), {a}));
      return fail(Fill(Tr("Quilvane", "unknown command: %1"), {a}));
    }
    std::vector<std::string> values;
    // True when the k-th word after this one exists and is not empty, so an empty value is refused
    // as missing. A value may begin with a dash: "--trace -" depends on that.
    const auto present = [&](std::size_t k) { return i + k < args.size() && !args[i + k].empty(); };
    switch (rule->takes) {
      case Takes::Nothing: break;
      case Takes::Value:
        if (!present(1)) return fail(Fill(Tr("Quilvane", "%1 needs a value"), {a}));
        values.push_back(args[++i]);
        break;
      // In "--simulate 3 fft" the 3 is taken; in "--simulate fft" the command is left for the next
      // turn of the loop. "--simulate -2" leaves "-2" behind, which is then refused as an unknown
      // option.
      case Takes::OptionalCount:
        // A count follows only when the next word is all digits.
        if (present(1) && args[i + 1].find_first_not_of("0123456789") == std::string::npos) values.push_back(args[++i]);
        break;
      case Takes::TwoValues:
        // The message names --write-vector outright, because no other rule takes two values. A
        // second such rule would need a message of its own.
        if (!present(1) || !present(2)) return fail(Tr("Quilvane", "--write-vector needs a vector name and a folder"));
        values.push_back(args[++i]);
        values.push_back(args[++i]);
        break;
    }
    std::string why;
    if (!rule->apply(out, values, why)) return fail(why);
  }
  // From here on the options are checked against each other, which has to wait until all words are
  // read: "--measure abs" and "abs --measure" mean the same. The checks run in order and the first
  // that fails gives the only message.
  if (out.fundamentalHz && !out.measure && out.limits.empty()) return fail(Tr("Quilvane", "--fundamental needs --measure"));
  if (!out.query.empty() && !out.commands.empty()) {
    return fail(Fill(Tr("Quilvane", "%1 asks the results store: it takes no board commands"), {out.query}));
  }
  if (out.serve && (!out.commands.empty() || !out.query.empty() || out.all)) {
    return fail(Tr("Quilvane", "serve takes no board commands and no --all: the clients give the commands"));
  }
  if (!out.listen.empty() && !out.serve) return fail(Tr("Quilvane", "--listen needs serve"));
  if (out.query == "export" && out.csv.empty()) return fail(Tr("Quilvane", "export needs --csv FILE"));
  // True when at least one queued command passes the test, and false for an empty queue, so each
  // option that needs a command is also refused when no command is given. The tests used with it
  // must not capture, as the parameter is a plain function pointer.
  const auto lists = [&out](bool (*command)(const std::string&)) {
    return std::any_of(out.commands.begin(), out.commands.end(), command);
  };
  const auto isAbs = [](const std::string& c) { return c == "abs"; };
  const auto isRun = [](const std::string& c) { return c.rfind("run ", 0) == 0; };
  const bool measured = lists(isAbs) || lists(isRun);
  if (out.measure && !measured) return fail(Tr("Quilvane", "--measure needs abs or run N among the commands"));
  // A board's limits judge its measured spectra; yield and trend take a
  // limits file's name instead.
  if (!out.limits.empty() && !measured && out.query != "yield" && out.query != "trend") {
    return fail(Tr("Quilvane", "--limits needs abs or run N among the commands"));
  }
  // An option that no command given uses would be dropped without a word.
  if (out.peaks > 0 && !lists(isAbs)) return fail(Tr("Quilvane", "--peaks needs abs among the commands"));
  // Any mode other than Off can only come from --average, so the field itself shows that the
  // option was given.
  if (out.average.mode != AverageMode::Off && !lists(isRun)) {
    return fail(Tr("Quilvane", "--average needs run N among the commands"));
  }
  if ((out.holdMax || out.holdMin) && !lists(isRun)) return fail(Tr("Quilvane", "--hold needs run N among the commands"));
  // For options whose stored value cannot show that they were written: "--tolerance 0" is a valid
  // choice, and "--cover 2" equals the default that the help text names. It looks for the exact
  // option name.
  const auto gave = [&given](const char* option) { return std::find(given.begin(), given.end(), option) != given.end(); };
  const auto isSelfTest = [](const std::string& c) { return c == "selftest"; };
  const auto isPlan = [](const std::string& c) { return c == "selftest-plan"; };
  // The matrix and the plan run in the process, without a board. One board command in the queue is
  // enough for --repeat, even beside a selftest-matrix.
  const auto onBoard = [](const std::string& c) { return c != "selftest-matrix" && c != "selftest-plan"; };
  // Either use will do: the self-test's vectors or the comparison with a golden run. goldenRun is
  // 0 only without --golden, as RunNumber refuses anything below 1.
  if (gave("--tolerance") && !lists(isSelfTest) && out.goldenRun == 0) {
    return fail(Tr("Quilvane", "--tolerance needs selftest among the commands, or --golden"));
  }
  for (const char* option : {"--cover", "--budget"}) {
    if (gave(option) && !lists(isPlan)) return fail(Fill(Tr("Quilvane", "%1 needs selftest-plan among the commands"), {option}));
  }
  const auto isDiagnosed = [](const std::string& c) {
    return c == "selftest" || c == "selftest-matrix" || c == "selftest-plan";
  };
  if (out.diagnose && !lists(isDiagnosed)) {
    return fail(Tr("Quilvane", "--diagnose needs selftest, selftest-matrix or selftest-plan among the commands"));
  }
  if (gave("--repeat") && !lists(onBoard)) return fail(Tr("Quilvane", "--repeat needs board commands to repeat"));
  if (gave("--limit") && out.query != "history") return fail(Tr("Quilvane", "--limit needs history"));
  // The two queries that work over a span of runs. --since is not tied to them, because history
  // takes it too.
  const bool aggregate = out.query == "yield" || out.query == "trend";
  if (gave("--until") && !aggregate) return fail(Tr("Quilvane", "--until needs yield or trend"));
  // The two sides are equal when both files are given and when neither is, so this one comparison
  // demands exactly one of them.
  if (out.query == "trend" && out.png.empty() == out.svg.empty()) {
    return fail(Tr("Quilvane", "trend needs --png FILE or --svg FILE, one of them"));
  }
  for (const char* option : {"--svg", "--histogram"}) {
    if (gave(option) && out.query != "trend") return fail(Fill(Tr("Quilvane", "%1 needs trend"), {option}));
  }
  if (out.goldenPartial && out.goldenRun == 0) return fail(Tr("Quilvane", "--golden-partial needs --golden"));
  if (out.ports.simulate && !out.ports.ports.empty()) {
    return fail(Tr("Quilvane", "--simulate and --port cannot be used together: the simulated boards take the ports' place"));
  }
  return true;
}

// Ranks the statuses by how serious they are and not by their number: with 1 for a mismatch and 74
// for an output error, the mismatch wins, 3 against 2. A status that the switch does not name
// ranks with 0, and on a tie a is kept, so the order of the arguments matters only between
// statuses of equal rank.
int WorseStatus(int a, int b) {
  const auto rank = [](int status) {
    switch (status) {
      case kExitNoBoard: return 6;
      case kExitShortFetch: return 5;
      case kExitNoInput: return 4;
      case kExitMismatch: return 3;
      case kExitIoError: return 2;
      default: return 1;
    }
  };
  return rank(b) > rank(a) ? b : a;
}

}  // namespace quilvane
