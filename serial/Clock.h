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
  // Set when the program is closing: pauses and waits then return at once.
  virtual bool Cancelled() const = 0;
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
  bool Closing() const { return m_cancelled.load(); }

 private:
  std::atomic<bool> m_cancelled{false};
  std::atomic<bool> m_interrupted{false};
  std::mutex m_mutex;
  std::condition_variable m_wake;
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
