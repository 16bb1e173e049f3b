#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Encodings.h"

namespace quilvane {

// Every fact of the wire lives here; the program and the simulated board
// both take them from this header.

// The line: 115200 baud, 8 data bits, as the board's USB bridge runs it.
inline constexpr int kBaud = 115200;

// The probe: "p", a pause, then up to 30 bytes of reply that hold the 9
// characters of the identification near their start.
inline constexpr char kProbeCommand = 'p';
inline constexpr int kBoardIdLength = 9;
inline constexpr int kReplyBufferSize = 30;
inline constexpr int kProbePauseMs = 100;

// Commands, one byte each, with nothing before or after.
inline constexpr char kCmdNormalInput = 'c';
inline constexpr char kCmdFft = 'f';
inline constexpr char kCmdReal = 'r';
inline constexpr char kCmdImag = 'i';
inline constexpr char kTestLineStart = 't';

inline constexpr int kBinCount = kSampleCount;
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

// The board time of one vector at the protocol's pace: 1024 test lines and
// their pauses, "f" and its pause, and each part's block at the wire rate of
// a USB-to-UART bridge (10 bits a byte), which the pause after "r" and "i"
// overlaps.
inline constexpr double VectorBoardSeconds() {
  return (kSampleCount * kTestLinePauseMs + kCommandPauseMs) / 1000.0 +
         2.0 * std::max(kCommandPauseMs / 1000.0, kBlockSize / (kBaud / 10.0));
}

// Where a fetched block is kept as received: "real-K.bin" or "imag-K.bin",
// K counting the fetches of that part from 1.
std::string RawBlockFileName(char command, int number);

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
