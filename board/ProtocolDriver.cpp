#include "ProtocolDriver.h"

#include <algorithm>

#include "Identify.h"

namespace quilvane {

namespace {
// A board that keeps sending cannot hold the drain for ever.
constexpr int kDrainLimit = 64 * 1024;
// How many drained bytes are kept to be shown.
constexpr std::size_t kKeptBytes = 16;
}  // namespace

bool ProtocolDriver::SendProbe() {
  const char probe[1] = {kProbeCommand};
  return m_port.Write(probe, 1) == 1;
}

ProbeResult ProtocolDriver::ReadProbeReply(std::string_view boardId) {
  ProbeResult r;
  r.sent = true;
  unsigned char reply[kReplyBufferSize] = {};
  const int count = m_port.Read(reply, kReplyBufferSize);
  const int start = IdentifyStart(reply, count, boardId);
  r.found = start >= 0;
  if (start > 0) r.idPrefix.assign(reply, reply + start);
  return r;
}

ProbeResult ProtocolDriver::Probe(std::string_view boardId) {
  const bool sent = SendProbe();
  m_clock.Sleep(kProbePauseMs);
  if (!sent) return {};
  return ReadProbeReply(boardId);
}

CommandResult ProtocolDriver::Command(char command) {
  CommandResult r;
  r.command = command;
  r.startMs = m_clock.NowMs();
  const char tx[1] = {command};
  r.sent = m_port.Write(tx, 1) == 1;
  // Choosing the input starts the board's count of test samples afresh.
  if (r.sent && command == kCmdNormalInput) m_uploadCut = false;
  m_clock.Sleep(kCommandPauseMs);
  r.endMs = m_clock.NowMs();
  return r;
}

UploadResult ProtocolDriver::Upload(const SampleArray& samples, const Progress& progress) {
  UploadResult r;
  r.startMs = m_clock.NowMs();
  const auto finish = [&](UploadEnd end) {
    r.end = end;
    // The board counts the samples it takes: a cut upload leaves it part way.
    m_uploadCut = end != UploadEnd::Done;
    r.endMs = m_clock.NowMs();
    return r;
  };
  if (!m_port.IsOpen()) return finish(UploadEnd::NotOpen);
  if (m_uploadCut) {
    r.resynchronised = true;
    if (!Command(kCmdNormalInput).sent) return finish(m_port.LineLost() ? UploadEnd::LineLost : UploadEnd::Stalled);
  }
  for (int i = 0; i < kSampleCount; ++i) {
    if (m_port.LineLost()) return finish(UploadEnd::LineLost);
    if (m_clock.Cancelled()) return finish(UploadEnd::Cancelled);
    const auto line = MakeTestLine(samples[static_cast<std::size_t>(i)]);
    // A line that did not go out whole is no sample; the write waited its
    // bound per byte, so a line that stopped draining ends the upload here.
    if (m_port.Write(line.data(), kTestLineSize) != kTestLineSize) {
      if (m_port.LineLost()) return finish(UploadEnd::LineLost);
      return finish(m_clock.Cancelled() ? UploadEnd::Cancelled : UploadEnd::Stalled);
    }
    ++r.samplesSent;
    if (progress) progress(r.samplesSent);
    m_clock.Sleep(kTestLinePauseMs);
  }
  return finish(UploadEnd::Done);
}

namespace {

void DrainInto(CComPort& port, Drained& drained) {
  std::uint8_t rx[kDrainChunk];
  for (int taken = 0; taken < kDrainLimit;) {
    const int n = port.Read(rx, kDrainChunk);
    if (n <= 0) break;
    const std::size_t keep = std::min<std::size_t>(kKeptBytes - drained.first.size(), static_cast<std::size_t>(n));
    drained.first.insert(drained.first.end(), rx, rx + keep);
    drained.count += n;
    taken += n;
  }
}

}  // namespace

Drained ProtocolDriver::Drain() {
  Drained drained;
  DrainInto(m_port, drained);
  return drained;
}

void ProtocolDriver::SettleLine(BlockWaitBounds bounds, Drained& drained) {
  const std::int64_t start = m_clock.NowMs();
  for (;;) {
    DrainInto(m_port, drained);
    const std::int64_t left = bounds.totalMs - (m_clock.NowMs() - start);
    if (left <= 0 || m_clock.Cancelled() || m_port.LineLost() || !m_port.IsOpen()) return;
    if (!m_clock.WaitForInput(m_port, static_cast<int>(std::min<std::int64_t>(left, bounds.idleMs)))) return;
  }
}

BlockResult ProtocolDriver::FetchBlock(char command, BlockWaitBounds bounds, const Progress& progress) {
  BlockResult r;
  r.command = command;
  r.startMs = m_clock.NowMs();
  // Whatever waits now is not part of the block and would spoil its count.
  r.stale = Drain();
  if (m_replyOwed) SettleLine(bounds, r.stale);
  const char tx[1] = {command};
  r.sent = m_port.Write(tx, 1) == 1;
  m_clock.Sleep(kCommandPauseMs);
  const BlockWaitResult wait = WaitForBlock(m_port, m_clock, kBlockSize, bounds, progress);
  r.end = wait.end;
  // A cut wait still says what had come: the reads take only what is queued.
  std::uint8_t rx[kBlockSize];
  const int n = std::max(m_port.Read(rx, kBlockSize), 0);
  r.bytes.assign(rx, rx + n);
  r.trailing = Drain().count;
  m_replyOwed = wait.end != BlockWaitEnd::Full;
  r.endMs = m_clock.NowMs();
  return r;
}

}  // namespace quilvane
