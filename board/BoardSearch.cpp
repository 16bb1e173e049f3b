#include "BoardSearch.h"

#include "ProtocolDriver.h"

namespace quilvane {

std::vector<FoundBoard> ProbeAll(const SerialPortList& ports, PortContext context, IClock& clock,
                                 const std::string& boardId, const std::function<void(int, OpenError)>& refused) {
  std::vector<FoundBoard> open;
  for (int n = 0; n <= kMaxListedPorts && !clock.Cancelled(); ++n) {
    const SerialPortEntry* entry = ports.Find(n);
    if (entry == nullptr) continue;
    auto port = std::make_unique<CComPort>(context);
    if (!port->OpenDevice(entry->name, kBaud)) {
      if (refused) refused(n, port->LastOpenError());
      continue;
    }
    open.push_back({n, std::move(port), {}});
  }
  if (open.empty()) return {};
  clock.Sleep(kProbePauseMs);
  std::vector<bool> sent;
  for (FoundBoard& c : open) sent.push_back(ProtocolDriver(*c.port, clock).SendProbe());
  clock.Sleep(kProbePauseMs);
  std::vector<FoundBoard> found;
  for (std::size_t k = 0; k < open.size(); ++k) {
    if (!sent[k]) continue;
    ProbeResult reply = ProtocolDriver(*open[k].port, clock).ReadProbeReply(boardId);
    if (!reply.found) continue;
    open[k].idPrefix = std::move(reply.idPrefix);
    found.push_back(std::move(open[k]));
  }
  return found;
}

}  // namespace quilvane
