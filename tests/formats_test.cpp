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
  for (const auto& c : cases) EXPECT_EQ(ParseBinary(c.text, c.width), c.value) << c.text;
}

class LoadBinaryFileTest : public ::testing::Test {
 protected:
  LoadBinaryFileTest() : m_cd(m_dir.Path()) { m_dest.fill(77); }

  void Load(const std::string& name) {
    LoadBinaryFile(name, m_dest, kSampleWidth, [this](const std::string& t) { m_warnings.push_back(t); });
  }

  TempDir m_dir;
  ScopedChdir m_cd;
  SampleArray m_dest{};
  std::vector<std::string> m_warnings;
};

TEST_F(LoadBinaryFileTest, TokensInAnyLayoutFillTheFirstEntries) {
  m_dir.Write("in.txt",
              "0000000000000001 0000000000000010\r\n\t1111111111111111\n\n"
              "header\n011111111111111111\n");
  Load("in.txt");
  EXPECT_TRUE(m_warnings.empty());
  EXPECT_EQ(m_dest[0], 1);
  EXPECT_EQ(m_dest[1], 2);
  EXPECT_EQ(m_dest[2], -1);
  EXPECT_EQ(m_dest[3], 0);       // a header word still takes its entry
  EXPECT_EQ(m_dest[4], 32767);   // read by its first 16 characters
  EXPECT_EQ(m_dest[5], 77);      // past the last token: unchanged
  EXPECT_EQ(m_dest[1023], 77);
}

TEST_F(LoadBinaryFileTest, EmptyOrBlankFileChangesNothing) {
  SampleArray untouched;
  untouched.fill(77);
  for (const char* contents : {"", "   \n\r\n\t  "}) {
    m_dir.Write("blank.txt", contents);
    Load("blank.txt");
    EXPECT_EQ(m_dest, untouched);
  }
  EXPECT_TRUE(m_warnings.empty());
}

TEST_F(LoadBinaryFileTest, OnlyTheFirst1024TokensAreUsed) {
  std::string contents;
  for (int i = 0; i < 1030; ++i) contents += (i < 1024 ? "0000000000000011\n" : "0111111111111111\n");
  m_dir.Write("many.txt", contents);
  Load("many.txt");
  for (const std::int32_t v : m_dest) ASSERT_EQ(v, 3);
}

TEST_F(LoadBinaryFileTest, VeryLongTokenCountsOnceAndOverrunsNothing) {
  m_dir.Write("long.txt", "0" + std::string(5000, '1') + " 0000000000000101");
  Load("long.txt");
  EXPECT_EQ(m_dest[0], 32767);
  EXPECT_EQ(m_dest[1], 5);
  EXPECT_EQ(m_dest[2], 77);
}

TEST_F(LoadBinaryFileTest, ShortTokenReadsNothingBeyondItsEnd) {
  m_dir.Write("short.txt", "011 1");
  Load("short.txt");
  EXPECT_EQ(m_dest[0], 3);
  EXPECT_EQ(m_dest[1], -1);
}

TEST_F(LoadBinaryFileTest, UnopenableFileWarnsAndLeavesDestUnchanged) {
  std::filesystem::create_directory(m_dir.Path() + "/dir.txt");
  ASSERT_EQ(::mkfifo((m_dir.Path() + "/fifo.txt").c_str(), 0600), 0);
  ::symlink("/dev/zero", (m_dir.Path() + "/zero.txt").c_str());
  for (const char* name : {"FixedIn.txt", "dir.txt", "fifo.txt", "zero.txt"}) {
    m_warnings.clear();
    Load(name);
    ASSERT_EQ(m_warnings.size(), 1u) << name;
    EXPECT_EQ(m_warnings[0], std::string(name) + "が見つかりません。");
  }
  for (const std::int32_t v : m_dest) ASSERT_EQ(v, 77);
}

TEST_F(LoadBinaryFileTest, BinaryGarbageGivesTheValuesTheRulesGive) {
  std::string garbage;
  for (int i = 0; i < 256; ++i) garbage += static_cast<char>(i);
  m_dir.Write("garbage.txt", garbage);
  Load("garbage.txt");
  EXPECT_TRUE(m_warnings.empty());
  // Whitespace bytes split the 256 bytes into tokens; none starts with 0 or 1.
  EXPECT_EQ(m_dest[0], 0);
}

TEST(CountMismatches, MarksEachDifferenceAndWritesNothingElse) {
  SampleArray actual{};
  SampleArray expected{};
  SampleArray marks{};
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
