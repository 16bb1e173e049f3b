#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Records.h"

namespace quilvane {

// Keeps runs in a results store from a thread of its own: the threads that
// drive boards, the window and remote clients only queue what happened, so
// a slow or stalled database never holds up a board, and a stop is never
// stuck in a database call. The queue is bounded; what does not fit is
// counted and said. Trouble (a store that cannot be opened or written, a
// queue that overflowed) is said once through `problem`, on the writer's
// thread, and the work goes on.
class StoreWriter {
 public:
  using Problem = std::function<void(const std::string& why)>;
  // where: as ResultStore::Open takes it. capacity: requests that may wait.
  StoreWriter(std::string where, Problem problem, std::size_t capacity = kDefaultCapacity);
  // Writes what is queued, waiting at most the flush bound for a database
  // that does not answer; what is still queued then is said lost.
  ~StoreWriter();
  StoreWriter(const StoreWriter&) = delete;
  StoreWriter& operator=(const StoreWriter&) = delete;

  // Any thread. A run's handle, usable at once.
  std::uint64_t BeginRun(const BoardRecord& board, const std::string& host, const std::string& origin);
  void AddStep(std::uint64_t run, const CommandRecord& step, std::shared_ptr<const Spectrum> spectrum);
  // The lines of a diagnosis of the run's battery.
  void AddDiagnosis(std::uint64_t run, std::vector<std::string> lines);
  void EndRun(std::uint64_t run, int exitStatus);
  // Waits until everything queued before the call is written, or ms
  // passes; true when it all went.
  bool Flush(int ms);
  // Something could not be kept (said through `problem`).
  bool Failed() const;
  // Requests dropped because the queue was full or the writer gave up.
  std::size_t Lost() const;

  static constexpr std::size_t kDefaultCapacity = 4096;
  static constexpr int kExitFlushMs = 30000;

 private:
  struct Shared;
  std::shared_ptr<Shared> m_shared;
  std::thread m_thread;
};

}  // namespace quilvane
