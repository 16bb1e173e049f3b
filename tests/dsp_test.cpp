#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "Faults.h"
#include "FixedFft.h"
#include "Quality.h"
#include "TestSupport.h"
#include "Vectors.h"

using namespace quilvane;
using namespace quilvane::dsp;

namespace {

// Largest distance between the model and the exact DFT divided by 1024.
double WorstError(const FftVector& x) {
  FftVector re{};
  FftVector im{};
  FixedPointFft(x, re, im);
  std::array<double, kFftSize> dre{};
  std::array<double, kFftSize> dim{};
  ScaledDft(x, dre, dim);
  double worst = 0;
  for (std::size_t k = 0; k < kFftSize; ++k) {
    worst = std::max({worst, std::abs(dre[k] - re[k]), std::abs(dim[k] - im[k])});
  }
  return worst;
}

FftVector Vector(const std::string& name) {
  std::string error;
  const auto v = MakeVector(name, &error);
  EXPECT_TRUE(v) << error;
  return v.value_or(FftVector{});
}

SampleArray Widen(const FftVector& v) {
  SampleArray out{};
  for (std::size_t i = 0; i < v.size(); ++i) out[i] = v[i];
  return out;
}

}  // namespace

TEST(ShiftRoundHalfEven, RoundsTiesToEven) {
  const struct {
    std::int64_t x;
    int shift;
    std::int64_t expected;
  } cases[] = {{1, 1, 0},  {3, 1, 2},   {5, 1, 2},   {-1, 1, 0},  {-3, 1, -2},
               {-5, 1, -2}, {7, 2, 2},  {6, 2, 2},   {10, 2, 2},  {-7, 2, -2},
               {-6, 2, -2}, {65535, 16, 1}, {32768, 16, 0}, {98304, 16, 2}, {-32769, 16, -1}};
  for (const auto& c : cases) EXPECT_EQ(ShiftRoundHalfEven(c.x, c.shift), c.expected) << c.x;
}

TEST(FixedPointFft, ExactCases) {
  FftVector x{};
  FftVector re{};
  FftVector im{};
  FixedPointFft(x, re, im);
  for (int k = 0; k < kFftSize; ++k) {
    ASSERT_EQ(re[static_cast<std::size_t>(k)], 0);
    ASSERT_EQ(im[static_cast<std::size_t>(k)], 0);
  }
  x[0] = 32767;
  FixedPointFft(x, re, im);
  for (int k = 0; k < kFftSize; ++k) {
    ASSERT_EQ(re[static_cast<std::size_t>(k)], 32) << k;
    ASSERT_EQ(im[static_cast<std::size_t>(k)], 0) << k;
  }
  x.fill(-32768);  // DC at full scale: everything lands in bin 0
  FixedPointFft(x, re, im);
  EXPECT_EQ(re[0], -32768);
  for (int k = 1; k < kFftSize; ++k) ASSERT_EQ(re[static_cast<std::size_t>(k)], 0) << k;
}

TEST(FixedPointFft, MatchesTheDftWithinFourLsb) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> noise(-32768, 32767);
  FftVector white{};
  for (auto& v : white) v = static_cast<std::int16_t>(noise(rng));
  FftVector bin_centred{};
  for (int n = 0; n < kFftSize; ++n) {
    bin_centred[static_cast<std::size_t>(n)] =
        static_cast<std::int16_t>(std::lround(30000 * std::cos(2 * std::numbers::pi * 37 * n / kFftSize)));
  }
  for (const FftVector& x : {white, bin_centred, Vector("tone:100.5"), Vector("chirp")}) {
    EXPECT_LE(WorstError(x), 4.0);
  }
  // A bin-centred cosine of amplitude A gives A/2 in its bin and its mirror.
  FftVector re{};
  FftVector im{};
  FixedPointFft(bin_centred, re, im);
  EXPECT_NEAR(re[37], 15000, 4);
  EXPECT_NEAR(re[kFftSize - 37], 15000, 4);
}

TEST(Vectors, ContentsByName) {
  const struct {
    const char* name;
    long sum;            // of the samples: DC
    int firstNonZero;    // -1: none
  } cases[] = {{"impulse:0", 32767, 0},       {"impulse:1023", 32767, 1023}, {"dc:+", 32767L * 1024, 0},
               {"dc:-", -32768L * 1024, 0},   {"nyquist", -512, 0},          {"square:64", -512, 0},
               {"tone:8", 0, 0}};
  for (const auto& c : cases) {
    const FftVector x = Vector(c.name);
    long sum = 0;
    int first = -1;
    for (int n = 0; n < kFftSize; ++n) {
      sum += x[static_cast<std::size_t>(n)];
      if (first < 0 && x[static_cast<std::size_t>(n)] != 0) first = n;
    }
    EXPECT_EQ(sum, c.sum) << c.name;
    EXPECT_EQ(first, c.firstNonZero) << c.name;
  }
  // The Nyquist vector's energy is all in bin 512.
  FftVector re{};
  FftVector im{};
  FixedPointFft(Vector("nyquist"), re, im);
  EXPECT_EQ(re[512], 32767);
  EXPECT_EQ(re[0], 0);  // -0.5 at DC rounds to even
  for (int k = 1; k < kFftSize; ++k) {
    if (k != 512) {
      ASSERT_EQ(re[static_cast<std::size_t>(k)], 0) << k;
    }
  }
  // Noise is the same for a seed and not for another one.
  EXPECT_EQ(Vector("noise:7"), Vector("noise:7"));
  EXPECT_NE(Vector("noise:7"), Vector("noise:8"));
  // A two-tone vector is the sum of its tones, each at half the amplitude.
  EXPECT_NEAR(Vector("twotone:37,211")[0], 2 * 0.45 * 32767, 1);
  // Names that are no vector say why.
  for (const char* bad : {"impulse:1024", "dc:0", "tone:600", "twotone:3", "square:1", "file:/nonexistent", "saw"}) {
    std::string error;
    EXPECT_FALSE(MakeVector(bad, &error)) << bad;
    EXPECT_EQ(error.rfind(std::string(bad) + ": ", 0), 0u) << error;
  }
  quilvane::test::TempDir dir;
  dir.Write("v.txt", "0111111111111111\n1000000000000000\n");
  const FftVector fromFile = Vector("file:" + dir.Path() + "/v.txt");
  EXPECT_EQ(fromFile[0], 32767);
  EXPECT_EQ(fromFile[1], -32768);
}

TEST(Vectors, ListsKeepTheTwoToneComma) {
  EXPECT_EQ(SplitVectorList("impulse:0,twotone:37,211,dc:+"),
            (std::vector<std::string>{"impulse:0", "twotone:37,211", "dc:+"}));
  EXPECT_EQ(SplitVectorList("tone:3.5"), std::vector<std::string>{"tone:3.5"});
  EXPECT_EQ(DefaultBattery().size(), 12u);
  for (const std::string& name : DefaultBattery()) EXPECT_TRUE(MakeVector(name, nullptr)) << name;
}

TEST(Judge, BitExactNearlyExactAndMissing) {
  const FftVector x = Vector("noise:3");
  FftVector re{};
  FftVector im{};
  FixedPointFft(x, re, im);
  VectorQuality q = Judge(x, Widen(re), 1024, Widen(im), 1024);
  EXPECT_EQ(q.mismatches, 0);
  EXPECT_LE(q.maxErrorLsb, 4.0);
  EXPECT_GT(q.snrDb, 50.0);
  EXPECT_TRUE(q.Passes(0));

  // Ties rounded upwards: not bit-exact, but within 2 LSB of the DFT.
  FftVector ure{};
  FftVector uim{};
  FixedPointFft(x, ure, uim, Rounding::HalfUp);
  q = Judge(x, Widen(ure), 1024, Widen(uim), 1024);
  EXPECT_GT(q.mismatches, 100);
  EXPECT_FALSE(q.Passes(0));
  EXPECT_TRUE(q.Passes(2));
  // Truncation's bias grows stage by stage, beyond such a tolerance.
  FixedPointFft(x, ure, uim, Rounding::Truncate);
  q = Judge(x, Widen(ure), 1024, Widen(uim), 1024);
  EXPECT_GT(q.maxErrorLsb, 4.0);

  // Bins that never came are mismatches.
  q = Judge(x, Widen(re), 1000, Widen(im), 1024);
  EXPECT_EQ(q.mismatches, 24);
}

// Every fault of the catalogue changes the result of some vector of the
// battery; the model itself changes none.
TEST(Faults, EachDiffersFromTheModelOnTheBattery) {
  std::vector<std::pair<FftVector, std::pair<FftVector, FftVector>>> battery;
  for (const std::string& name : DefaultBattery()) {
    const FftVector x = Vector(name);
    FftVector re{};
    FftVector im{};
    FixedPointFft(x, re, im);
    battery.push_back({x, {re, im}});
  }
  const auto differing = [&](const FftVariant& v) {
    int count = 0;
    for (const auto& [x, model] : battery) {
      FftVector re{};
      FftVector im{};
      FixedPointFft(x, re, im, v);
      count += re != model.first || im != model.second;
    }
    return count;
  };
  EXPECT_EQ(differing(FftVariant{}), 0);
  for (const std::string& fault : FaultCatalogue()) {
    FftVariant v;
    std::string error;
    ASSERT_TRUE(AddFault(fault, v, &error)) << error;
    // With a halving in every stage no butterfly leaves the 16-bit range, so
    // the saturation never acts and its absence shows nowhere by itself.
    if (fault == "no-saturate") {
      EXPECT_EQ(differing(v), 0);
      ASSERT_TRUE(AddFault("stage-unscaled:10", v, &error));
      FftVariant saturating;
      ASSERT_TRUE(AddFault("stage-unscaled:10", saturating, &error));
      // Where a stage overflows, wrapping and saturating part ways.
      int apart = 0;
      for (const auto& [x, model] : battery) {
        FftVector wre{};
        FftVector wim{};
        FftVector sre{};
        FftVector sim{};
        FixedPointFft(x, wre, wim, v);
        FixedPointFft(x, sre, sim, saturating);
        apart += wre != sre || wim != sim;
      }
      EXPECT_GT(apart, 0);
      continue;
    }
    EXPECT_GT(differing(v), 0) << fault;
  }
  FftVariant v;
  for (const char* bad : {"stage-unscaled:0", "stage-unscaled:11", "twiddle-index", "no-saturate:1", "melt"}) {
    std::string error;
    EXPECT_FALSE(AddFault(bad, v, &error)) << bad;
    EXPECT_EQ(error, std::string("unknown firmware fault: ") + bad);
  }
}
