#include <gtest/gtest.h>

#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "BoardController.h"
#include "BoardId.h"
#include "Analysis.h"
#include "BoardSearch.h"
#include "ClassicPlot.h"
#include "HostileBoard.h"
#include "Plot.h"
#include "PtyBoard.h"
#include "QuilvaneDlg.h"
#include "Reference.h"
#include "TestSupport.h"
#include "TrafficLog.h"

using namespace quilvane;
using namespace quilvane::test;

namespace {

const std::string kId = "TWFFT1024";

std::vector<std::pair<int, bool>> Row(ButtonRow row) { return ButtonCalls(row); }

std::string Binary16(int v) { return sim::BinaryDigits(static_cast<std::int16_t>(v)) + "\n"; }

// A dialog on a list of pseudo-terminals, with a clock that does not sleep.
struct Fixture {
  explicit Fixture(std::vector<std::string> paths, PortContext context = {})
      : ports(SerialPortList::FromDevices(paths)), dlg(view, clock, ports, kId, context) {}
  SerialPortList ports;
  RecordingView view;
  FakeClock clock;
  CQuilvaneDlg dlg;
};

}  // namespace

TEST(BoardSearch, NoPortsWarnsOnceAndStartsWithInputButtonsOnly) {
  Fixture f({});
  EXPECT_TRUE(f.dlg.InitMainWindow());
  ASSERT_EQ(f.view.m_warnings.size(), 1u);
  EXPECT_EQ(f.view.m_warnings[0],
            "ターゲットが見つかりません。 \r\n以下を試してください。 \r\n\r\n(1)USBの接続を確認する。  \r\n"
            "(2)ﾃﾞﾊﾞｲｽﾄﾞﾗｲﾊﾞがｲﾝｽﾄｰﾙされているか確認。 \r\n"
            "(3)ﾀｰｹﾞｯﾄにTarnwellﾌﾟﾛｼﾞｪｸﾄが書き込まれているか確認。 \r\n");
  EXPECT_FALSE(f.dlg.Connected());
  EXPECT_EQ(f.view.m_connection, "");
  EXPECT_EQ(f.clock.m_sleeps, std::vector<int>{100});  // only the pause after the search
  EXPECT_EQ(f.view.LastButtons(), Row(ButtonRow::Startup));
}

// All candidates are probed at once, each with its own pauses and bytes; the
// board chosen is the first in order that identifies, as one port after
// another would have chosen.
TEST(BoardSearch, ProbesAllAtOnceAndKeepsTheFirstBoardInOrder) {
  PtyPeer garbage;
  PtyPeer silent;
  PtyPeer board;
  PtyPeer after;
  garbage.Send("HELLO?");
  board.Send("xyz" + kId);  // behind three other bytes
  after.Send(kId);          // a second board, later in the order
  TrafficLog traffic;
  Fixture f({garbage.Path(), silent.Path(), board.Path(), after.Path()}, PortContext{&traffic, nullptr});
  f.dlg.InitMainWindow();
  EXPECT_TRUE(f.view.m_warnings.empty());
  EXPECT_EQ(f.dlg.PortPath(), board.Path());
  EXPECT_EQ(f.view.m_connection, board.Path());
  EXPECT_EQ(board.ReceivedAtLeast(1), "p");
  // The ports not chosen are closed at once, and a close throws away what
  // the other side has not taken in yet (here, with a clock that does not
  // pause, it may not have): what went out is in the traffic.
  for (const PtyPeer* peer : {&garbage, &silent, &board, &after}) {
    const auto entries = traffic.Entries();
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [&](const TrafficEntry& e) {
                              return e.direction == TrafficDirection::Sent && e.port == peer->Path() &&
                                     e.bytes == std::vector<std::uint8_t>{'p'};
                            }),
              1)
        << peer->Path();
  }
  // 100 ms before the probes and after them, shared; then the start-up pause.
  EXPECT_EQ(f.clock.m_sleeps, std::vector<int>(3, 100));
  // The other devices, the second board's too, were closed again.
  CComPort again;
  EXPECT_TRUE(again.OpenDevice(garbage.Path(), 115200));
  CComPort other;
  EXPECT_TRUE(other.OpenDevice(after.Path(), 115200));
  EXPECT_EQ(f.view.LastButtons(), Row(ButtonRow::Startup));
}

TEST(BoardSearch, StrayFirstCharacterAndHeldPortAreRefused) {
  PtyPeer stray;
  PtyPeer held;
  stray.Send("T" + kId);
  held.Send(kId);
  CComPort other;
  ASSERT_TRUE(other.OpenDevice(held.Path(), 115200));
  Fixture f({stray.Path(), held.Path()});
  f.dlg.InitMainWindow();
  EXPECT_FALSE(f.dlg.Connected());
  EXPECT_EQ(f.view.m_warnings.size(), 1u);
  EXPECT_EQ(held.Received(), "");  // never opened, never probed
}

TEST(BoardSearch, LongReplyIsReadThirtyBytesAtATimeAndVanishedDevicesAreSkipped) {
  PtyPeer vanished;
  vanished.HangUp();  // the device went away: opening or probing it fails
  PtyPeer board;
  board.Send(kId + std::string(40, '.'));
  Fixture f({vanished.Path(), board.Path()});
  f.dlg.InitMainWindow();
  ASSERT_TRUE(f.dlg.Connected());
  EXPECT_EQ(f.dlg.PortPath(), board.Path());
  EXPECT_TRUE(f.view.m_warnings.empty());
  // The rest of the reply stays queued: stale at the next fetch.
  EXPECT_EQ(f.dlg.OnSpectrumReal().block->stale.count, 49 - 30);
}

// In real time against the board model: a reply later than the 100 ms pause fails.
TEST(BoardSearch, LateReplyIsRefusedPromptOneAccepted) {
  for (const auto& [delayMs, found] : {std::pair{250, false}, std::pair{20, true}}) {
    sim::FirmwareOptions o;
    o.boardId = kId;
    o.idDelayMs = delayMs;
    sim::PtyBoard board(o, false);
    std::string error;
    ASSERT_TRUE(board.Start(&error)) << error;
    const SerialPortList ports = SerialPortList::FromDevices({board.DevicePath()});
    RecordingView view;
    SystemClock clock;
    CQuilvaneDlg dlg(view, clock, ports, kId);
    dlg.InitMainWindow();
    EXPECT_EQ(dlg.Connected(), found) << delayMs;
  }
}

class HandlerTest : public ::testing::Test {
 protected:
  HandlerTest() : m_cd(m_dir.Path()), m_script(m_board), m_f({m_board.Path()}) {
    m_f.clock.m_board = &m_script;
    m_script.Send(kId);
    m_f.dlg.InitMainWindow();
    EXPECT_TRUE(m_f.dlg.Connected());
    m_seen = m_script.Wire().size();
    m_f.clock.m_sleeps.clear();
  }

  // The bytes the board received since the last look (at first, since the
  // search's probe).
  std::string Wire() {
    const std::string wire = m_script.Wire();
    const std::string news = wire.substr(m_seen);
    m_seen = wire.size();
    return news;
  }

  // Test mode as the user enters it: an upload of FixedIn.txt (zeros).
  void WriteZeroSamples() const {
    std::string zeros;
    for (int i = 0; i < 1024; ++i) zeros += Binary16(0);
    m_dir.Write("FixedIn.txt", zeros);
  }

  void EnterTestMode() {
    WriteZeroSamples();
    m_f.dlg.OnTestInput();
    Wire();
  }

  std::size_t m_seen = 0;

  TempDir m_dir;
  ScopedChdir m_cd;
  PtyPeer m_board;
  ScriptedBoard m_script;
  Fixture m_f;
};

TEST_F(HandlerTest, InputAndFftSendOneByteAndPause) {
  EnterTestMode();
  m_f.clock.m_sleeps.clear();
  m_f.dlg.OnNormalInput();
  EXPECT_EQ(m_f.view.LastButtons(), Row(ButtonRow::NormalInput));
  m_f.dlg.OnFftExecution();
  EXPECT_EQ(m_f.view.LastButtons(), Row(ButtonRow::FftExecution));
  EXPECT_EQ(Wire(), "cf");
  EXPECT_EQ(m_f.clock.m_sleeps, (std::vector<int>{200, 200}));
  // The A/D input leaves test mode: a fetched part is no longer verified.
  m_script.On('r', SpectrumBlock({}));
  m_f.dlg.OnSpectrumReal();
  EXPECT_FALSE(m_f.view.m_spectrum.testMode);
  EXPECT_EQ(m_f.view.m_spectrum.re.verdict, "");
}

TEST_F(HandlerTest, TestInputUploadsEveryLineInOrder) {
  std::string file;
  for (int i = 0; i < 1024; ++i) file += Binary16(i == 1 ? -1 : i == 2 ? -32768 : i == 3 ? 32767 : i);
  m_dir.Write("FixedIn.txt", file);
  const StepResult step = m_f.dlg.OnTestInput();
  EXPECT_EQ(step.upload->samplesSent, 1024);
  EXPECT_EQ(step.upload->end, UploadEnd::Done);
  const std::string wire = Wire();
  ASSERT_EQ(wire.size(), 1024u * 6);
  EXPECT_EQ(wire.substr(0, 24), "t0000\rtFFFF\rt8000\rt7FFF\r");
  EXPECT_EQ(wire.substr(10 * 6, 6), "t000A\r");
  EXPECT_EQ(wire.substr(1023 * 6), "t03FF\r");
  EXPECT_EQ(m_f.clock.m_sleeps, std::vector<int>(1024, 50));
  // 1001 alone goes off for the upload, then the handler's row.
  ASSERT_EQ(m_f.view.m_buttons.size(), 6u + 1u + 6u);
  EXPECT_EQ(m_f.view.m_buttons[6], (std::pair{static_cast<int>(IDC_TEST_INPUT), false}));
  EXPECT_EQ(m_f.view.LastButtons(), Row(ButtonRow::TestInput));
  EXPECT_EQ(m_f.view.m_progress.back().total, 0);
  EXPECT_EQ(m_f.view.m_progress[1023].done, 1024);
}

TEST_F(HandlerTest, TestInputWithABadSampleFileWarnsAndSendsNothing) {
  std::string whole;
  for (int i = 0; i < 1024; ++i) whole += Binary16(i);
  std::string garbage = whole;
  garbage.replace(6 * 17, 16, "01010101010101012");
  const struct {
    const char* what;
    std::optional<std::string> file;  // none: no file at all
    std::string warning;
  } cases[] = {
      {"missing", std::nullopt, "FixedIn.txtが見つかりません。"},
      {"garbage line", garbage, "FixedIn.txt:7: \"01010101010101012\" is not a 16-digit binary value"},
      {"short", whole.substr(0, 17 * 500), "FixedIn.txt:501: the file ends after 500 of 1024 values"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(m_dir.Path() + "/FixedIn.txt");
    if (c.file) m_dir.Write("FixedIn.txt", *c.file);
    m_f.view.m_warnings.clear();
    const std::size_t buttons = m_f.view.m_buttons.size();
    const StepResult step = m_f.dlg.OnTestInput();
    EXPECT_EQ(m_f.view.m_warnings, std::vector<std::string>{c.warning});
    EXPECT_TRUE(step.sampleFileUnreadable);
    EXPECT_FALSE(step.upload);
    EXPECT_EQ(Wire(), "");
    // Nothing was entered: the buttons stay as they were.
    EXPECT_EQ(m_f.view.m_buttons.size(), buttons);
  }
}

TEST_F(HandlerTest, FetchFillsItsHalfDrainsAndDecodes) {
  std::vector<int> values(1024, 0);
  values[0] = -32768;
  values[1] = 32767;
  values[2] = -1;
  values[1023] = 160;
  m_script.Send("stale");  // waiting before the command: not part of the block
  m_script.On('r', SpectrumBlock(values) + "EXTRA");
  const StepResult step = m_f.dlg.OnSpectrumReal();
  EXPECT_TRUE(m_f.view.m_warnings.empty());
  EXPECT_EQ(Wire(), "r");
  const BlockResult& block = *step.block;
  EXPECT_EQ(std::string(block.bytes.begin(), block.bytes.end()), SpectrumBlock(values));
  EXPECT_EQ(block.stale.count, 5);
  EXPECT_EQ(block.trailing, 5);  // the extra bytes were drained
  const Spectrum& s = m_f.view.m_spectrum;
  EXPECT_EQ(s.shown, ShownSpectrum::Real);
  EXPECT_EQ(s.re.values[0], -32768);
  EXPECT_EQ(s.re.values[1], 32767);
  EXPECT_EQ(s.re.values[2], -1);
  EXPECT_EQ(s.re.values[1023], 160);
  EXPECT_EQ(m_f.view.LastButtons(), Row(ButtonRow::SpectrumReal));
  EXPECT_EQ(m_f.view.m_plots, 1);
  EXPECT_EQ(s.re.verdict, "");
  EXPECT_EQ(m_f.view.m_progress.back().total, 0);

  // The imaginary fetch fills the other part and leaves this one alone.
  std::vector<int> imag(1024, 3);
  m_script.On('i', SpectrumBlock(imag));
  m_f.dlg.OnSpectrumImag();
  EXPECT_EQ(m_f.view.m_spectrum.shown, ShownSpectrum::Imag);
  EXPECT_EQ(m_f.view.m_spectrum.im.values[5], 3);
  EXPECT_EQ(m_f.view.m_spectrum.re.values[1023], 160);
  EXPECT_EQ(m_f.view.LastButtons(), Row(ButtonRow::SpectrumImag));
}

TEST_F(HandlerTest, ShortBlockWarnsKeepsTheRestAndGoesOn) {
  m_script.On('i', SpectrumBlock(std::vector<int>(1024, 0x0777)));
  m_f.dlg.OnSpectrumImag();
  m_script.On('i', SpectrumBlock(std::vector<int>(1024, 0x1234)).substr(0, 3000));
  const std::int64_t before = m_f.clock.m_now;
  const StepResult step = m_f.dlg.OnSpectrumImag();
  ASSERT_EQ(m_f.view.m_warnings.size(), 1u);
  EXPECT_NE(m_f.view.m_warnings[0].find("3000 / 5120"), std::string::npos);
  EXPECT_EQ(step.block->bytes.size(), 3000u);
  EXPECT_EQ(step.block->end, BlockWaitEnd::Idle);
  // The half keeps what it held past the block; only what arrived counts.
  const SpectrumPart& im = m_f.view.m_spectrum.im;
  EXPECT_EQ(im.arrived, 600);
  EXPECT_EQ(im.values[599], 0x1234);
  EXPECT_EQ(im.values[600], 0x0777);
  EXPECT_TRUE(im.Has(599));
  EXPECT_FALSE(im.Has(600));
  EXPECT_EQ(m_f.view.LastButtons(), Row(ButtonRow::SpectrumImag));
  // The pause, then the wait's idle bound counted from the last byte.
  EXPECT_EQ(m_f.clock.m_now - before, 200 + 2000);
}

TEST_F(HandlerTest, VerifiesInTestModeAgainstTheReferenceFiles) {
  std::vector<int> values(1024);
  std::string reference;
  for (int i = 0; i < 1024; ++i) {
    values[static_cast<std::size_t>(i)] = i - 512;
    reference += Binary16(i - 512);
  }
  m_dir.Write("ram_0_real.txt", reference);
  m_script.On('r', SpectrumBlock(values));
  EnterTestMode();
  m_f.dlg.OnSpectrumReal();
  EXPECT_EQ(m_f.view.m_spectrum.re.verdict, "Congratulation!! FFT result (real part) matches.");
  EXPECT_EQ(m_f.view.m_spectrum.re.mismatchCount, 0);

  values[5] = values[9] = values[700] = 1;
  m_script.On('i', SpectrumBlock(values));
  m_dir.Write("ram_0_imag.txt", reference);
  m_f.dlg.OnSpectrumImag();
  const Spectrum& s = m_f.view.m_spectrum;
  EXPECT_EQ(s.im.verdict, "FFT result (imag part) does not match at the line number 6");
  EXPECT_EQ(s.im.mismatchCount, 3);
  // The verdict, the count and the list of failing bins agree.
  const std::vector<Mismatch> list = Mismatches(s, true);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].bin, 5);
  EXPECT_EQ(list[2].bin, 700);
  EXPECT_EQ(list[2].expected, 700 - 512);
  // The verdict is the classic plot's title.
  EXPECT_EQ(m_f.view.m_plot, ClassicPlotImage(s));
  EXPECT_NE(m_f.view.m_plot, [&] {
    Spectrum untitled = s;
    untitled.testMode = false;
    return ClassicPlotImage(untitled);
  }());

  // A later match leaves no old marks behind.
  m_f.dlg.OnSpectrumReal();
  EXPECT_EQ(m_f.view.m_spectrum.re.mismatchCount, 0);
  EXPECT_TRUE(Mismatches(m_f.view.m_spectrum, false).empty());
}

// A part whose block came short is not compared: it neither matches nor
// fails, whatever the bytes before it held, and lists no mismatch.
TEST_F(HandlerTest, ShortPartIsIncompleteNotCompared) {
  std::string reference;
  for (int i = 0; i < 1024; ++i) reference += Binary16(7);
  m_dir.Write("ram_0_real.txt", reference);
  EnterTestMode();
  m_script.On('r', SpectrumBlock(std::vector<int>(1024, 7)));
  m_f.dlg.OnSpectrumReal();
  EXPECT_EQ(m_f.view.m_spectrum.re.verdict, "Congratulation!! FFT result (real part) matches.");
  // The trace over the right half of the plot: bins 66 to 104.
  const auto traceRightOf = [](const QImage& image) {
    int red = 0;
    for (int x = 300; x < image.width(); ++x) {
      for (int y = 0; y < image.height(); ++y) red += image.pixelColor(x, y) == QColor(Qt::red) ? 1 : 0;
    }
    return red;
  };
  EXPECT_GT(traceRightOf(m_f.view.m_plot), 0);
  m_script.On('r', SpectrumBlock(std::vector<int>(1024, 7)).substr(0, 2500));
  m_f.dlg.OnSpectrumReal();
  const Spectrum& s = m_f.view.m_spectrum;
  EXPECT_EQ(s.re.verification, Verification::Incomplete);
  EXPECT_EQ(s.re.verdict, "FFT result (real part) incomplete: 500 of 1024 values arrived");
  EXPECT_TRUE(Mismatches(s, false).empty());
  m_script.On('r', SpectrumBlock(std::vector<int>(1024, 7)).substr(0, 250));
  m_f.dlg.OnSpectrumReal();
  // Bins 50 on did not arrive: a gap, not the earlier block's values.
  EXPECT_EQ(traceRightOf(m_f.view.m_plot), 0);
}

// A record is a value only as four hex digits, in either case, and a
// carriage return: anything else is a missing bin, never compared, drawn or
// kept as a number, however a lenient reader would have read it.
TEST_F(HandlerTest, RecordsThatAreNotValuesAreMissingBins) {
  std::string zeros;
  for (int i = 0; i < 1024; ++i) zeros += Binary16(0);
  m_dir.Write("ram_0_real.txt", zeros);
  EnterTestMode();
  const std::string whole = SpectrumBlock(std::vector<int>(1024, 0));
  const struct {
    const char* what;
    std::string record0;
    std::string verdict;
  } cases[] = {
      {"letters", "GGGG\r", "FFT result (real part) incomplete: 1023 of 1024 values arrived"},
      {"a sign", "-000\r", "FFT result (real part) incomplete: 1023 of 1024 values arrived"},
      {"blanks", " 0 0\r", "FFT result (real part) incomplete: 1023 of 1024 values arrived"},
      {"a prefix", "0x00\r", "FFT result (real part) incomplete: 1023 of 1024 values arrived"},
      {"NUL bytes", std::string("\0\0\0\0\r", 5), "FFT result (real part) incomplete: 1023 of 1024 values arrived"},
      {"no carriage return", "0000\n", "FFT result (real part) incomplete: 1023 of 1024 values arrived"},
      {"a carriage return inside", "0\r00\r", "FFT result (real part) incomplete: 1023 of 1024 values arrived"},
      {"lower-case digits", "000a\r", "FFT result (real part) does not match at the line number 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string block = whole;
    block.replace(0, 5, c.record0);
    m_script.On('r', block);
    const StepResult step = m_f.dlg.OnSpectrumReal();
    const SpectrumPart& part = step.spectrum->re;
    EXPECT_EQ(part.verdict, c.verdict);
    const bool value = c.record0 == "000a\r";
    EXPECT_EQ(part.Has(0), value);
    EXPECT_TRUE(part.Has(1));
    EXPECT_EQ(part.FirstMissing(), value ? 1024 : 0);
    EXPECT_EQ(Judge(step).outcome, value ? StepOutcome::Failed : StepOutcome::Error);
    // The views, the table and the measurements read bins through this.
    EXPECT_EQ(TraceValue(*step.spectrum, Trace::Real, 0).has_value(), value);
  }
}

// Without its reference a part is not verified, whatever the expected array
// held: the verdict says so, and no comparison is made.
TEST_F(HandlerTest, MissingReferenceIsNotAPass) {
  m_script.On('r', SpectrumBlock(std::vector<int>(1024, 0)));
  m_script.On('i', SpectrumBlock(std::vector<int>(1024, 5)));
  EnterTestMode();
  std::string fives;
  for (int i = 0; i < 1024; ++i) fives += Binary16(4);
  // An earlier verification's reference, then the file goes away.
  m_dir.Write("ram_0_real.txt", fives);
  m_f.dlg.OnSpectrumReal();
  EXPECT_EQ(m_f.view.m_spectrum.re.mismatchCount, 1024);
  std::filesystem::remove(m_dir.Path() + "/ram_0_real.txt");
  m_f.dlg.OnSpectrumReal();
  ASSERT_EQ(m_f.view.m_warnings.size(), 1u);
  EXPECT_EQ(m_f.view.m_warnings[0], "ram_0_real.txtが見つかりません。");
  EXPECT_EQ(m_f.view.m_spectrum.re.verdict, "FFT result (real part) not verified: ram_0_real.txt cannot be read");
  EXPECT_EQ(m_f.view.m_spectrum.re.mismatchCount, 0);
  EXPECT_TRUE(Mismatches(m_f.view.m_spectrum, false).empty());
  EXPECT_EQ(m_f.view.m_spectrum.re.verification, Verification::ReferenceUnreadable);

  m_f.dlg.OnSpectrumImag();
  EXPECT_EQ(m_f.view.m_spectrum.im.verdict, "FFT result (imag part) not verified: ram_0_imag.txt cannot be read");
  // Once the file is there the part is verified as usual.
  std::string zeros;
  for (int i = 0; i < 1024; ++i) zeros += Binary16(0);
  m_dir.Write("ram_0_real.txt", zeros);
  m_f.dlg.OnSpectrumReal();
  EXPECT_EQ(m_f.view.m_spectrum.re.verdict, "Congratulation!! FFT result (real part) matches.");
  EXPECT_EQ(m_f.view.m_spectrum.re.verification, Verification::Done);
  // Read afresh each time: a reference emptied or cut since the last match
  // is not read as the values it held then.
  for (const std::string& cut : {std::string(), zeros.substr(0, 17 * 500)}) {
    m_dir.Write("ram_0_real.txt", cut);
    m_f.view.m_warnings.clear();
    m_f.dlg.OnSpectrumReal();
    EXPECT_EQ(m_f.view.m_warnings,
              std::vector<std::string>{"ram_0_real.txt:" + std::to_string(cut.size() / 17 + 1) +
                                       ": the file ends after " + std::to_string(cut.size() / 17) + " of 1024 values"});
    EXPECT_EQ(m_f.view.m_spectrum.re.verification, Verification::ReferenceUnreadable);
  }
}

// Each fetch records its part in the spectrum that the views hand on: how
// many records came, from where, and what they were checked against.
TEST_F(HandlerTest, SpectrumRecordsEachFetchUntilTheNextFft) {
  std::vector<int> re(1024, 7);
  re[1] = -300;
  m_script.On('r', SpectrumBlock(re));
  m_script.On('i', SpectrumBlock(std::vector<int>(1024, 9)).substr(0, 5 * 100 + 4));
  m_f.dlg.OnSpectrumReal();
  EXPECT_EQ(m_f.view.m_spectra, 1);
  Spectrum s = m_f.view.m_spectrum;
  EXPECT_TRUE(s.re.fetched);
  EXPECT_EQ(s.re.arrived, 1024);
  EXPECT_EQ(s.re.values[1], -300);
  EXPECT_GT(s.re.fetchedAtMs, 1'700'000'000'000);
  EXPECT_FALSE(s.im.fetched);
  EXPECT_EQ(s.port, m_board.Path());
  EXPECT_EQ(s.shown, ShownSpectrum::Real);
  EXPECT_FALSE(s.testMode);
  EXPECT_EQ(s.re.verification, Verification::None);

  m_f.dlg.OnSpectrumImag();  // 101 records: the last one without its CR
  s = m_f.view.m_spectrum;
  EXPECT_EQ(s.im.arrived, 101);
  EXPECT_EQ(s.im.values[100], 9);
  EXPECT_EQ(s.re.values[1], -300);  // the other part stays
  m_f.dlg.OnSpectrumAbsolute();
  EXPECT_EQ(m_f.view.m_spectrum.shown, ShownSpectrum::Magnitude);
  EXPECT_EQ(m_f.view.m_spectra, 3);

  m_f.dlg.OnFftExecution();  // a new result: the parts fetched before are gone
  EXPECT_FALSE(m_f.dlg.LastSpectrum().re.fetched);
  EXPECT_FALSE(m_f.dlg.LastSpectrum().im.fetched);
}

// The magnitude view takes the two halves as they stand, however old: after
// an FFT command the parts count as not fetched, yet the classic plot still
// draws the last blocks of both.
TEST_F(HandlerTest, MagnitudeUsesBothHalvesAndVerifiesNothing) {
  std::vector<int> re(1024, 0);
  std::vector<int> im(1024, 0);
  re[0] = 3000;
  im[0] = 4000;
  re[1] = im[1] = -32768;
  re[2] = -1;
  m_script.On('r', SpectrumBlock(re));
  m_script.On('i', SpectrumBlock(im));
  EnterTestMode();
  m_f.dlg.OnSpectrumReal();
  m_f.dlg.OnSpectrumImag();
  m_f.dlg.OnFftExecution();
  Wire();
  const std::size_t warnings = m_f.view.m_warnings.size();
  m_f.dlg.OnSpectrumAbsolute();
  const Spectrum& s = m_f.view.m_spectrum;
  EXPECT_EQ(s.shown, ShownSpectrum::Magnitude);
  EXPECT_FALSE(s.re.fetched);
  EXPECT_EQ(Magnitude(s.re.values[0], s.im.values[0]), 5000.0);
  EXPECT_EQ(Magnitude(s.re.values[1], s.im.values[1]), std::sqrt(2.0 * 32768.0 * 32768.0));
  // Drawn from both halves, and untitled in test mode.
  Spectrum zeros = s;
  zeros.re.values.fill(0);
  EXPECT_NE(m_f.view.m_plot, ClassicPlotImage(zeros));
  Spectrum untitled = s;
  untitled.testMode = false;
  EXPECT_EQ(m_f.view.m_plot, ClassicPlotImage(untitled));
  EXPECT_EQ(m_f.view.m_warnings.size(), warnings);
  EXPECT_EQ(Wire(), "");
  EXPECT_EQ(m_f.view.LastButtons(), Row(ButtonRow::SpectrumAbsolute));
}

TEST_F(HandlerTest, ButtonsFollowTheTableWhateverCameBefore) {
  m_script.On('r', SpectrumBlock({}));
  m_script.On('i', SpectrumBlock({}));
  m_f.dlg.OnSpectrumImag();
  EXPECT_EQ(m_f.view.LastButtons(), Row(ButtonRow::SpectrumImag));
  m_f.dlg.OnSpectrumReal();  // after Imag: Absolute goes off again
  EXPECT_EQ(m_f.view.LastButtons(), Row(ButtonRow::SpectrumReal));
  m_f.dlg.OnSpectrumAbsolute();
  EXPECT_EQ(m_f.view.LastButtons(), Row(ButtonRow::SpectrumAbsolute));
  // The program's table is the one the window always had.
  for (const ButtonRow row : {ButtonRow::Startup, ButtonRow::TestInput, ButtonRow::NormalInput, ButtonRow::FftExecution,
                              ButtonRow::SpectrumReal, ButtonRow::SpectrumImag, ButtonRow::SpectrumAbsolute}) {
    const auto pattern = ButtonPattern(row);
    EXPECT_EQ(std::vector<bool>(pattern.begin(), pattern.end()), ButtonTableRow(row));
  }
}

TEST(Handlers, FetchWithoutABoardWarnsAtOnce) {
  Fixture f({});
  f.dlg.OnSpectrumReal();
  ASSERT_EQ(f.view.m_warnings.size(), 1u);
  EXPECT_NE(f.view.m_warnings[0].find("接続されていません"), std::string::npos);
  EXPECT_EQ(f.clock.m_now, 200);
  EXPECT_EQ(f.view.m_spectrum.re.arrived, 0);
  EXPECT_EQ(f.view.LastButtons(), Row(ButtonRow::SpectrumReal));
  // The commands without a reply still pause and set their rows.
  f.dlg.OnNormalInput();
  EXPECT_EQ(f.clock.m_now, 400);
}

TEST(Handlers, CancelStopsTheUploadAndTheFetchAtOnce) {
  Fixture f({});
  f.clock.m_cancelled = true;
  f.dlg.OnTestInput();
  f.dlg.OnSpectrumReal();
  EXPECT_TRUE(f.view.m_warnings.empty());
  EXPECT_LT(f.clock.m_sleeps.size(), 2u);
}

// A cancelled upload says how far it got and goes back to the start-up row.
TEST_F(HandlerTest, CancelledUploadSaysHowManySamplesWent) {
  int lines = 0;
  m_f.view.m_progressHook = [&](int) {
    if (++lines == 62) m_f.clock.m_cancelled = true;
  };
  WriteZeroSamples();
  m_f.dlg.OnTestInput();
  EXPECT_EQ(Wire().size(), 62u * 6);
  EXPECT_EQ(m_f.view.m_status, "Test Input cancelled: 62 of 1024 samples sent");
  EXPECT_EQ(m_f.view.LastButtons(), Row(ButtonRow::Startup));
}

// The board counts the samples it takes, so a cut upload leaves it part way;
// the next upload chooses the input first, and comes out whole: against the
// board's model, every value of the reference input is where it belongs.
TEST(Upload, AfterACancelTheNextUploadIsWhole) {
  // Pauses take no time; waits for the board are real; a cancel is a flag.
  struct CancellableClock final : IClock {
    void Sleep(int) override {}
    std::int64_t NowMs() override { return inner.NowMs(); }
    bool WaitForInput(CComPort& port, int ms) override { return inner.WaitForInput(port, ms); }
    bool Cancelled() const override { return cancelled; }
    InstantClock inner;
    bool cancelled = false;
  };
  TempDir dir;
  std::string error;
  ASSERT_TRUE(sim::WriteReference(dir.Path(), &error)) << error;
  sim::FirmwareOptions o;
  o.boardId = kId;
  sim::PtyBoard board(o, false);
  ASSERT_TRUE(board.Start(&error)) << error;
  const SerialPortList ports = SerialPortList::FromDevices({board.DevicePath()});
  RecordingView view;
  CancellableClock clock;
  CQuilvaneDlg dlg(view, clock, ports, kId);
  dlg.SetDataDir(dir.Path());
  CComPort port;
  ASSERT_TRUE(port.OpenDevice(board.DevicePath(), kBaud));
  dlg.UseBoard(port);
  view.m_progressHook = [&](int sent) {
    if (sent == 300) clock.cancelled = true;
  };
  const StepResult cut = dlg.OnTestInput();
  EXPECT_EQ(cut.upload->end, UploadEnd::Cancelled);
  EXPECT_EQ(cut.upload->samplesSent, 300);
  view.m_progressHook = nullptr;
  clock.cancelled = false;
  const StepResult again = dlg.OnTestInput();
  EXPECT_TRUE(again.upload->resynchronised);
  EXPECT_EQ(again.upload->samplesSent, 1024);
  dlg.OnFftExecution();
  dlg.OnSpectrumReal();
  EXPECT_EQ(view.m_spectrum.re.verdict, "Congratulation!! FFT result (real part) matches.");
  dlg.OnSpectrumImag();
  EXPECT_EQ(view.m_spectrum.im.verdict, "Congratulation!! FFT result (imag part) matches.");
  // A whole upload leaves nothing to put right: the next one sends no "c".
  EXPECT_FALSE(dlg.OnTestInput().upload->resynchronised);
}

// The same hostile board through the window's handlers, as a person meets
// it: each case warns with what happened, keeps only what arrived, and the
// next part is never taken from a reply that came too late.
TEST(HostileBoard, EachCaseThroughTheHandlers) {
  std::vector<int> re(1024, 0);
  std::vector<int> im(1024, 0);
  re[5] = 1000;
  im[7] = 2000;
  const auto warning = [](const char* part, const char* why, int bytes) {
    return std::string("スペクトル(") + part + ")を最後まで受信できませんでした。 \r\n" + why + " \r\n受信: " +
           std::to_string(bytes) + " / 5120 バイト \r\n";
  };
  const char* stopped = "ターゲットからの応答が途中で止まりました。";
  const char* silent = "ターゲットから応答がありませんでした。";
  const struct {
    Hostility how;
    const char* name;
    int realArrived;
    int imagArrived;
    std::vector<std::string> warnings;
    std::string note;  // one the notes hold, if any
  } cases[] = {
      {Hostility::Short, "short", 600, 600, {warning("実部", stopped, 3000), warning("虚部", stopped, 3000)}, ""},
      {Hostility::Late, "late", 0, 1024, {warning("実部", silent, 0)},
       "imag: 5120 stale bytes drained before the fetch, the first 30 30 30 30 0D 30 30 30 30 0D 30 30 30 30 0D 30"},
      {Hostility::Silent, "silent", 0, 0, {warning("実部", silent, 0), warning("虚部", silent, 0)}, ""},
      {Hostility::Flood, "flood", 1024, 1024, {},
       "real: 1024 records whose fifth byte is not a carriage return, bins 0, 1, 2, 3, 4, 5, 6, 7, ..."},
      {Hostility::Reopen, "reopen", 200, 0,
       {"スペクトル(実部)を最後まで受信できませんでした。 \r\nターゲットとの接続が切れました。 \r\n受信: 1000 / 5120 バイト \r\n",
        "スペクトル(虚部)を最後まで受信できませんでした。 \r\nターゲットとの接続が切れました。 \r\n受信: 0 / 5120 バイト \r\n"},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostileBoard board(c.how, SpectrumBlock(re), SpectrumBlock(im));
    const SerialPortList ports = SerialPortList::FromDevices({board.Path()});
    RecordingView view;
    SystemClock clock;
    CQuilvaneDlg dlg(view, clock, ports, kId);
    dlg.SetFetchBounds({500, 2000});
    // The late block comes while the user reads the warning of its fetch.
    view.m_warningHook = [&](const std::string&) { board.SendLate(); };
    ASSERT_TRUE(dlg.InitMainWindow());
    dlg.OnNormalInput();
    dlg.OnFftExecution();
    dlg.OnSpectrumReal();
    dlg.OnSpectrumImag();
    EXPECT_EQ(view.m_warnings, c.warnings);
    const Spectrum& s = dlg.LastSpectrum();
    EXPECT_EQ(s.re.arrived, c.realArrived);
    EXPECT_EQ(s.im.arrived, c.imagArrived);
    // What arrived is the board's own part, never the late one of the other.
    if (c.how == Hostility::Late) {
      EXPECT_EQ(s.im.values[7], 2000);
      EXPECT_EQ(s.im.values[5], 0);
    }
    if (!c.note.empty()) {
      EXPECT_NE(std::find(view.m_notes.begin(), view.m_notes.end(), c.note), view.m_notes.end());
    }
  }
}

// A board that stops taking input: the upload ends within the write wait
// with the count of samples that really went, never as sent.
TEST(Upload, ALineThatStopsDrainingEndsTheUploadWithTheCount) {
  PtyPeer board;  // answers the probe, then never reads again
  board.Send(kId);
  Fixture f({board.Path()});
  f.dlg.InitMainWindow();
  ASSERT_TRUE(f.dlg.Connected());
  board.FillLine();
  TempDir dir;
  std::string error;
  ASSERT_TRUE(sim::WriteReference(dir.Path(), &error)) << error;
  f.dlg.SetDataDir(dir.Path());
  const StepResult step = f.dlg.OnTestInput();
  const UploadResult& upload = *step.upload;
  EXPECT_EQ(upload.end, UploadEnd::Stalled);
  EXPECT_LT(upload.samplesSent, 1024);
  EXPECT_EQ(f.view.m_status, "Test Input stopped: the board took no more input after " +
                                 std::to_string(upload.samplesSent) + " of 1024 samples");
  EXPECT_EQ(f.view.LastButtons(), Row(ButtonRow::Startup));
}

// A line lost in the middle of an upload ends it at once; the loss is then
// closed, named and turns every button off.
TEST_F(HandlerTest, ALostLineEndsTheUploadAndIsNamed) {
  std::string file;
  for (int i = 0; i < 1024; ++i) file += Binary16(i);
  m_dir.Write("FixedIn.txt", file);
  int lines = 0;
  m_f.view.m_progressHook = [&](int) {
    if (++lines != 10) return;
    m_board.HangUp();
    // The kernel hangs the line up on its own time; the clock here does not
    // pause as a real upload would.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  };
  m_f.dlg.OnTestInput();
  EXPECT_LE(lines, 11);
  EXPECT_TRUE(m_f.dlg.CheckLine());
  EXPECT_FALSE(m_f.dlg.Connected());
  EXPECT_EQ(m_f.view.m_status, "Board lost: " + m_board.Path());
  EXPECT_EQ(m_f.view.LastButtons(), Row(ButtonRow::NoBoard));
  EXPECT_FALSE(m_f.dlg.CheckLine());  // told once
  EXPECT_TRUE(m_f.view.m_warnings.empty());
}

// A port that cannot be opened is named with the reason, once, and the
// search goes on to the next one.
TEST(BoardSearch, PortsThatCannotBeOpenedAreNamedOnce) {
  PtyPeer refused;
  PtyPeer board;
  static std::string s_refused;
  s_refused = refused.Path();
  Fixture f({refused.Path(), board.Path()}, PortContext{nullptr, [](const char* path, int flags) {
                                                        if (path == s_refused) {
                                                          errno = EACCES;
                                                          return -1;
                                                        }
                                                        return ::open(path, flags);
                                                      }});
  // Searched again and again while the board is silent, the port is named once.
  EXPECT_FALSE(f.dlg.FindBoard());
  EXPECT_FALSE(f.dlg.FindBoard());
  board.Send(kId);
  EXPECT_TRUE(f.dlg.FindBoard());
  ASSERT_EQ(f.view.m_portProblems.size(), 1u);
  EXPECT_EQ(f.view.m_portProblems[0].rfind(refused.Path() + ": permission denied", 0), 0u);
}

// Every port of the list is searched, however long it is: a board past the
// 255th is found. A search of more than 64 ports says how many it probes,
// once while the list stays the same.
TEST(BoardSearch, EveryListedPortIsSearchedAndALongSearchIsNoted) {
  const struct {
    std::size_t ports;
    std::vector<std::string> notes;
  } cases[] = {{64, {}},
               {65, {"searching 65 serial ports for the board"}},
               {300, {"searching 300 serial ports for the board"}}};
  for (const auto& c : cases) {
    PtyPeer board;
    std::vector<std::string> paths;
    for (std::size_t k = 0; k + 1 < c.ports; ++k) paths.push_back("/nonexistent/ttyUSB" + std::to_string(k));
    paths.push_back(board.Path());  // the last one
    Fixture f(paths);
    for (int search = 0; search < 2; ++search) {
      board.Send(kId);
      ASSERT_TRUE(f.dlg.FindBoard()) << c.ports;
      EXPECT_EQ(f.dlg.PortPath(), board.Path()) << c.ports;
      EXPECT_EQ(board.ReceivedAtLeast(1), "p") << c.ports;
    }
    EXPECT_EQ(f.view.m_notes, c.notes) << c.ports;
    EXPECT_TRUE(f.view.m_portProblems.empty()) << c.ports;  // missing devices are no problem to tell
  }
}

// Pulling and putting back the cable many times leaves no descriptor or
// thread behind.
TEST(BoardSearch, UnplugAndReplugCyclesLeakNothing) {
  const auto count = [](const char* dir) {
    return std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator());
  };
  sim::FirmwareOptions o;
  o.boardId = kId;
  sim::PtyBoard board(o, false);
  std::string error;
  ASSERT_TRUE(board.Start(&error)) << error;
  SerialPortList ports = SerialPortList::FromDevices({board.DevicePath()});
  RecordingView view;
  SystemClock clock;
  CQuilvaneDlg dlg(view, clock, ports, kId);
  ASSERT_TRUE(dlg.FindBoard());
  long fds = 0;
  long threads = 0;
  for (int cycle = 0; cycle < 50; ++cycle) {
    board.Unplug();
    for (int k = 0; k < 50 && !dlg.CheckLine(); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(dlg.Connected()) << cycle;
    ASSERT_TRUE(board.Replug(&error)) << error;
    ports = SerialPortList::FromDevices({board.DevicePath()});
    ASSERT_TRUE(dlg.Reconnect()) << cycle;
    if (cycle == 0) {
      fds = count("/proc/self/fd");
      threads = count("/proc/self/task");
    }
  }
  EXPECT_EQ(count("/proc/self/fd"), fds);
  EXPECT_EQ(count("/proc/self/task"), threads);
  EXPECT_EQ(view.m_status.rfind("Board lost: /dev/pts/", 0), 0u);
}

TEST(SystemCommand, MaskedAboutOpensTheBoxEverythingElseIsDefault) {
  Fixture f({});
  for (unsigned cmd = 0x0010; cmd <= 0x001F; ++cmd) f.dlg.OnSystemCommand(cmd, 0);
  EXPECT_EQ(f.view.m_aboutBoxes, 16);
  for (const unsigned cmd : {0x000Fu, 0x0020u, 0xF060u, 0xF010u, 0x0110u}) f.dlg.OnSystemCommand(cmd, 7);
  EXPECT_EQ(f.view.m_aboutBoxes, 16);
  EXPECT_EQ(f.view.m_defaultCommands, (std::vector<unsigned>{0x000F, 0x0020, 0xF060, 0xF010, 0x0110}));
}

TEST(SystemCommand, AboutItemNeedsAText) {
  EXPECT_TRUE(AboutMenuEntries("").empty());
  EXPECT_EQ(AboutMenuEntries(kAboutMenuText),
            (std::vector<std::string>{std::string(kMenuSeparator), std::string(kAboutMenuText)}));
}

TEST(FetchWarning, SaysWhichPartHowFarAndWhy) {
  const struct {
    char command;
    BlockWaitEnd end;
    int received;
    const char* reason;
  } cases[] = {{'r', BlockWaitEnd::NotOpen, 0, "ターゲットが接続されていません。 \r\n"},
               {'i', BlockWaitEnd::LineLost, 2000, "ターゲットとの接続が切れました。 \r\n"},
               {'r', BlockWaitEnd::Idle, 3000, "ターゲットからの応答が途中で止まりました。 \r\n"},
               {'i', BlockWaitEnd::Timeout, 5119, "ターゲットからの応答が時間内に終わりませんでした。 \r\n"},
               // No reply at all is told apart from one that stopped.
               {'r', BlockWaitEnd::Idle, 0, "ターゲットから応答がありませんでした。 \r\n"},
               {'i', BlockWaitEnd::Timeout, 0, "ターゲットから応答がありませんでした。 \r\n"}};
  for (const auto& c : cases) {
    BlockResult block;
    block.command = c.command;
    block.end = c.end;
    block.bytes.assign(static_cast<std::size_t>(c.received), '0');
    const std::string text = FetchWarningText(block);
    const std::string part = c.command == 'r' ? "実部" : "虚部";
    EXPECT_EQ(text, "スペクトル(" + part + ")を最後まで受信できませんでした。 \r\n" + c.reason + "受信: " +
                        std::to_string(c.received) + " / 5120 バイト \r\n");
  }
}

// The search at once chooses what the one-by-one search chose: the first
// candidate in order that identifies within the probe's pause.
TEST(BoardSearch, AllAtOnceChoosesWhatOneByOneChose) {
  enum Kind { Board, Silent, Late, Garbage };
  const struct {
    const char* what;
    std::vector<Kind> candidates;
    int chosen;  // index, -1 for none
    std::size_t boards;
  } cases[] = {{"board first", {Board, Silent, Silent}, 0, 1},
               {"board last", {Silent, Garbage, Silent, Board}, 3, 1},
               {"two boards", {Silent, Board, Board}, 1, 2},
               {"none", {Silent, Garbage}, -1, 0},
               {"a late reply", {Late, Board}, 1, 1}};
  for (const auto& c : cases) {
    std::vector<std::unique_ptr<sim::PtyBoard>> boards;
    std::vector<std::string> paths;
    for (const Kind k : c.candidates) {
      sim::FirmwareOptions o;
      o.boardId = k == Garbage ? "NOTABOARD" : kId;
      o.silent = k == Silent;
      o.idDelayMs = k == Late ? 250 : 0;
      boards.push_back(std::make_unique<sim::PtyBoard>(o, false));
      std::string error;
      ASSERT_TRUE(boards.back()->Start(&error)) << error;
      paths.push_back(boards.back()->DevicePath());
    }
    const SerialPortList ports = SerialPortList::FromDevices(paths);
    SystemClock clock;
    const std::vector<FoundBoard> found = ProbeAll(ports, {}, clock, kId, nullptr, nullptr);
    ASSERT_EQ(found.size(), c.boards) << c.what;
    if (c.chosen >= 0) {
      EXPECT_EQ(found.front().port->DevicePath(), paths[static_cast<std::size_t>(c.chosen)]) << c.what;
    }
  }
}

// A remote client that leaves cuts its own job on the board's thread and
// nobody else's: the window's fetch under way goes on.
TEST(BoardControllerJobs, AnInterruptCutsOnlyItsOwnersJob) {
  PtyPeer board;  // it never answers: a fetch waits until it is cut
  NamedPorts ports({board.Path()});
  RecordingView view;
  QThread thread;
  auto* controller = new BoardController(view, ports, kId, {}, {}, {});
  controller->moveToThread(&thread);
  QObject::connect(&thread, &QThread::finished, controller, &QObject::deleteLater);
  thread.start();

  std::atomic<bool> fetching{false};
  std::atomic<bool> ownerCut{false};
  std::atomic<int> ended{0};
  std::atomic<bool> cutAfterOwnersTurn{false};
  const auto job = [&](CQuilvaneDlg& dlg, PortSource&) {
    CComPort port;
    if (!port.OpenDevice(board.Path(), kBaud)) return;
    dlg.UseBoard(port);
    dlg.SetFetchBounds({600000, 600000});
    fetching = true;
    const StepResult step = dlg.OnSpectrumReal();
    cutAfterOwnersTurn = step.block->end == BlockWaitEnd::Cancelled && ownerCut.load();
    fetching = false;
    ++ended;
  };
  controller->Post(job, 7);
  ASSERT_TRUE(WaitFor([&] { return fetching.load(); }, 10000));
  controller->InterruptOwner(8);  // another client leaves
  controller->InterruptOwner(0);  // nobody's
  ownerCut = true;
  controller->InterruptOwner(7);
  ASSERT_TRUE(WaitFor([&] { return ended.load() == 1; }, 10000));
  EXPECT_TRUE(cutAfterOwnersTurn);

  controller->Close();
  thread.quit();
  thread.wait();
}
