// The SCPI instrument's rules without a socket: framing, parsing, headers,
// the error queue and the number formats; then the commands' answers and
// errors on a dialog with no board, where nothing may reach a port.
#include <gtest/gtest.h>

#include <algorithm>

#include "BoardId.h"
#include "Measurements.h"
#include "Instrument.h"
#include "Scpi.h"
#include "Reference.h"
#include "TestSupport.h"

using namespace quilvane;
using namespace quilvane::remote;

namespace {

// Each case feeds its chunks to a fresh framer and gathers every message that comes out. A message
// is either the line's text without its end, or empty text with the error that refused it. A
// refusal costs only the offending line, so the cases that add a good *IDN? after a bad line
// expect it back intact.
TEST(MessageFramer, CutsMessagesAtLineEndsOutsideBlocks) {
  const std::string longLine(kMaxMessageBytes + 1, 'A');
  // Sized so that header and block together fill a line exactly. "D #565527" is 9 bytes, 5 being
  // the number of length digits and 65527 the length, and 65536 - 9 = 65527. Declaring 65528
  // instead makes a line of 65537 bytes, one too many.
  const std::string fullBlock(kMaxMessageBytes - std::string("D #565527").size(), 'b');
  struct Case {
    const char* what;
    std::vector<std::string> chunks;
    std::vector<Message> expected;
  };
  // In a block header the first digit after # counts the length digits that follow. "#13a\nb"
  // therefore has one length digit, 3, and the bytes a, LF, b, so its inner LF does not end the
  // message. "#6100000" declares 100000 bytes and is refused although no LF has arrived, while
  // "#9999999999" declares 999999999 and the rest of its line is dropped up to the LF.
  const Case cases[] = {
      {"one line", {"*IDN?\n"}, {{"*IDN?", kNoError}}},
      {"CR LF and two lines", {"A\r\nB\n"}, {{"A", kNoError}, {"B", kNoError}}},
      {"a line in pieces", {"*ID", "N?", "\n"}, {{"*IDN?", kNoError}}},
      {"no end yet", {"*IDN?"}, {}},
      {"an LF inside a block belongs to it", {"D #13a\nb\nX\n"}, {{"D #13a\nb", kNoError}, {"X", kNoError}}},
      {"a block split across reads", {"D #14a", "\n\xff", "b\n"}, {{"D #14a\n\xff" "b", kNoError}}},
      {"bytes above 127 in a block", {"D #12\x80\xfe\n"}, {{"D #12\x80\xfe", kNoError}}},
      {"an unclosed string ends at LF", {"F \"abc\n"}, {{"F \"abc", kNoError}}},
      {"a non-ASCII byte refuses its line alone", {"*IDN?\xc3\xa9\n*IDN?\n"}, {{"", kInvalidCharacter}, {"*IDN?", kNoError}}},
      {"a control byte refuses its line", {std::string("A\0B\n", 4)}, {{"", kInvalidCharacter}}},
      {"a line one byte too long is refused, the next taken",
       {longLine, "\n*IDN?\n"},
       {{"", kInputBufferOverrun}, {"*IDN?", kNoError}}},
      {"a block header declaring more than a line may hold is refused at once", {"D #6100000"},
       {{"", kInputBufferOverrun}}},
      {"after a block header too long the next line is taken", {"D #9999999999 a\n", "*IDN?\n"},
       {{"", kInputBufferOverrun}, {"*IDN?", kNoError}}},
      {"a block filling the line to its limit is taken", {"D #565527", fullBlock, "\n"}, {{"D #565527" + fullBlock, kNoError}}},
      {"a block one byte over the limit is refused", {"D #565528", fullBlock, "x\n*IDN?\n"},
       {{"", kInputBufferOverrun}, {"*IDN?", kNoError}}},
  };
  for (const Case& c : cases) {
    MessageFramer framer;
    std::vector<Message> got;
    // One framer takes all chunks of a case, so a partial line or a half-read block has to survive
    // from one Feed to the next. Messages are pooled over the calls, so the case checks what comes
    // out and in which order, not which call returned it.
    for (const std::string& chunk : c.chunks) {
      for (Message& m : framer.Feed(chunk)) got.push_back(std::move(m));
    }
    ASSERT_EQ(got.size(), c.expected.size()) << c.what;
    for (std::size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].text, c.expected[k].text) << c.what;
      EXPECT_EQ(got[k].refused, c.expected[k].refused) << c.what;
    }
  }
}

TEST(MessageFramer, KeepsNoMoreThanALineOfAnEndlessStream) {
  MessageFramer framer;
  // About 819 kB arrive with no LF. The overrun of a plain line is not reported while the line is
  // still running, so each Feed returns nothing, and Pending shows that the surplus is dropped
  // rather than stored.
  for (int k = 0; k < 200; ++k) EXPECT_TRUE(framer.Feed(std::string(4096, 'A')).empty());
  EXPECT_LE(framer.Pending(), kMaxMessageBytes);
}

// Parsing takes the header apart: a leading colon becomes the rooted flag and a trailing ? the
// query flag, neither staying in the text. Strings lose their quotes, with a doubled quote inside
// reduced to one, and a block keeps its raw bytes without the # header.
TEST(ParseMessage, SplitsCommandsAndParameters) {
  using K = Parameter::Kind;
  struct Expected {
    std::string header;
    bool rooted;
    bool query;
    std::vector<std::pair<K, std::string>> params;
    int error = kNoError;
  };
  struct Case {
    std::string message;
    std::vector<Expected> commands;
  };
  // Separators count only outside strings and blocks. In "D #15a;\n\0b;*CLS" the block takes five
  // bytes, a ; LF NUL b, so the first semicolon is data and the second starts *CLS. The explicit
  // length 15 keeps the literal from stopping at its NUL. Empty commands, as in "A;;B;", vanish
  // without an error, and a malformed command does not stop the next one from being parsed.
  const Case cases[] = {
      {"*IDN?", {{"*IDN", false, true, {}}}},
      {"  fetch:real? ", {{"fetch:real", false, true, {}}}},
      {":SYST:ERR?;*OPC?", {{"SYST:ERR", true, true, {}}, {"*OPC", false, true, {}}}},
      {"FORM INT,16", {{"FORM", false, false, {{K::Word, "INT"}, {K::Word, "16"}}}}},
      {"FORM  ASC , 16 ", {{"FORM", false, false, {{K::Word, "ASC"}, {K::Word, "16"}}}}},
      {"VER:REF:FILE \"a;b\",'it''s'", {{"VER:REF:FILE", false, false, {{K::String, "a;b"}, {K::String, "it's"}}}}},
      {std::string("D #15a;\n\0b;*CLS", 15), {{"D", false, false, {{K::Block, std::string("a;\n\0b", 5)}}}, {"*CLS", false, false, {}}}},
      {"A;;B;", {{"A", false, false, {}}, {"B", false, false, {}}}},
      {"FORM ASC,", {{"FORM", false, false, {{K::Word, "ASC"}}, kSyntaxError}}},
      {"F \"open", {{"F", false, false, {}, kSyntaxError}}},
      {"D #45ab", {{"D", false, false, {}, kSyntaxError}}},
      {"FORM A B", {{"FORM", false, false, {}, kSyntaxError}}},
      {"SYST::ERR?;*IDN?", {{"", false, false, {}, kSyntaxError}, {"*IDN", false, true, {}}}},
      {"*1DN?", {{"", false, false, {}, kSyntaxError}}},
      {"?", {{"", false, false, {}, kSyntaxError}}},
  };
  for (const Case& c : cases) {
    const std::vector<Command> got = ParseMessage(c.message);
    ASSERT_EQ(got.size(), c.commands.size()) << c.message;
    for (std::size_t k = 0; k < got.size(); ++k) {
      const Expected& e = c.commands[k];
      EXPECT_EQ(got[k].error, e.error) << c.message << " #" << k;
      // For a command in error only the code is compared; the header, flags and parameters in the
      // table are then placeholders and no promise about what the parser leaves there.
      if (e.error != kNoError) continue;
      EXPECT_EQ(got[k].header, e.header) << c.message;
      EXPECT_EQ(got[k].rooted, e.rooted) << c.message;
      EXPECT_EQ(got[k].query, e.query) << c.message;
      ASSERT_EQ(got[k].params.size(), e.params.size()) << c.message;
      for (std::size_t p = 0; p < e.params.size(); ++p) {
        EXPECT_EQ(got[k].params[p].kind, e.params[p].first) << c.message;
        EXPECT_EQ(got[k].params[p].value, e.params[p].second) << c.message;
      }
    }
  }
}

TEST(Headers, MatchShortAndLongFormsInAnyCase) {
  struct Case {
    const char* pattern;
    const char* header;
    bool matches;
  };
  // Capitals in a pattern spell the short form, and only the short or the full word is accepted:
  // FETC and FETCH match, FET and FETCHE do not. A node in brackets may be left out, but the node
  // before it may not, so SYST:NEXT fails. Missing and surplus nodes fail too.
  const Case cases[] = {
      {"FETCh:REAL", "FETCh:REAL", true},      {"FETCh:REAL", "FETC:REAL", true},
      {"FETCh:REAL", "fetch:real", true},      {"FETCh:REAL", "FETCH:REAL", true},
      {"FETCh:REAL", "FET:REAL", false},       {"FETCh:REAL", "FETCHE:REAL", false},
      {"FETCh:REAL", "FETC", false},           {"FETCh:REAL", "FETC:REAL:X", false},
      {"SYSTem:ERRor[:NEXT]", "SYST:ERR", true}, {"SYSTem:ERRor[:NEXT]", "system:error:next", true},
      {"SYSTem:ERRor[:NEXT]", "SYST:NEXT", false}, {"FORMat[:DATA]", "FORM:DATA", true},
      {"FORMat[:DATA]", "FORM", true},         {"FORMat[:DATA]", "FORM:BORD", false},
      {"*IDN", "*idn", true},                  {"*IDN", "*IDNX", false},
  };
  for (const Case& c : cases) EXPECT_EQ(HeaderMatches(c.pattern, c.header), c.matches) << c.pattern << " " << c.header;
}

TEST(Headers, ARelativeHeaderIsTriedUnderThePreviousPathFirst) {
  const char* const patterns[] = {"FETCh:REAL", "FETCh:IMAGinary", "FORMat[:DATA]", "FORMat:BORDer",
                                  "INITiate[:IMMediate]", "SYSTem:PORT", "*OPC"};
  struct Case {
    const char* message;
    // Each command's headers as tried, '|' between, and what it named.
    std::vector<std::string> expected;
  };
  // After FETC:REAL the path is FETC, so IMAG is looked up as FETC:IMAG. A header of one node
  // becomes the path itself: FORM lets BORD resolve as FORM:BORD, and INIT makes FETC:REAL fail
  // once as INIT:FETC:REAL before it is tried as written. *OPC is tried without the path and
  // leaves it unchanged, and a leading colon skips the path altogether.
  const Case cases[] = {
      {"FETC:REAL?;IMAG?", {"FETC:REAL=FETCh:REAL", "FETC:IMAG=FETCh:IMAGinary"}},
      {"FETC:REAL?;*OPC?;IMAG?", {"FETC:REAL=FETCh:REAL", "*OPC=*OPC", "FETC:IMAG=FETCh:IMAGinary"}},
      {"FORM ASC;BORD NORM", {"FORM=FORMat[:DATA]", "FORM:BORD=FORMat:BORDer"}},
      {"FORM:BORD SWAP;DATA ASC", {"FORM:BORD=FORMat:BORDer", "FORM:DATA=FORMat[:DATA]"}},
      {"INIT;FETC:REAL?", {"INIT=INITiate[:IMMediate]", "INIT:FETC:REAL|FETC:REAL=FETCh:REAL"}},
      {"FETC:REAL?;:SYST:PORT?", {"FETC:REAL=FETCh:REAL", "SYST:PORT=SYSTem:PORT"}},
      {"FETC:REAL?;PORT?", {"FETC:REAL=FETCh:REAL", "FETC:PORT|PORT="}},
  };
  for (const Case& c : cases) {
    HeaderPath path;
    std::vector<std::string> got;
    for (const Command& command : ParseMessage(c.message)) {
      std::string tried;
      // Resolve calls back with each candidate header and stops at the first non-null result.
      // Logging the candidates here proves the order of the attempts as well as the final match; a
      // null result at the end means an undefined header.
      const char* named = path.Resolve(command, [&](const std::string& header) -> const char* {
        tried += (tried.empty() ? "" : "|") + header;
        for (const char* p : patterns) {
          if (HeaderMatches(p, header)) return p;
        }
        return nullptr;
      });
      got.push_back(tried + "=" + (named != nullptr ? named : ""));
    }
    EXPECT_EQ(got, c.expected) << c.message;
  }
}

TEST(ErrorQueue, KeepsSixteenOldestFirstThenSaysOverflow) {
  ErrorQueue q;
  EXPECT_EQ(q.Pop(), "0,\"No error\"");
  // Twenty errors go into sixteen places. Entries 0 to 14 survive, the last place turns into the
  // overflow notice, and 15 to 19 are lost, so a reader learns that errors are missing without
  // losing the earliest ones.
  for (int k = 0; k < 20; ++k) q.Push(kSyntaxError, std::to_string(k));
  EXPECT_EQ(q.Size(), kErrorQueueSize);
  EXPECT_EQ(q.Pop(), "-102,\"Syntax error; 0\"");
  for (int k = 1; k < 15; ++k) EXPECT_EQ(q.Pop(), "-102,\"Syntax error; " + std::to_string(k) + "\"");
  EXPECT_EQ(q.Pop(), "-350,\"Queue overflow\"");
  EXPECT_EQ(q.Pop(), "0,\"No error\"");
  // A quote inside the detail is doubled, because the whole message is itself a quoted string in
  // the answer.
  q.Push(kHardwareError, "say \"no\"");
  EXPECT_EQ(q.Pop(), "-240,\"Hardware error; say \"\"no\"\"\"");
}

TEST(Formats, ValuesAsTextAndAsBlocksInBothByteOrders) {
  SampleArray values{};
  // The samples are picked for their bytes: -2 is FF FE, 0x1234 is 4660 in text, and -32768 is 80
  // 00. Together they expose a swapped order or a lost sign, and the value in the last element
  // shows that the end of the array is written too.
  values[0] = -2;
  values[1] = 0x1234;
  values[2] = -32768;
  values[1023] = 32767;
  const std::string text = FormatValues(values, DataFormat::Ascii, ByteOrder::Normal);
  EXPECT_EQ(text.substr(0, 20), "-2,4660,-32768,0,0,0");
  EXPECT_EQ(text.substr(text.size() - 8), ",0,32767");
  EXPECT_EQ(std::count(text.begin(), text.end(), ','), 1023);
  EXPECT_EQ(BlockHeader(2048), "#42048");
  EXPECT_EQ(BlockHeader(7), "#17");
  // Normal order sends the high byte first, Swapped the low byte. The expected bytes contain a
  // NUL, hence the explicit length of 6.
  const struct {
    ByteOrder order;
    std::string first;
  } orders[] = {{ByteOrder::Normal, std::string("\xff\xfe\x12\x34\x80\x00", 6)},
                {ByteOrder::Swapped, std::string("\xfe\xff\x34\x12\x00\x80", 6)}};
  for (const auto& o : orders) {
    const std::string block = FormatValues(values, DataFormat::Int16, o.order);
    ASSERT_EQ(block.size(), 6u + 2048u);
    EXPECT_EQ(block.substr(0, 6), "#42048");
    EXPECT_EQ(block.substr(6, 6), o.first);
    // The decoder takes the bare bytes, so the six characters of "#42048" are cut off first.
    // Reading back in the same order must restore all 1024 samples.
    EXPECT_EQ(SamplesFromBlock(block.substr(6), o.order), values);
  }
  // Only 2048 bytes, 1024 samples of two bytes, are accepted: 2047 would split a sample and 2050
  // holds one too many.
  EXPECT_FALSE(SamplesFromBlock(std::string(2047, '\0'), ByteOrder::Normal));
  EXPECT_FALSE(SamplesFromBlock(std::string(2050, '\0'), ByteOrder::Normal));
}

TEST(Formats, RealsReadBackAndInfinityIsScpis) {
  EXPECT_EQ(FormatReal(0.1), "0.1");
  EXPECT_EQ(FormatReal(-13.5), "-13.5");
  // SCPI has no text for infinity and uses 9.9E37 with the sign in its place.
  EXPECT_EQ(FormatReal(1.0 / 0.0), "9.9E37");
  EXPECT_EQ(FormatReal(-1.0 / 0.0), "-9.9E37");
  EXPECT_EQ(Quoted("a\"b"), "\"a\"\"b\"");
  // Answers stay 7-bit: each byte above 127 becomes a question mark, so a two-byte UTF-8 letter
  // gives two.
  EXPECT_EQ(Quoted("/tmp/\xc3\xa9"), "\"/tmp/??\"");
}

// An instrument on a dialog whose port list is empty: whatever a command
// asks, no board can be touched, so each case is its answer and errors.
class InstrumentTest : public ::testing::Test {
 protected:
  struct NoPorts final : PortSource {
    const SerialPortList& Ports() const override { return list; }
    void Refresh() override {}
    SerialPortList list;
  };

  std::string Run(const std::string& line, bool inControl = true) {
    // Hands the line over as the framer would deliver it, already accepted. Passing false for
    // inControl plays a client that does not hold the lock.
    return m_instrument.Execute({line, kNoError}, m_dlg, m_ports, inControl);
  }
  // Every error the queue holds, oldest first, emptying it.
  std::vector<std::string> Errors() {
    std::vector<std::string> all;
    // Reading the queue removes the entry it returns, so the loop ends at the "No error" answer.
    // The entries keep the newline that ends an answer.
    for (std::string e = Run("SYST:ERR?"); e != "0,\"No error\"\n"; e = Run("SYST:ERR?")) all.push_back(e);
    return all;
  }

  test::RecordingView m_view;
  test::FakeClock m_clock;
  NoPorts m_ports;
  // Members are built in the order they are declared, so the view, the clock and the port list
  // have to stand above the dialog that is given them.
  CQuilvaneDlg m_dlg{m_view, m_clock, m_ports.list, std::string(kBoardId)};
  Instrument m_instrument{""};
};

TEST_F(InstrumentTest, AnswersAndErrorsOfEachCommand) {
  const std::string idn = "Quilvane,FFT board monitor,0," + std::string(kPackageVersion) + "\n";
  struct Case {
    std::string line;
    std::string answer;
    std::vector<std::string> errors;
    bool inControl = true;
  };
  // The cases run in turn on one instrument, so settings carry over and the order matters: *RST
  // has to undo the INT,16 and SWAP of the case before it. Rows with several commands show that an
  // error does not end the line: "INIT;FOO;*IDN?" queues two errors and still answers the last
  // query. A refused command adds nothing to the answer, not even an empty field.
  const Case cases[] = {
      {"*IDN?", idn, {}},
      {"*idn?;*OPC?", "Quilvane,FFT board monitor,0," + std::string(kPackageVersion) + ";1\n", {}},
      {"SYST:PORT?;LOCK?", "\"\";1\n", {}},
      {"SYST:LOCK?", "0\n", {}, false},
      {"INP:SOUR?", "NONE\n", {}},
      {"FORM?;FORM:BORD?", "ASC;NORM\n", {}},
      {"FORM:DATA INT,16;:FORM:DATA?;BORD SWAP;BORD?", "INT,16;SWAP\n", {}},
      {"*RST;FORM?;FORM:BORD?", "ASC;NORM\n", {}},
      {"VER:REF:FILE 'r.txt',\"i.txt\";FILE?", "\"r.txt\",\"i.txt\"\n", {}},
      {"FOO?", "", {"-113,\"Undefined header; FOO?\"\n"}},
      {"*IDN", "", {"-113,\"Undefined header; *IDN\"\n"}},
      {"FETC:REAL", "", {"-113,\"Undefined header; FETC:REAL\"\n"}},
      {"FORM ASC,", "", {"-102,\"Syntax error; parameter missing after ','\"\n"}},
      {"*IDN? 1", "", {"-108,\"Parameter not allowed; *IDN\"\n"}},
      {"INP:SOUR", "", {"-109,\"Missing parameter; INPut:SOURce\"\n"}},
      {"INP:SOUR DAC", "", {"-222,\"Data out of range; ADC or TEST expected\"\n"}},
      {"FORM INT,8", "", {"-222,\"Data out of range; ASCii or INTeger,16 expected\"\n"}},
      {"FORM:BORD BIG", "", {"-222,\"Data out of range; NORMal or SWAPped expected\"\n"}},
      {"INP:TEST:DATA #14abcd", "", {"-161,\"Invalid block data; 2048 bytes expected, 4 given\"\n"}},
      {"INP:TEST:DATA 12", "", {"-104,\"Data type error; a definite-length block expected\"\n"}},
      {"INP:TEST:FILE x.txt", "", {"-104,\"Data type error; a quoted path expected\"\n"}},
      {"INP:TEST:FILE \"no/such.txt\"", "",
       {"-256,\"File name not found; no/such.txt: not a readable sample file of 1024 lines of 16 binary digits\"\n"}},
      {"SELF:RUN? \"nosuch\"", "", {"-222,\"Data out of range; nosuch: no such vector\"\n"}},
      {"INIT", "", {"-240,\"Hardware error; no board connected\"\n"}},
      {"FETC:IMAG?", "", {"-240,\"Hardware error; no board connected\"\n"}},
      {"INIT", "", {"-240,\"Hardware error; locked: another client is in control\"\n"}, false},
      {"FETC:MAG?", "", {"-221,\"Settings conflict; both parts must be fetched whole since the last INITiate\"\n"}},
      {"VER:REAL?", "", {"-221,\"Settings conflict; the real part must be fetched whole since the last INITiate\"\n"}},
      {"MEAS:PEAK?", "", {"-221,\"Settings conflict; no peak: both parts must be fetched since the last INITiate\"\n"}},
      {"SYST:CONN", "", {"-240,\"Hardware error; no board found\"\n"}},
      {"CALC:LIM:FILE?", "\"\"\n", {}},
      {"CALC:LIM:FAIL?", "", {"-221,\"Settings conflict; no limits: CALCulate:LIMit:FILE names them\"\n"}},
      {"CALC:LIM:FILE lim.json", "", {"-104,\"Data type error; a quoted path expected\"\n"}},
      {"CALC:LIM:FILE \"no/such.json\";FILE?", "\"\"\n",
       {"-256,\"File name not found; no/such.json: No such file or directory\"\n"}},
      {"INIT;FOO;*IDN?", idn,
       {"-240,\"Hardware error; no board connected\"\n", "-113,\"Undefined header; FOO\"\n"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.line, c.inControl), c.answer) << c.line;
    // Draining the queue here also keeps one case's errors out of the next.
    EXPECT_EQ(Errors(), c.errors) << c.line;
  }
}

TEST_F(InstrumentTest, RefusedLinesAndTheEventStatusRegister) {
  EXPECT_EQ(m_instrument.Execute({"", kInvalidCharacter}, m_dlg, m_ports, true), "");
  EXPECT_EQ(m_instrument.Execute({"", kInputBufferOverrun}, m_dlg, m_ports, true), "");
  Run("INIT");
  Run("*OPC");
  // Each bit has its own cause: the invalid character sets the command error, the overrun the
  // device error, INIT without a board the execution error, and *OPC operation complete. Reading
  // the register clears it, so the second query answers 0.
  EXPECT_EQ(Run("*ESR?"), std::to_string(Instrument::kCommandError | Instrument::kDeviceError |
                                         Instrument::kExecutionError | Instrument::kOperationComplete) +
                              "\n");
  EXPECT_EQ(Run("*ESR?"), "0\n");
  // The register and the queue are separate: reading *ESR? twice has left all three errors in
  // place.
  EXPECT_EQ(Errors(), (std::vector<std::string>{"-101,\"Invalid character; byte outside 7-bit ASCII, line ignored\"\n",
                                                "-363,\"Input buffer overrun; line longer than 65536 bytes, ignored\"\n",
                                                "-240,\"Hardware error; no board connected\"\n"}));
  // More errors than the queue holds, so *CLS must also clear an overflowed queue.
  for (int k = 0; k < 20; ++k) Run("FOO");
  Run("*CLS");
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

// What a client has the board do is judged and kept as the window's work
// is, and its own settings stay its own.
class InstrumentOnABoard : public ::testing::Test {
 protected:
  // Writes into a vector of the fixture by reference, so a test can still read the steps after the
  // instrument has taken ownership of the recorder.
  struct Steps final : IStepRecorder {
    explicit Steps(std::vector<std::pair<std::string, StepOutcome>>& into) : kept(into) {}
    void Step(const CQuilvaneDlg&, const StepResult& step, const Judgement& judgement) override {
      kept.emplace_back(step.command, judgement.outcome);
    }
    void JobEnded(const CQuilvaneDlg&) override {}
    std::vector<std::pair<std::string, StepOutcome>>& kept;
  };
  // The board's identity is sent before InitMainWindow, which has to find it to connect. The tests
  // below need that connection, so it is checked here.
  InstrumentOnABoard() : m_cd(m_dir.Path()), m_script(m_board), m_ports({m_board.Path()}) {
    m_clock.m_board = &m_script;
    m_script.Send(std::string(kBoardId));
    m_dlg.InitMainWindow();
    EXPECT_TRUE(m_dlg.Connected());
    m_instrument.SetRecorder(std::make_unique<Steps>(m_kept));
  }
  std::string Run(const std::string& line) { return m_instrument.Execute({line, kNoError}, m_dlg, m_ports, true); }

  test::TempDir m_dir;
  test::ScopedChdir m_cd;
  test::PtyPeer m_board;
  test::ScriptedBoard m_script;
  test::RecordingView m_view;
  test::FakeClock m_clock;
  test::NamedPorts m_ports;
  CQuilvaneDlg m_dlg{m_view, m_clock, m_ports.Ports(), std::string(kBoardId)};
  Instrument m_instrument{""};
  std::vector<std::pair<std::string, StepOutcome>> m_kept;
};

TEST_F(InstrumentOnABoard, AClientsFetchLeavesTheWindowsNextClickAsItWas) {
  // The window is in test mode: its sample file went up.
  std::string zeros;
  for (int i = 0; i < kSampleCount; ++i) zeros += sim::BinaryDigits(0) + "\n";
  m_dir.Write("FixedIn.txt", zeros);
  // The reference for the real part is all zeros, like the block scripted for 'r', so a
  // verification against it must match.
  m_dir.Write("ram_0_real.txt", zeros);
  m_dlg.OnTestInput();
  m_script.On('r', test::SpectrumBlock(std::vector<int>(kBinCount, 0)));

  const std::string answer = Run("FETC:REAL?");
  EXPECT_EQ(std::count(answer.begin(), answer.end(), ','), kBinCount - 1);
  EXPECT_TRUE(m_view.m_warnings.empty());

  // The next click verifies against the reference file as before the
  // client came, and a short block is still warned of.
  const StepResult click = m_dlg.OnSpectrumReal();
  EXPECT_EQ(click.spectrum->re.verdict, "Congratulation!! FFT result (real part) matches.");
  // The block is cut to 100 bytes and stays scripted, so both this click and the client's fetch
  // further down get a short answer. The click raises the one warning counted here.
  m_script.On('r', test::SpectrumBlock(std::vector<int>(kBinCount, 0)).substr(0, 100));
  m_dlg.OnSpectrumReal();
  EXPECT_EQ(m_view.m_warnings.size(), 1u);

  // The client's steps were judged and kept; its short fetch is an error.
  Run("FETC:REAL?");
  // Just two steps are expected, although the window clicked twice in between: the recorder
  // belongs to the instrument and sees the client's work alone.
  EXPECT_EQ(m_kept, (std::vector<std::pair<std::string, StepOutcome>>{{"real", StepOutcome::Passed},
                                                                     {"real", StepOutcome::Error}}));
}

}  // namespace

// A client's limits judge the spectrum it fetched as a step of its own,
// kept with its run: 1 for a figure outside them, 0 for a pass or a marginal
// one; a file that is not limits leaves those in force.
TEST_F(InstrumentOnABoard, LimitsJudgeTheFetchedSpectrum) {
  const test::ToneBlocks tone = test::Tone();
  m_script.On('r', tone.real);
  m_script.On('i', tone.imag);
  const double snr = Measure(tone.spectrum).measurement->snrDb;
  // The three files differ in effect: a lower limit of 200 dB is out of the tone's reach and
  // fails, a limit of 1 with a marginal bound of 200 gives a marginal result, and "snr" in place
  // of "snr_db" is an unknown measurement, so that file is refused.
  m_dir.Write("fail.json", R"({"name": "a", "version": "1", "limits": {"snr_db": {"low": 200}}})");
  m_dir.Write("marginal.json", R"({"name": "a", "version": "1", "limits": {"snr_db": {"low": 1, "marginal_low": 200}}})");
  m_dir.Write("bad.json", R"({"name": "a", "version": "1", "limits": {"snr": {"low": 1}}})");
  ASSERT_GT(snr, 1.0);
  // The limits load, but nothing has been fetched to judge, so the line answers nothing. This
  // attempt leaves no limit step behind either, as the final count shows.
  EXPECT_EQ(Run("CALC:LIM:FILE \"fail.json\";FAIL?"), "");
  EXPECT_EQ(Run("SYST:ERR?"), "-221,\"Settings conflict; both parts must be fetched whole since the last INITiate\"\n");
  Run("INIT");
  Run("FETC:REAL?;FETC:IMAG?");
  EXPECT_EQ(Run("CALC:LIM:FAIL?"), "1\n");
  // New limits judge the spectrum already held, with no second INIT or fetch. The same figure that
  // failed before is now marginal and answers 0.
  EXPECT_EQ(Run("CALC:LIM:FILE \"marginal.json\";FAIL?;FILE?"), "0;\"marginal.json\"\n");
  // The refused file changes neither the limits nor the name that FILE? reports, so FAIL? judges
  // by marginal.json again.
  EXPECT_EQ(Run("CALC:LIM:FILE \"bad.json\";FAIL?;FILE?"), "0;\"marginal.json\"\n");
  EXPECT_EQ(Run("SYST:ERR?"), "-256,\"File name not found; bad.json: limits.snr: unknown measurement\"\n");
  // The acquisition and the fetches are recorded as well, so only the limit steps are picked out.
  // Three remain, one for each FAIL? that gave an answer, and a marginal result is kept as Passed.
  const std::vector<std::pair<std::string, StepOutcome>> limitSteps = [&] {
    std::vector<std::pair<std::string, StepOutcome>> out;
    for (const auto& k : m_kept) {
      if (k.first == "limit") out.push_back(k);
    }
    return out;
  }();
  EXPECT_EQ(limitSteps, (std::vector<std::pair<std::string, StepOutcome>>{
                            {"limit", StepOutcome::Failed}, {"limit", StepOutcome::Passed}, {"limit", StepOutcome::Passed}}));
}
