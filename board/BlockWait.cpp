/*
 * Watches a port's count of waiting bytes until it reaches the wanted size or something ends the
 * wait; the bytes stay queued for the caller to read.
 */
#include "BlockWait.h"

#include <algorithm>
#include <cstdint>

#include "Clock.h"
#include "ComPort.h"

namespace quilvane {

BlockWaitResult WaitForBlock(CComPort& port, IClock& clock, int size, BlockWaitBounds bounds,
                             const std::function<void(int)>& progress) {
  if (!port.IsOpen()) return {0, BlockWaitEnd::NotOpen};
  const std::int64_t start = clock.NowMs();
  std::int64_t lastChange = start;
  int pending = port.InputPending();
  if (progress) progress(pending);
  for (;;) {
    // Checked first, so a whole block counts as Full even if a bound has also run out.
    if (pending >= size) return {pending, BlockWaitEnd::Full};
    if (clock.Cancelled()) return {pending, BlockWaitEnd::Cancelled};
    if (port.LineLost()) return {pending, BlockWaitEnd::LineLost};
    const std::int64_t now = clock.NowMs();
    const std::int64_t totalLeft = bounds.totalMs - (now - start);
    const std::int64_t idleLeft = bounds.idleMs - (now - lastChange);
    if (totalLeft <= 0) return {pending, BlockWaitEnd::Timeout};
    if (idleLeft <= 0) return {pending, BlockWaitEnd::Idle};
    // The nearer bound limits the sleep: with 1000 ms of the total and 1500 ms of idle left, 1000.
    clock.WaitForInput(port, static_cast<int>(std::min(totalLeft, idleLeft)));
    const int nowPending = port.InputPending();
    if (nowPending != pending) {
      pending = nowPending;
      lastChange = clock.NowMs();
      if (progress) progress(pending);
    }
  }
}

}  // namespace quilvane
