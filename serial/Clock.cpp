#include "Clock.h"

#include <algorithm>
#include <chrono>

#include "ComPort.h"

namespace quilvane {

namespace {
// A closing program must not wait longer than this for a port wait to notice.
constexpr int kCancelSliceMs = 100;
// Pauses are cut up into pieces of this; the protocol's own pauses (200 ms at
// most) stay whole.
constexpr int kPauseSliceMs = 250;

// Waits for input a slice at a time, so that a cancel is seen between slices.
template <typename WaitSlice>
bool WaitInSlices(IClock& clock, CComPort& port, int ms, WaitSlice waitSlice) {
  const std::int64_t end = clock.NowMs() + ms;
  for (;;) {
    if (clock.Cancelled()) return false;
    const std::int64_t left = end - clock.NowMs();
    const int slice = static_cast<int>(std::clamp<std::int64_t>(left, 0, kCancelSliceMs));
    if (waitSlice(slice)) return true;
    if (left <= kCancelSliceMs || port.LineLost() || !port.IsOpen()) return false;
  }
}

}  // namespace

void SystemClock::Sleep(int ms) {
  if (ms <= 0) return;
  std::unique_lock lock(m_mutex);
  m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return Cancelled(); });
}

std::int64_t SystemClock::NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool SystemClock::WaitForInput(CComPort& port, int ms) {
  return WaitInSlices(*this, port, ms, [&](int slice) { return port.WaitForInput(slice); });
}

void SystemClock::Cancel() {
  {
    std::lock_guard lock(m_mutex);
    m_cancelled.store(true);
  }
  m_wake.notify_all();
}

void FlagStoppedClock::Sleep(int ms) {
  for (int left = ms; left > 0 && !Cancelled(); left -= kPauseSliceMs) {
    m_inner.Sleep(std::min(left, kPauseSliceMs));
  }
}

bool FlagStoppedClock::WaitForInput(CComPort& port, int ms) {
  return WaitInSlices(*this, port, ms, [&](int slice) { return m_inner.WaitForInput(port, slice); });
}

std::int64_t InstantClock::NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool InstantClock::WaitForInput(CComPort& port, int ms) { return port.WaitForInput(ms); }

void SystemClock::Interrupt() {
  {
    std::lock_guard lock(m_mutex);
    m_interrupted.store(true);
  }
  m_wake.notify_all();
}

}  // namespace quilvane
