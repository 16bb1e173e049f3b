#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Clock.h"
#include "ComPort.h"
#include "PortList.h"

namespace quilvane {

// A port that answered the probe with the board's identification, open.
struct FoundBoard {
  int number = 0;
  std::unique_ptr<CComPort> port;
  std::vector<std::uint8_t> idPrefix;  // the reply's bytes before the identification
};

// Probes every candidate of the list at the same time, each as the search
// does it one by one: opened, 100 ms, "p", 100 ms, the reply read and checked.
// The pauses are shared, so that many candidates take the time of one. Gives
// the boards in the list's order, open; the other ports are closed again.
// Ports that cannot be opened are told to refused(number, why). Every port
// number the list names is probed, in increasing order, through the first
// entry that names it; a search of more than kPortsSearchedQuietly ports
// first tells manyPorts(count), since each of them is opened and sent a byte
// and so long a list often holds devices that are no serial ports at all.
// context: what each port is made with.
inline constexpr std::size_t kPortsSearchedQuietly = 64;
std::vector<FoundBoard> ProbeAll(const SerialPortList& ports, PortContext context, IClock& clock,
                                 const std::string& boardId, const std::function<void(int, OpenError)>& refused,
                                 const std::function<void(std::size_t)>& manyPorts);

}  // namespace quilvane
