#pragma once

#include <QString>
#include <optional>

#include "BlockWait.h"
#include "PortList.h"

class QWidget;

namespace quilvane {

// "Connect to...": the serial ports with their USB product and serial
// number, the board's marked; the path chosen, or nothing.
// lastPort: the port the board was last found on, chosen at first.
std::optional<QString> ChoosePort(QWidget* parent, const SerialPortList& ports, const QString& boardPath,
                                  const QString& lastPort = QString());

// The fetch wait's bounds, for boards whose FFT takes longer; false when the
// user cancelled.
bool EditFetchBounds(QWidget* parent, BlockWaitBounds& bounds);

// One line of the port list: path, product, serial number, and whether it is
// the board.
QString PortLine(const SerialPortEntry& entry, const QString& boardPath);

}  // namespace quilvane
