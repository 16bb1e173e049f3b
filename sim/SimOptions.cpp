#include "SimOptions.h"

#include "Faults.h"

#include <charconv>
#include <cmath>
#include <map>

namespace quilvane::sim {

namespace {

bool ToInt(const std::string& s, int& out) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && out >= 0;
}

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
         "  --tone HZ:AMPLITUDE[:SWEEP]  a tone of the A/D signal (repeatable; replaces the\n"
         "                        default), sweeping at SWEEP Hz/s across 100 Hz-10 kHz\n"
         "  --still               the A/D signal advances one window per \"f\", not with time:\n"
         "                        the same spectra on every run\n"
         "  --noise AMPLITUDE     peak of the A/D noise\n"
         "  --noise-rms RMS       white Gaussian A/D noise of RMS counts (LSB) rms; replaces\n"
         "                        the default noise unless --noise is given too\n"
         "  --harmonic K:DBC      the first tone's K-th harmonic (2-50), DBC dB below the\n"
         "                        tone (repeatable)\n"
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

bool ParseSimCommandLine(const std::vector<std::string>& args, const std::string& boardId,
                         SimCommandLine& out, std::string* error) {
  out.firmware.boardId = boardId;
  std::string blockFault;  // the --fault given, to name it when another comes
  bool tonesGiven = false;
  bool uniformNoiseGiven = false;
  auto fail = [&](const std::string& what) {
    if (error != nullptr) *error = what;
    return false;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& v) {
      if (i + 1 >= args.size()) return false;
      v = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      out.help = true;
    } else if (a == "--version") {
      out.version = true;
    } else if (a == "--paced") {
      out.paced = true;
    } else if (a == "--id-garbled") {
      out.firmware.idGarbled = true;
    } else if (a == "--silent") {
      out.firmware.silent = true;
    } else if (a == "--still") {
      out.firmware.realTimeAdc = false;
    } else if (a == "--latency" || a == "--id-delay" || a == "--split-gap" || a == "--unplug-after" ||
               a == "--replug-after") {
      int ms = 0;
      if (!value(v) || !ToInt(v, ms)) return fail(a + " needs a number of milliseconds");
      (a == "--latency"        ? out.firmware.latencyMs
       : a == "--id-delay"     ? out.firmware.idDelayMs
       : a == "--split-gap"    ? out.firmware.splitGapMs
       : a == "--unplug-after" ? out.unplugAfterMs
                               : out.replugAfterMs) = ms;
    } else if (a == "--id" || a == "--id-prefix" || a == "--write-reference" || a == "--link") {
      if (!value(v)) return fail(a + " needs a value");
      (a == "--id"          ? out.firmware.boardId
       : a == "--id-prefix" ? out.firmware.idPrefix
       : a == "--link"      ? out.link
                            : out.referenceDir) = v;
    } else if (a == "--fault") {
      if (!value(v)) return fail("--fault needs a name");
      // The board holds one link fault with its one count; a second would
      // take the first one's place unseen, and a test would not test what
      // its command line says.
      if (!blockFault.empty()) {
        return fail("--fault given twice (" + blockFault + ", " + v + "): the board has one link fault at a time");
      }
      blockFault = v;
      static const std::map<std::string, BlockFault> kFaults = {
          {"no-reply", BlockFault::NoReply}, {"short", BlockFault::Short},
          {"extra", BlockFault::Extra},      {"stale", BlockFault::Stale},
          {"split", BlockFault::Split},      {"lowercase", BlockFault::Lowercase},
          {"hangup", BlockFault::Hangup},    {"no-cr", BlockFault::NoCr}};
      const std::size_t colon = v.find(':');
      const auto it = kFaults.find(v.substr(0, colon));
      if (it == kFaults.end()) return fail("unknown fault: " + v);
      out.firmware.blockFault = it->second;
      int n = 0;
      if (colon != std::string::npos && !ToInt(v.substr(colon + 1), n)) return fail("bad count in " + v);
      if (it->second == BlockFault::Split) {
        out.firmware.splitPieces = colon == std::string::npos ? 4 : n;
      } else {
        out.firmware.faultBytes = n;
      }
    } else if (a == "--tone") {
      double hz = 0;
      double amp = 0;
      double sweep = 0;
      const std::size_t colon = value(v) ? v.find(':') : std::string::npos;
      const std::size_t second = colon == std::string::npos ? colon : v.find(':', colon + 1);
      if (colon == std::string::npos || !ToDouble(v.substr(0, colon), hz) ||
          !ToDouble(v.substr(colon + 1, second == std::string::npos ? std::string::npos : second - colon - 1), amp) ||
          (second != std::string::npos && !ToDouble(v.substr(second + 1), sweep))) {
        return fail("--tone needs HZ:AMPLITUDE or HZ:AMPLITUDE:SWEEP");
      }
      if (!tonesGiven) out.firmware.signal.tones.clear();
      tonesGiven = true;
      out.firmware.signal.tones.push_back({hz, amp, sweep});
    } else if (a == "--rounding") {
      if (!value(v) || (v != "truncate" && v != "half-up" && v != "half-even")) {
        return fail("--rounding needs half-even, half-up or truncate");
      }
      out.firmware.fft.rounding = v == "truncate" ? dsp::Rounding::Truncate
                                  : v == "half-up" ? dsp::Rounding::HalfUp
                                                   : dsp::Rounding::HalfEven;
    } else if (a == "--firmware-fault") {
      if (!value(v)) return fail("--firmware-fault needs a name");
      std::string why;
      if (!dsp::AddFault(v, out.firmware.fft, &why)) return fail(why);
    } else if (a == "--corrupt") {
      if (!value(v)) return fail("--corrupt needs BIN[:PART]");
      const std::size_t colon = v.find(':');
      const std::string part = colon == std::string::npos ? "real" : v.substr(colon + 1);
      int bin = 0;
      if (!ToInt(v.substr(0, colon), bin) || bin >= 1024 || (part != "real" && part != "imag" && part != "both")) {
        return fail("--corrupt needs BIN[:real|imag|both], BIN 0-1023");
      }
      out.firmware.corrupt.push_back({bin, part != "imag", part != "real"});
    } else if (a == "--noise") {
      if (!value(v) || !ToDouble(v, out.firmware.signal.noise)) return fail("--noise needs a number");
      uniformNoiseGiven = true;
    } else if (a == "--noise-rms") {
      double rms = 0;
      if (!value(v) || !ToDouble(v, rms) || !(rms >= 0)) return fail("--noise-rms needs a number of LSB");
      out.firmware.signal.gaussianRms = rms;
      if (!uniformNoiseGiven) out.firmware.signal.noise = 0.0;
    } else if (a == "--harmonic") {
      const std::size_t colon = value(v) ? v.find(':') : std::string::npos;
      int order = 0;
      double dbc = 0;
      if (colon == std::string::npos || !ToInt(v.substr(0, colon), order) || order < 2 || order > 50 ||
          !ToDouble(v.substr(colon + 1), dbc)) {
        return fail("--harmonic needs K:DBC, K from 2 to 50");
      }
      // "60" and "-60" both say 60 dB below the tone.
      out.firmware.signal.harmonics.push_back({order, -std::abs(dbc)});
    } else if (a == "--seed") {
      int seed = 0;
      if (!value(v) || !ToInt(v, seed)) return fail("--seed needs a number");
      out.firmware.signal.seed = static_cast<std::uint32_t>(seed);
    } else {
      return fail("unknown option: " + a);
    }
  }
  return true;
}

}  // namespace quilvane::sim
