// The texts in each language: which translation the environment chooses, and
// what each warning and the newer texts read in English and Japanese while the
// texts the board's users know from the original stay as they are.
#include <gtest/gtest.h>

#include "BlockWait.h"
#include "ComPort.h"
#include "Encodings.h"
#include "Measurements.h"
#include "QuilvaneDlg.h"
#include "Resources.h"
#include "Translate.h"

using namespace quilvane;

TEST(Language, ChosenFromTheLocaleAsGettextDoes) {
  const struct {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* language;
    const char* chosen;
  } cases[] = {
      {nullptr, nullptr, nullptr, nullptr, ""},
      {nullptr, nullptr, "C.UTF-8", nullptr, ""},
      {nullptr, nullptr, "C.UTF-8", "en", ""},  // the C locales keep the originals whatever LANGUAGE says
      {nullptr, nullptr, "POSIX", "ja", ""},
      {"C", nullptr, "ja_JP.UTF-8", nullptr, ""},
      {nullptr, nullptr, "en_US.UTF-8", nullptr, "en"},
      {nullptr, nullptr, "en_GB", nullptr, "en"},
      {nullptr, nullptr, "ja_JP.UTF-8", nullptr, "ja"},
      {nullptr, nullptr, "ja_JP.UTF-8", "en", "en"},
      {nullptr, nullptr, "en_US.UTF-8", "de:ja:en", "ja"},  // the first language translated
      {nullptr, nullptr, "de_DE.UTF-8", nullptr, ""},
      {nullptr, nullptr, "de_DE.UTF-8", "de", ""},
      {"", "ja_JP.UTF-8", "en_US.UTF-8", nullptr, "ja"},  // LC_MESSAGES before LANG
      {"en_US.UTF-8", "ja_JP.UTF-8", nullptr, nullptr, "en"},
      {nullptr, nullptr, "ja_JP.eucJP@euro", nullptr, "ja"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChooseLanguage(c.lcAll, c.lcMessages, c.lang, c.language), c.chosen)
        << (c.lang ? c.lang : "-") << " / " << (c.language ? c.language : "-");
  }
}

TEST(Language, FillReplacesEachPlaceOnce) {
  EXPECT_EQ(Fill("%2 of %1", {"a", "b"}), "b of a");
  EXPECT_EQ(Fill("%1が見つかりません。", {"/tmp/%2.txt"}), "/tmp/%2.txtが見つかりません。");
  EXPECT_EQ(Fill("100% of %1, %3", {"x"}), "100% of x, %3");
}

class Translations : public ::testing::Test {
 protected:
  ~Translations() override { SetLanguage(""); }
};

TEST_F(Translations, WarningsAndNewerTextsInEachLanguage) {
  BlockResult lost;
  lost.command = 'i';
  lost.end = BlockWaitEnd::LineLost;
  lost.bytes.assign(700, '0');
  const struct {
    std::string original;  // also what a Japanese locale reads, for the Japanese texts
    std::string english;
  } japanese[] = {
      {Tr("Quilvane", kBoardNotFoundText.data()),
       "Target not found. \r\nPlease try the following. \r\n\r\n(1) Check the USB connection.  \r\n"
       "(2) Check that the device driver is installed. \r\n"
       "(3) Check that the Tarnwell project is written to the target. \r\n"},
      {FileNotFoundText("ram_0_real.txt"), "ram_0_real.txt not found."},
      {FetchWarningText(lost),
       "The spectrum (imaginary part) was not received in full. \r\nThe connection to the target was lost. \r\n"
       "Received: 700 / 5120 bytes \r\n"},
      {Tr("Quilvane", kAboutMenuText.data()), "&About Quilvane..."},
      {Tr("Quilvane", kAboutCaption.data()), "About Quilvane"},
      {Tr("Quilvane", "閉じる(&C)"), "&Close"},
  };
  // The originals are what the C locale shows.
  EXPECT_EQ(japanese[0].original, std::string(kBoardNotFoundText));
  EXPECT_EQ(japanese[1].original, "ram_0_real.txtが見つかりません。");

  ASSERT_TRUE(SetLanguage("en"));
  EXPECT_EQ(Tr("Quilvane", kBoardNotFoundText.data()), japanese[0].english);
  EXPECT_EQ(FileNotFoundText("ram_0_real.txt"), japanese[1].english);
  EXPECT_EQ(FetchWarningText(lost), japanese[2].english);
  EXPECT_EQ(Tr("Quilvane", kAboutMenuText.data()), japanese[3].english);
  EXPECT_EQ(Tr("Quilvane", kAboutCaption.data()), japanese[4].english);
  EXPECT_EQ(Tr("Quilvane", "閉じる(&C)"), japanese[5].english);

  ASSERT_TRUE(SetLanguage("ja"));
  EXPECT_EQ(Tr("Quilvane", kBoardNotFoundText.data()), japanese[0].original);
  EXPECT_EQ(FileNotFoundText("ram_0_real.txt"), japanese[1].original);
  EXPECT_EQ(FetchWarningText(lost), japanese[2].original);
  EXPECT_EQ(Tr("Quilvane", kAboutMenuText.data()), japanese[3].original);

  ASSERT_TRUE(SetLanguage(""));
  EXPECT_EQ(FetchWarningText(lost), japanese[2].original);
}

TEST_F(Translations, NewerEnglishTextsReadJapaneseInJapanese) {
  const struct {
    const char* english;
    const char* japanese;
  } newer[] = {
      {"Analysis panel", "解析パネル"},
      {"&Tools", "ツール(&T)"},
      {"No board", "ボードなし"},
      {"Mismatches (%1)", "不一致 (%1)"},
      {"Frequency (Hz)", "周波数 (Hz)"},
      {"Live run stopped: the line to the board was lost.", "ライブ測定を停止しました: ボードとの接続が切れました。"},
  };
  // Japanese has one form for every count; English settles the "(s)" by it.
  const struct {
    long long n;
    const char* english;
    const char* japanese;
  } counted[] = {
      {3, "real: 3 trailing bytes drained after the block", "real: ブロックの後の余分なバイトを 3 バイト読み捨てました"},
      {1, "real: 1 trailing byte drained after the block", "real: ブロックの後の余分なバイトを 1 バイト読み捨てました"},
  };
  for (const std::string language : {"", "en", "ja"}) {
    ASSERT_TRUE(SetLanguage(language));
    for (const auto& t : newer) {
      EXPECT_EQ(Tr("Quilvane", t.english), language == "ja" ? t.japanese : t.english) << language;
    }
    EXPECT_EQ(Fill(Tr("Quilvane", "Board lost: %1"), {"/dev/ttyACM0"}),
              language == "ja" ? "ボードを見失いました: /dev/ttyACM0" : "Board lost: /dev/ttyACM0");
    // A note reads in the language in the window; the command line's note
    // lines keep the program's words.
    EXPECT_EQ(ManyPortsNote(300).translated, language == "ja" ? "300 個のシリアルポートでボードを探しています"
                                                             : "searching 300 serial ports for the board");
    EXPECT_EQ(ManyPortsNote(300).original, "searching 300 serial ports for the board");
    for (const auto& c : counted) {
      const NoteText note =
          MakeNote(QT_TRANSLATE_N_NOOP("Quilvane", "%1: %n trailing byte(s) drained after the block"), {"real"}, c.n);
      EXPECT_EQ(note.translated, language == "ja" ? c.japanese : c.english) << language << " " << c.n;
      EXPECT_EQ(note.original, c.english) << language << " " << c.n;
    }
    EXPECT_EQ(OpenErrorText("/dev/ttyACM7", OpenError::InUse),
              language == "ja" ? "/dev/ttyACM7: 別のプログラムが使用中です" : "/dev/ttyACM7: in use by another program");
    // The buttons and verdicts keep their words in every language.
    for (const ButtonText& b : kButtonTexts) EXPECT_EQ(Tr("Quilvane", std::string(b.text).c_str()), b.text);
  }
  EXPECT_FALSE(SetLanguage("de"));
}

// Qt's own words (the buttons of the message boxes, the file dialog) come
// from the system's Qt translations (qt6-translations-l10n), so that a
// Japanese window does not offer an English Cancel.
TEST_F(Translations, QtsOwnTextsFollowTheLanguage) {
  const struct {
    const char* context;
    const char* source;
    const char* japanese;
  } qt[] = {
      {"QPlatformTheme", "Cancel", "キャンセル"},
      {"QPlatformTheme", "Open", "開く"},
      {"QFileDialog", "Look in:", "アドレス:"},
  };
  for (const std::string language : {"ja", "", "en", "ja"}) {
    ASSERT_TRUE(SetLanguage(language));
    for (const auto& t : qt) {
      EXPECT_EQ(Tr(t.context, t.source), language == "ja" ? t.japanese : t.source) << language << ": " << t.source;
    }
  }
}

// Why a spectrum has no measurement reads in the window's language, while
// the command line's measure line keeps the program's words.
TEST_F(Translations, MeasurementReasonsReadJapaneseInJapanese) {
  Spectrum silent;
  for (SpectrumPart* p : {&silent.re, &silent.im}) {
    p->fetched = true;
    p->arrived = kBinCount;
  }
  Spectrum shortImag = silent;
  shortImag.im.arrived = 300;
  Spectrum noReal = silent;
  noReal.re.fetched = false;
  const struct {
    const Spectrum* spectrum;
    const char* english;
    const char* japanese;
  } cases[] = {
      {&silent, "nothing at the fundamental, bin 2", "基本波 (ビン 2) に信号がありません"},
      {&shortImag, "bins 300-511 of the imaginary part did not arrive", "虚部のビン 300-511 が届いていません"},
      {&noReal, "the real part was not fetched", "実部を取得していません"},
  };
  for (const std::string language : {"", "ja"}) {
    ASSERT_TRUE(SetLanguage(language));
    for (const auto& c : cases) {
      const MeasureOutcome o = Measure(*c.spectrum);
      ASSERT_FALSE(o.measurement) << c.english;
      EXPECT_EQ(o.missing.translated, language == "ja" ? c.japanese : c.english);
      EXPECT_EQ(MeasureLine(o), std::string("measure: none (") + c.english + ")") << language;
    }
  }
}
