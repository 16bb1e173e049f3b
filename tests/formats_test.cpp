/*
 * Pins the text formats the program reads and the verdict words it prints. The number parsers are
 * checked against tables of text and expected value. File loading goes through a fixture that
 * works in a temporary directory, collects warnings and fills the destination with a marker value,
 * so a refused file can be shown to have changed nothing. The last tests cover the comparison
 * step, whose marks are what the verdict text searches for the first differing line.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Encodings.h"
#include "TestSupport.h"
#include "Verify.h"

using namespace quilvane;
using quilvane::test::ScopedChdir;
using quilvane::test::TempDir;

TEST(ParseHex4, DecodesFourDigitsOfTwosComplement) {
  // The first character settles the sign: 8 to F make the number negative, and one that is no hex
  // digit gives 0 whatever follows. "a0b1" is 41137, less 65536 is -24399. In "1x2y" the digits
  // close up to 0x12, so the result is 18 and not 0x102.
  const struct {
    const char* text;
    int value;
  } cases[] = {
      {"7FFF", 32767}, {"8000", -32768}, {"FFFF", -1},   {"ffff", -1},  {"0000", 0},
      {"0001", 1},     {"FFFE", -2},     {"E000", -8192}, {"00A0", 160}, {"a0b1", -24399},
      {"7FF\r", 2047},  // the fourth character no digit: the first three are the number
      {"8FF\r", -1793},  // the same rule on the negative side: ~(7*256 + 0 + 0)
      {" 123", 0},      {"-001", 0},      {"G000", 0},    {"\r000", 0},
      {"1x2y", 18},     // non-digits take no weight
      {"FxFx", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseHex4(c.text), c.value) << c.text;
}

TEST(ParseHex4, FifthByteOfARecordNeverMatters) {
  for (const char fifth : {'\r', '\n', ' ', '0', 'F', '\0', '\xff'}) {
    // There is no terminator unless the fifth byte happens to be one, so the parser must stop by
    // count. 0x8001 is 32769, less 65536 is -32767.
    const char record[5] = {'8', '0', '0', '1', fifth};
    EXPECT_EQ(ParseHex4(record), -32767);
  }
}

TEST(ParseBinary, DecodesTwosComplementBits) {
  const struct {
    const char* text;
    int width;
    float value;
  } cases[] = {
      {"0111111111111111", 16, 32767.0f},
      {"1000000000000000", 16, -32768.0f},
      {"1111111111111111", 16, -1.0f},
      {"0000000000000001", 16, 1.0f},
      {"1111111111111110", 16, -2.0f},
      {"1111111110000000", 16, -128.0f},
      {"011111111111111111", 16, 32767.0f},  // longer than width: the first 16 only
      {"01111111111111x1", 16, 16383.0f},    // a stray character takes no weight
      {"0101", 16, 5.0f},                     // short: missing positions are skipped
      {"1", 16, -1.0f},
      {"+000000000000001", 16, 0.0f},         // first character decides: neither 0 nor 1
      {"header", 16, 0.0f},
      {"", 16, 0.0f},
      {"0000000000000011", 0, 0.0f},
  };
  // Exact float comparison is sound here because single precision holds every 16-bit integer
  // exactly. In "01111111111111x1" the fourteen ones close up around the x to 2^14 - 1 = 16383;
  // had the x counted as a zero bit the value would be 32765.
  for (const auto& c : cases) EXPECT_EQ(ParseBinary(c.text, c.width), c.value) << c.text;
}

// Member order matters: m_cd is built from m_dir's path, so m_dir must be declared first, and it
// is destroyed after m_cd.
class LoadBinaryFileTest : public ::testing::Test {
 protected:
  LoadBinaryFileTest() : m_cd(m_dir.Path()) { m_dest.fill(77); }

  // Names are relative and resolve in the temporary directory. Warnings pile up over calls, so a
  // test that expects exactly one must clear m_warnings first.
  void Load(const std::string& name) {
    LoadBinaryFile(name, m_dest, kSampleWidth, [this](const std::string& t) { m_warnings.push_back(t); });
  }

  TempDir m_dir;
  ScopedChdir m_cd;
  SampleArray m_dest{};
  std::vector<std::string> m_warnings;
};

namespace {

// 1024 lines whose values are 0, 1, 2, ..., -512 ... -1 wrapped to 16 bits.
std::string WholeFile(const std::string& end = "\n") {
  std::string text;
  for (int i = 0; i < 1024; ++i) {
    std::string digits;
    for (int bit = 15; bit >= 0; --bit) digits += ((i - 512) >> bit & 1) != 0 ? '1' : '0';
    text += digits + end;
  }
  return text;
}

}  // namespace

TEST_F(LoadBinaryFileTest, AWholeFileFillsEveryEntry) {
  const std::string whole = WholeFile();
  // White space of any kind between the values, as other tools write them.
  std::string spread = WholeFile(" ");
  // k * 17 - 1 is the separator after the k-th value. Steps of 3 leave plain spaces in between,
  // while k % 5 runs through 1, 4, 2, 0, 3 and so uses all five characters.
  for (std::size_t k = 1; k < spread.size() / 17; k += 3) spread[k * 17 - 1] = "\t\n\r\v\f"[k % 5];
  for (const std::string& contents : {whole, WholeFile("\r\n"), "\xEF\xBB\xBF" + whole, whole.substr(0, whole.size() - 1),
                                      whole + "\n\r\n", WholeFile("\r"), "\n \t" + WholeFile("\t\t"), spread}) {
    m_dest.fill(77);
    Load("in.txt");  // not there yet: nothing is taken
    m_dir.Write("in.txt", contents);
    Load("in.txt");
    EXPECT_EQ(m_dest[0], -512);
    EXPECT_EQ(m_dest[512], 0);
    EXPECT_EQ(m_dest[1023], 511);
    // Removing the file makes the next round's first Load fail again. That gives one warning for
    // each of the eight contents, and a successful load adds none.
    std::filesystem::remove(m_dir.Path() + "/in.txt");
  }
  EXPECT_EQ(m_warnings, std::vector<std::string>(8, "in.txtが見つかりません。"));
}

TEST_F(LoadBinaryFileTest, AnythingElseNamesTheLineAndTakesNothing) {
  const std::string whole = WholeFile();
  const auto withLine = [&](int line, const std::string& text) {
    std::string contents = whole;
    contents.replace(static_cast<std::size_t>(line - 1) * 17, 16, text);
    return contents;
  };
  const struct {
    std::string contents;
    std::string warning;
  } cases[] = {
      {withLine(7, "01010101010101012"), "in.txt:7: \"01010101010101012\" is not a 16-digit binary value"},
      {withLine(3, "010101010101010"), "in.txt:3: \"010101010101010\" is not a 16-digit binary value"},
      {withLine(1024, " 101010101010101"), "in.txt:1024: \"101010101010101\" is not a 16-digit binary value"},
      {withLine(5, "00000001 00000001"), "in.txt:5: \"00000001\" is not a 16-digit binary value"},
      {withLine(6, "000000000000000\t"), "in.txt:6: \"000000000000000\" is not a 16-digit binary value"},
      {[](std::string text) {
         text.at(8 * 17 - 1) = '\r';  // line 8 ends in a carriage return alone
         return text + "1";
       }(withLine(8, "0000000011111111")),
       "in.txt:1025: more than 1024 values"},
      {withLine(2, std::string("01010101\0" "1010101", 16)),
       "in.txt:2: \"01010101\\x001010101\" is not a 16-digit binary value"},
      {withLine(9, ""), "in.txt:1025: the file ends after 1023 of 1024 values"},
      {"0000000000000001 0000000000000010\n", "in.txt:2: the file ends after 2 of 1024 values"},
      {"0000000000000001\r\r0000000000000010", "in.txt:4: the file ends after 2 of 1024 values"},
      {"0000000000000001\r\n\t0000000000000010 x\n", "in.txt:2: \"x\" is not a 16-digit binary value"},
      {whole.substr(0, 17 * 500), "in.txt:501: the file ends after 500 of 1024 values"},
      {"", "in.txt:1: the file ends after 0 of 1024 values"},
      {whole + "0000000000000001\n", "in.txt:1025: more than 1024 values"},
      {"\xEF\xBB" + whole, "in.txt:1: \"\\xEF\\xBB1111111000000000\" is not a 16-digit binary value"},
      {"0" + std::string(5000, '1') + "\n",
       "in.txt:1: \"0111111111111111111111111111111111111111...\" is not a 16-digit binary value"},
  };
  for (const auto& c : cases) {
    m_warnings.clear();
    m_dir.Write("in.txt", c.contents);
    Load("in.txt");
    EXPECT_EQ(m_warnings, std::vector<std::string>{c.warning});
  }
  // The destination is not refilled between cases, so this one check at the end catches a value
  // taken in any of them.
  for (const std::int32_t v : m_dest) ASSERT_EQ(v, 77);
}

TEST_F(LoadBinaryFileTest, WhatIsNoFileGivesTheSystemsReason) {
  std::filesystem::create_directory(m_dir.Path() + "/dir.txt");
  // Opening a FIFO for reading normally blocks until a writer appears, and none does here, so a
  // loader that simply opened it would hang the test.
  ASSERT_EQ(::mkfifo((m_dir.Path() + "/fifo.txt").c_str(), 0600), 0);
  ::symlink("/dev/zero", (m_dir.Path() + "/zero.txt").c_str());
  ::symlink("dangling", (m_dir.Path() + "/link.txt").c_str());
  // Larger than a sample file can be: refused by its size, not read.
  m_dir.Write("big.txt", "");
  // Extends the empty file to 8 GiB without writing data, so on file systems with sparse files it
  // takes almost no disk space.
  ASSERT_EQ(::truncate((m_dir.Path() + "/big.txt").c_str(), 8LL << 30), 0);
  const struct {
    const char* name;
    const char* warning;
  } cases[] = {
      {"FixedIn.txt", "FixedIn.txtが見つかりません。"},
      {"link.txt", "link.txtが見つかりません。"},
      {"dir.txt", "dir.txt: Is a directory"},
      {"fifo.txt", "fifo.txt: a FIFO, not a file"},
      {"zero.txt", "zero.txt: a device, not a file"},
      {"big.txt", "big.txt: larger than a sample file can be (1 MiB)"},
      {"dir.txt/in.txt", "dir.txt/in.txtが見つかりません。"},
      {"big.txt/in.txt", "big.txt/in.txt: Not a directory"},
  };
  // A dangling link and a missing name inside a directory count as not found, whereas a path that
  // goes through a regular file keeps the system's own reason.
  for (const auto& c : cases) {
    m_warnings.clear();
    Load(c.name);
    EXPECT_EQ(m_warnings, std::vector<std::string>{c.warning});
  }
  for (const std::int32_t v : m_dest) ASSERT_EQ(v, 77);
}

TEST(CountMismatches, MarksEachDifferenceAndWritesNothingElse) {
  SampleArray actual{};
  SampleArray expected{};
  SampleArray marks{};
  // Neither 0 nor the mark itself, so an entry that was cleared or marked by mistake would show.
  marks.fill(5);
  actual[3] = 1;
  expected[1023] = -1;
  EXPECT_EQ(CountMismatches(actual, expected, marks), 2);
  EXPECT_EQ(marks[3], kMismatchMark);
  EXPECT_EQ(marks[1023], kMismatchMark);
  EXPECT_EQ(marks[0], 5);  // agreeing entries are left as they were
}

TEST(VerdictText, NamesTheFirstDifferingLineCountedFromOne) {
  SampleArray marks{};
  EXPECT_EQ(VerdictText(VerifyCaseFor(0), 0, marks), "Congratulation!! FFT result (real part) matches.");
  EXPECT_EQ(VerdictText(VerifyCaseFor(1), 0, marks), "Congratulation!! FFT result (imag part) matches.");
  EXPECT_STREQ(VerifyCaseFor(3).referenceFile, "ram_0_imag.txt");
  // Values other than 0 and 1 are accepted too: both 3 and -7 select the imaginary part.
  EXPECT_STREQ(VerifyCaseFor(-7).referenceFile, "ram_0_imag.txt");
  marks[700] = kMismatchMark;
  marks[5] = kMismatchMark;
  EXPECT_EQ(VerdictText(VerifyCaseFor(1), 2, marks),
            "FFT result (imag part) does not match at the line number 6");
  marks.fill(0);
  marks[1023] = kMismatchMark;
  EXPECT_EQ(VerdictText(VerifyCaseFor(0), 1, marks),
            "FFT result (real part) does not match at the line number 1024");
}
