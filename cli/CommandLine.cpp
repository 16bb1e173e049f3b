/*
 * Turns a list of argument words into a ProgramArgs and supplies the usage texts. One
 * left-to-right pass fills the caller's struct and stops at the first word it cannot accept. The
 * same parser serves a caller with commands and one without: commandsAllowed decides whether the
 * command words and the file options are known at all.
 */
#include "CommandLine.h"

#include <algorithm>
#include <array>

namespace quilvane {

namespace {
// Matched whole and case-sensitively. CliUsage spells the same words out by hand, so a change here
// needs one there.
constexpr std::array<const char*, 6> kCommands = {"test-input", "normal-input", "fft",
                                                  "real",       "imag",         "abs"};
}  // namespace

bool IsCliCommand(const std::string& word) {
  return std::find(kCommands.begin(), kCommands.end(), word) != kCommands.end();
}

std::string GuiUsage() {
  return "usage: quilvane [--port PATH]... [--simulate]\n"
         "  --port PATH   probe only this serial device (repeatable, in the order given)\n"
         "  --simulate    use the built-in simulated board\n"
         "  --help, --version\n";
}

// The exit statuses in this text repeat the kExit constants of the header by value.
std::string CliUsage() {
  return "usage: quilvane-cli [--port PATH]... [--simulate] [--png FILE] [--csv FILE] COMMAND...\n"
         "COMMAND: test-input | normal-input | fft | real | imag | abs\n"
         "  --port PATH   probe only this serial device (repeatable, in the order given)\n"
         "  --simulate    use the built-in simulated board\n"
         "  --png FILE    write the plot after the last command that draws\n"
         "  --csv FILE    write the last spectrum shown: bin, frequency_hz, value\n"
         "  --help, --version\n"
         "With no COMMAND, searches for the board and prints its port.\n"
         "Exit status: 0 done, 1 a verification did not match, 2 no board found,\n"
         "3 a fetch ended without a full block, 64 usage error.\n";
}

// On failure, out keeps what was read before the bad word. error may be null when the caller needs
// only the yes or no.
bool ParseProgramArgs(const std::vector<std::string>& args, bool commandsAllowed, ProgramArgs& out,
                      std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error != nullptr) *error = what;
    return false;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Without commands allowed, --png is not recognised here and ends below as an unknown option.
    const bool takesValue = a == "--port" || (commandsAllowed && (a == "--png" || a == "--csv"));
    if (takesValue) {
      if (i + 1 >= args.size() || args[i + 1].empty()) return fail(a + " needs a value");
      // The increment consumes the value, so the loop does not read it as a word of its own.
      const std::string& v = args[++i];
      if (a == "--port") {
        out.ports.ports.push_back(v);
      } else {
        (a == "--png" ? out.png : out.csv) = v;
      }
    } else if (a == "--simulate") {
      out.ports.simulate = true;
    } else if (a == "--help") {
      out.help = true;
    } else if (a == "--version") {
      out.version = true;
    } else if (commandsAllowed && IsCliCommand(a)) {
      // Order and repeats are kept: "fft real fft" gives three entries.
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
