#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Encodings.h"

// The SCPI and IEEE 488.2 conventions the remote control speaks, free of
// sockets and of the board: framing bytes into messages, parsing a message
// into commands, matching headers, the error queue, and the number formats.
namespace quilvane::remote {

// The SCPI error numbers the instrument reports.
inline constexpr int kNoError = 0;
inline constexpr int kInvalidCharacter = -101;
inline constexpr int kSyntaxError = -102;
inline constexpr int kDataTypeError = -104;
inline constexpr int kParameterNotAllowed = -108;
inline constexpr int kMissingParameter = -109;
inline constexpr int kUndefinedHeader = -113;
inline constexpr int kInvalidBlockData = -161;
inline constexpr int kSettingsConflict = -221;
inline constexpr int kDataOutOfRange = -222;
inline constexpr int kHardwareError = -240;
inline constexpr int kFileNameNotFound = -256;
inline constexpr int kQueueOverflow = -350;
inline constexpr int kInputBufferOverrun = -363;

// A message's longest length, its block included, end of line excluded.
inline constexpr std::size_t kMaxMessageBytes = 64 * 1024;
inline constexpr std::size_t kErrorQueueSize = 16;

// The standard text of an error number ("Syntax error").
std::string_view ErrorText(int code);

// "-113,"Undefined header"", with "; detail" inside the quotes when given.
std::string ErrorEntry(int code, const std::string& detail = {});

// The error/event queue of one client: the oldest first; when full, the
// newest entry becomes -350 "Queue overflow" and later ones are lost.
class ErrorQueue {
 public:
  void Push(int code, const std::string& detail = {});
  // The oldest entry, removed; `0,"No error"` when empty.
  std::string Pop();
  void Clear() { m_entries.clear(); }
  std::size_t Size() const { return m_entries.size(); }

 private:
  std::deque<std::string> m_entries;
};

// One message as it came off the line, or why it was refused whole.
struct Message {
  std::string text;  // without the end of line; blocks kept as their bytes
  int refused = kNoError;  // kInvalidCharacter or kInputBufferOverrun
};

// Cuts a byte stream into messages at LF (a CR before it is dropped). An LF
// inside a quoted string or a definite-length block belongs to it. Bytes
// outside blocks must be 7-bit ASCII; a message longer than kMaxMessageBytes
// is dropped up to the next LF outside a block, and refused. A block header
// declaring more than the message may hold is refused as soon as its length
// is read, and the line is dropped up to the next LF.
class MessageFramer {
 public:
  // The messages the bytes complete, in order.
  std::vector<Message> Feed(std::string_view bytes);
  // Bytes of a message still waiting for its end.
  std::size_t Pending() const { return m_text.size(); }

 private:
  enum class State { Plain, Quoted, BlockDigits, BlockLength, BlockData, Dropping };
  void Add(char c);

  State m_state = State::Plain;
  char m_quote = 0;
  int m_lengthDigits = 0;
  std::string m_lengthText;
  std::size_t m_blockLeft = 0;
  std::string m_text;
  std::size_t m_length = 0;
  int m_refused = kNoError;
};

struct Parameter {
  enum class Kind { Word, String, Block };
  Kind kind = Kind::Word;
  std::string value;  // a word as written, a string unquoted, a block's bytes
};

struct Command {
  std::string header;  // as written, without '?' and a leading ':'
  bool rooted = false;  // written with a leading ':'
  bool query = false;
  std::vector<Parameter> params;
  int error = kNoError;  // a command that could not be parsed: kSyntaxError
  std::string errorDetail;
};

// Splits a message into its commands at ';' outside strings and blocks.
std::vector<Command> ParseMessage(std::string_view message);

// The path rules of the commands of one message: a header without a
// leading ':' after another command is looked for under the path that one
// left ("FETC:REAL?;IMAG?"), then from the root. The path is the header
// less its last node, or the header itself when it left out a trailing
// optional node ("FORM ASC;BORD NORM"); common commands ("*IDN") keep it.
class HeaderPath {
 public:
  // The pattern that `find` matches for the header the command means, or
  // null; find is given each header to try in turn.
  using Finder = std::function<const char*(const std::string& header)>;
  const char* Resolve(const Command& command, const Finder& find);
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

// Whether a header (case-insensitive, without '?') matches a pattern in
// SCPI notation: upper-case letters are the short form, the whole node the
// long form, brackets an optional node: "SYSTem:ERRor[:NEXT]".
bool HeaderMatches(std::string_view pattern, std::string_view header);

// Whether a word is one of a parameter pattern's forms ("ASCii", "NORMal").
bool WordMatches(std::string_view pattern, std::string_view word);

enum class DataFormat { Ascii, Int16 };
enum class ByteOrder { Normal, Swapped };  // big-endian, little-endian

// Values as comma-separated integers, or as an IEEE 488.2 definite-length
// block of 16-bit two's-complement values in the given byte order.
std::string FormatValues(const SampleArray& values, DataFormat format, ByteOrder order);
// "#42048" for 2048 bytes.
std::string BlockHeader(std::size_t bytes);
// A block's bytes as 1024 samples; nothing when it is not 2048 bytes long.
std::optional<SampleArray> SamplesFromBlock(std::string_view bytes, ByteOrder order);

// A real number as SCPI writes it: the shortest text that reads back, and
// 9.9E37 for infinity (negated for minus infinity).
std::string FormatReal(double v);

// A string quoted for a response, inner quotes doubled, bytes outside
// 7-bit ASCII as '?'.
std::string Quoted(const std::string& text);

}  // namespace quilvane::remote
