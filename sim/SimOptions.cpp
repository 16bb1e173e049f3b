/*
 * Turns the simulator's command line into a SimCommandLine. ParseSimCommandLine walks the
 * arguments, looks each up in the kSimRules table and calls the rule's function with the value
 * that follows, if it takes one. Rules write straight into the output and leave notes in a shared
 * Given, which lets options that touch the same signal settings respect or refuse one another. The
 * first refusal ends the parse with its reason.
 */
#include "SimOptions.h"

#include "Faults.h"

#include <charconv>
#include <cmath>
#include <map>

namespace quilvane::sim {

namespace {

// Takes a whole, non-negative decimal number. The end check refuses "12ms", from_chars reports an
// empty or overflowing text, and "-5" parses but fails the sign test. In that last case out has
// already been changed.
bool ToInt(const std::string& s, int& out) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && out >= 0;
}

// stod throws when there is no number or it is out of range, and the catch turns both into false.
// The count of characters used refuses trailing text such as "1.5x". Signs, "inf" and "nan" get
// through, so a caller with a narrower range must test it.
bool ToDouble(const std::string& s, double& out) {
  try {
    std::size_t used = 0;
    out = std::stod(s, &used);
    return used == s.size();
  } catch (...) {
    return false;
  }
}

}  // namespace

// Written by hand, apart from kSimRules: an option added to the table shows up here only if its
// text is added as well.
std::string SimUsage() {
  return "usage: quilvane-board-sim [OPTION]...\n"
         "Serves a simulated analyser board on a pseudo-terminal and prints its path.\n"
         "  --paced               send at the wire rate of 115200 baud 8N1\n"
         "  --latency MS          wait before every spectrum block\n"
         "  --id TEXT             identification sent in reply to \"p\"\n"
         "  --id-prefix TEXT      bytes sent ahead of the identification\n"
         "  --id-delay MS         send the identification late\n"
         "  --id-garbled          send a corrupted identification\n"
         "  --silent              answer nothing at all\n"
         "  --fault NAME[:N]      no-reply | short:N | extra:N | stale:N | split:N |\n"
         "                        lowercase | hangup:N | no-cr:N (N bytes, pieces for split,\n"
         "                        records for no-cr); one at a time, given twice it is refused\n"
         "  --split-gap MS        pause between the pieces of a split block (300)\n"
         "  --signal tone|sweep   the A/D signal to start from: a clean 1049.5 Hz tone with\n"
         "                        small harmonics and noise (the default), or tones at 1 kHz\n"
         "                        and 7.25 kHz with one sweeping at 1 kHz/s\n"
         "  --tone HZ:AMPLITUDE[:SWEEP]  a tone of the A/D signal (repeatable; replaces the\n"
         "                        default tones and their harmonics), sweeping at SWEEP Hz/s\n"
         "                        across 100 Hz-10 kHz\n"
         "  --still               the A/D signal advances one window per \"f\", not with time:\n"
         "                        the same spectra on every run\n"
         "  --noise AMPLITUDE     peak of uniform A/D noise\n"
         "  --noise-rms RMS       white Gaussian A/D noise of RMS counts (LSB) rms; replaces\n"
         "                        uniform noise unless --noise is given too\n"
         "  --harmonic K:DBC      the first tone's K-th harmonic (2-50), DBC dB below the\n"
         "                        tone (repeatable; replaces the default harmonics)\n"
         "  --seed N              seed of the A/D noise and phases\n"
         "  --corrupt BIN[:PART]  return a wrong value at BIN, PART real (the default),\n"
         "                        imag or both (repeatable)\n"
         "  --firmware-fault NAME  a fault in the board's FFT (repeatable): round-truncate,\n"
         "                        round-half-up, no-saturate, twiddle-conj, bitrev-slip,\n"
         "                        bitrev-slip:A,B, stage-unscaled:K, twiddle-index:K,\n"
         "                        stage-truncate:K, butterfly-swap:K (K 1-10),\n"
         "                        twiddle-entry:K (0-511), swap-re-im, record-shift,\n"
         "                        imag-negated, bin-zero:K (0-1023), stuck-bit:B:0|1 (B 0-15)\n"
         "  --rounding half-up|truncate  the FFT rounds ties upwards, or truncates, where\n"
         "                        the model rounds half to even\n"
         "  --link PATH           keep a symbolic link at PATH to the current line\n"
         "  --unplug-after MS     pull the cable MS after the start (SIGUSR1 does it at once)\n"
         "  --replug-after MS     plug it in again MS after it was pulled (SIGUSR2 at once):\n"
         "                        a new line behind the link, the board reset\n"
         "  --write-reference DIR write FixedIn.txt, ram_0_real.txt, ram_0_imag.txt and exit\n"
         "  -h, --help            this text; --version  the version and the board id\n";
}

namespace {

// What the options given so far have settled, for the ones that depend on
// each other.
struct Given {
  std::string blockFault;  // the --fault given, to name it when another comes
  // Set by the first --tone, so that only this one clears the default tones and later ones add to
  // the list.
  bool tones = false;
  // Lets --noise-rms see that an explicit --noise came earlier and must be kept.
  bool uniformNoise = false;
  // Set by the first --harmonic; it also stops a later --tone from clearing harmonics that were
  // asked for.
  bool harmonics = false;
  // Read only by --signal, which refuses to come after --noise-rms.
  bool noiseRms = false;
};

// One option of the simulator: whether a value follows, and what it does
// with it (v is null when the value is missing: each option says what it
// needs); false with the reason for one it refuses.
struct SimRule {
  const char* name;
  bool takesValue;
  // A plain function pointer, so the table's lambdas can't capture; whatever they need comes in
  // through the parameters.
  bool (*apply)(SimCommandLine& out, Given& given, const std::string* v, std::string& why);
};

// Returns false so that a rule can give its reason and refuse in one return statement.
bool Refuse(std::string& why, std::string text) {
  why = std::move(text);
  return false;
}

// The options that take a number of milliseconds, and where each goes.
int& MillisecondsOf(SimCommandLine& out, const std::string& name) {
  if (name == "--latency") return out.firmware.latencyMs;
  if (name == "--id-delay") return out.firmware.idDelayMs;
  if (name == "--split-gap") return out.firmware.splitGapMs;
  if (name == "--unplug-after") return out.unplugAfterMs;
  return out.replugAfterMs;
}

template <const char* kName>
bool Milliseconds(SimCommandLine& out, Given&, const std::string* v, std::string& why) {
  // The null test comes first and guards the dereference, so a missing value and a bad one give
  // the same message.
  return (v != nullptr && ToInt(*v, MillisecondsOf(out, kName))) ||
         Refuse(why, std::string(kName) + " needs a number of milliseconds");
}

// Named arrays because a string literal can't be a template argument. Each name makes its own
// instance of Milliseconds, which fits the table's function pointer.
constexpr char kLatency[] = "--latency";
constexpr char kIdDelay[] = "--id-delay";
constexpr char kSplitGap[] = "--split-gap";
constexpr char kUnplugAfter[] = "--unplug-after";
constexpr char kReplugAfter[] = "--replug-after";

// Names are compared whole, so the order of the rows doesn't matter. In the simple flags the
// assignment doubles as the result: it yields true, which accepts the option.
const SimRule kSimRules[] = {
    {"--help", false, [](SimCommandLine& out, Given&, const std::string*, std::string&) { return out.help = true; }},
    {"-h", false, [](SimCommandLine& out, Given&, const std::string*, std::string&) { return out.help = true; }},
    {"--version", false,
     [](SimCommandLine& out, Given&, const std::string*, std::string&) { return out.version = true; }},
    {"--paced", false, [](SimCommandLine& out, Given&, const std::string*, std::string&) { return out.paced = true; }},
    {"--id-garbled", false,
     [](SimCommandLine& out, Given&, const std::string*, std::string&) { return out.firmware.idGarbled = true; }},
    {"--silent", false,
     [](SimCommandLine& out, Given&, const std::string*, std::string&) { return out.firmware.silent = true; }},
    {"--still", false,
     [](SimCommandLine& out, Given&, const std::string*, std::string&) {
       // Kept apart from the return: the assignment yields false, and returning that would refuse
       // the option.
       out.firmware.realTimeAdc = false;
       return true;
     }},
    {kLatency, true, Milliseconds<kLatency>},
    {kIdDelay, true, Milliseconds<kIdDelay>},
    {kSplitGap, true, Milliseconds<kSplitGap>},
    {kUnplugAfter, true, Milliseconds<kUnplugAfter>},
    {kReplugAfter, true, Milliseconds<kReplugAfter>},
    {"--id", true,
     [](SimCommandLine& out, Given&, const std::string* v, std::string& why) {
       // Null means that nothing followed; an empty string is a value and is accepted.
       if (v == nullptr) return Refuse(why, "--id needs a value");
       out.firmware.boardId = *v;
       return true;
     }},
    {"--id-prefix", true,
     [](SimCommandLine& out, Given&, const std::string* v, std::string& why) {
       if (v == nullptr) return Refuse(why, "--id-prefix needs a value");
       out.firmware.idPrefix = *v;
       return true;
     }},
    {"--link", true,
     [](SimCommandLine& out, Given&, const std::string* v, std::string& why) {
       if (v == nullptr) return Refuse(why, "--link needs a value");
       out.link = *v;
       return true;
     }},
    {"--write-reference", true,
     [](SimCommandLine& out, Given&, const std::string* v, std::string& why) {
       if (v == nullptr) return Refuse(why, "--write-reference needs a value");
       out.referenceDir = *v;
       return true;
     }},
    {"--fault", true,
     [](SimCommandLine& out, Given& given, const std::string* v, std::string& why) {
       if (v == nullptr) return Refuse(why, "--fault needs a name");
       // The board holds one link fault with its one count; a second would
       // take the first one's place unseen, and a test would not test what
       // its command line says.
       if (!given.blockFault.empty()) {
         return Refuse(why, "--fault given twice (" + given.blockFault + ", " + *v +
                                "): the board has one link fault at a time");
       }
       given.blockFault = *v;
       static const std::map<std::string, BlockFault> kFaults = {
           {"no-reply", BlockFault::NoReply}, {"short", BlockFault::Short},
           {"extra", BlockFault::Extra},      {"stale", BlockFault::Stale},
           {"split", BlockFault::Split},      {"lowercase", BlockFault::Lowercase},
           {"hangup", BlockFault::Hangup},    {"no-cr", BlockFault::NoCr}};
       const std::size_t colon = v->find(':');
       // Without a colon, find gives npos and substr takes the whole text. "short:100" is looked
       // up as "short" and leaves "100" for the count.
       const auto it = kFaults.find(v->substr(0, colon));
       if (it == kFaults.end()) return Refuse(why, "unknown fault: " + *v);
       out.firmware.blockFault = it->second;
       // Stays 0 when no count is given, so a bare "short" sends no bytes of the block and a bare
       // "hangup" closes the line before its first byte.
       int n = 0;
       if (colon != std::string::npos && !ToInt(v->substr(colon + 1), n)) return Refuse(why, "bad count in " + *v);
       // Here the count means pieces and has its own field with a default of 4. "split:0" passes,
       // and the firmware raises it to one piece.
       if (it->second == BlockFault::Split) {
         out.firmware.splitPieces = colon == std::string::npos ? 4 : n;
       } else {
         out.firmware.faultBytes = n;
       }
       return true;
     }},
    {"--tone", true,
     [](SimCommandLine& out, Given& given, const std::string* v, std::string& why) {
       double hz = 0;
       double amp = 0;
       double sweep = 0;
       const std::size_t colon = v != nullptr ? v->find(':') : std::string::npos;
       // v is searched again only when a first colon was found, so a null v is never dereferenced.
       // In "3500:9000:1000" the colons are at 4 and 9, and the amplitude is the 9 - 4 - 1 = 4
       // characters between them.
       const std::size_t second = colon == std::string::npos ? colon : v->find(':', colon + 1);
       // A missing value arrives here as "no colon" and is refused before the other operands touch
       // v.
       if (colon == std::string::npos || !ToDouble(v->substr(0, colon), hz) ||
           !ToDouble(v->substr(colon + 1, second == std::string::npos ? std::string::npos : second - colon - 1), amp) ||
           (second != std::string::npos && !ToDouble(v->substr(second + 1), sweep))) {
         return Refuse(why, "--tone needs HZ:AMPLITUDE or HZ:AMPLITUDE:SWEEP");
       }
       if (!given.tones) {
         out.firmware.signal.tones.clear();
         // The default harmonics are the default tone's.
         if (!given.harmonics) out.firmware.signal.harmonics.clear();
       }
       given.tones = true;
       // Without a third part sweep is 0, which the signal code takes as a steady tone.
       out.firmware.signal.tones.push_back({hz, amp, sweep});
       return true;
     }},
    {"--rounding", true,
     [](SimCommandLine& out, Given&, const std::string* v, std::string& why) {
       // The names are checked here because the choice below treats whatever is neither "truncate"
       // nor "half-up" as half-even.
       if (v == nullptr || (*v != "truncate" && *v != "half-up" && *v != "half-even")) {
         return Refuse(why, "--rounding needs half-even, half-up or truncate");
       }
       out.firmware.fft.rounding = *v == "truncate" ? dsp::Rounding::Truncate
                                   : *v == "half-up" ? dsp::Rounding::HalfUp
                                                     : dsp::Rounding::HalfEven;
       return true;
     }},
    {"--firmware-fault", true,
     [](SimCommandLine& out, Given&, const std::string* v, std::string& why) {
       if (v == nullptr) return Refuse(why, "--firmware-fault needs a name");
       // AddFault judges the name and supplies the reason for a refusal. Repeated faults all go
       // into the same variant, which also holds the --rounding choice.
       return dsp::AddFault(*v, out.firmware.fft, &why);
     }},
    {"--corrupt", true,
     [](SimCommandLine& out, Given&, const std::string* v, std::string& why) {
       if (v == nullptr) return Refuse(why, "--corrupt needs BIN[:PART]");
       const std::size_t colon = v->find(':');
       const std::string part = colon == std::string::npos ? "real" : v->substr(colon + 1);
       int bin = 0;
       // ToInt already refuses negative numbers, so only the upper limit is tested. The part must
       // match exactly, so "512:" with nothing after the colon is refused.
       if (!ToInt(v->substr(0, colon), bin) || bin >= 1024 || (part != "real" && part != "imag" && part != "both")) {
         return Refuse(why, "--corrupt needs BIN[:real|imag|both], BIN 0-1023");
       }
       // Each flag is off only for the other part's name: "512:imag" gives real false and imag
       // true, while "both" leaves the two on.
       out.firmware.corrupt.push_back({bin, part != "imag", part != "real"});
       return true;
     }},
    {"--noise", true,
     [](SimCommandLine& out, Given& given, const std::string* v, std::string& why) {
       // Parsed straight into the signal. A negative number is accepted but adds nothing, as noise
       // is drawn only for a peak above 0.
       if (v == nullptr || !ToDouble(*v, out.firmware.signal.noise)) return Refuse(why, "--noise needs a number");
       given.uniformNoise = true;
       return true;
     }},
    {"--noise-rms", true,
     [](SimCommandLine& out, Given& given, const std::string* v, std::string& why) {
       double rms = 0;
       // Written as a negated comparison so that "nan" is refused too; a test for rms < 0 would
       // let it pass.
       if (v == nullptr || !ToDouble(*v, rms) || !(rms >= 0)) return Refuse(why, "--noise-rms needs a number of LSB");
       out.firmware.signal.gaussianRms = rms;
       // Works in either order: an earlier --noise is noted in given, and a later one simply sets
       // the peak again.
       if (!given.uniformNoise) out.firmware.signal.noise = 0.0;
       given.noiseRms = true;
       return true;
     }},
    {"--harmonic", true,
     [](SimCommandLine& out, Given& given, const std::string* v, std::string& why) {
       const std::size_t colon = v != nullptr ? v->find(':') : std::string::npos;
       int order = 0;
       double dbc = 0;
       // The missing colon is tested first, which also covers a missing value, so v is not null in
       // the tests after it.
       if (colon == std::string::npos || !ToInt(v->substr(0, colon), order) || order < 2 || order > 50 ||
           !ToDouble(v->substr(colon + 1), dbc)) {
         return Refuse(why, "--harmonic needs K:DBC, K from 2 to 50");
       }
       // Only the first one clears the list; the next ones add to it.
       if (!given.harmonics) out.firmware.signal.harmonics.clear();
       given.harmonics = true;
       // "60" and "-60" both say 60 dB below the tone.
       out.firmware.signal.harmonics.push_back({order, -std::abs(dbc)});
       return true;
     }},
    {"--signal", true,
     [](SimCommandLine& out, Given& given, const std::string* v, std::string& why) {
       if (v == nullptr || (*v != "tone" && *v != "sweep")) return Refuse(why, "--signal needs tone or sweep");
       // A base the other signal options then change: after them it would
       // undo what they said.
       if (given.tones || given.uniformNoise || given.noiseRms || given.harmonics) {
         return Refuse(why, "--signal comes before --tone, --noise, --noise-rms and --harmonic");
       }
       // The whole signal is replaced below, so the seed is carried across. That is why --seed may
       // stand on either side of --signal.
       const std::uint32_t seed = out.firmware.signal.seed;
       out.firmware.signal = *v == "sweep" ? SweepSignal() : AdSignal{};
       out.firmware.signal.seed = seed;
       return true;
     }},
    {"--seed", true,
     [](SimCommandLine& out, Given&, const std::string* v, std::string& why) {
       // Read as an int, so seeds end at 2147483647 although the field is unsigned.
       int seed = 0;
       if (v == nullptr || !ToInt(*v, seed)) return Refuse(why, "--seed needs a number");
       out.firmware.signal.seed = static_cast<std::uint32_t>(seed);
       return true;
     }},
};

}  // namespace

// On false, out may hold the options handled before the refused one and should not be used. Asking
// for help doesn't end the parse: a bad option after --help is still an error.
bool ParseSimCommandLine(const std::vector<std::string>& args, const std::string& boardId,
                         SimCommandLine& out, std::string* error) {
  // Set before the loop, so that --id can replace it.
  out.firmware.boardId = boardId;
  Given given;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const SimRule* rule = nullptr;
    for (const SimRule& r : kSimRules) {
      if (a == r.name) rule = &r;
    }
    // The reason for a name that isn't in the table; a rule that refuses puts its own in its
    // place.
    std::string why = "unknown option: " + a;
    // Steps i past the value, so it isn't read as an option next. The value is taken whatever it
    // looks like: "--id --paced" makes the identification "--paced". At the end of the arguments
    // it stays null, and the rule says what it needs.
    const std::string* value = rule != nullptr && rule->takesValue && i + 1 < args.size() ? &args[++i] : nullptr;
    if (rule == nullptr || !rule->apply(out, given, value, why)) {
      if (error != nullptr) *error = why;
      return false;
    }
  }
  return true;
}

}  // namespace quilvane::sim
