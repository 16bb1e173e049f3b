#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "BlockWait.h"
#include "Clock.h"
#include "ComPort.h"
#include "Encodings.h"
#include "Protocol.h"

namespace quilvane {

// What a look at the line took off it: how many bytes, and the first of them.
struct Drained {
  int count = 0;
  std::vector<std::uint8_t> first;
};

struct ProbeResult {
  bool sent = false;
  bool found = false;
  std::vector<std::uint8_t> idPrefix;  // the reply's bytes before the identification
};

struct CommandResult {
  char command = 0;
  bool sent = false;
  std::int64_t startMs = 0;
  std::int64_t endMs = 0;
};

enum class UploadEnd { Done, Cancelled, LineLost, Stalled, NotOpen };

struct UploadResult {
  int samplesSent = 0;  // whole test lines that went out
  UploadEnd end = UploadEnd::Done;
  // A cut upload left the board part way through its samples, so the
  // driver chose the input again first: "c" went out before the lines.
  bool resynchronised = false;
  std::int64_t startMs = 0;
  std::int64_t endMs = 0;
};

// A fetch as it happened: the stale bytes drained before the command, the
// block's own bytes (at most 5120), how the wait ended and what trailed it.
struct BlockResult {
  char command = 0;
  bool sent = false;
  Drained stale;
  std::vector<std::uint8_t> bytes;
  BlockWaitEnd end = BlockWaitEnd::NotOpen;
  int trailing = 0;
  std::int64_t startMs = 0;
  std::int64_t endMs = 0;

  bool Complete() const { return static_cast<int>(bytes.size()) == kBlockSize; }
};

// The board's protocol over one port and one clock: every byte, pause and
// bounded wait of the wire is here, and each operation says what happened.
class ProtocolDriver {
 public:
  using Progress = std::function<void(int done)>;

  ProtocolDriver(CComPort& port, IClock& clock) : m_port(port), m_clock(clock) {}

  // "p", the pause, the reply read and checked.
  ProbeResult Probe(std::string_view boardId);
  // The halves of Probe, for a search that probes many ports at once and
  // shares the pause between them.
  bool SendProbe();
  ProbeResult ReadProbeReply(std::string_view boardId);

  // One command byte and its pause.
  CommandResult Command(char command);
  // The 1024 test lines with their pauses; progress sees each line sent.
  // Ends early on a cancel, a lost line or a line that stops draining.
  UploadResult Upload(const SampleArray& samples, const Progress& progress);
  // Drains stale input, sends "r" or "i", pauses, waits for the block within
  // the bounds and reads it, then drains what trails it. After a fetch that
  // gave up, the line is first drained until it has been quiet for the idle
  // bound: a late reply to that fetch is stale, never the next block.
  BlockResult FetchBlock(char command, BlockWaitBounds bounds, const Progress& progress);
  Drained Drain();

  // A new board on the port: nothing is known of its state.
  void Reset() {
    m_uploadCut = false;
    m_replyOwed = false;
  }

 private:
  // Drains until no byte has come for idleMs, within the whole bound.
  void SettleLine(BlockWaitBounds bounds, Drained& drained);

  CComPort& m_port;
  IClock& m_clock;
  bool m_uploadCut = false;
  // The last fetch gave up before its block was whole: the rest may still come.
  bool m_replyOwed = false;
};

}  // namespace quilvane
