#include "Encodings.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Translate.h"

namespace quilvane {

namespace {

// Whitespace as the "%s" conversion sees it in the C locale.
bool IsSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Opens only what can be read as a file: a FIFO or device named like a sample
// file would block or never end, and a directory cannot be read at all.
int OpenRegularFile(const std::string& fileName) {
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// For width 16 the value is a whole number in the 16-bit range; a wider width
// could leave the 32-bit range, where a plain conversion is undefined.
std::int32_t TruncateToInt32(float value) {
  if (!(value > -2147483648.0f)) return value < 0 ? INT32_MIN : 0;
  if (value >= 2147483648.0f) return INT32_MAX;
  return static_cast<std::int32_t>(std::trunc(value));
}

}  // namespace

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::int32_t ParseHex4(const char* text) {
  const int first = HexDigitValue(text[0]);
  if (first < 0) return 0;
  const bool negative = first >= 8;
  std::int32_t sum = 0;
  std::int32_t weight = 1;
  for (int pos = 3; pos >= 0; --pos) {
    const int d = HexDigitValue(text[pos]);
    if (d < 0) continue;
    sum += (negative ? 15 - d : d) * weight;
    weight *= 16;
  }
  return negative ? ~sum : sum;
}

float ParseBinary(std::string_view text, int width) {
  if (text.empty() || width <= 0) return 0.0f;
  const char first = text[0];
  if (first != '0' && first != '1') return 0.0f;
  const char adds = first == '0' ? '1' : '0';
  const char other = first == '0' ? '0' : '1';
  float sum = 0.0f;
  float weight = 1.0f;
  for (int pos = width - 1; pos >= 0; --pos) {
    if (static_cast<std::size_t>(pos) >= text.size()) continue;
    const char c = text[static_cast<std::size_t>(pos)];
    if (c == adds) {
      sum += weight;
      weight *= 2.0f;
    } else if (c == other) {
      weight *= 2.0f;
    }
  }
  return first == '0' ? sum : -(sum + 1.0f);
}

std::string FileNotFoundText(const std::string& fileName) {
  return Fill(Tr("Quilvane", "%1が見つかりません。"), {fileName});
}

bool LoadBinaryFile(const std::string& fileName, SampleArray& dest, int width,
                    const WarningSink& warn) {
  const int fd = OpenRegularFile(fileName);
  if (fd < 0) {
    if (warn) warn(FileNotFoundText(fileName));
    return false;
  }
  int entry = 0;
  std::string token;
  bool inToken = false;
  auto finishToken = [&] {
    dest[static_cast<std::size_t>(entry++)] = TruncateToInt32(ParseBinary(token, width));
    token.clear();
    inToken = false;
  };
  char chunk[4096];
  while (entry < kSampleCount) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // end of file, or a read error, which ends reading the same way
    for (ssize_t i = 0; i < n && entry < kSampleCount; ++i) {
      const auto c = static_cast<unsigned char>(chunk[i]);
      if (IsSpace(c)) {
        if (inToken) finishToken();
      } else {
        inToken = true;
        if (token.size() < static_cast<std::size_t>(kMaxTokenLength)) token += static_cast<char>(c);
      }
    }
  }
  if (inToken && entry < kSampleCount) finishToken();
  ::close(fd);
  return true;
}

}  // namespace quilvane
