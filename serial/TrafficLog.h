#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace quilvane {

enum class TrafficDirection { Sent, Received };

// One write (a command or a test line, however many write calls it took) or
// one read burst (what one look at the line found).
struct TrafficEntry {
  std::int64_t timeMs = 0;  // since the program started
  TrafficDirection direction = TrafficDirection::Sent;
  std::string port;
  std::vector<std::uint8_t> bytes;
};

// `T_MS DIR PORT HEX`: DIR ">" sent, "<" received; HEX upper-case pairs
// separated by blanks. The line of --trace and of the traffic view's Save.
std::string TraceLine(const TrafficEntry& entry);
// The bytes as upper-case hex pairs separated by blanks.
std::string HexText(const std::vector<std::uint8_t>& bytes);
// The bytes as text: printable ASCII as it is, CR as ← (back to the start
// of the line) and LF as ↓ (down a line), any other byte as a middle dot.
// The usual ␍ and ␊ are in none of the fonts the program relies on.
std::string TrafficText(const std::vector<std::uint8_t>& bytes);

// Every byte that went over the serial lines, newest last, in a ring that
// keeps the last `capacityBytes` bytes of traffic (whole entries). Safe to
// use from any thread. A listener sees each entry as it is added, on the
// thread that added it and under the log's lock: it must not call the log.
class TrafficLog {
 public:
  static constexpr std::size_t kDefaultCapacity = 1024 * 1024;

  explicit TrafficLog(std::size_t capacityBytes = kDefaultCapacity);
  // Taking the lock once hands the last writer's entries over to the
  // destroying thread in a way ThreadSanitizer sees: a thread ended and
  // waited for inside Qt is not.
  ~TrafficLog() { std::lock_guard lock(m_mutex); }

  void Add(TrafficDirection direction, const std::string& port, const std::uint8_t* bytes, std::size_t count);
  std::vector<TrafficEntry> Entries() const;
  // The entries added since the one numbered `after` (numbers count every
  // entry ever added, from 1); for a view that takes what is new.
  std::vector<TrafficEntry> EntriesAfter(std::uint64_t after, std::uint64_t* last) const;
  std::size_t Bytes() const;
  // How many entries were ever added: the number of the newest.
  std::uint64_t Added() const;
  void SetListener(std::function<void(const TrafficEntry&)> listener);

 private:
  mutable std::mutex m_mutex;
  std::size_t m_capacity;
  std::size_t m_bytes = 0;
  std::uint64_t m_added = 0;
  std::deque<TrafficEntry> m_entries;
  std::function<void(const TrafficEntry&)> m_listener;
};

// Milliseconds since the program started (since this was first called).
std::int64_t ProgramMs();

}  // namespace quilvane
