// The live run's frame loop through the dialog's handlers, against a
// scripted board and a clock that does not sleep.
#include <gtest/gtest.h>

#include "ClassicPlot.h"
#include "LiveRun.h"
#include "Reference.h"
#include "TestSupport.h"

using namespace quilvane;
using namespace quilvane::test;

namespace {

std::vector<std::pair<int, bool>> Row(ButtonRow row) { return ButtonCalls(row); }

class LiveTest : public ::testing::Test {
 protected:
  LiveTest()
      : m_cd(m_dir.Path()),
        m_script(m_board),
        m_ports(SerialPortList::FromDevices({m_board.Path()})),
        m_dlg(m_view, m_clock, m_ports, "TWFFT1024"),
        m_live(m_dlg, m_clock) {
    m_clock.m_board = &m_script;
    m_script.Send("TWFFT1024");
    m_dlg.InitMainWindow();
    EXPECT_TRUE(m_dlg.Connected());
    std::vector<int> re(1024, 0);
    re[40] = 8000;
    re[39] = re[41] = 4000;
    m_script.On('r', SpectrumBlock(re));
    m_script.On('i', SpectrumBlock(std::vector<int>(1024, 0)));
    m_script.Wire();
    m_clock.m_sleeps.clear();
  }

  // What the board received since the probe.
  std::string Wire() { return m_script.Wire().substr(1); }

  LiveEnd Run(int frames) {
    return m_live.Run(frames, [this](const LiveFrame& f) { m_frames.push_back(f); });
  }

  TempDir m_dir;
  ScopedChdir m_cd;
  PtyPeer m_board;
  ScriptedBoard m_script;
  SerialPortList m_ports;
  RecordingView m_view;
  FakeClock m_clock;
  CQuilvaneDlg m_dlg;
  CLiveRun m_live;
  std::vector<LiveFrame> m_frames;
};

}  // namespace

TEST_F(LiveTest, FramesAreTheHandlersInOrderWithTheAdInputChosenFirst) {
  EXPECT_EQ(Run(2), LiveEnd::Done);
  EXPECT_EQ(Wire(), "cfrifri");
  // Every pause is the handlers' own: "c", then per frame "f", "r", "i".
  EXPECT_EQ(m_clock.m_sleeps, std::vector<int>(7, 200));
  ASSERT_EQ(m_frames.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    const LiveFrame& f = m_frames[k];
    EXPECT_EQ(f.number, static_cast<int>(k) + 1);
    EXPECT_EQ(f.periodMs, 600);
    EXPECT_EQ(f.realBytes, 5120);
    EXPECT_EQ(f.imagBytes, 5120);
    EXPECT_FALSE(f.bad);
    ASSERT_TRUE(f.peak);
    EXPECT_EQ(f.peak->bin, 40);
    EXPECT_EQ(f.spectrum.shown, ShownSpectrum::Magnitude);
    EXPECT_TRUE(f.spectrum.average.empty());  // averaging is off by default
  }
  EXPECT_EQ(m_view.LastButtons(), Row(ButtonRow::SpectrumAbsolute));
  EXPECT_TRUE(m_view.m_warnings.empty());
  // The classic plot shows the frame's magnitude.
  EXPECT_EQ(m_view.m_spectrum.shown, ShownSpectrum::Magnitude);
  EXPECT_EQ(Magnitude(m_view.m_spectrum.re.values[40], m_view.m_spectrum.im.values[40]), 8000.0);
  EXPECT_EQ(m_view.m_plot, ClassicPlotImage(m_view.m_spectrum));

  // The A/D input is still chosen: no "c" this time.
  Run(1);
  EXPECT_EQ(Wire(), "cfrifrifri");
  // After the test input it is chosen again, and verification is off.
  std::string zeros;
  for (int i = 0; i < 1024; ++i) zeros += sim::BinaryDigits(0) + "\n";
  m_dir.Write("FixedIn.txt", zeros);
  m_dlg.OnTestInput();
  Run(1);
  const std::string wire = Wire();
  EXPECT_EQ(wire.substr(wire.size() - 4), "cfri");
  EXPECT_FALSE(m_view.m_spectrum.testMode);
}

TEST_F(LiveTest, StopTakesEffectBetweenCommandsAndEndsInTheAbsoluteRow) {
  m_dlg.OnNormalInput();
  m_script.Wire();
  m_view.m_onSpectrum = [this](const Spectrum& s) {
    if (s.shown == ShownSpectrum::Real) m_live.Stop();
  };
  EXPECT_EQ(Run(0), LiveEnd::Stopped);
  EXPECT_EQ(Wire(), "cfr");  // the real block was read whole, and nothing after it
  EXPECT_TRUE(m_frames.empty());
  EXPECT_TRUE(m_dlg.LastSpectrum().re.fetched);
  EXPECT_EQ(m_dlg.LastSpectrum().re.arrived, kBinCount);
  EXPECT_EQ(m_view.LastButtons(), Row(ButtonRow::SpectrumAbsolute));
  EXPECT_FALSE(m_live.Running());
}

TEST_F(LiveTest, ThreeBadFramesInARowStopTheRunWithoutABoxPerFrame) {
  m_script.On('i', SpectrumBlock(std::vector<int>(1024, 0)).substr(0, 1000));
  EXPECT_EQ(Run(0), LiveEnd::BadFrames);
  ASSERT_EQ(m_frames.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_TRUE(m_frames[static_cast<std::size_t>(k)].bad);
    EXPECT_EQ(m_frames[static_cast<std::size_t>(k)].imagBytes, 1000);
    EXPECT_EQ(m_frames[static_cast<std::size_t>(k)].badFrames, k + 1);
  }
  EXPECT_TRUE(m_view.m_warnings.empty());
  EXPECT_EQ(LiveEndWarning(LiveEnd::BadFrames),
            "Live run stopped: three frames in a row ended without a full block.");
  EXPECT_EQ(m_view.LastButtons(), Row(ButtonRow::SpectrumAbsolute));
  // Outside a live run a short block warns as before.
  m_dlg.OnSpectrumImag();
  EXPECT_EQ(m_view.m_warnings.size(), 1u);
}

TEST_F(LiveTest, ALostLineStopsTheRunAtOnce) {
  m_view.m_onSpectrum = [this](const Spectrum& s) {
    if (s.shown == ShownSpectrum::Magnitude) m_board.HangUp();
  };
  EXPECT_EQ(Run(0), LiveEnd::LineLost);
  EXPECT_EQ(m_frames.size(), 1u);
  EXPECT_TRUE(m_view.m_warnings.empty());
  EXPECT_EQ(LiveEndWarning(LiveEnd::LineLost), "Live run stopped: the line to the board was lost.");
  EXPECT_EQ(m_view.LastButtons(), Row(ButtonRow::SpectrumAbsolute));
}

TEST_F(LiveTest, AveragingAndHoldsTravelWithEachFrame) {
  m_live.SetAveraging({AverageMode::Linear, 2, 0});
  m_live.SetHolds(true, true);
  int frame = 0;
  m_view.m_onSpectrum = [&](const Spectrum& s) {
    // The second frame's real part is twice as large at bin 40.
    if (s.shown == ShownSpectrum::Magnitude && ++frame == 1) {
      std::vector<int> re(1024, 0);
      re[40] = 16000;
      m_script.On('r', SpectrumBlock(re));
    }
  };
  EXPECT_EQ(Run(2), LiveEnd::Done);
  ASSERT_EQ(m_frames.size(), 2u);
  const Spectrum& s = m_frames[1].spectrum;
  ASSERT_EQ(s.average.size(), 1024u);
  EXPECT_DOUBLE_EQ(s.average[40], std::sqrt((8000.0 * 8000 + 16000.0 * 16000) / 2));
  EXPECT_EQ(s.maxHold[40], 16000.0);
  EXPECT_EQ(s.minHold[40], 8000.0);
  EXPECT_EQ(s.minHold[39], 0.0);
  // The peak is the averaged magnitude's.
  ASSERT_TRUE(m_frames[1].peak);
  EXPECT_EQ(m_frames[1].peak->bin, 40);
  EXPECT_NEAR(m_frames[1].peak->levelCounts, s.average[40], s.average[40] * 0.2);
  // Reset, asked during a frame, clears the average and holds from the next
  // frame on; a hold that is not kept is not handed on.
  m_frames.clear();
  frame = 0;
  m_live.SetHolds(true, false);
  m_view.m_onSpectrum = [&](const Spectrum& sp) {
    if (sp.shown == ShownSpectrum::Magnitude && ++frame == 1) {
      m_live.Reset();
      std::vector<int> re(1024, 0);
      re[40] = 4000;
      m_script.On('r', SpectrumBlock(re));
    }
  };
  EXPECT_EQ(Run(2), LiveEnd::Done);
  ASSERT_EQ(m_frames.size(), 2u);
  EXPECT_EQ(m_frames[0].spectrum.maxHold[40], 16000.0);
  EXPECT_EQ(m_frames[1].spectrum.maxHold[40], 4000.0);
  EXPECT_DOUBLE_EQ(m_frames[1].spectrum.average[40], 4000.0);
  EXPECT_TRUE(m_frames[1].spectrum.minHold.empty());
}
