// quilvane-board-sim: a simulated analyser board on a pseudo-terminal.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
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
    std::cerr << quilvane::UsageErrorText("quilvane-board-sim", error);
    return 64;
  }
  if (cmd.help) {
    std::cout << SimUsage();
    return 0;
  }
  if (cmd.version) {
    std::cout << quilvane::VersionText("quilvane-board-sim");
    return 0;
  }
  if (!cmd.referenceDir.empty()) {
    if (!WriteReference(cmd.referenceDir, &error)) {
      std::cerr << "quilvane-board-sim: " << error << "\n";
      return 1;
    }
    return 0;
  }

  // Block the signals before the serving thread starts, so that only the
  // wait below receives them.
  sigset_t handled;
  sigemptyset(&handled);
  for (const int s : {SIGINT, SIGTERM, SIGUSR1, SIGUSR2}) sigaddset(&handled, s);
  // The serving thread inherits this mask from the thread that creates it. sigwait also needs the
  // signals blocked, or their default action would end the process.
  pthread_sigmask(SIG_BLOCK, &handled, nullptr);

  PtyBoard board(cmd.firmware, cmd.paced);
  board.SetLink(cmd.link);
  if (!board.Start(&error)) {
    std::cerr << "quilvane-board-sim: " << error << "\n";
    return 1;
  }
  // endl flushes, so a script reading a pipe gets the path before the loop blocks.
  std::cout << board.DevicePath() << std::endl;

  // Unplug and replug, by signal or on the clock: SIGUSR1 pulls the cable,
  // SIGUSR2 puts it back.
  using Clock = std::chrono::steady_clock;
  // The largest time stands for no deadline, so std::min below picks whichever deadline is set.
  const auto never = Clock::time_point::max();
  auto unplugAt = cmd.unplugAfterMs >= 0 ? Clock::now() + std::chrono::milliseconds(cmd.unplugAfterMs) : never;
  auto replugAt = never;
  for (;;) {
    const auto next = std::min(unplugAt, replugAt);
    int sig = 0;
    if (next == never) {
      sigwait(&handled, &sig);
    } else {
      // A deadline may already have passed, and a negative timeout is invalid, hence the floor of
      // zero.
      const auto wait = std::max(next - Clock::now(), Clock::duration::zero());
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
      // 1500 ms splits into 1 s and 500000000 ns.
      const timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
      sig = sigtimedwait(&handled, nullptr, &timeout);
      // A timeout returns -1 and becomes the signal whose deadline has passed. An interrupted wait
      // that reached no deadline gives 0 and simply goes round again.
      if (sig < 0) sig = Clock::now() >= unplugAt ? SIGUSR1 : Clock::now() >= replugAt ? SIGUSR2 : 0;
    }
    if (sig == SIGINT || sig == SIGTERM) break;
    // A signal that finds the cable already in the state it asks for only clears its own deadline
    // below; a passed deadline left set would make the loop spin.
    if (sig == SIGUSR1 && board.Plugged()) {
      board.Unplug();
      unplugAt = never;
      // Counted from the actual unplug, whether a signal or the clock caused it.
      if (cmd.replugAfterMs >= 0) replugAt = Clock::now() + std::chrono::milliseconds(cmd.replugAfterMs);
    } else if (sig == SIGUSR2 && !board.Plugged()) {
      replugAt = never;
      if (!board.Replug(&error)) {
        std::cerr << "quilvane-board-sim: " << error << "\n";
        return 1;
      }
    } else if (sig == SIGUSR1 || sig == SIGUSR2) {
      (sig == SIGUSR1 ? unplugAt : replugAt) = never;
    }
  }
  board.Unplug();
  return 0;
}
