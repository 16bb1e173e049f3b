/*
 * Holds what the simulator's arguments parse into: the firmware's options, one-shot modes and the
 * timed cable pull.
 */
#pragma once

#include <string>
#include <vector>

#include "Firmware.h"

namespace quilvane::sim {

struct SimCommandLine {
  FirmwareOptions firmware;
  bool paced = false;
  bool help = false;
  bool version = false;
  std::string referenceDir;
  std::string link;
  // Negative sets no timer; 0 pulls the cable at once.
  int unplugAfterMs = -1;  // from the start
  int replugAfterMs = -1;  // from the unplug
};

bool ParseSimCommandLine(const std::vector<std::string>& args, const std::string& boardId,
                         SimCommandLine& out, std::string* error);
std::string SimUsage();

}  // namespace quilvane::sim
