/*
 * Builds the list of serial ports from given paths or from the system's tty directory, and answers
 * lookups by port number or device path. A system scan collects the names that have a device node,
 * sorts them by embedded number, drops ttyS ports without a known UART and reads the USB texts.
 * Numbering comes last in both builders, so a number is a place in one particular list: in a later
 * list, a device that has gone shifts those after it down.
 */
#include "PortList.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace quilvane {
namespace fs = std::filesystem;

namespace {

SerialPortList Numbered(std::vector<SerialPortEntry> entries) {
  for (std::size_t k = 0; k < entries.size(); ++k) {
    entries[k].text = "COM" + std::to_string(k + 1);
  }
  return SerialPortList(std::move(entries));
}

std::string ReadLine(const fs::path& p) {
  std::ifstream in(p);
  std::string line;
  std::getline(in, line);
  return line;
}

// The USB product and serial number sit a few levels above the tty's device node.
std::string UsbAttribute(const fs::path& ttyDir, const char* name) {
  // Resolves the link first, so that parent_path climbs the real device tree and not the path
  // through the link. The search looks at the device node and three levels above it, and the
  // nearest match wins.
  std::error_code ec;
  fs::path dev = fs::canonical(ttyDir / "device", ec);
  if (ec) return {};
  for (int up = 0; up < 4 && !dev.empty(); ++up, dev = dev.parent_path()) {
    if (fs::exists(dev / name, ec)) return ReadLine(dev / name);
  }
  return {};
}

// Linux makes ttyS0..ttyS31 whether or not a UART is there; only a port whose
// driver reports a known UART type is real.
bool IsRealLegacyUart(const std::string& devPath) {
  const int fd = ::open(devPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  // A port that cannot be opened, for lack of permission for instance, counts as not real and is
  // left out of the list.
  if (fd < 0) return false;
  serial_struct info{};
  const bool real = ::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
  ::close(fd);
  return real;
}

}  // namespace

SerialPortList SerialPortList::FromDevices(const std::vector<std::string>& paths) {
  std::vector<SerialPortEntry> entries;
  for (const auto& p : paths) entries.push_back({p, kEntryTypeText, {}, {}, {}});
  return Numbered(std::move(entries));
}

SerialPortList SerialPortList::FromSystem(const std::string& sysRoot, const std::string& devRoot) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(sysRoot, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Has its own error code: a failed check in ec would end the whole scan instead of skipping
    // one name.
    std::error_code missing;
    if (!fs::exists(it->path() / "device", missing)) continue;
    names.push_back(name);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return NaturalLess(a, b);
  });
  std::vector<SerialPortEntry> entries;
  for (const auto& name : names) {
    const std::string dev = devRoot + "/" + name;
    if (name.rfind("ttyS", 0) == 0 && !IsRealLegacyUart(dev)) continue;
    const fs::path ttyDir = fs::path(sysRoot) / name;
    entries.push_back({dev, kEntryTypeText, {}, UsbAttribute(ttyDir, "product"), UsbAttribute(ttyDir, "serial")});
  }
  return Numbered(std::move(entries));
}

// The result points into m_entries, so it must not be kept once the list is replaced or destroyed.
const SerialPortEntry* SerialPortList::Find(int n) const {
  for (const auto& e : m_entries) {
    if (e.type == kEntryTypeText && PortNumberFromText(e.text) == n) return &e;
  }
  return nullptr;
}

std::string SerialPortList::DevicePath(int n) const {
  const SerialPortEntry* e = Find(n);
  return e != nullptr ? e->name : std::string();
}

const SerialPortEntry* SerialPortList::FindDevice(const std::string& path) const {
  for (const SerialPortEntry& e : m_entries) {
    if (e.name == path) return &e;
  }
  return nullptr;
}

std::string SerialPortList::Describe(const std::string& path) const {
  const SerialPortEntry* e = FindDevice(path);
  if (e == nullptr) return path;
  return e->description.empty() ? e->name : e->name + " (" + e->description + ")";
}

int PortNumberFromText(std::string_view text) {
  // One pass, without looking again at what a removal joins: "COM12" leaves "12", but "COCOMM3"
  // leaves "COM3", which reads as 0.
  std::string rest;
  for (std::size_t i = 0; i < text.size();) {
    if (text.substr(i, 3) == "COM") {
      i += 3;
    } else {
      rest += text[i++];
    }
  }
  std::size_t i = 0;
  while (i < rest.size() && std::isspace(static_cast<unsigned char>(rest[i]))) ++i;
  bool negative = false;
  if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) negative = rest[i++] == '-';
  // The cap is one above INT_MAX so that a negative number can still reach INT_MIN; the final
  // clamp brings a positive one back to INT_MAX.
  long long value = 0;
  for (; i < rest.size() && std::isdigit(static_cast<unsigned char>(rest[i])); ++i) {
    // Saturate instead of overflowing: no real port number comes near it.
    value = std::min<long long>(value * 10 + (rest[i] - '0'), INT_MAX + 1LL);
  }
  if (negative) value = -value;
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

bool NaturalLess(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const bool da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
    const bool db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
    if (da && db) {
      std::size_t ei = i;
      std::size_t ej = j;
      while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
      while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
      std::string_view na = a.substr(i, ei - i);
      std::string_view nb = b.substr(j, ej - j);
      while (na.size() > 1 && na.front() == '0') na.remove_prefix(1);
      while (nb.size() > 1 && nb.front() == '0') nb.remove_prefix(1);
      // Without leading zeros the longer run is the larger number, and runs of equal length
      // compare as text, so no length of digits can overflow: "2" is shorter than "10" and sorts
      // first.
      if (na.size() != nb.size()) return na.size() < nb.size();
      if (na != nb) return na < nb;
      i = ei;
      j = ej;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  // Compares what is left, not whole lengths, since leading zeros can set i and j apart: "a01"
  // comes before "a1b" (0 left against 1) though both have three characters. "a01" and "a1" count
  // as equal.
  return a.size() - i < b.size() - j;
}

}  // namespace quilvane
