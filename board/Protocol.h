#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace quilvane {

// Commands, one byte each, with nothing before or after.
inline constexpr char kCmdNormalInput = 'c';
inline constexpr char kCmdFft = 'f';
inline constexpr char kCmdReal = 'r';
inline constexpr char kCmdImag = 'i';
inline constexpr char kTestLineStart = 't';

inline constexpr int kBinCount = 1024;
inline constexpr int kRecordSize = 5;
inline constexpr int kBlockSize = kBinCount * kRecordSize;  // 5120
inline constexpr int kRawSpectrumSize = 2 * kBlockSize;
inline constexpr int kTestLineSize = 6;

// Fixed pauses that pace the board; there is no handshake.
inline constexpr int kCommandPauseMs = 200;
inline constexpr int kTestLinePauseMs = 50;
inline constexpr int kDrainChunk = 100;

// Width of one FFT bin: the board samples at 1024 x this rate.
inline constexpr double kBinHz = 95.41015625;

// "t", the low 16 bits as four upper-case hex digits, CR.
std::array<char, kTestLineSize> MakeTestLine(std::int32_t sample);

// What is odd about the records of a block, without changing how they
// decode: the bins (from 0) whose four digits are not all upper-case hex, and
// those whose fifth byte is not a carriage return. Only whole records count.
struct RecordOddities {
  std::vector<int> notUpperHex;
  std::vector<int> notCarriageReturn;
};
RecordOddities CheckRecords(const std::uint8_t* block, int received);

}  // namespace quilvane
