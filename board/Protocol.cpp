#include "Protocol.h"

namespace quilvane {

std::array<char, kTestLineSize> MakeTestLine(std::int32_t sample) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const auto bits = static_cast<std::uint16_t>(static_cast<std::uint32_t>(sample) & 0xFFFFu);
  return {kTestLineStart, kDigits[(bits >> 12) & 0xF], kDigits[(bits >> 8) & 0xF],
          kDigits[(bits >> 4) & 0xF], kDigits[bits & 0xF], '\r'};
}

}  // namespace quilvane
