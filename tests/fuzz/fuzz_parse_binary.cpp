// ParseBinary on tokens of any length and widths up to 25, where single
// precision is exact.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Encodings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int width = data[0] % 26;
  const std::string token(reinterpret_cast<const char*>(data + 1), size - 1);
  const float v = quilvane::ParseBinary(token, width);
  const float limit = std::ldexp(1.0f, width > 0 ? width - 1 : 0);
  if (v != std::trunc(v) || v < -limit || v >= limit + (width == 0 ? 1.0f : 0.0f)) std::abort();
  return 0;
}
