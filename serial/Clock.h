#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace quilvane {

class CComPort;

// Time as the handlers see it: their fixed pauses, the fetch's bounded waits
// and the means to stop them. Tests substitute a clock that does not sleep.
class IClock {
 public:
  virtual ~IClock() = default;
  virtual void Sleep(int ms) = 0;
  virtual std::int64_t NowMs() = 0;
  // Waits up to ms for new input on the port; true when more bytes arrived.
  virtual bool WaitForInput(CComPort& port, int ms) = 0;
  // Set when the program is closing, or what runs was stopped: pauses and
  // waits then return at once.
  virtual bool Cancelled() const = 0;
  // The program is closing: nothing more is to be shown.
  virtual bool Closing() const { return Cancelled(); }
};

class SystemClock final : public IClock {
 public:
  void Sleep(int ms) override;
  std::int64_t NowMs() override;
  bool WaitForInput(CComPort& port, int ms) override;
  bool Cancelled() const override { return m_cancelled.load() || m_interrupted.load(); }
  // For good: the program is closing.
  void Cancel();
  // The handler under way only, from any thread: its pauses and waits end
  // until ClearInterrupt, which the thread that runs handlers calls between them.
  void Interrupt();
  void ClearInterrupt() { m_interrupted.store(false); }
  bool Closing() const override { return m_cancelled.load(); }

 private:
  std::atomic<bool> m_cancelled{false};
  std::atomic<bool> m_interrupted{false};
  std::mutex m_mutex;
  std::condition_variable m_wake;
};

// Another clock whose pauses and waits also end once a flag is set, from any
// thread or a signal handler (which may only set a flag): they look at it at
// least every tenth of a second.
class FlagStoppedClock final : public IClock {
 public:
  FlagStoppedClock(IClock& inner, const std::atomic<bool>& stop) : m_inner(inner), m_stop(stop) {}
  void Sleep(int ms) override;
  std::int64_t NowMs() override { return m_inner.NowMs(); }
  bool WaitForInput(CComPort& port, int ms) override;
  bool Cancelled() const override { return m_stop.load() || m_inner.Cancelled(); }
  bool Closing() const override { return m_inner.Closing(); }

 private:
  IClock& m_inner;
  const std::atomic<bool>& m_stop;
};

// Pauses that take no time; waits for the board are real. For running the
// protocol against a board in the same process as fast as it answers.
class InstantClock final : public IClock {
 public:
  void Sleep(int /*ms*/) override {}
  std::int64_t NowMs() override;
  bool WaitForInput(CComPort& port, int ms) override;
  bool Cancelled() const override { return false; }
};

}  // namespace quilvane
