// quilvane-board-sim: a simulated analyser board on a pseudo-terminal.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "BoardId.h"
#include "PtyBoard.h"
#include "Reference.h"
#include "SimOptions.h"

using namespace quilvane::sim;

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  SimCommandLine cmd;
  std::string error;
  if (!ParseSimCommandLine(args, std::string(quilvane::kBoardId), cmd, &error)) {
    std::cerr << "quilvane-board-sim: " << error << "\n" << SimUsage();
    return 64;
  }
  if (cmd.help) {
    std::cout << SimUsage();
    return 0;
  }
  if (!cmd.referenceDir.empty()) {
    if (!WriteReference(cmd.referenceDir, &error)) {
      std::cerr << "quilvane-board-sim: " << error << "\n";
      return 1;
    }
    return 0;
  }

  // Block the stop signals before the serving thread starts, so that only
  // sigwait below receives them.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  PtyBoard board(cmd.firmware, cmd.paced);
  if (!board.Start(&error)) {
    std::cerr << "quilvane-board-sim: " << error << "\n";
    return 1;
  }
  std::cout << board.DevicePath() << std::endl;
  int sig = 0;
  sigwait(&stop, &sig);
  board.Stop();
  return 0;
}
