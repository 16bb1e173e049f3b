/*
 * Drives the simulated board from the inside out: the firmware by single bytes, its signal source
 * and its command line directly, and last the whole board through a pseudo-terminal that the
 * program's own port class opens. The firmware answers a byte with chunks that carry bytes, a
 * delay and a hang-up mark, and it keeps samples, input mode and the last transform between bytes.
 * So the order of commands matters: "t" lines or "c" choose the input, "f" transforms, and "r" and
 * "i" then fetch the two parts of that result. Expected values come mostly from running the same
 * fixed-point transform on the firmware's own samples.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>

#include "Encodings.h"
#include "FixedFft.h"
#include "ComPort.h"
#include "Firmware.h"
#include "Measurements.h"
#include "Protocol.h"
#include "PtyBoard.h"
#include "Reference.h"
#include "SimOptions.h"
#include "TestSupport.h"

using namespace quilvane;
using namespace quilvane::sim;

namespace {

// Joins the bytes and drops delays and hang-ups, so two replies that differ in timing alone
// compare equal. A test of the timing has to look at the chunks themselves.
std::string Text(const std::vector<ReplyChunk>& chunks) {
  std::string out;
  for (const auto& c : chunks) out.append(c.bytes.begin(), c.bytes.end());
  return out;
}

// The firmware keeps its state between calls, so a command sequence may be spread over several of
// them.
std::string Feed(Firmware& fw, const std::string& bytes) {
  std::string out;
  for (const char b : bytes) out += Text(fw.OnByte(static_cast<std::uint8_t>(b)));
  return out;
}

}  // namespace

TEST(Firmware, AnswersTheProtocol) {
  FirmwareOptions options;
  options.boardId = "TWFFT1024";
  Firmware fw(options);
  EXPECT_EQ(Feed(fw, "p"), "TWFFT1024");
  EXPECT_EQ(Feed(fw, "c"), "");
  // Test lines become samples 0, 1, ... in order.
  EXPECT_EQ(Feed(fw, "t7FFF\rt8000\rtFFFF\rt000A\r"), "");
  EXPECT_TRUE(fw.TestInput());
  // The four hex digits are 16-bit two's complement: 7FFF is 32767, 8000 is -32768 and FFFF is -1.
  EXPECT_EQ(fw.Samples()[0], 32767);
  EXPECT_EQ(fw.Samples()[1], -32768);
  EXPECT_EQ(fw.Samples()[2], -1);
  EXPECT_EQ(fw.Samples()[3], 10);
  EXPECT_EQ(Feed(fw, "f"), "");
  const std::string real = Feed(fw, "r");
  // 1024 bins of five bytes: four hex digits and a carriage return. Bin k starts at byte 5 * k,
  // and its carriage return is at 5 * k + 4.
  ASSERT_EQ(real.size(), 5120u);
  FftVector re{};
  FftVector im{};
  // The expected spectrum is made from all the samples the firmware holds, so the test need not
  // know what stands behind the four it sent.
  FixedPointFft(fw.Samples(), re, im);
  for (int k = 0; k < kFftSize; ++k) {
    ASSERT_EQ(ParseHex4(real.data() + 5 * k), re[static_cast<std::size_t>(k)]);
    ASSERT_EQ(real[static_cast<std::size_t>(5 * k + 4)], '\r');
  }
  EXPECT_EQ(Feed(fw, "i"), Text({{0, EncodeBlock(im, false), false}}));
  EXPECT_EQ(Feed(fw, "c"), "");
  EXPECT_FALSE(fw.TestInput());
}

TEST(Firmware, FaultsShapeTheReply) {
  // Builds a new board for each fault, so nothing of one case reaches the next, and returns the
  // raw chunks because some faults show in their delay or hang-up mark.
  auto reply = [](BlockFault fault, int bytes) {
    FirmwareOptions o;
    o.boardId = "TWFFT1024";
    o.blockFault = fault;
    o.faultBytes = bytes;
    Firmware fw(o);
    std::vector<ReplyChunk> all;
    for (const char b : std::string("ft0001\rfr")) {
      auto chunks = fw.OnByte(static_cast<std::uint8_t>(b));
      all.insert(all.end(), chunks.begin(), chunks.end());
    }
    return all;
  };
  EXPECT_TRUE(reply(BlockFault::NoReply, 0).empty());
  EXPECT_EQ(Text(reply(BlockFault::Short, 3000)).size(), 3000u);
  // The whole block of 5120 bytes and 37 more.
  EXPECT_EQ(Text(reply(BlockFault::Extra, 37)).size(), 5157u);
  EXPECT_EQ(Text(reply(BlockFault::Stale, 13)), std::string(13, '?') + std::string(13, '?') +
                                                     Text(reply(BlockFault::None, 0)));
  const auto split = reply(BlockFault::Split, 0);
  ASSERT_EQ(split.size(), 4u);
  EXPECT_EQ(split[1].delayMs, 300);
  // The split changes when the bytes come, not what they are: joined, the four chunks give the
  // plain block.
  EXPECT_EQ(Text(split), Text(reply(BlockFault::None, 0)));
  const auto hangup = reply(BlockFault::Hangup, 2000);
  ASSERT_EQ(hangup.size(), 1u);
  EXPECT_TRUE(hangup[0].hangUp);
  EXPECT_EQ(hangup[0].bytes.size(), 2000u);
  const std::string lower = Text(reply(BlockFault::Lowercase, 0));
  EXPECT_EQ(lower.find_first_of("ABCDEF"), std::string::npos);
}

TEST(Firmware, ProbeFaults) {
  FirmwareOptions o;
  o.boardId = "TWFFT1024";
  o.idPrefix = "xyz";
  o.idDelayMs = 150;
  Firmware late(o);
  const auto chunks = late.OnByte('p');
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0].delayMs, 150);
  EXPECT_EQ(Text(chunks), "xyzTWFFT1024");
  // Starts again from the defaults, so the prefix and the delay of the first case do not hide
  // whether the garbling works by itself.
  o = {};
  o.boardId = "TWFFT1024";
  o.idGarbled = true;
  Firmware garbled(o);
  EXPECT_NE(Feed(garbled, "p"), "TWFFT1024");
  o.silent = true;
  Firmware silent(o);
  EXPECT_EQ(Feed(silent, "pcfri"), "");
}

TEST(AdSignal, SteadyTonesContinueAndSweepsBounceAcrossTheBand) {
  AdSignal spec;
  spec.tones = {{1234.5, 10000.0}};
  spec.gaussianRms = 0;
  spec.harmonics.clear();
  std::mt19937 rng(1);
  const std::vector<double> phases = {0.3};
  // The window that starts at sample 5000 is the same sine, carried on.
  const FftVector w = SignalWindow(spec, 5000, phases, rng);
  for (int n = 0; n < 1024; n += 97) {
    const double want = 10000.0 * std::sin(0.3 + 2 * std::numbers::pi * 1234.5 * (5000 + n) / 97700.0);
    EXPECT_NEAR(w[static_cast<std::size_t>(n)], want, 1.0) << n;
  }
  // The sweep turns at 10000 Hz and at 100 Hz. Up from 3500 at 1000 Hz/s it is at the top after
  // 6.5 s, and a second later back at 9000. Down, it reaches 100 after 3.4 s and 1100 after 4.4 s.
  // A full trip is 2 * 9900 / 1000 = 19.8 s, so the last row is at the top again.
  const struct {
    double hz, rate, seconds, at;
  } sweeps[] = {{3500, 1000, 0, 3500},  {3500, 1000, 6.5, 10000}, {3500, 1000, 7.5, 9000},
                {3500, -1000, 3.4, 100}, {3500, -1000, 4.4, 1100}, {3500, 1000, 6.5 + 19.8, 10000}};
  for (const auto& c : sweeps) {
    EXPECT_NEAR(SweptFrequency({c.hz, 1.0, c.rate}, c.seconds), c.at, 1e-6) << c.rate << " " << c.seconds;
  }
}

TEST(AdSignal, EachFftTakesANewWindowByTimeOrByCount) {
  FirmwareOptions o;
  o.boardId = "TWFFT1024";
  o.signal.tones = {{3500, 9000, 1000}};
  o.signal.noise = 0;
  // Without a clock: one window after another, the same on every run.
  Firmware a(o);
  // Two boards with equal options must give equal windows, which is what makes runs without a
  // clock repeatable.
  Firmware b(o);
  Feed(a, "cf");
  Feed(b, "cf");
  const FftVector first = a.Samples();
  EXPECT_EQ(first, b.Samples());
  Feed(a, "f");
  EXPECT_NE(a.Samples(), first);
  // With a clock, the window is where the signal is at that time: two
  // seconds on, the sweeping tone has moved 2 kHz up.
  Firmware timed(o);
  double now = 2.0;
  timed.SetClock([&now] { return now; });
  Feed(timed, "cf");
  std::vector<double> mag(1024);
  FftVector re{};
  FftVector im{};
  FixedPointFft(timed.Samples(), re, im);
  // The search leaves out bin 0, the constant part, and stops below 512, because the upper half of
  // a real signal's spectrum mirrors the lower.
  int peak = 1;
  for (int k = 1; k < 512; ++k) {
    if (std::hypot(re[static_cast<std::size_t>(k)], im[static_cast<std::size_t>(k)]) >
        std::hypot(re[static_cast<std::size_t>(peak)], im[static_cast<std::size_t>(peak)])) {
      peak = k;
    }
  }
  // A bin is 97700 / 1024 Hz wide. After two seconds the tone is at 3500 + 2 * 1000 = 5500 Hz,
  // between bins 57 and 58, so the tolerance is a little over one bin.
  EXPECT_NEAR(peak * 95.41015625, 5500, 100);
  o.realTimeAdc = false;  // --still: the clock is not looked at
  Firmware still(o);
  still.SetClock([&now] { return now; });
  Feed(still, "cf");
  EXPECT_EQ(still.Samples(), first);
}

// What a new user first measures must read as a good converter, window
// after window, and the earlier signal stays one option away.
TEST(AdSignal, TheDefaultToneMeasuresAsAGoodConverter) {
  FirmwareOptions o;
  o.boardId = "TWFFT1024";
  // Windows go by count here, so the figures do not depend on how fast the test runs.
  o.realTimeAdc = false;
  Firmware fw(o);
  for (int window = 0; window < 8; ++window) {
    Feed(fw, window == 0 ? "cf" : "f");
    Spectrum s;
    FftVector re{};
    FftVector im{};
    FixedPointFft(fw.Samples(), re, im);
    for (auto [part, values] : {std::pair{&s.re, &re}, std::pair{&s.im, &im}}) {
      // Fills in by hand what a fetch would leave behind: both parts marked as fetched, with all
      // their bins arrived.
      part->fetched = true;
      part->arrived = kBinCount;
      std::copy(values->begin(), values->end(), part->values.begin());
    }
    const MeasureOutcome outcome = Measure(s);
    ASSERT_TRUE(outcome.measurement) << window;
    const Measurement& m = *outcome.measurement;
    EXPECT_TRUE(m.coherent) << window;
    EXPECT_NEAR(m.fundamentalHz, 11 * kBinHz, 0.5) << window;
    // The limits hold from both sides, so a tone without noise fails as well as a poor one. At the
    // usual 6.02 dB a bit plus 1.76 dB, 70 dB is about 11.3 bits, in line with the ENOB limits
    // below.
    EXPECT_GT(m.snrDb, 70.0) << window;
    EXPECT_LT(m.snrDb, 85.0) << window;
    EXPECT_GT(m.enobBits, 11.0) << window;
    EXPECT_LT(m.enobBits, 13.5) << window;
    EXPECT_LT(m.thdDbc, -70.0) << window;
  }

  SimCommandLine sweep;
  std::string error;
  ASSERT_TRUE(ParseSimCommandLine({"--signal", "sweep", "--seed", "4"}, "TWFFT1024", sweep, &error)) << error;
  EXPECT_EQ(sweep.firmware.signal.tones.size(), 3u);
  EXPECT_EQ(sweep.firmware.signal.noise, SweepSignal().noise);
  EXPECT_EQ(sweep.firmware.signal.seed, 4u);
}

TEST(Firmware, CorruptedBinsComeBackWrong) {
  FirmwareOptions o;
  o.boardId = "TWFFT1024";
  o.signal.noise = 0;
  // Without noise and without a clock both boards sample the same windows, so any difference
  // between their blocks comes from the corruption.
  o.realTimeAdc = false;
  Firmware good(o);
  o.corrupt = {{37, true, false}, {5, false, true}};
  Firmware bad(o);
  const std::string goodReal = Feed(good, "cfr");
  const std::string goodImag = Feed(good, "i");
  const std::string badReal = Feed(bad, "cfr");
  const std::string badImag = Feed(bad, "i");
  for (int bin = 0; bin < 1024; ++bin) {
    const auto at = [bin](const std::string& block) { return block.substr(static_cast<std::size_t>(bin) * 5, 5); };
    // Checks both directions at once: bin 37 must differ, and no other bin may. Bin 5 is corrupted
    // in the imaginary part alone, so it has to match here.
    EXPECT_EQ(at(goodReal) != at(badReal), bin == 37) << bin;
    EXPECT_EQ(at(goodImag) != at(badImag), bin == 5) << bin;
  }
}

TEST(Reference, CommittedSampleFilesAreWhatTheModelMakes) {
  const std::string source = QUILVANE_SOURCE_DIR;
  quilvane::test::TempDir dir;
  std::string error;
  ASSERT_TRUE(WriteReference(dir.Path(), &error)) << error;
  for (const char* name : {"FixedIn.txt", "ram_0_real.txt", "ram_0_imag.txt"}) {
    std::ifstream fresh(dir.Path() + "/" + name);
    std::ifstream committed(source + "/data/" + name);
    std::stringstream a;
    std::stringstream b;
    a << fresh.rdbuf();
    b << committed.rdbuf();
    const std::string made = a.str();
    // A committed file that cannot be opened reads as empty and fails here too. After a change to
    // the model the files under data have to be written again.
    EXPECT_EQ(made, b.str()) << name;
    EXPECT_EQ(std::count(made.begin(), made.end(), '\n'), 1024) << name;
  }
}

TEST(SimCommandLine, ParsesOptionsAndRefusesBadOnes) {
  SimCommandLine cmd;
  std::string error;
  ASSERT_TRUE(ParseSimCommandLine({"--paced", "--fault", "short:100", "--tone", "500:1000", "--tone",
                                   "900:20:-250", "--latency", "30", "--still", "--link", "/tmp/b",
                                   "--unplug-after", "700", "--replug-after", "900", "--corrupt", "37",
                                   "--corrupt", "5:both", "--firmware-fault", "swap-re-im", "--firmware-fault",
                                   "stage-unscaled:3"},
                                  "TWFFT1024", cmd, &error));
  EXPECT_FALSE(cmd.firmware.realTimeAdc);
  EXPECT_EQ(cmd.link, "/tmp/b");
  EXPECT_EQ(cmd.unplugAfterMs, 700);
  EXPECT_EQ(cmd.replugAfterMs, 900);
  EXPECT_TRUE(cmd.firmware.fft.swapParts);
  EXPECT_EQ(cmd.firmware.fft.unscaledStage, 3);
  ASSERT_EQ(cmd.firmware.corrupt.size(), 2u);
  // A bin without a part name means the real part; "both" adds the imaginary one.
  EXPECT_TRUE(cmd.firmware.corrupt[0].real && !cmd.firmware.corrupt[0].imag);
  EXPECT_TRUE(cmd.firmware.corrupt[1].real && cmd.firmware.corrupt[1].imag);
  EXPECT_TRUE(cmd.paced);
  EXPECT_EQ(cmd.firmware.blockFault, BlockFault::Short);
  EXPECT_EQ(cmd.firmware.faultBytes, 100);
  ASSERT_EQ(cmd.firmware.signal.tones.size(), 2u);
  EXPECT_EQ(cmd.firmware.signal.tones[0].sweepHzPerSecond, 0.0);
  EXPECT_EQ(cmd.firmware.signal.tones[1].amplitude, 20.0);
  EXPECT_EQ(cmd.firmware.signal.tones[1].sweepHzPerSecond, -250.0);
  EXPECT_EQ(cmd.firmware.latencyMs, 30);
  // A tone given drops the default tone's harmonics; a harmonic given
  // replaces them, whichever comes first.
  for (const std::vector<std::string>& given :
       {std::vector<std::string>{"--tone", "500:100"}, {"--harmonic", "5:60", "--tone", "500:100"},
        {"--tone", "500:100", "--harmonic", "5:60"}}) {
    SimCommandLine c;
    ASSERT_TRUE(ParseSimCommandLine(given, "TWFFT1024", c, &error)) << given[0];
    // The list of two words is the one without --harmonic, so it expects none; the other two
    // expect exactly the one given.
    EXPECT_EQ(c.firmware.signal.harmonics.size(), given.size() == 2 ? 0u : 1u) << given[0];
  }
  // Bin 1024 is one past the last, 1023. A second --fault is refused even when it repeats the
  // first. --signal is refused after --noise, though the test of the default tone has it accepted
  // ahead of --seed.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"--fault", "melt"}, {"--latency"}, {"--latency", "-3"}, {"--tone", "5"},
        {"--tone", "5:1:x"}, {"--corrupt", "1024"}, {"--corrupt", "3:sideways"},
        {"--firmware-fault", "melt"}, {"--bogus"}, {"--fault", "short:100", "--fault", "lowercase"},
        {"--fault", "no-reply", "--fault", "no-reply"}, {"--signal", "chirp"}, {"--noise", "3", "--signal", "sweep"}}) {
    SimCommandLine c;
    EXPECT_FALSE(ParseSimCommandLine(bad, "TWFFT1024", c, &error)) << bad[0];
  }
}

// A pulled cable is a lost line for the program; put back, a new line behind
// the same link answers as a board just powered up.
TEST(PtyBoard, UnplugAndReplugBehindALink) {
  quilvane::test::TempDir dir;
  const std::string link = dir.Path() + "/board";
  FirmwareOptions o;
  o.boardId = "TWFFT1024";
  PtyBoard board(o, false);
  // Set before Start, which makes the link that the next check reads.
  board.SetLink(link);
  std::string error;
  ASSERT_TRUE(board.Start(&error)) << error;
  EXPECT_EQ(std::filesystem::read_symlink(link), board.DevicePath());
  CComPort port;
  ASSERT_TRUE(port.OpenDevice(link, 115200));
  port.Write("p", 1);
  EXPECT_TRUE(port.WaitForInput(2000));

  board.Unplug();
  EXPECT_FALSE(board.Plugged());
  // symlink_status looks at the link itself. A plain exists follows it, and would call a link left
  // behind to a vanished device gone.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
  port.WaitForInput(500);
  EXPECT_TRUE(port.LineLost());
  // An open port keeps its device when opened again, so without this Close the second OpenDevice
  // would return true and still hold the dead line.
  port.Close();

  ASSERT_TRUE(board.Replug(&error)) << error;
  EXPECT_EQ(std::filesystem::read_symlink(link), board.DevicePath());
  ASSERT_TRUE(port.OpenDevice(link, 115200));
  port.Write("p", 1);
  std::string reply;
  // The nine bytes of the id may come in pieces, so they are gathered over at most 20 waits of 100
  // ms. A read that finds nothing adds nothing.
  for (int k = 0; k < 20 && reply.size() < 9; ++k) {
    port.WaitForInput(100);
    char buf[32];
    reply.append(buf, static_cast<std::size_t>(port.Read(buf, sizeof buf)));
  }
  EXPECT_EQ(reply, "TWFFT1024");
}
