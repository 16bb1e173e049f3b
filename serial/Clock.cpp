#include "Clock.h"

#include <algorithm>
#include <chrono>

#include "ComPort.h"

namespace quilvane {

namespace {
// A closing program must not wait longer than this for a port wait to notice.
constexpr int kCancelSliceMs = 100;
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
  const std::int64_t end = NowMs() + ms;
  for (;;) {
    if (Cancelled()) return false;
    const std::int64_t left = end - NowMs();
    const int slice = static_cast<int>(std::clamp<std::int64_t>(left, 0, kCancelSliceMs));
    if (port.WaitForInput(slice)) return true;
    if (left <= kCancelSliceMs || port.LineLost() || !port.IsOpen()) return false;
  }
}

void SystemClock::Cancel() {
  {
    std::lock_guard lock(m_mutex);
    m_cancelled.store(true);
  }
  m_wake.notify_all();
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
