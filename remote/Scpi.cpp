/*
 * Turns the bytes of a SCPI client into commands, and values and errors into the text of answers.
 * MessageFramer::Feed cuts the stream into messages at LF, ParseMessage cuts a message into
 * commands with their parameters, and HeaderPath::Resolve finds the pattern of a command's header
 * through the caller's finder. Syntax errors travel inside the results, so that one bad command
 * does not stop the rest. The framer and the parser follow quotes and '#' blocks separately, so a
 * change to those rules concerns both.
 */
#include "Scpi.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "Analysis.h"

namespace quilvane::remote {

namespace {

char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

bool SameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Upper(x) == Upper(y); });
}

struct PatternNode {
  std::string_view form;  // "ERRor": short form its capitals, long form the whole
  bool optional = false;
};

// Each piece is closed before the bracket changes the flag: "SYSTem:ERRor[:NEXT]" gives SYSTem and
// ERRor as required and NEXT as optional. Empty pieces, as between '[' and ':', are passed over.
std::vector<PatternNode> PatternNodes(std::string_view pattern) {
  std::vector<PatternNode> nodes;
  bool optional = false;
  std::size_t start = 0;
  const auto close = [&](std::size_t end) {
    if (end > start) nodes.push_back({pattern.substr(start, end - start), optional});
  };
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == ':' || c == '[' || c == ']') {
      close(i);
      start = i + 1;
      if (c == '[') optional = true;
      if (c == ']') optional = false;
    }
  }
  close(pattern.size());
  return nodes;
}

std::vector<std::string_view> HeaderNodes(std::string_view header) {
  std::vector<std::string_view> nodes;
  std::size_t start = 0;
  // Runs once more when start equals the size, so "A:" gives "A" and an empty node. Empty nodes
  // are kept for WellFormedHeader to refuse.
  while (start <= header.size()) {
    const std::size_t end = std::min(header.find(':', start), header.size());
    nodes.push_back(header.substr(start, end - start));
    start = end + 1;
  }
  return nodes;
}

// Tries to match the pattern's node with the header's and, failing that, to skip it if optional.
// "SYST:ERR" fits "SYSTem:ERRor[:NEXT]": NEXT finds no header node, is skipped, and both lists are
// at their end.
bool NodesMatch(const std::vector<PatternNode>& pattern, std::size_t p, const std::vector<std::string_view>& header,
                std::size_t h) {
  if (p == pattern.size()) return h == header.size();
  const bool here = h < header.size() && WordMatches(pattern[p].form, header[h]) &&
                    NodesMatch(pattern, p + 1, header, h + 1);
  return here || (pattern[p].optional && NodesMatch(pattern, p + 1, header, h));
}

// Lets '?' and '*' through anywhere; WellFormedHeader decides where they may stand.
bool IsHeaderChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == ':' || c == '*' || c == '?' || c == '_';
}

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// A header as written: "*IDN?", ":SYST:ERR?", "fetc:real?".
bool WellFormedHeader(std::string_view h) {
  if (!h.empty() && h.back() == '?') h.remove_suffix(1);
  if (h.empty()) return false;
  if (h.front() == '*') {
    return h.size() > 1 && std::all_of(h.begin() + 1, h.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });
  }
  if (h.front() == ':') h.remove_prefix(1);
  // An empty node, from "::" or a colon at the end, is refused here.
  for (const std::string_view node : HeaderNodes(h)) {
    if (node.empty() || std::isalpha(static_cast<unsigned char>(node.front())) == 0) return false;
    if (!std::all_of(node.begin(), node.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; })) {
      return false;
    }
  }
  return true;
}

// Where a definite-length block that starts at `at` ('#') ends, or npos
// when it is not one or runs past the message.
std::size_t BlockEnd(std::string_view m, std::size_t at, std::size_t* dataStart = nullptr) {
  // The digit after '#' tells how many length digits follow: "#15hello" has one, the length 5,
  // data from offset 3 and its end at 8. '0' is not taken.
  if (at + 1 >= m.size() || m[at + 1] < '1' || m[at + 1] > '9') return std::string_view::npos;
  const std::size_t digits = static_cast<std::size_t>(m[at + 1] - '0');
  if (at + 2 + digits > m.size()) return std::string_view::npos;
  // At most nine digits are read, so the length cannot overflow.
  std::size_t length = 0;
  for (std::size_t k = 0; k < digits; ++k) {
    const char c = m[at + 2 + k];
    if (c < '0' || c > '9') return std::string_view::npos;
    length = length * 10 + static_cast<std::size_t>(c - '0');
  }
  const std::size_t start = at + 2 + digits;
  // Written as a subtraction, which cannot wrap: start was checked against the size above.
  if (length > m.size() - start) return std::string_view::npos;
  if (dataStart != nullptr) *dataStart = start;
  return start + length;
}

// The message cut at ';' outside strings and blocks.
std::vector<std::string_view> SplitUnits(std::string_view m) {
  std::vector<std::string_view> units;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < m.size()) {
    const char c = m[i];
    if (c == '"' || c == '\'') {
      // A doubled quote closes the string and opens the next at once, so a ';' after it still
      // counts as inside. An unclosed string takes the rest of the message.
      const std::size_t close = m.find(c, i + 1);
      i = close == std::string_view::npos ? m.size() : close + 1;
    } else if (c == '#') {
      const std::size_t end = BlockEnd(m, i);
      // A '#' that begins no whole block is passed as an ordinary character, left for
      // ParseParameters to judge.
      i = end == std::string_view::npos ? i + 1 : end;
    } else if (c == ';') {
      units.push_back(m.substr(start, i - start));
      start = ++i;
    } else {
      ++i;
    }
  }
  units.push_back(m.substr(start));
  return units;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// The parameters after a header; false with why on a syntax error.
bool ParseParameters(std::string_view s, std::vector<Parameter>& out, std::string& why) {
  std::size_t i = 0;
  const auto skip = [&] {
    while (i < s.size() && IsSpace(s[i])) ++i;
  };
  skip();
  if (i == s.size()) return true;
  // Each round starts where a parameter must stand, and ends at the end of the text or just past a
  // comma. On failure the parameters read so far stay in out.
  for (;;) {
    skip();
    if (i == s.size()) {
      why = "parameter missing after ','";
      return false;
    }
    Parameter p;
    const char c = s[i];
    if (c == '"' || c == '\'') {
      p.kind = Parameter::Kind::String;
      ++i;
      for (;;) {
        if (i >= s.size()) {
          why = "string not closed";
          return false;
        }
        if (s[i] == c) {
          // A doubled quote stands for one: "a""b" gives a"b.
          if (i + 1 < s.size() && s[i + 1] == c) {
            p.value += c;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        p.value += s[i++];
      }
    } else if (c == '#') {
      std::size_t data = 0;
      const std::size_t end = BlockEnd(s, i, &data);
      if (end == std::string_view::npos) {
        why = "block header or length invalid";
        return false;
      }
      p.kind = Parameter::Kind::Block;
      p.value = std::string(s.substr(data, end - data));
      i = end;
    } else {
      const std::size_t end = std::min(s.find(',', i), s.size());
      const std::string_view word = Trim(s.substr(i, end - i));
      // A space inside the word fails isgraph, so "1 2" is refused and not read as one value.
      const bool plain = std::all_of(word.begin(), word.end(), [](char ch) {
        return std::isgraph(static_cast<unsigned char>(ch)) != 0 && ch != '"' && ch != '\'' && ch != '#';
      });
      if (word.empty() || !plain) {
        why = "parameter not understood";
        return false;
      }
      p.value = std::string(word);
      i = end;
    }
    out.push_back(std::move(p));
    skip();
    if (i == s.size()) return true;
    if (s[i] != ',') {
      why = "',' expected between parameters";
      return false;
    }
    ++i;
  }
}

}  // namespace

std::string_view ErrorText(int code) {
  switch (code) {
    case kNoError: return "No error";
    case kInvalidCharacter: return "Invalid character";
    case kSyntaxError: return "Syntax error";
    case kDataTypeError: return "Data type error";
    case kParameterNotAllowed: return "Parameter not allowed";
    case kMissingParameter: return "Missing parameter";
    case kUndefinedHeader: return "Undefined header";
    case kInvalidBlockData: return "Invalid block data";
    case kSettingsConflict: return "Settings conflict";
    case kDataOutOfRange: return "Data out of range";
    case kHardwareError: return "Hardware error";
    case kFileNameNotFound: return "File name not found";
    case kQueueOverflow: return "Queue overflow";
    case kInputBufferOverrun: return "Input buffer overrun";
    default: return "Error";
  }
}

std::string ErrorEntry(int code, const std::string& detail) {
  std::string text(ErrorText(code));
  if (!detail.empty()) text += "; " + detail;
  return std::to_string(code) + "," + Quoted(text);
}

// When full, the newest entry gives way to the overflow entry. The older ones stay, and later
// pushes replace that same last entry until Pop makes room.
void ErrorQueue::Push(int code, const std::string& detail) {
  if (m_entries.size() >= kErrorQueueSize) {
    m_entries.back() = ErrorEntry(kQueueOverflow);
    return;
  }
  m_entries.push_back(ErrorEntry(code, detail));
}

std::string ErrorQueue::Pop() {
  if (m_entries.empty()) return ErrorEntry(kNoError);
  std::string oldest = std::move(m_entries.front());
  m_entries.pop_front();
  return oldest;
}

// Once the limit is reached m_length stays there, so each later byte of the message comes this way
// too and the text stays empty.
void MessageFramer::Add(char c) {
  if (m_length >= kMaxMessageBytes) {
    // Kept no further: the message is refused at its end.
    m_refused = kInputBufferOverrun;
    m_text.clear();
    return;
  }
  ++m_length;
  m_text += c;
}

// The state lives in the members, so a message may be split between calls at any byte. In the
// switch, continue means the byte is used up; break hands it to the common text handling below.
std::vector<Message> MessageFramer::Feed(std::string_view bytes) {
  std::vector<Message> done;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    switch (m_state) {
      case State::Dropping:
        if (c == '\n') m_state = State::Plain;
        continue;
      case State::BlockData:
        // Block bytes are taken raw: an LF, a quote or an 8-bit byte has no meaning here. The
        // count goes down even when Add keeps nothing, so the end of the block is still found.
        Add(c);
        if (--m_blockLeft == 0) m_state = State::Plain;
        continue;
      case State::BlockDigits:
        if (c >= '1' && c <= '9') {
          Add(c);
          m_lengthDigits = c - '0';
          m_lengthText.clear();
          m_state = State::BlockLength;
          continue;
        }
        m_state = State::Plain;
        break;
      case State::BlockLength:
        if (c >= '0' && c <= '9') {
          Add(c);
          m_lengthText += c;
          if (static_cast<int>(m_lengthText.size()) == m_lengthDigits) {
            m_blockLeft = std::stoull(m_lengthText);
            // m_length never passes the limit, so the difference cannot wrap.
            if (m_blockLeft > kMaxMessageBytes - m_length) {
              // Waiting for a block that can never fit would swallow the
              // client's next lines; refuse now and resume at the next LF.
              done.push_back({std::string(), kInputBufferOverrun});
              m_text.clear();
              m_length = 0;
              m_refused = kNoError;
              m_state = State::Dropping;
              continue;
            }
            // An empty block, "#10", goes straight back to plain text: BlockData would count down
            // from zero.
            m_state = m_blockLeft > 0 ? State::BlockData : State::Plain;
          }
          continue;
        }
        m_state = State::Plain;
        break;
      case State::Quoted:
        if (c == m_quote) m_state = State::Plain;
        break;
      case State::Plain:
        if (c == '"' || c == '\'') {
          m_state = State::Quoted;
          m_quote = c;
        } else if (c == '#') {
          m_state = State::BlockDigits;
        }
        break;
    }
    // Plain or quoted text: an LF ends the message, even in an unclosed
    // string, so that a missing quote is an error and not a wait.
    if (c == '\n') {
      if (!m_text.empty() && m_text.back() == '\r') m_text.pop_back();
      // A refused message is handed on empty with its error code, in its place among the others. A
      // blank line also makes a message.
      done.push_back({m_refused == kNoError ? std::move(m_text) : std::string(), m_refused});
      m_text.clear();
      m_length = 0;
      m_refused = kNoError;
      m_state = State::Plain;
      continue;
    }
    if (byte >= 0x80 || (byte < 0x20 && c != '\t' && c != '\r')) {
      // The byte is left out but framing goes on to the LF, so the whole line is refused once.
      if (m_refused == kNoError) m_refused = kInvalidCharacter;
      continue;
    }
    Add(c);
  }
  return done;
}

// A faulty unit becomes a command that carries its error, in its place in the order; units left
// empty, as in "A;;B", are skipped.
std::vector<Command> ParseMessage(std::string_view message) {
  std::vector<Command> commands;
  for (std::string_view unit : SplitUnits(message)) {
    unit = Trim(unit);
    if (unit.empty()) continue;
    Command c;
    std::size_t h = 0;
    while (h < unit.size() && IsHeaderChar(unit[h])) ++h;
    std::string_view header = unit.substr(0, h);
    // The header must end the unit or be followed by a space or tab, so "A,1" is an error.
    if (!WellFormedHeader(header) || (h < unit.size() && !IsSpace(unit[h]))) {
      c.error = kSyntaxError;
      c.errorDetail = "header not understood: " + std::string(header.empty() ? unit.substr(0, 1) : header);
      commands.push_back(std::move(c));
      continue;
    }
    // The '?' and the leading colon become flags: ":SYST:ERR?" leaves the header "SYST:ERR", a
    // rooted query.
    c.query = header.back() == '?';
    if (c.query) header.remove_suffix(1);
    c.rooted = header.front() == ':';
    if (c.rooted) header.remove_prefix(1);
    c.header = std::string(header);
    if (!ParseParameters(unit.substr(h), c.params, c.errorDetail)) c.error = kSyntaxError;
    commands.push_back(std::move(c));
  }
  return commands;
}

// Looks first below the path left by the previous command, then from the root. Common commands,
// those with '*', neither use nor change the path, and a header not found leaves it as it was.
const char* HeaderPath::Resolve(const Command& command, const Finder& find) {
  const bool common = command.header.front() == '*';
  std::vector<std::string> candidates;
  if (!common && !command.rooted && !m_path.empty()) candidates.push_back(m_path + ":" + command.header);
  candidates.push_back(command.header);
  for (const std::string& header : candidates) {
    const char* pattern = find(header);
    if (pattern == nullptr) continue;
    if (!common) {
      const std::size_t last = header.rfind(':');
      // With an optional node left out, the whole header is the path: "SYST:ERR" for
      // "SYSTem:ERRor[:NEXT]" leaves "SYST:ERR", the same as "SYST:ERR:NEXT" written in full. A
      // header of one node, with nothing left out, clears it.
      const bool leftOut = HeaderNodes(header).size() < PatternNodes(pattern).size();
      m_path = leftOut ? header : last == std::string::npos ? std::string() : header.substr(0, last);
    }
    return pattern;
  }
  return nullptr;
}

// Only the two forms match, in either case: "ERRor" takes ERR and ERROR, but not ERRO. Digits
// belong to the short form as well.
bool WordMatches(std::string_view pattern, std::string_view word) {
  std::string shortForm;
  for (const char ch : pattern) {
    if (std::isupper(static_cast<unsigned char>(ch)) != 0 || std::isdigit(static_cast<unsigned char>(ch)) != 0 ||
        ch == '*') {
      shortForm += ch;
    }
  }
  return SameWord(word, shortForm) || SameWord(word, pattern);
}

bool HeaderMatches(std::string_view pattern, std::string_view header) {
  if (!pattern.empty() && pattern.front() == '*') return SameWord(pattern, header);
  return NodesMatch(PatternNodes(pattern), 0, HeaderNodes(header), 0);
}

// For 1024 bytes: "#41024", four digits of length and then the length.
std::string BlockHeader(std::size_t bytes) {
  const std::string length = std::to_string(bytes);
  std::string header = "#";
  header += std::to_string(length.size());
  header += length;
  return header;
}

std::string FormatValues(const SampleArray& values, DataFormat format, ByteOrder order) {
  std::string out;
  if (format == DataFormat::Ascii) {
    for (std::size_t k = 0; k < values.size(); ++k) {
      if (k > 0) out += ',';
      out += std::to_string(values[k]);
    }
    return out;
  }
  out = BlockHeader(values.size() * 2);
  for (const std::int32_t v : values) {
    // Only the low 16 bits are sent, so values must fit a signed 16-bit number. -2 becomes FF FE
    // in normal order and FE FF in the other.
    const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
    const char high = static_cast<char>(u >> 8);
    const char low = static_cast<char>(u & 0xFF);
    out += order == ByteOrder::Normal ? high : low;
    out += order == ByteOrder::Normal ? low : high;
  }
  return out;
}

std::optional<SampleArray> SamplesFromBlock(std::string_view bytes, ByteOrder order) {
  SampleArray samples{};
  // The block must fill the array exactly; a shorter or longer one is refused whole.
  if (bytes.size() != samples.size() * 2) return std::nullopt;
  for (std::size_t k = 0; k < samples.size(); ++k) {
    const auto first = static_cast<unsigned char>(bytes[2 * k]);
    const auto second = static_cast<unsigned char>(bytes[2 * k + 1]);
    const auto u = static_cast<std::uint16_t>(order == ByteOrder::Normal ? (first << 8) | second : (second << 8) | first);
    // The signed cast brings back negative values: FF FE in normal order is -2.
    samples[k] = static_cast<std::int16_t>(u);
  }
  return samples;
}

std::string FormatReal(double v) {
  // SCPI has no text for these, and uses fixed numbers for not-a-number and the infinities.
  if (std::isnan(v)) return "9.91E37";
  if (std::isinf(v)) return v > 0 ? "9.9E37" : "-9.9E37";
  return FormatNumber(v);
}

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    // An answer is 7-bit ASCII: a path in another encoding shows its bytes as '?'.
    out += static_cast<unsigned char>(c) >= 0x80 ? '?' : c;
    // An inner quote is doubled, the form ParseParameters reads back as one.
    if (c == '"') out += '"';
  }
  return out + "\"";
}

}  // namespace quilvane::remote
