/*
 * Searches for boards in three passes over the listed ports: open them all, send the probe to them
 * all, then read every reply. One pause follows the opening and one the sending, however many
 * ports there are. A port whose reply matches moves on to the result; the rest close when the
 * local list is destroyed.
 */
#include "BoardSearch.h"

#include <algorithm>

#include "ProtocolDriver.h"

namespace quilvane {

namespace {

// The port numbers the list's text entries name, each once, in increasing
// order; negative ones name no port.
std::vector<int> PortNumbers(const SerialPortList& ports) {
  std::vector<int> numbers;
  for (const SerialPortEntry& e : ports.Entries()) {
    if (e.type != kEntryTypeText) continue;
    const int n = PortNumberFromText(e.text);
    if (n >= 0) numbers.push_back(n);
  }
  // unique drops only neighbouring duplicates, hence the sort: 5, 3, 5 becomes 3, 5.
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

}  // namespace

std::vector<FoundBoard> ProbeAll(const SerialPortList& ports, PortContext context, IClock& clock,
                                 const std::string& boardId, const std::function<void(int, OpenError)>& refused,
                                 const std::function<void(std::size_t)>& manyPorts) {
  const std::vector<int> numbers = PortNumbers(ports);
  if (numbers.size() > kPortsSearchedQuietly && manyPorts) manyPorts(numbers.size());
  std::vector<FoundBoard> open;
  for (const int n : numbers) {
    // A cancel stops further opening; ports already open still go through the probe.
    if (clock.Cancelled()) break;
    const SerialPortEntry* entry = ports.Find(n);
    auto port = std::make_unique<CComPort>(context);
    if (!port->OpenDevice(entry->name, kBaud)) {
      if (refused) refused(n, port->LastOpenError());
      continue;
    }
    open.push_back({n, std::move(port), {}});
  }
  if (open.empty()) return {};
  clock.Sleep(kProbePauseMs);
  // Matched to open by index, so open must keep its order and size until the replies are read.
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
