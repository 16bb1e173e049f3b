/*
 * Turns the argument words of the window program or the command-line program into a ProgramArgs,
 * and holds the usage texts and the ranking of exit statuses. ParseProgramArgs first walks through
 * the words once, checking each value as it is read. It then checks the combinations, which can be
 * judged only when the whole line is known. The first error ends the parse with a message, and
 * fields filled before it stay filled, so the result is usable only after true.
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
#include "Measurements.h"
#include "Protocol.h"
#include "Translate.h"
#include "Vectors.h"

namespace quilvane {

namespace {
// The commands that stand alone. "run" is not among them because it takes a value and is read
// together with the options. The checks after the parse compare commands by name, so a new word
// here may need a place there too.
constexpr std::array<const char*, 9> kCommands = {"test-input", "normal-input",    "fft",
                                                  "real",       "imag",            "abs",
                                                  "selftest",   "selftest-matrix", "selftest-plan"};

// Accepts a text only if it is a number from end to end: "12" passes, "12x" stops before the end,
// and "", "+5" or a number too large for int give an error code. out can already be overwritten
// when the least value is not met, so it means nothing after false.
bool ParseInt(const std::string& text, int& out, int least) {
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, out);
  return r.ec == std::errc() && r.ptr == end && out >= least;
}

bool ParseCount(const std::string& text, int& out) { return ParseInt(text, out, 1); }

// A finite number written out whole: from_chars also reads "inf" and "nan",
// which no option means.
bool ParseReal(const std::string& text, double& out) {
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, out);
  // A number beyond the range of double, such as 1e999, already fails through the error code.
  return r.ec == std::errc() && r.ptr == end && std::isfinite(out);
}

// N (2 to 256 frames) or exp:ALPHA (above 0 up to 1).
bool ParseAverage(const std::string& text, AverageSettings& out) {
  // Searching backwards from position 0 can match at the start only, so this is a test for the
  // prefix.
  if (text.rfind("exp:", 0) == 0) {
    const std::string alpha = text.substr(4);
    double a = 0;
    // 0 is refused because the newest frame would then have no weight at all; 1 is accepted. The
    // settings change only once the text has passed, here and in the frame count below.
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

// Gives the instant in UTC with milliseconds, or nothing when the form or a field is out of range.
// A time with Z or an offset is taken as such, and one without either as local time; a date alone
// is local midnight. 2026-12-17T10:00:00+01:00 becomes 2026-12-17T09:00:00.000Z.
std::optional<std::string> SinceInstant(const std::string& text) {
  // Qt's expressions rather than std::regex, whose GCC 12 headers warn
  // falsely under the sanitizers.
  static const QRegularExpression form(QStringLiteral(
      R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,9}))?)?(Z|([+-])(\d{2})(?::?(\d{2}))?)?)?$)"));
  const QRegularExpressionMatch m = form.match(QString::fromStdString(text));
  if (!m.hasMatch()) return std::nullopt;
  // An optional group that took no part has a capture start of -1. number() turns such a group
  // into 0, which is how a date without a time gets 00:00:00.
  const auto matched = [&m](int group) { return m.capturedStart(group) >= 0; };
  const auto number = [&m, &matched](int group) { return matched(group) ? m.captured(group).toInt() : 0; };
  const QDate date(number(1), number(2), number(3));
  const QTime time(number(4), number(5), number(6));
  // The pattern checks digits, not the calendar: 2026-02-30 and 25:00 match it and are refused
  // here.
  if (!date.isValid() || !time.isValid() || number(10) > 23 || number(11) > 59) return std::nullopt;
  // The sign covers hours and minutes together: -01:30 is -(3600 + 1800) = -5400 seconds. With Z
  // the offset groups are absent and the result is 0.
  const int offset = (m.captured(9) == QLatin1String("-") ? -1 : 1) * (number(10) * 3600 + number(11) * 60);
  QDateTime instant = matched(8) ? QDateTime(date, time, Qt::OffsetFromUTC, offset) : QDateTime(date, time);
  if (matched(7)) {
    // Times are kept to the millisecond: a finer instant is the next one kept.
    const std::string fraction = m.captured(7).toStdString();
    // Digits from the fourth on matter only if one of them is not zero: "1230" is exactly 123 ms,
    // while "1234" goes up to 124. A fraction of three digits or fewer finds nothing here.
    const bool finer = fraction.find_first_not_of('0', 3) != std::string::npos;
    // The two zeros fill a short fraction, so ".5" becomes "500" and means 500 ms. The
    // milliseconds are added, not set, so that ".9999" can carry: 999 + 1 moves on to the next
    // second.
    instant = instant.addMSecs(std::stoi((fraction + "00").substr(0, 3)) + (finer ? 1 : 0));
  }
  const QDateTime utc = instant.toUTC();
  // The year is checked after the conversion, because the offset can move an instant across a
  // year's end: 9999-12-31T23:30-01:00 falls in the year 10000 in UTC. With four-digit years the
  // results have one width and sort as text in order of time.
  if (!utc.isValid() || utc.date().year() < 1 || utc.date().year() > 9999) return std::nullopt;
  return utc.toString(Qt::ISODateWithMs).toStdString();
}

bool IsCliCommand(const std::string& word) {
  return std::find(kCommands.begin(), kCommands.end(), word) != kCommands.end();
}

// Describes what ParseProgramArgs accepts when the program is not Cli; an option added for the
// window there needs its line here.
std::string GuiUsage() {
  return Tr("Quilvane",
            "usage: quilvane [--port PATH]... [--simulate [N]] [--data DIR] [--classic]\n"
         "  --port PATH   probe only this serial device (repeatable, in the order given)\n"
         "  --simulate [N]  use N built-in simulated boards (1)\n"
         "  --data DIR    the folder of FixedIn.txt, ram_0_real.txt, ram_0_imag.txt\n"
         "  --classic     start with the analysis panel hidden (this time only)\n"
         "  -h, --help    this text; --version  the version and the board id it looks for\n");
}

std::string UsageError(std::string_view program, const std::string& what) {
  return UsageErrorText(program, what, Tr("Quilvane", "Try '%1 --help' for more information."));
}

// The limits and defaults in this text are typed out, not taken from the constants, so a changed
// constant needs a change here as well. The order in the last line, 2, 3, 66, 1, 74, 0, is the
// ranking WorseStatus applies.
std::string CliUsage() {
  return Tr("Quilvane",
            "usage: quilvane-cli [--port PATH]... [--simulate [N]] [--data DIR] [--png FILE] [--csv FILE]\n"
         "                    [--all] [--report FILE] [--json FILE] [--repeat N]\n"
         "                    [--peaks N] [--mismatches] [--measure [--fundamental HZ]]\n"
         "                    [--average N|exp:ALPHA] [--hold max|min]\n"
         "                    [--wait-board SECONDS] [--reconnect] [--fetch-idle MS] [--fetch-timeout MS]\n"
         "                    [--vectors LIST] [--tolerance LSB] [--trace FILE] [--raw DIR]\n"
         "                    [--db DB [--golden RUN[:STEP]]] COMMAND...\n"
         "       quilvane-cli [--faults catalogue|all] [--vectors LIST] selftest-matrix\n"
         "       quilvane-cli [--faults catalogue|all] [--cover K] [--budget SECONDS] selftest-plan\n"
         "       quilvane-cli --write-vector NAME DIR\n"
         "       quilvane-cli --db DB history [--board SERIAL|PORT] [--failed] [--since DATE] [--limit N]\n"
         "       quilvane-cli --db DB show RUN | export RUN --csv FILE\n"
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
         "  --fundamental HZ  with --measure, the tone in the bin nearest HZ\n"
         "  --average N   a live run averages the power of the last N frames (2-256);\n"
         "  --average exp:ALPHA  or exponentially, ALPHA the newest frame's weight (0-1]\n"
         "  --hold max|min  a live run keeps the largest or smallest magnitude (repeatable)\n"
         "  --wait-board SECONDS  with no board found, watch for one that long\n"
         "  --reconnect   a live run waits for a lost board to come back and goes on\n"
         "  --fetch-idle MS, --fetch-timeout MS  the fetch wait's bounds (2000, 10000)\n"
         "  --vectors LIST  the self-test's vectors, comma-separated (default: the battery);\n"
         "                quick (the default) and full name whole batteries\n"
         "  --faults catalogue|all  the faults of the matrix and the plan (catalogue)\n"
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

// Options and commands may be mixed; commands are kept in the order given. Repeated --port options
// add up, while for other single values such as --csv the last one counts.
bool ParseProgramArgs(const std::vector<std::string>& args, Program program, ProgramArgs& out,
                      std::string* error) {
  // error may be null; the caller then learns only that the parse failed.
  auto fail = [&](const std::string& what) {
    if (error != nullptr) *error = what;
    return false;
  };
  const bool cli = program == Program::Cli;
  // Holds the option and command words without their values, because the index has moved past a
  // value before the next word is added. The later checks need it: a field cannot tell an option
  // given with its default value from one left out.
  std::vector<std::string> given;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    given.push_back(a);
    // run, show and export have no dashes but take a value, so they are read here as well. A new
    // option with a value needs its name in this list and its own branch below; without the branch
    // it would land in the last else and be stored as the --csv file.
    const bool takesValue =
        a == "--port" ||
        a == "--data" ||
        (cli && (a == "--png" || a == "--csv" || a == "--peaks" || a == "--average" || a == "--hold" || a == "run" ||
                 a == "--wait-board" || a == "--fetch-idle" || a == "--fetch-timeout" || a == "--report" ||
                 a == "--json" || a == "--repeat" || a == "--vectors" || a == "--tolerance" || a == "--trace" ||
                 a == "--raw" || a == "--faults" || a == "--cover" || a == "--budget" ||
                 a == "--fundamental" || a == "--db" || a == "--board" || a == "--since" || a == "--limit" ||
                 a == "--golden" ||
                 a == "show" || a == "export" || a == "--listen"));
    if (takesValue) {
      // The next word is taken as it stands, even if it begins with a dash, which is how "--trace
      // -" gets its value. An empty word counts as missing.
      if (i + 1 >= args.size() || args[i + 1].empty()) return fail(Fill(Tr("Quilvane", "%1 needs a value"), {a}));
      const std::string& v = args[++i];
      if (a == "--port") {
        out.ports.ports.push_back(v);
      } else if (a == "--peaks") {
        if (!ParseCount(v, out.peaks)) return fail(Tr("Quilvane", "--peaks needs a whole number of 1 or more"));
      } else if (a == "--average") {
        if (!ParseAverage(v, out.average)) return fail(Tr("Quilvane", "--average needs N (2-256) or exp:ALPHA (0-1]"));
      } else if (a == "--hold") {
        // The two words set separate flags, so --hold max --hold min keeps both.
        if (v != "max" && v != "min") return fail(Tr("Quilvane", "--hold needs max or min"));
        (v == "max" ? out.holdMax : out.holdMin) = true;
      } else if (a == "--vectors") {
        // A repeated --vectors replaces the earlier list. Within one list the order is kept and
        // duplicates stay.
        out.vectors.clear();
        for (const std::string& name : dsp::SplitVectorList(v)) {
          // A battery's name is replaced by the names of its vectors; for any other name
          // MakeVector has to succeed, and its reason goes into the message.
          const std::vector<std::string> battery = dsp::NamedBattery(name);
          if (!battery.empty()) {
            out.vectors.insert(out.vectors.end(), battery.begin(), battery.end());
            continue;
          }
          std::string why;
          if (!dsp::MakeVector(name, &why)) return fail(Fill(Tr("Quilvane", "--vectors: %1"), {why}));
          out.vectors.push_back(name);
        }
        if (out.vectors.empty()) return fail(Tr("Quilvane", "--vectors needs at least one name"));
      } else if (a == "--tolerance") {
        // No two 16-bit values are further apart than this.
        constexpr double kWidestLsb = 65535;
        if (!ParseReal(v, out.tolerance) || out.tolerance < 0 || out.tolerance > kWidestLsb) {
          return fail(Tr("Quilvane", "--tolerance needs a number of LSB from 0 to 65535"));
        }
      } else if (a == "--faults") {
        // An empty set means that the name is unknown. The name is what is stored, not the set.
        if (dsp::FaultSet(v).empty()) return fail(Tr("Quilvane", "--faults needs catalogue or all"));
        out.faults = v;
      } else if (a == "--cover") {
        if (!ParseCount(v, out.cover)) return fail(Tr("Quilvane", "--cover needs a whole number of 1 or more"));
      } else if (a == "--budget") {
        if (!ParseReal(v, out.budget) || !(out.budget > 0)) return fail(Tr("Quilvane", "--budget needs a number of seconds"));
      } else if (a == "--fundamental") {
        // A frequency belongs to bin k when hz / kBinHz is from k - 0.5 up to, but not including,
        // k + 0.5. With bins 2 to 511 measured, 1.5 and 511.4 bins pass, while 1.4 and 511.5 are
        // nearer to a bin outside the band.
        double hz = 0;
        // The bin nearest the frequency must be one the figures are taken from.
        if (!ParseReal(v, hz) || !(hz / kBinHz >= kFirstMeasuredBin - 0.5 && hz / kBinHz < kLastMeasuredBin + 0.5)) {
          return fail(Fill(Tr("Quilvane", "--fundamental needs a frequency in the measured band, %1 Hz (bin %2) to "
                                          "%3 Hz (bin %4)"),
                           {Figure(BinHz(kFirstMeasuredBin), 2), std::to_string(kFirstMeasuredBin),
                            Figure(BinHz(kLastMeasuredBin), 2), std::to_string(kLastMeasuredBin)}));
        }
        out.fundamentalHz = hz;
      } else if (a == "--data") {
        out.dataDir = v;
      } else if (a == "--db") {
        out.db = v;
      } else if (a == "--golden") {
        // "12:3" gives run 12 and step 3. Without a colon, substr(0, npos) is the whole text and
        // the step stays 0, which means that none was named.
        const std::size_t colon = v.find(':');
        long long run = 0;
        int step = 0;
        const std::string runText = v.substr(0, colon);
        const char* end = runText.data() + runText.size();
        const auto r = std::from_chars(runText.data(), end, run);
        // "12:" is refused, because ParseCount does not accept an empty text.
        const bool stepOk = colon == std::string::npos || ParseCount(v.substr(colon + 1), step);
        if (r.ec != std::errc() || r.ptr != end || run < 1 || !stepOk) {
          return fail(Tr("Quilvane", "--golden needs RUN or RUN:STEP, the numbers history and show print"));
        }
        out.goldenRun = run;
        out.goldenStep = step;
      } else if (a == "--board") {
        out.historyBoard = v;
      } else if (a == "--since") {
        // The converted instant serves as a check only; the text is stored as typed, so it takes
        // another SinceInstant call to get the instant from it.
        if (!SinceInstant(v)) {
          return fail(Tr("Quilvane", "--since needs an ISO 8601 date or time: 2026-12-17, 2026-12-17T10:00, "
                                     "2026-12-17T10:00:00+01:00"));
        }
        out.historySince = v;
      } else if (a == "--limit") {
        if (!ParseCount(v, out.historyLimit)) return fail(Tr("Quilvane", "--limit needs a whole number of 1 or more"));
      } else if (a == "show" || a == "export") {
        // A run number is a long long, which ParseInt cannot deliver, so the same whole-text check
        // is written out here.
        long long run = 0;
        const char* end = v.data() + v.size();
        const auto r = std::from_chars(v.data(), end, run);
        if (r.ec != std::errc() || r.ptr != end || run < 1) return fail(Fill(Tr("Quilvane", "%1 needs a run number"), {a}));
        out.query = a;
        out.queryRun = run;
      } else if (a == "--listen") {
        out.listen = v;
      } else if (a == "--trace") {
        out.trace = v;
      } else if (a == "--raw") {
        out.rawDir = v;
      } else if (a == "--report" || a == "--json") {
        (a == "--report" ? out.report : out.json) = v;
      } else if (a == "--repeat") {
        if (!ParseCount(v, out.repeat)) return fail(Tr("Quilvane", "--repeat needs a whole number of 1 or more"));
      } else if (a == "--wait-board") {
        double seconds = -1;
        if (!ParseReal(v, seconds) || seconds < 0) return fail(Tr("Quilvane", "--wait-board needs a number of seconds"));
        out.waitBoardSeconds = seconds;
      } else if (a == "--fetch-idle" || a == "--fetch-timeout") {
        // Both bounds have to be at least 1 ms; they are not compared with each other.
        if (!ParseCount(v, a == "--fetch-idle" ? out.fetchIdleMs : out.fetchTimeoutMs)) {
          return fail(Fill(Tr("Quilvane", "%1 needs a number of milliseconds"), {a}));
        }
      } else if (a == "run") {
        int frames = 0;
        // The least value is 0 here, not 1, because run 0 goes on without a limit.
        if (!ParseInt(v, frames, 0)) return fail(Tr("Quilvane", "run needs a number of frames, 0 for no limit"));
        // Built again from the number, so "007" is stored as "run 7". The command and its count
        // become one entry, which the checks below recognise by "run " at its start.
        out.commands.push_back("run " + std::to_string(frames));
      } else if (a == "--png") {
        // The suffix is checked during the parse, so a format that cannot be written is refused as
        // a usage error and not after the commands have run.
        if (PlotImageFormat(v) == nullptr) {
          return fail(Fill(Tr("Quilvane", "--png: %1 names no image format that can be written (.png, .bmp, .jpg)"), {v}));
        }
        out.png = v;
      } else {
        out.csv = v;
      }
    } else if (a == "--simulate") {
      out.ports.simulate = true;
      // An optional count follows.
      if (i + 1 < args.size() && !args[i + 1].empty() &&
          args[i + 1].find_first_not_of("0123456789") == std::string::npos) {
        // Reached only when the next word is all digits: "--simulate 3" takes the 3, while
        // "--simulate fft" leaves fft to be read as a command. ParseCount then refuses 0 and
        // numbers too large for int.
        if (!ParseCount(args[++i], out.ports.simulated)) return fail(Tr("Quilvane", "--simulate needs 1 or more boards"));
      }
    } else if (cli && a == "--write-vector") {
      // This option takes two values, so it is handled apart from those with one, and the index
      // moves on twice.
      if (i + 2 >= args.size() || args[i + 1].empty() || args[i + 2].empty()) {
        return fail(Tr("Quilvane", "--write-vector needs a vector name and a folder"));
      }
      out.writeVector = args[++i];
      out.writeVectorDir = args[++i];
      std::string why;
      if (!dsp::MakeVector(out.writeVector, &why)) return fail(Fill(Tr("Quilvane", "--write-vector: %1"), {why}));
    } else if (cli && a == "--all") {
      out.all = true;
    } else if (a == "--help" || a == "-h") {
      out.help = true;
    } else if (a == "--version") {
      out.version = true;
    } else if (!cli && a == "--classic") {
      out.classic = true;
    } else if (cli && a == "--mismatches") {
      out.mismatches = true;
    } else if (cli && a == "--golden-partial") {
      out.goldenPartial = true;
    } else if (cli && a == "--measure") {
      out.measure = true;
    } else if (cli && a == "--reconnect") {
      out.reconnect = true;
    } else if (cli && a == "--failed") {
      out.historyFailed = true;
    } else if (cli && a == "history") {
      out.query = a;
    } else if (cli && a == "serve") {
      out.serve = true;
    } else if (cli && IsCliCommand(a)) {
      out.commands.push_back(a);
    } else if (!a.empty() && a[0] == '-') {
      // Options of the other program end here as well: --csv is unknown to the window program, and
      // --classic to the command-line program.
      return fail(Fill(Tr("Quilvane", "unknown option: %1"), {a}));
    } else {
      return fail(Fill(Tr("Quilvane", "unknown command: %1"), {a}));
    }
  }
  // This and the checks that follow wait until all words are read, so --fundamental may stand
  // before or after --measure.
  if (out.fundamentalHz && !out.measure) return fail(Tr("Quilvane", "--fundamental needs --measure"));
  if (!out.query.empty() && !out.commands.empty()) {
    return fail(Fill(Tr("Quilvane", "%1 asks the results store: it takes no board commands"), {out.query}));
  }
  if (out.serve && (!out.commands.empty() || !out.query.empty() || out.all)) {
    return fail(Tr("Quilvane", "serve takes no board commands and no --all: the clients give the commands"));
  }
  if (!out.listen.empty() && !out.serve) return fail(Tr("Quilvane", "--listen needs serve"));
  if (out.query == "export" && out.csv.empty()) return fail(Tr("Quilvane", "export needs --csv FILE"));
  // Takes a plain function pointer, so the tests handed to it have to be lambdas without captures.
  // With no commands at all it gives false, so an option that needs a command is refused then too.
  const auto lists = [&out](bool (*command)(const std::string&)) {
    return std::any_of(out.commands.begin(), out.commands.end(), command);
  };
  const auto isAbs = [](const std::string& c) { return c == "abs"; };
  const auto isRun = [](const std::string& c) { return c.rfind("run ", 0) == 0; };
  // A run counts as well, because each of its frames includes the magnitude.
  const bool measured = lists(isAbs) || lists(isRun);
  if (out.measure && !measured) return fail(Tr("Quilvane", "--measure needs abs or run N among the commands"));
  // An option that no command given uses would be dropped without a word.
  if (out.peaks > 0 && !lists(isAbs)) return fail(Tr("Quilvane", "--peaks needs abs among the commands"));
  if (out.average.mode != AverageMode::Off && !lists(isRun)) {
    return fail(Tr("Quilvane", "--average needs run N among the commands"));
  }
  if ((out.holdMax || out.holdMin) && !lists(isRun)) return fail(Tr("Quilvane", "--hold needs run N among the commands"));
  const auto gave = [&given](const char* option) { return std::find(given.begin(), given.end(), option) != given.end(); };
  const auto isSelfTest = [](const std::string& c) { return c == "selftest"; };
  const auto isPlan = [](const std::string& c) { return c == "selftest-plan"; };
  // The matrix and the plan work in the process without a board. --repeat is refused when they are
  // the only commands, but accepted as soon as one board command stands beside them.
  const auto onBoard = [](const std::string& c) { return c != "selftest-matrix" && c != "selftest-plan"; };
  // The tolerance serves both the self-test and the golden comparison, so either one is enough.
  // goldenRun is 0 when --golden was not given, since the parse accepts runs from 1 up.
  if (gave("--tolerance") && !lists(isSelfTest) && out.goldenRun == 0) {
    return fail(Tr("Quilvane", "--tolerance needs selftest among the commands, or --golden"));
  }
  for (const char* option : {"--cover", "--budget"}) {
    if (gave(option) && !lists(isPlan)) return fail(Fill(Tr("Quilvane", "%1 needs selftest-plan among the commands"), {option}));
  }
  if (gave("--repeat") && !lists(onBoard)) return fail(Tr("Quilvane", "--repeat needs board commands to repeat"));
  if (gave("--limit") && out.query != "history") return fail(Tr("Quilvane", "--limit needs history"));
  if (out.goldenPartial && out.goldenRun == 0) return fail(Tr("Quilvane", "--golden-partial needs --golden"));
  if (out.ports.simulate && !out.ports.ports.empty()) {
    return fail(Tr("Quilvane", "--simulate and --port cannot be used together: the simulated boards take the ports' place"));
  }
  return true;
}

// Compares by severity and not by number: of 2 and 66 the result is 2, of 1 and 74 it is 1. On
// equal rank a is kept, so statuses can be folded one after another, starting from 0.
int WorseStatus(int a, int b) {
  const auto rank = [](int status) {
    switch (status) {
      case kExitNoBoard: return 6;
      case kExitShortFetch: return 5;
      case kExitNoInput: return 4;
      case kExitMismatch: return 3;
      case kExitIoError: return 2;
      // A status without a case ranks with success, so a new kind of failure needs its own rank
      // here or it can be hidden by a 0.
      default: return 1;
    }
  };
  return rank(b) > rank(a) ? b : a;
}

}  // namespace quilvane
