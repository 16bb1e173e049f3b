#pragma once

#include <functional>

namespace quilvane {

class CComPort;
class IClock;

struct BlockWaitBounds {
  // What the user may set either bound to: long enough for the board to
  // answer at all, short enough that a dead line is given up on within ten
  // minutes.
  static constexpr int kLeastMs = 100;
  static constexpr int kMostMs = 600000;

  int idleMs = 2000;    // no new byte for this long: the board has stopped sending
  int totalMs = 10000;  // the whole wait, however the bytes trickle in
};

enum class BlockWaitEnd { Full, Idle, Timeout, LineLost, NotOpen, Cancelled };

struct BlockWaitResult {
  int pending = 0;
  BlockWaitEnd end = BlockWaitEnd::Full;
};

// Waits until `size` bytes are queued on the port, or until a bound, a lost
// line, a closed port or cancellation ends the wait. Never spins: it sleeps in
// the clock until bytes arrive. progress sees every new pending count.
BlockWaitResult WaitForBlock(CComPort& port, IClock& clock, int size, BlockWaitBounds bounds,
                             const std::function<void(int)>& progress);

}  // namespace quilvane
