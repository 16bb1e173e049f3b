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
// Ports that cannot be opened are told to refused(number, why).
// context: what each port is made with.
std::vector<FoundBoard> ProbeAll(const SerialPortList& ports, PortContext context, IClock& clock,
                                 const std::string& boardId, const std::function<void(int, OpenError)>& refused);

}  // namespace quilvane
