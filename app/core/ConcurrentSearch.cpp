/*
 * Opens the listed ports, sends the probe to those that opened, then pauses once and reads the
 * replies, so the waiting does not grow with the number of ports. The boards found come back in
 * ascending port number with their ports open; the result is empty when none is identified.
 */
#include "ConcurrentSearch.h"

#include "BoardSearch.h"

namespace quilvane {

std::vector<FoundBoard> ProbeAll(const SerialPortList& ports, IClock& clock, const std::string& boardId,
                                 const std::function<void(int, OpenError)>& refused) {
  std::vector<FoundBoard> open;
  for (int n = kFirstPortNumber; n <= kLastPortNumber && !clock.Cancelled(); ++n) {
    if (ports.Find(n) == nullptr) continue;
    auto port = std::make_unique<CComPort>(&ports);
    if (!port->Open(n, kSearchBaud)) {
      if (refused) refused(n, port->LastOpenError());
      continue;
    }
    open.push_back({n, std::move(port), {}});
  }
  if (open.empty()) return {};
  clock.Sleep(kProbePauseMs);
  const char probe[1] = {kProbeCommand};
  for (FoundBoard& c : open) c.port->Write(probe, 1);
  clock.Sleep(kProbePauseMs);
  std::vector<FoundBoard> found;
  for (FoundBoard& c : open) {
    unsigned char reply[kReplyBufferSize] = {};
    const int count = c.port->Read(reply, kReplyBufferSize);
    const int start = IdentifyStart(reply, count, boardId);
    // A start of 0 is a match with nothing before the id; only a negative start rejects the port.
    if (start < 0) continue;
    c.idPrefix.assign(reply, reply + start);
    found.push_back(std::move(c));
  }
  return found;
}

}  // namespace quilvane
