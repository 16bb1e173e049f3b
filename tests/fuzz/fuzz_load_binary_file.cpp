// LoadBinaryFile on arbitrary file contents: taken whole or refused whole.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Encodings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/quilvane-fuzz-" + std::to_string(::getpid()) + ".txt";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  quilvane::SampleArray dest;
  dest.fill(12345);
  std::string warning;
  const bool read = quilvane::LoadBinaryFile(path, dest, 16, [&](const std::string& w) { warning += w; });
  // Either the file is taken whole, every value in the 16-bit range, or it
  // is refused with a warning that names it and nothing of it is taken.
  if (read != warning.empty()) std::abort();
  if (!read && warning.rfind(path, 0) != 0) std::abort();
  for (const std::int32_t v : dest) {
    if (read ? v < -32768 || v > 32767 : v != 12345) std::abort();
  }
  return 0;
}
