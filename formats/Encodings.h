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
// No sample file of 1024 lines comes near this; a larger file is refused
// before it is read.
inline constexpr long long kMaxSampleFileBytes = 1 << 20;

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

// The warning for a sample file that does not exist.
std::string FileNotFoundText(const std::string& fileName);

// Reads a sample or reference file: exactly 1024 values of `width` base-2
// digits, separated by white space of any kind (blanks, tabs, line ends,
// several values on a line or one), after an optional UTF-8 byte order mark.
// Anything else is refused with the file, the line of the token at fault and
// what is wrong, through warn; dest then
// keeps what it held and the result is false, so that no value of a file
// that was not read whole is ever sent or compared.
bool LoadBinaryFile(const std::string& fileName, SampleArray& dest, int width,
                    const WarningSink& warn);

}  // namespace quilvane
