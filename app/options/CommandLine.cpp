#include "CommandLine.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace quilvane {

namespace {
constexpr std::array<const char*, 6> kCommands = {"test-input", "normal-input", "fft",
                                                  "real",       "imag",         "abs"};

bool ParseCount(const std::string& text, int& out) {
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, out);
  return r.ec == std::errc() && r.ptr == end && out >= 1;
}
}  // namespace

bool IsCliCommand(const std::string& word) {
  return std::find(kCommands.begin(), kCommands.end(), word) != kCommands.end();
}

std::string GuiUsage() {
  return "usage: quilvane [--port PATH]... [--simulate] [--classic]\n"
         "  --port PATH   probe only this serial device (repeatable, in the order given)\n"
         "  --simulate    use the built-in simulated board\n"
         "  --classic     start with the analysis panel hidden (this time only)\n"
         "  --help, --version\n";
}

std::string CliUsage() {
  return "usage: quilvane-cli [--port PATH]... [--simulate] [--png FILE] [--csv FILE]\n"
         "                    [--peaks N] [--mismatches] COMMAND...\n"
         "COMMAND: test-input | normal-input | fft | real | imag | abs\n"
         "  --port PATH   probe only this serial device (repeatable, in the order given)\n"
         "  --simulate    use the built-in simulated board\n"
         "  --png FILE    write the plot after the last command that draws\n"
         "  --csv FILE    write the last spectrum shown: bin, frequency_hz, the value shown,\n"
         "                re, im, mag, dbfs (and expected_re, expected_im, mismatch in test mode)\n"
         "  --peaks N     after abs, the N largest peaks of the magnitude\n"
         "  --mismatches  after each verification, one line per mismatching bin\n"
         "  --help, --version\n"
         "With no COMMAND, searches for the board and prints its port.\n"
         "Exit status: 0 done, 1 a verification did not match, 2 no board found,\n"
         "3 a fetch ended without a full block, 64 usage error,\n"
         "66 a sample or reference file could not be read, 74 an output file could not be written.\n";
}

bool ParseProgramArgs(const std::vector<std::string>& args, Program program, ProgramArgs& out,
                      std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error != nullptr) *error = what;
    return false;
  };
  const bool cli = program == Program::Cli;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool takesValue = a == "--port" || (cli && (a == "--png" || a == "--csv" || a == "--peaks"));
    if (takesValue) {
      if (i + 1 >= args.size() || args[i + 1].empty()) return fail(a + " needs a value");
      const std::string& v = args[++i];
      if (a == "--port") {
        out.ports.ports.push_back(v);
      } else if (a == "--peaks") {
        if (!ParseCount(v, out.peaks)) return fail("--peaks needs a whole number of 1 or more");
      } else {
        (a == "--png" ? out.png : out.csv) = v;
      }
    } else if (a == "--simulate") {
      out.ports.simulate = true;
    } else if (a == "--help") {
      out.help = true;
    } else if (a == "--version") {
      out.version = true;
    } else if (!cli && a == "--classic") {
      out.classic = true;
    } else if (cli && a == "--mismatches") {
      out.mismatches = true;
    } else if (cli && IsCliCommand(a)) {
      out.commands.push_back(a);
    } else if (!a.empty() && a[0] == '-') {
      return fail("unknown option: " + a);
    } else {
      return fail("unknown command: " + a);
    }
  }
  return true;
}

}  // namespace quilvane
