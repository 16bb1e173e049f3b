#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quilvane {

inline constexpr int kSampleCount = 1024;
// Every value is 16-bit two's complement: full scale is 2^15 counts.
inline constexpr double kFullScale = 32768.0;
inline constexpr int kSampleWidth = 16;
// The longest token kept; a longer one still counts as one value.
inline constexpr int kMaxTokenLength = 39;

using SampleArray = std::array<std::int32_t, kSampleCount>;
using WarningSink = std::function<void(const std::string&)>;

// The value of one hexadecimal digit of either case, or -1.
int HexDigitValue(char c);

// Four hexadecimal digits of a 16-bit two's-complement value (either case).
// The first character alone decides the sign; a non-digit is skipped without
// taking a weight; only the first four characters are looked at.
std::int32_t ParseHex4(const char* text);

// `width` base-2 digits of a two's-complement value, in single precision as the
// sample files have always been read. Positions at or beyond text.size() count
// as skipped characters, so a short token never reads past its end.
float ParseBinary(std::string_view text, int width);

// The warning for a sample file that cannot be opened.
std::string FileNotFoundText(const std::string& fileName);

// Reads up to 1024 whitespace-separated base-2 tokens from fileName (looked up
// in the working directory) into dest; entries past the last token keep their
// values. A file that cannot be opened, or is not a regular file, is reported
// through warn, leaves dest unchanged and gives false.
bool LoadBinaryFile(const std::string& fileName, SampleArray& dest, int width,
                    const WarningSink& warn);

}  // namespace quilvane
