#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quilvane {

// Entry types as the system's serial-port list reports them; only text
// entries name ports.
inline constexpr int kEntryTypeText = 1;
inline constexpr int kEntryTypeBinary = 3;

struct SerialPortEntry {
  std::string name;         // the entry's name: the device path
  int type = kEntryTypeText;
  std::string text;         // "COM" and the port number
  std::string description;  // product name of a USB device, if known
  std::string serialNumber; // of a USB device, if known
};

// The serial ports the search may probe, in a stable order. Entry k (from 1)
// carries the text "COMk"; numbers map back to devices through the same list.
class SerialPortList {
 public:
  SerialPortList() = default;
  explicit SerialPortList(std::vector<SerialPortEntry> entries) : m_entries(std::move(entries)) {}

  // Exactly these devices, in this order.
  static SerialPortList FromDevices(const std::vector<std::string>& paths);
  // The serial devices the system has, phantom legacy UARTs left out, in
  // natural order of their names. sysRoot and devRoot exist for tests.
  static SerialPortList FromSystem(const std::string& sysRoot = "/sys/class/tty",
                                   const std::string& devRoot = "/dev");

  const std::vector<SerialPortEntry>& Entries() const { return m_entries; }
  // The first text entry naming port number n, or null.
  const SerialPortEntry* Find(int n) const;
  // The device of port number n, or empty.
  std::string DevicePath(int n) const;
  // The entry of a device, with its product and serial number, or null.
  const SerialPortEntry* FindDevice(const std::string& path) const;
  // How the program names a port to the user: path, and product where known.
  std::string Describe(const std::string& path) const;

 private:
  std::vector<SerialPortEntry> m_entries;
};

// Where the candidate ports come from: the system's devices, the ports a
// user named, or simulated boards. Each program's start chooses one.
class PortSource {
 public:
  virtual ~PortSource() = default;
  virtual const SerialPortList& Ports() const = 0;
  // Reads the list again, in place (devices come and go): references to
  // Ports() stay valid. Only the thread that searches may call it.
  virtual void Refresh() = 0;
};

// The port number an entry's text names: every "COM" removed, then read as
// atoi does (leading blanks, a sign, digits; 0 when there are none).
int PortNumberFromText(std::string_view text);

// Orders names with embedded numbers by value: ttyACM2 before ttyACM10.
bool NaturalLess(std::string_view a, std::string_view b);

}  // namespace quilvane
