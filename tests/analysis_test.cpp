/*
 * Tests the spectrum arithmetic from single values up to whole tables: levels in dBFS, record
 * counts, traces, peaks, mismatches with a reference, exported text and averaging over frames.
 * Part builds a fetched spectrum part that may have ended early, Verify gives it a reference, and
 * ToneMagnitudes computes a spectrum whose true frequency is known. Missing data runs through most
 * of the tests: a bin that never came must give nothing, a NaN or an empty cell, and not a zero.
 * The tests share no mutable state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "Averaging.h"
#include "Protocol.h"
#include "Analysis.h"

using namespace quilvane;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A part whose first `arrived` records came in, value v(bin).
template <typename F>
SpectrumPart Part(int arrived, F v) {
  SpectrumPart p;
  p.fetched = true;
  p.arrived = arrived;
  // Bins past `arrived` get a value too, so code that forgets to check `arrived` returns a
  // plausible number and fails the test instead of passing on a zero.
  for (int b = 0; b < kBinCount; ++b) p.values[static_cast<std::size_t>(b)] = v(b);
  return p;
}

// Sets the state and the reference without comparing anything; finding the differences is left to
// the code under test.
void Verify(SpectrumPart& p, const SampleArray& expected) {
  p.verification = Verification::Done;
  p.expected = expected;
}

// Magnitudes of the DFT of a cosine at a fractional bin, optionally Hann-windowed.
std::vector<double> ToneMagnitudes(double bin, bool hann) {
  // A direct sum over all samples for every bin, slow but independent of any FFT code.
  const int n = kBinCount;
  std::vector<double> x(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    // Dividing by n and not n - 1 makes this the periodic form of the Hann window, which suits a
    // DFT of n samples.
    const double w = hann ? 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / n) : 1.0;
    x[static_cast<std::size_t>(i)] = 16000.0 * w * std::cos(2.0 * std::numbers::pi * bin * i / n);
  }
  std::vector<double> mag(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    double re = 0;
    double im = 0;
    for (int i = 0; i < n; ++i) {
      // The phase repeats every n steps, so taking the product modulo n keeps the angle within one
      // turn, where cosine and sine lose no accuracy to large arguments. With n = 1024, k = 3 and
      // i = 500 the product 1500 becomes 476.
      const double a = -2.0 * std::numbers::pi * static_cast<double>((static_cast<long>(k) * i) % n) / n;
      re += x[static_cast<std::size_t>(i)] * std::cos(a);
      im += x[static_cast<std::size_t>(i)] * std::sin(a);
    }
    // After the division by n, a tone exactly on a bin splits its amplitude of 16000 between that
    // bin and its mirror, 8000 each; the Hann window halves that to 4000.
    mag[static_cast<std::size_t>(k)] = std::hypot(re, im) / n;
  }
  return mag;
}

}  // namespace

TEST(Dbfs, FullScaleOneCountAndTheFloor) {
  // Full scale is 32768 counts and the sign is ignored. 1e-9 counts would be far below -120 dBFS
  // and is held at that floor, where zero and NaN also land.
  const struct {
    double counts;
    double dbfs;
  } cases[] = {{32767, 20 * std::log10(32767.0 / 32768.0)},
               {-32768, 0.0},
               {32768 * std::sqrt(2.0), 20 * std::log10(std::sqrt(2.0))},  // two full-scale parts
               {1, -90.30899869919435},
               {-1, -90.30899869919435},
               {0, -120.0},
               {1e-9, -120.0},
               {kNaN, -120.0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(Dbfs(c.counts), c.dbfs) << c.counts;
}

TEST(RecordsArrived, ARecordCountsOnceItsFourDigitsAreIn) {
  // The expected counts follow (bytes + 1) / 5, rounded down and kept within 0 to 1024: 3 bytes
  // give 0, 4 give 1, 9 give 2, and 5119 already give all 1024 because the last record lacks only
  // its fifth byte.
  const std::pair<int, int> cases[] = {{0, 0}, {3, 0}, {4, 1}, {5, 1}, {9, 2}, {3000, 600}, {5119, 1024}, {5120, 1024},
                                       {-1, 0}, {9000, 1024}};
  for (const auto& [bytes, records] : cases) EXPECT_EQ(RecordsArrived(bytes), records) << bytes;
}

TEST(TraceValue, MissingBinsAndUnfetchedPartsGiveNothing) {
  Spectrum s;
  s.re = Part(1024, [](int b) { return b == 5 ? 3000 : -1; });
  EXPECT_EQ(TraceValue(s, Trace::Real, 5), 3000.0);
  EXPECT_FALSE(TraceValue(s, Trace::Imag, 5));       // not fetched
  EXPECT_FALSE(TraceValue(s, Trace::Magnitude, 5));  // needs both parts
  EXPECT_FALSE(TraceValue(s, Trace::ExpectedReal, 5));
  // 3000 and -4000 make a 3-4-5 triangle, so the magnitude at bin 5 is exactly 5000. With 600
  // records in, bin 599 is the last that came and 600 the first that did not.
  s.im = Part(600, [](int b) { return b == 5 ? -4000 : 7; });
  EXPECT_EQ(TraceValue(s, Trace::Magnitude, 5), 5000.0);
  EXPECT_EQ(TraceValue(s, Trace::Imag, 599), 7.0);
  EXPECT_FALSE(TraceValue(s, Trace::Imag, 600));
  EXPECT_FALSE(TraceValue(s, Trace::Magnitude, 600));
  EXPECT_FALSE(TraceValue(s, Trace::Real, 1024));
  EXPECT_FALSE(TraceValue(s, Trace::Real, -1));
  // The list keeps its full length, so an index is still a bin number; a missing bin is NaN here
  // where TraceValue returns no value.
  const std::vector<double> mag = MagnitudeBins(s);
  ASSERT_EQ(mag.size(), 1024u);
  EXPECT_EQ(mag[5], 5000.0);
  EXPECT_TRUE(std::isnan(mag[600]));
}

TEST(FindPeaks, LocalMaximaOfTheFirstZoneLargestFirst) {
  std::vector<double> mag(1024, 1.0);
  mag[0] = 30000;                                  // DC is never a peak
  mag[10] = 100;                                   // a lone peak
  mag[20] = mag[21] = 500;                         // a flat top: its left bin
  mag[30] = 800, mag[29] = 400, mag[31] = kNaN;    // a missing neighbour: no peak
  mag[511] = 50;                                   // the last bin looked at
  mag[600] = 9000;                                 // beyond the first zone
  // The expected order is by level: 500 at bin 20, 100 at bin 10, 50 at bin 511. Bin 29 is no peak
  // because bin 30 is higher, and the background of ones adds none because no such bin exceeds its
  // left neighbour.
  const std::vector<Peak> peaks = FindPeaks(mag, 10);
  std::vector<int> bins;
  for (const Peak& p : peaks) bins.push_back(p.bin);
  EXPECT_EQ(bins, (std::vector<int>{20, 10, 511}));
  EXPECT_EQ(FindPeaks(mag, 2).size(), 2u);
  EXPECT_TRUE(FindPeaks(mag, 0).empty());

  // A peak with equal neighbours sits on its bin, at its own level.
  const Peak& lone = peaks[1];
  EXPECT_DOUBLE_EQ(lone.hz, 10 * kBinHz);
  EXPECT_DOUBLE_EQ(lone.interpolatedHz, 10 * kBinHz);
  EXPECT_DOUBLE_EQ(lone.levelDbfs, Dbfs(100));
  EXPECT_NEAR(lone.levelCounts, 100.0, 1e-9);
  // The flat top's vertex lies half-way, above both bins.
  EXPECT_DOUBLE_EQ(peaks[0].interpolatedHz, 20.5 * kBinHz);
  EXPECT_GT(peaks[0].levelDbfs, Dbfs(500));
}

// A neighbour at or under the floor has no level to fit a parabola to: the
// peak keeps its bin rather than leaning towards the floor's stand-in.
TEST(PeakAt, ANeighbourUnderTheFloorKeepsTheBin) {
  // The floor of -120 dBFS is 32768 / 1000000, about 0.033 counts, so 0, 0.001 and 1e-9 all lie
  // under it while 3 and 300 lie above. One bad neighbour on either side is enough to give up the
  // fit.
  const struct {
    double left, right;
  } cases[] = {{0, 3}, {3, 0}, {0.001, 300}, {300, 1e-9}, {0, 0}, {kNaN, 300}};
  for (const auto& c : cases) {
    std::vector<double> mag(1024, 1.0);
    mag[9] = c.left;
    mag[10] = 1000;
    mag[11] = c.right;
    const Peak p = PeakAt(mag, 10);
    EXPECT_DOUBLE_EQ(p.interpolatedHz, BinHz(10)) << c.left << " " << c.right;
    EXPECT_DOUBLE_EQ(p.levelDbfs, Dbfs(1000)) << c.left << " " << c.right;
  }
  // Neighbours above the floor still place the vertex between the bins.
  std::vector<double> mag(1024, 1.0);
  // In decibels above one count these are 40, 60 and 49.5. The parabola through them has its
  // vertex about 0.16 bin to the right, which is past the 10.1 asked for.
  mag[9] = 100;
  mag[10] = 1000;
  mag[11] = 300;
  EXPECT_GT(PeakAt(mag, 10).interpolatedHz, BinHz(10.1));
}

TEST(FindPeaks, InterpolationFindsAHannWindowedToneBetweenBins) {
  for (const double bin : {100.0, 100.25, 100.5, 37.3, 250.75, 400.1, 3.6}) {
    // The Hann window widens the tone's main lobe to two bins on either side, so both neighbours
    // of the peak lie on it and the fit is close. Without the window the lobe is half as wide and
    // one neighbour falls on a side lobe, hence the looser bound further down.
    const std::vector<Peak> windowed = FindPeaks(ToneMagnitudes(bin, true), 1);
    ASSERT_EQ(windowed.size(), 1u) << bin;
    EXPECT_NEAR(windowed[0].interpolatedHz / kBinHz, bin, 0.05) << bin;
    // Without the window the method is biased, by at most about 0.17 bin away
    // from DC (near it, the tone's image at the negative frequency adds more).
    if (bin < 10) continue;
    const std::vector<Peak> plain = FindPeaks(ToneMagnitudes(bin, false), 1);
    ASSERT_EQ(plain.size(), 1u) << bin;
    EXPECT_NEAR(plain[0].interpolatedHz / kBinHz, bin, 0.18) << bin;
  }
}

TEST(Mismatches, ChosenBinsComeOutAsPartBinExpectedFetched) {
  Spectrum s;
  SampleArray expected{};
  // The reference differs in every bin, so a mismatch reported with the wrong bin's expected value
  // shows up: bin 3 expects 3 - 512 = -509.
  for (int b = 0; b < kBinCount; ++b) expected[static_cast<std::size_t>(b)] = b - 512;
  s.re = Part(1024, [](int b) { return b == 3 ? 77 : b == 700 ? -5 : b - 512; });
  Verify(s.re, expected);
  s.im = Part(1022, [](int b) { return b == 0 ? 1 : b - 512; });  // the last two bins never came
  Verify(s.im, expected);
  const std::vector<Mismatch> all = Mismatches(s);
  ASSERT_EQ(all.size(), 5u);
  // The real part comes first, then the imaginary, each by rising bin. A bin that never arrived
  // counts as a mismatch and has no fetched value.
  const struct {
    bool imag;
    int bin;
    int expected;
    std::optional<int> fetched;
  } want[] = {{false, 3, -509, 77}, {false, 700, 188, -5}, {true, 0, -512, 1}, {true, 1022, 510, {}}, {true, 1023, 511, {}}};
  for (std::size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(all[k].imag, want[k].imag) << k;
    EXPECT_EQ(all[k].bin, want[k].bin) << k;
    EXPECT_EQ(all[k].expected, want[k].expected) << k;
    EXPECT_EQ(all[k].fetched, want[k].fetched) << k;
  }
  // The second argument picks the part: true leaves the three imaginary mismatches.
  EXPECT_EQ(Mismatches(s, true).size(), 3u);
  // A part not compared with a reference has no mismatches to show.
  s.re.verification = Verification::ReferenceUnreadable;
  EXPECT_TRUE(Mismatches(s, false).empty());
}

TEST(SpectrumTable, ColumnsAndEmptyCellsForWhatNeverCame) {
  Spectrum s;
  // Bin 1 is full scale on its own, giving 0 dBFS; bin 2 pairs with the 4000 below for a magnitude
  // of 5000.
  s.re = Part(1024, [](int b) { return b == 1 ? -32768 : b == 2 ? 3000 : 0; });
  s.im = Part(3, [](int b) { return b == 2 ? 4000 : 0; });
  s.shown = ShownSpectrum::Magnitude;
  const std::string csv = SpectrumTable(s, ',');
  EXPECT_EQ(csv.substr(0, csv.find('\n')), "bin,frequency_hz,magnitude,re,im,mag,dbfs");
  // One heading and 1024 rows, each ended by a newline, the last included.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1025);
  EXPECT_NE(csv.find("\n1,95.41015625,32768,-32768,0,32768,0\n"), std::string::npos);
  EXPECT_NE(csv.find("\n2,190.8203125,5000,3000,4000,5000,-16.329598612473983\n"), std::string::npos);
  // The imaginary part ended after three records: no magnitude, no zero.
  EXPECT_NE(csv.find("\n3,286.23046875,,0,,,\n"), std::string::npos);
  // The real part still has its value in the last row; the cells that need the imaginary part are
  // empty, the shown magnitude among them.
  EXPECT_NE(csv.find("\n1023,97604.58984375,,0,,,\n"), std::string::npos);

  // The third column follows the trace shown, so it now repeats the imaginary part, and test mode
  // appends the expected and mismatch columns.
  s.shown = ShownSpectrum::Imag;
  s.testMode = true;
  SampleArray expected{};
  expected[0] = 9;
  // The real part expects 9 at bin 0 and 0 elsewhere, the imaginary part 0 throughout. Bin 2, with
  // 3000 and 4000, therefore differs in both, and bin 3 differs only in the imaginary record that
  // never came.
  Verify(s.re, expected);
  Verify(s.im, SampleArray{});
  const std::string tsv = SpectrumTable(s, '\t');
  EXPECT_EQ(tsv.substr(0, tsv.find('\n')),
            "bin\tfrequency_hz\timag\tre\tim\tmag\tdbfs\texpected_re\texpected_im\tmismatch");
  EXPECT_NE(tsv.find("\n0\t0\t0\t0\t0\t0\t-120\t9\t0\treal\n"), std::string::npos);
  EXPECT_NE(tsv.find("\n1\t95.41015625\t0\t-32768\t0\t32768\t0\t0\t0\treal\n"), std::string::npos);
  EXPECT_NE(tsv.find("\n2\t190.8203125\t4000\t3000\t4000\t5000\t-16.329598612473983\t0\t0\treal+imag\n"),
            std::string::npos);
  EXPECT_NE(tsv.find("\n3\t286.23046875\t\t0\t\t\t\t0\t0\timag\n"), std::string::npos);
  // An unverified part has no expected cells and no mismatches.
  s.re.verification = Verification::ReferenceUnreadable;
  const std::string unverified = SpectrumTable(s, ',');
  EXPECT_NE(unverified.find("\n0,0,0,0,0,0,-120,,0,\n"), std::string::npos);

  // A live run's average and holds follow, each where it was kept.
  s.testMode = false;
  // The minimum hold is left empty, so it gets no column and its trace gives no value. The NaN at
  // bin 1 becomes an empty cell in the average while the maximum hold beside it still prints.
  s.average.assign(1024, 2.5);
  s.average[1] = kNaN;
  s.maxHold.assign(1024, 9);
  const std::string live = SpectrumTable(s, ',');
  EXPECT_EQ(live.substr(0, live.find('\n')), "bin,frequency_hz,imag,re,im,mag,dbfs,avg_mag,max_hold");
  EXPECT_NE(live.find("\n1,95.41015625,0,-32768,0,32768,0,,9\n"), std::string::npos);
  EXPECT_NE(live.find("\n1023,97604.58984375,,0,,,,2.5,9\n"), std::string::npos);
  EXPECT_EQ(TraceValue(s, Trace::Average, 0), 2.5);
  EXPECT_FALSE(TraceValue(s, Trace::Average, 1));
  EXPECT_FALSE(TraceValue(s, Trace::MinHold, 0));
}

TEST(Readout, ValuesWithDbfsAndDeltas) {
  EXPECT_EQ(ReadingText(3000.0), "3000 (-20.8 dBFS)");
  EXPECT_EQ(ReadingText(-32768.0), "-32768 (0.0 dBFS)");
  // 5000.25 is exact in binary, a true tie at one decimal, and rounds to the even digit: 5000.2.
  EXPECT_EQ(ReadingText(5000.25), "5000.2 (-16.3 dBFS)");
  EXPECT_EQ(ReadingText(0.0), "0 (-120.0 dBFS)");
  EXPECT_EQ(ReadingText(std::nullopt), "missing");
  // A delta is the second reading minus the first, and its decibels come from their ratio: 1500 /
  // 3000 is -6.0 dB.
  EXPECT_EQ(DeltaText(3000.0, 1500.0), "-1500 (-6.0 dB)");
  EXPECT_EQ(DeltaText(1500.0, 3000.5), "1500.5 (+6.0 dB)");
  EXPECT_EQ(DeltaText(1500.0, std::nullopt), "missing");
  // With the extra argument just one half is printed: the counts for false, the decibels for true.
  EXPECT_EQ(ReadingText(5000.25, false), "5000.2");
  EXPECT_EQ(ReadingText(5000.25, true), "-16.3");
  EXPECT_EQ(ReadingText(std::nullopt, true), "missing");
  EXPECT_EQ(DeltaText(3000.0, 1500.0, false), "-1500");
  EXPECT_EQ(DeltaText(1500.0, 3000.5, true), "+6.0 dB");
  EXPECT_EQ(DeltaText(std::nullopt, 3000.5, false), "missing");
}

TEST(Averaging, PowerAveragesAndHoldsFrameByFrame) {
  const double n = kNaN;
  // Frames of three bins; each case lists the averaged result after each frame.
  const std::vector<std::vector<double>> frames = {{3, 0, n}, {4, 10, n}, {0, 20, 5}};
  // Squares are averaged and the root taken last: 3 then 4 gives sqrt((9 + 16) / 2) = sqrt(12.5).
  // The window of 2 then drops the 9, leaving sqrt((16 + 0) / 2), while the exponential case
  // halves 12.5 to sqrt(6.25). Bin 2 is missing until the last frame, and its average is then 5
  // alone, not weighed down by the frames without it.
  const struct {
    const char* what;
    AverageSettings settings;
    std::vector<std::vector<double>> after;
  } cases[] = {
      {"off: the last frame", {AverageMode::Off, 8, 0.5}, {{3, 0, n}, {4, 10, n}, {0, 20, 5}}},
      {"linear over 2",
       {AverageMode::Linear, 2, 0.5},
       {{3, 0, n}, {std::sqrt(12.5), std::sqrt(50.0), n}, {std::sqrt(8.0), std::sqrt(250.0), 5}}},
      {"linear over more frames than came", {AverageMode::Linear, 256, 0.5},
       {{3, 0, n}, {std::sqrt(12.5), std::sqrt(50.0), n}, {std::sqrt(25.0 / 3), std::sqrt(500.0 / 3), 5}}},
      {"exponential, alpha 0.5",
       {AverageMode::Exponential, 8, 0.5},
       {{3, 0, n}, {std::sqrt(12.5), std::sqrt(50.0), n}, {std::sqrt(6.25), std::sqrt(225.0), 5}}},
  };
  for (const auto& c : cases) {
    SpectrumAverager avg(c.settings);
    for (std::size_t k = 0; k < frames.size(); ++k) {
      avg.Add(frames[k]);
      const std::vector<double> got = avg.Average();
      ASSERT_EQ(got.size(), 3u) << c.what;
      for (std::size_t b = 0; b < 3; ++b) {
        const double want = c.after[k][b];
        // NaN equals nothing, itself included, so a missing bin needs a check of its own.
        if (std::isnan(want)) {
          EXPECT_TRUE(std::isnan(got[b])) << c.what << " frame " << k << " bin " << b;
        } else {
          EXPECT_NEAR(got[b], want, 1e-12) << c.what << " frame " << k << " bin " << b;
        }
      }
    }
    // The holds are the same in every case because they follow the raw frames and not the
    // averages; a missing value changes neither.
    EXPECT_EQ(avg.MaxHold(), (std::vector<double>{4, 20, 5})) << c.what;
    EXPECT_EQ(avg.MinHold(), (std::vector<double>{0, 0, 5})) << c.what;
    EXPECT_EQ(avg.Frames(), 3);
  }
}

TEST(Averaging, LinearWindowSlidesAndResetClearsEverything) {
  SpectrumAverager avg({AverageMode::Linear, 2, 0});
  for (const double v : {1.0, 2.0, 3.0, 4.0}) avg.Add(std::vector<double>{v});
  EXPECT_DOUBLE_EQ(avg.Average()[0], std::sqrt((9.0 + 16.0) / 2));  // the last two only
  avg.SetSettings({AverageMode::Linear, 3, 0});  // starts the average again, keeps the holds
  avg.Add(std::vector<double>{6.0});
  // The earlier 3 and 4 no longer count although a window of 3 would have room for them, while the
  // minimum hold still remembers the 1.
  EXPECT_DOUBLE_EQ(avg.Average()[0], 6.0);
  EXPECT_EQ(avg.MaxHold()[0], 6.0);
  EXPECT_EQ(avg.MinHold()[0], 1.0);
  // Out-of-range settings are brought into range: 2 to 256 frames, alpha above 0 up to 1.
  avg.SetSettings({AverageMode::Linear, 1000, 0});
  EXPECT_EQ(avg.Settings().frames, 256);
  avg.SetSettings({AverageMode::Exponential, 1, -3});
  EXPECT_EQ(avg.Settings().frames, 2);
  // An alpha of -3 ends at 1.0, the top of the range, and not at the nearer end.
  EXPECT_EQ(avg.Settings().alpha, 1.0);
  // Unlike a change of settings, a reset drops the holds as well and sets the frame count back to
  // zero.
  avg.Reset();
  EXPECT_TRUE(avg.Average().empty());
  EXPECT_TRUE(avg.MaxHold().empty());
  EXPECT_EQ(avg.Frames(), 0);
}
