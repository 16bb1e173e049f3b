/*
 * Formats outgoing test lines, names the files of raw blocks and checks received records, all
 * without touching the port.
 */
#include "Protocol.h"

#include <algorithm>

namespace quilvane {

std::array<char, kTestLineSize> MakeTestLine(std::int32_t sample) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // The unsigned casts keep the low two's complement bits: -2 gives FFFE, and 65537 wraps to 0001.
  const auto bits = static_cast<std::uint16_t>(static_cast<std::uint32_t>(sample) & 0xFFFFu);
  return {kTestLineStart, kDigits[(bits >> 12) & 0xF], kDigits[(bits >> 8) & 0xF],
          kDigits[(bits >> 4) & 0xF], kDigits[bits & 0xF], '\r'};
}

std::string RawBlockFileName(char command, int number) {
  return std::string(command == kCmdReal ? "real-" : "imag-") + std::to_string(number) + ".bin";
}

RecordOddities CheckRecords(const std::uint8_t* block, int received) {
  RecordOddities odd;
  const auto upperHex = [](std::uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  // The division drops a cut record: 5118 bytes give 1023 bins.
  for (int bin = 0; bin < std::min(received, kBlockSize) / kRecordSize; ++bin) {
    const std::uint8_t* r = block + bin * kRecordSize;
    // Both checks run, so one bin can be in both lists.
    if (!(upperHex(r[0]) && upperHex(r[1]) && upperHex(r[2]) && upperHex(r[3]))) odd.notUpperHex.push_back(bin);
    if (r[4] != '\r') odd.notCarriageReturn.push_back(bin);
  }
  return odd;
}

}  // namespace quilvane
