/*
 * Keeps timestamped serial traffic in a queue bounded by payload bytes and renders bytes as hex or
 * as readable text. Add copies the caller's bytes first, then under one mutex tells the listener,
 * appends the entry and drops old ones from the front. Readers take the same mutex and get copies,
 * so a view can work on them while other threads keep adding. A polling view passes the number it
 * last got through EntriesAfter back in on its next call.
 */
#include "TrafficLog.h"

#include <atomic>
#include <chrono>

namespace quilvane {

namespace {
// Set during the program's static initialisation, not by the first call. The steady clock keeps
// differences from jumping when the system time is changed.
const auto g_start = std::chrono::steady_clock::now();
}  // namespace

std::int64_t ProgramMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_start).count();
}

std::string HexText(const std::vector<std::uint8_t>& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  // Two digits and a blank per byte; the first byte has no blank, so this is one more than needed.
  text.reserve(bytes.size() * 3);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) text += ' ';
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0x0F];
  }
  return text;
}

std::string TraceLine(const TrafficEntry& entry) {
  return std::to_string(entry.timeMs) + (entry.direction == TrafficDirection::Sent ? " > " : " < ") + entry.port +
         " " + HexText(entry.bytes);
}

std::string TrafficText(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  for (const std::uint8_t b : bytes) {
    if (b == '\r') {
      text += "\u2190";
    } else if (b == '\n') {
      text += "\u2193";
    } else if (b >= 0x20 && b < 0x7F) {
      text += static_cast<char>(b);
    } else {
      text += "\u00B7";
    }
  }
  return text;
}

TrafficLog::TrafficLog(std::size_t capacityBytes) : m_capacity(capacityBytes) {}

void TrafficLog::Add(TrafficDirection direction, const std::string& port, const std::uint8_t* bytes,
                     std::size_t count) {
  if (count == 0) return;
  TrafficEntry entry{ProgramMs(), direction, port, std::vector<std::uint8_t>(bytes, bytes + count)};
  std::lock_guard<std::mutex> lock(m_mutex);
  // Under the lock, so that the listener sees the entries in the log's order.
  if (m_listener) m_listener(entry);
  m_bytes += count;
  m_entries.push_back(std::move(entry));
  ++m_added;
  // The newest entry stays even when it alone is larger than the ring.
  while (m_bytes > m_capacity && m_entries.size() > 1) {
    // Subtract before the pop, while the front entry still exists. m_bytes must stay the sum of
    // the payload sizes kept.
    m_bytes -= m_entries.front().bytes.size();
    m_entries.pop_front();
  }
}

std::vector<TrafficEntry> TrafficLog::Entries() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return {m_entries.begin(), m_entries.end()};
}

std::vector<TrafficEntry> TrafficLog::EntriesAfter(std::uint64_t after, std::uint64_t* last) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  *last = m_added;
  // With 10 added and 4 kept this is 6, so the queue holds numbers 7 to 10. After 8, skip is 2 and
  // entries 9 and 10 are returned; after 3, skip is 0 and 4 to 6 are already gone.
  const std::uint64_t first = m_added - m_entries.size();  // the number before the oldest kept
  const std::uint64_t skip = after > first ? after - first : 0;
  // Also covers an empty log and an `after` beyond the newest number, where the iterator sum would
  // run past the end.
  if (skip >= m_entries.size()) return {};
  return {m_entries.begin() + static_cast<std::ptrdiff_t>(skip), m_entries.end()};
}

std::size_t TrafficLog::Bytes() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_bytes;
}

std::uint64_t TrafficLog::Added() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_added;
}

void TrafficLog::SetListener(std::function<void(const TrafficEntry&)> listener) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_listener = std::move(listener);
}


}  // namespace quilvane
