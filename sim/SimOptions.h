#pragma once

#include <string>
#include <vector>

#include "Firmware.h"

namespace quilvane::sim {

struct SimCommandLine {
  FirmwareOptions firmware;
  bool paced = false;
  bool help = false;
  std::string referenceDir;
};

bool ParseSimCommandLine(const std::vector<std::string>& args, const std::string& boardId,
                         SimCommandLine& out, std::string* error);
std::string SimUsage();

}  // namespace quilvane::sim
