// ParseHex4 reads exactly four characters of whatever a board sends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Encodings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  char record[4];
  std::memcpy(record, data, 4);  // exactly four bytes: ASan sees any read past them
  const std::int32_t v = quilvane::ParseHex4(record);
  if (v < -32768 || v > 32767) std::abort();
  return 0;
}
