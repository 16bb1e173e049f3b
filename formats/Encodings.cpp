#include "Encodings.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "Translate.h"

namespace quilvane {

namespace {

// For width 16 the value is a whole number in the 16-bit range; a wider width
// could leave the 32-bit range, where a plain conversion is undefined.
std::int32_t TruncateToInt32(float value) {
  if (!(value > -2147483648.0f)) return value < 0 ? INT32_MIN : 0;
  if (value >= 2147483648.0f) return INT32_MAX;
  return static_cast<std::int32_t>(std::trunc(value));
}

// What is wrong with a thing that is there but is no file to read.
std::string KindProblem(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
  if (S_ISFIFO(st.st_mode)) return Tr("Quilvane", "a FIFO, not a file");
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return Tr("Quilvane", "a device, not a file");
  return Tr("Quilvane", "not a regular file");
}

std::string TooLargeText(const std::string& fileName) {
  return Fill(Tr("Quilvane", "%1: larger than a sample file can be (1 MiB)"), {fileName});
}

// The whole file, or why it cannot be had. Opens without blocking, so that a
// FIFO named like a sample file is refused instead of waited on, and reads
// no more than a sample file can hold.
std::optional<std::string> ReadWholeFile(const std::string& fileName, std::string& problem) {
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    problem = errno == ENOENT ? FileNotFoundText(fileName) : fileName + ": " + std::strerror(errno);
    return std::nullopt;
  }
  struct stat st {};
  std::string text;
  if (::fstat(fd, &st) != 0) {
    problem = fileName + ": " + std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    problem = fileName + ": " + KindProblem(st);
  } else if (st.st_size > kMaxSampleFileBytes) {
    problem = TooLargeText(fileName);
  } else {
    char chunk[65536];
    for (;;) {
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        problem = fileName + ": " + std::strerror(errno);
        break;
      }
      if (n == 0) break;
      text.append(chunk, static_cast<std::size_t>(n));
      // A file that grows while it is read is held to the same limit.
      if (static_cast<long long>(text.size()) > kMaxSampleFileBytes) {
        problem = TooLargeText(fileName);
        break;
      }
    }
  }
  ::close(fd);
  if (!problem.empty()) return std::nullopt;
  return text;
}

// A token as a message can quote it: printable ASCII kept, any other byte
// written as \xNN, and a long one cut short.
std::string Quoted(std::string_view token) {
  constexpr std::size_t kShown = 40;
  std::string out = "\"";
  for (std::size_t i = 0; i < token.size() && i < kShown; ++i) {
    const auto c = static_cast<unsigned char>(token[i]);
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  if (token.size() > kShown) out += "...";
  return out + "\"";
}

bool IsBinaryValue(std::string_view token, int width) {
  return width > 0 && token.size() == static_cast<std::size_t>(width) &&
         token.find_first_not_of("01") == std::string_view::npos;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The values of a file's text, or the first thing wrong with it. Values are
// separated by white space of any kind and amount, as files written by other
// tools have it; a line ends at LF, CR LF or a lone CR.
std::string ParseSampleText(const std::string& fileName, std::string_view text, int width, SampleArray& values) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  const auto at = [&](int line) { return fileName + ":" + std::to_string(line) + ": "; };
  int count = 0;
  int lineNumber = 1;
  std::size_t i = 0;
  while (i < text.size()) {
    if (IsBlank(text[i])) {
      const bool crlf = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
      if ((text[i] == '\n' || text[i] == '\r') && !crlf) ++lineNumber;
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    const std::string_view token = text.substr(i, end - i);
    i = end;
    if (count == kSampleCount) {
      return at(lineNumber) + Fill(Tr("Quilvane", "more than %1 values"), {std::to_string(kSampleCount)});
    }
    if (!IsBinaryValue(token, width)) {
      return at(lineNumber) + Fill(Tr("Quilvane", "%1 is not a %2-digit binary value"),
                                   {Quoted(token), std::to_string(width)});
    }
    values[static_cast<std::size_t>(count++)] = TruncateToInt32(ParseBinary(token, width));
  }
  if (count < kSampleCount) {
    // The line after the last one, as an editor numbers it.
    const bool open = !text.empty() && text.back() != '\n' && text.back() != '\r';
    return at(lineNumber + (open ? 1 : 0)) + Fill(Tr("Quilvane", "the file ends after %1 of %2 values"),
                                                  {std::to_string(count), std::to_string(kSampleCount)});
  }
  return {};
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
  std::string problem;
  SampleArray values{};
  if (const std::optional<std::string> text = ReadWholeFile(fileName, problem)) {
    problem = ParseSampleText(fileName, *text, width, values);
  }
  if (!problem.empty()) {
    if (warn) warn(problem);
    return false;
  }
  dest = values;
  return true;
}

}  // namespace quilvane
