// The self-test battery against the simulated board in the process, with a
// clock that does not sleep: the whole battery in a moment.
#include <gtest/gtest.h>

#include <limits>

#include "PtyBoard.h"
#include "SelfTest.h"
#include "Analysis.h"
#include "TestSupport.h"
#include "Vectors.h"

using namespace quilvane;
using namespace quilvane::test;

namespace {

struct BoardInProcess {
  explicit BoardInProcess(dsp::Rounding rounding) {
    sim::FirmwareOptions o;
    o.boardId = "TWFFT1024";
    o.fft.rounding = rounding;
    board = std::make_unique<sim::PtyBoard>(o, false);
    std::string error;
    EXPECT_TRUE(board->Start(&error)) << error;
    ports = SerialPortList::FromDevices({board->DevicePath()});
    dlg = std::make_unique<CQuilvaneDlg>(view, clock, ports, "TWFFT1024");
    CComPort port;
    EXPECT_TRUE(port.OpenDevice(board->DevicePath(), 115200));
    dlg->UseBoard(port);
  }
  std::unique_ptr<sim::PtyBoard> board;
  SerialPortList ports;
  RecordingView view;
  FakeClock clock;
  std::unique_ptr<CQuilvaneDlg> dlg;
};

}  // namespace

TEST(SelfTest, TheModelsBoardPassesTheBatteryBitExact) {
  BoardInProcess b(dsp::Rounding::HalfEven);
  for (const std::string& name : dsp::DefaultBattery()) {
    const SelfTestResult r = RunSelfTestVector(*b.dlg, name, *dsp::MakeVector(name, nullptr), -1);
    EXPECT_TRUE(r.complete) << name;
    EXPECT_TRUE(r.passed) << SelfTestLine(r);
    EXPECT_EQ(r.quality.mismatches, 0) << name;
    EXPECT_LE(r.quality.maxErrorLsb, 4.0) << name;
    EXPECT_EQ(SelfTestLine(r).rfind("selftest " + name + ": bit-exact, max ", 0), 0u) << SelfTestLine(r);
    EXPECT_NE(SelfTestLine(r).find(" LSB, SNR "), std::string::npos) << SelfTestLine(r);
    EXPECT_TRUE(Mismatches(r.spectrum).empty()) << name;
  }
  // Every vector went over the wire as 1024 test lines and the three commands.
  EXPECT_EQ(b.clock.m_sleeps.size(), dsp::DefaultBattery().size() * (1024 + 3));
}

TEST(SelfTest, ABoardThatRoundsDifferentlyFailsBitExactAndPassesWithATolerance) {
  BoardInProcess b(dsp::Rounding::HalfUp);
  int failedBitExact = 0;
  for (const std::string name : {"noise:1", "tone:100.5", "chirp"}) {
    const dsp::FftVector x = *dsp::MakeVector(name, nullptr);
    const SelfTestResult exact = RunSelfTestVector(*b.dlg, name, x, -1);
    failedBitExact += exact.passed ? 0 : 1;
    EXPECT_GT(exact.quality.mismatches, 0) << name;
    // The panel's mismatch list shows the same bins the count says.
    EXPECT_EQ(static_cast<int>(Mismatches(exact.spectrum).size()), exact.quality.mismatches) << name;
    const SelfTestResult tolerant = RunSelfTestVector(*b.dlg, name, x, 2);
    EXPECT_TRUE(tolerant.passed) << SelfTestLine(tolerant);
    EXPECT_NE(SelfTestLine(tolerant).find(" mismatches, max "), std::string::npos);
  }
  EXPECT_EQ(failedBitExact, 3);
}

// The line's figures: the largest error to a tenth of an LSB, an SNR without
// error as inf, one mismatch in the singular.
TEST(SelfTest, LineFigures) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    dsp::VectorQuality quality;
    const char* line;
  };
  for (const Case& c : {Case{{0, 0.0, inf}, "selftest v: bit-exact, max 0.0 LSB, SNR inf dB"},
                        Case{{0, 0.44, 90.31}, "selftest v: bit-exact, max 0.4 LSB, SNR 90.3 dB"},
                        Case{{1, 2.74, 60.0}, "selftest v: 1 mismatch, max 2.7 LSB, SNR 60.0 dB"},
                        Case{{378, 2.0, 60.84}, "selftest v: 378 mismatches, max 2.0 LSB, SNR 60.8 dB"}}) {
    SelfTestResult r;
    r.vector = "v";
    r.quality = c.quality;
    EXPECT_EQ(SelfTestLine(r), c.line);
  }
}
