// LoadBinaryFile on arbitrary file contents.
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
  bool warned = false;
  quilvane::LoadBinaryFile(path, dest, 16, [&](const std::string&) { warned = true; });
  if (warned) std::abort();
  for (const std::int32_t v : dest) {
    if (v != 12345 && (v < -32768 || v > 32767)) std::abort();
  }
  return 0;
}
