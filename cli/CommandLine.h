#pragma once

#include <string>
#include <vector>

#include "BoardLink.h"

namespace quilvane {

inline constexpr int kExitOk = 0;
inline constexpr int kExitMismatch = 1;
inline constexpr int kExitNoBoard = 2;
inline constexpr int kExitShortFetch = 3;
inline constexpr int kExitUsage = 64;

struct ProgramArgs {
  PortChoice ports;
  bool help = false;
  bool version = false;
  std::string png;
  std::string csv;
  std::vector<std::string> commands;
};

// --port PATH (repeatable), --simulate, --help, --version; with commands
// allowed also --png FILE, --csv FILE and the COMMAND words.
bool ParseProgramArgs(const std::vector<std::string>& args, bool commandsAllowed, ProgramArgs& out,
                      std::string* error);
bool IsCliCommand(const std::string& word);
std::string GuiUsage();
std::string CliUsage();

}  // namespace quilvane
