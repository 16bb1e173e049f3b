#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <set>

#include "Protocol.h"
#include "Diagnosis.h"
#include "Faults.h"
#include "Plan.h"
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
  std::string lines = "0111111111111111\n1000000000000000\n";
  for (int n = 2; n < 1024; ++n) lines += "0000000000000001\n";
  dir.Write("v.txt", lines);
  const FftVector fromFile = Vector("file:" + dir.Path() + "/v.txt");
  EXPECT_EQ(fromFile[0], 32767);
  EXPECT_EQ(fromFile[1], -32768);
  EXPECT_EQ(fromFile[1023], 1);
  // A file that is not read whole is no vector, and the reason says where.
  dir.Write("short.txt", "0111111111111111\n");
  std::string error;
  EXPECT_FALSE(MakeVector("file:" + dir.Path() + "/short.txt", &error));
  EXPECT_NE(error.find("short.txt:2: the file ends after 1 of 1024 values"), std::string::npos) << error;
}

TEST(Vectors, ListsKeepTheTwoToneComma) {
  EXPECT_EQ(SplitVectorList("impulse:0,twotone:37,211,dc:+"),
            (std::vector<std::string>{"impulse:0", "twotone:37,211", "dc:+"}));
  EXPECT_EQ(SplitVectorList("tone:3.5"), std::vector<std::string>{"tone:3.5"});
}

// The batteries by name, and the pool the plan chooses from: every name a
// vector, quick the default and drawn from the pool.
TEST(Vectors, BatteriesAndThePoolAreMadeOfVectors) {
  EXPECT_EQ(DefaultBattery(), QuickBattery());
  EXPECT_EQ(NamedBattery("quick"), QuickBattery());
  EXPECT_EQ(NamedBattery("full"), FullBattery());
  EXPECT_EQ(FullBattery().size(), 14u);
  EXPECT_TRUE(NamedBattery("noise:1").empty());
  const std::vector<std::string> pool = CandidatePool();
  for (const auto& list : {FullBattery(), pool}) {
    for (const std::string& name : list) EXPECT_TRUE(MakeVector(name, nullptr)) << name;
  }
  for (const std::string& name : QuickBattery()) EXPECT_NE(std::find(pool.begin(), pool.end(), name), pool.end());
}

// The plan covers what it says it covers, checked against the catches of the
// vectors it names; a budget stops it early and it says what is left short.
TEST(Plan, GreedyCoverWithinTheBudget) {
  struct Case {
    const char* faults;
    int cover;
    double budget;
    std::size_t vectors;  // how many it takes
    bool complete;        // every fault covered
  };
  for (const Case& c : {Case{"all", 2, 0, QuickBattery().size(), true}, Case{"catalogue", 1, 0, 1, true},
                        Case{"all", 2, 60, 1, false}, Case{"all", 3, 0, 0, true}}) {
    const std::vector<std::string> faults = FaultSet(c.faults);
    const BatteryPlan plan = PlanBattery(faults, c.cover, c.budget);
    std::vector<std::string> names;
    for (const PlannedVector& v : plan.vectors) names.push_back(v.name);
    if (c.vectors > 0) {
      EXPECT_EQ(names.size(), c.vectors) << c.faults << " " << c.cover;
    }
    EXPECT_DOUBLE_EQ(plan.boardSeconds, static_cast<double>(names.size()) * VectorBoardSeconds());
    if (c.budget > 0) {
      EXPECT_LE(plan.boardSeconds, c.budget);
    }
    ASSERT_EQ(plan.equivalent.size(), 1u);
    EXPECT_EQ(plan.equivalent[0].first, "no-saturate");
    EXPECT_EQ(plan.faults, static_cast<int>(faults.size()) - 1);
    EXPECT_EQ(plan.covered == plan.faults, c.complete);
    EXPECT_EQ(plan.covered + static_cast<int>(plan.uncovered.size()), plan.faults);
    // Count again from the catches of the vectors named.
    std::vector<std::string> live;
    for (const std::string& f : faults) {
      if (f != "no-saturate") live.push_back(f);
    }
    const CatchTable catches = CatchesOf(names, live);
    int covered = 0;
    for (std::size_t f = 0; f < live.size(); ++f) {
      int times = 0;
      for (const auto& row : catches) times += row[f];
      covered += times >= c.cover;
    }
    EXPECT_EQ(covered, plan.covered) << c.faults << " " << c.cover;
    const std::vector<std::string> lines = PlanLines(plan);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().rfind("vector " + names.front() + ": catches ", 0), 0u) << lines.front();
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : ",") + name;
    EXPECT_EQ(lines.back().rfind("plan: " + joined + "; catches " + std::to_string(plan.covered) + " of ", 0), 0u)
        << lines.back();
  }
  // The quick battery is this plan, fixed.
  std::vector<std::string> planned;
  for (const PlannedVector& v : PlanBattery(AllFaults(), 2, 0).vectors) planned.push_back(v.name);
  EXPECT_EQ(planned, QuickBattery());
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

  // Where the fixed-point result is the exact transform, the error is none
  // at all: the DFT's own rounding is not taken for one. One LSB off is.
  for (const char* exact : {"dc:+", "dc:-"}) {
    const FftVector v = Vector(exact);
    FixedPointFft(v, re, im);
    q = Judge(v, Widen(re), 1024, Widen(im), 1024);
    EXPECT_EQ(q.snrDb, std::numeric_limits<double>::infinity()) << exact;
    re[3] = static_cast<std::int16_t>(re[3] + 1);
    EXPECT_LT(Judge(v, Widen(re), 1024, Widen(im), 1024).snrDb, 200.0) << exact;
  }
}

// Every fault of the universe that some input can reveal is caught by the
// quick battery at least twice; the one set aside as equivalent is caught by
// no vector, as its reason says it cannot be.
TEST(Faults, QuickCatchesEveryFaultThatAnInputCanRevealTwice) {
  const std::vector<std::string> all = AllFaults();
  EXPECT_GE(all.size(), 100u);
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size());
  for (const std::string& fault : FaultCatalogue()) EXPECT_NE(std::find(all.begin(), all.end(), fault), all.end());
  const CatchTable catches = CatchesOf(QuickBattery(), all);
  std::vector<std::string> equivalent;
  for (std::size_t f = 0; f < all.size(); ++f) {
    FftVariant v;
    std::string error;
    EXPECT_TRUE(AddFault(all[f], v, &error)) << error;
    EXPECT_NE(v, FftVariant{}) << all[f];
    int caught = 0;
    for (const auto& row : catches) caught += row[f];
    if (EquivalenceReason(all[f]).empty()) {
      EXPECT_GE(caught, 2) << all[f];
    } else {
      equivalent.push_back(all[f]);
      EXPECT_EQ(caught, 0) << all[f];
    }
  }
  EXPECT_EQ(equivalent, std::vector<std::string>{"no-saturate"});
  EXPECT_LE(static_cast<double>(QuickBattery().size()) * VectorBoardSeconds(), 180.0);

  // The full battery catches every fault the quick one does.
  const CatchTable full = CatchesOf(FullBattery(), all);
  for (std::size_t f = 0; f < all.size(); ++f) {
    bool byQuick = false;
    bool byFull = false;
    for (const auto& row : catches) byQuick = byQuick || row[f] != 0;
    for (const auto& row : full) byFull = byFull || row[f] != 0;
    EXPECT_TRUE(byFull || !byQuick) << all[f];
  }
}

// Without saturation a value wraps; it never has to while every stage halves,
// and the bound on the butterflies' results shows it for any input. Where a
// stage does not halve, the bound says so and wrapping does show.
TEST(Faults, SaturationIsSetAsideByTheReachOfTheButterflies) {
  const ButterflyReach model = ReachOfButterflies(FftVariant{});
  EXPECT_TRUE(model.Fits16Bits());
  // dc:- reaches the bound's lowest value in bin 0: the bound is tight there.
  FftVector re{};
  FftVector im{};
  FixedPointFft(Vector("dc:-"), re, im);
  EXPECT_EQ(model.lowest, re[0]);
  EXPECT_NE(EquivalenceReason("no-saturate").find("saturation never acts"), std::string::npos);
  for (const char* other : {"round-truncate", "stage-unscaled:3", "stuck-bit:15:0", "melt"}) {
    EXPECT_EQ(EquivalenceReason(other), "") << other;
  }
  const std::vector<std::string> battery = FullBattery();
  for (int stage = 1; stage <= 10; ++stage) {
    FftVariant wrapping;
    wrapping.saturate = false;
    wrapping.unscaledStage = stage;
    EXPECT_FALSE(ReachOfButterflies(wrapping).Fits16Bits()) << stage;
  }
  FftVariant wrapping;
  wrapping.saturate = false;
  wrapping.unscaledStage = 10;
  FftVariant saturating = wrapping;
  saturating.saturate = true;
  int differing = 0;
  for (const std::string& name : battery) {
    FftVector wre{};
    FftVector wim{};
    FftVector sre{};
    FftVector sim{};
    FixedPointFft(Vector(name), wre, wim, wrapping);
    FixedPointFft(Vector(name), sre, sim, saturating);
    differing += wre != sre || wim != sim;
  }
  EXPECT_GT(differing, 0);
}

// What each kind of fault does to a result it can be seen in.
TEST(Faults, EachKindDoesWhatItsNameSays) {
  const auto run = [](const std::string& vector, const std::string& fault) {
    FftVariant v;
    EXPECT_TRUE(AddFault(fault, v, nullptr)) << fault;
    std::pair<FftVector, FftVector> out;
    FixedPointFft(Vector(vector), out.first, out.second, v);
    return out;
  };
  const auto model = [](const std::string& vector) {
    std::pair<FftVector, FftVector> out;
    FixedPointFft(Vector(vector), out.first, out.second);
    return out;
  };
  // An impulse at 0 gives 32 in every bin; bin 5 zeroed and nothing else.
  const auto zeroed = run("impulse:0", "bin-zero:5");
  EXPECT_EQ(zeroed.first[5], 0);
  EXPECT_EQ(zeroed.first[4], 32);
  EXPECT_EQ(zeroed.first[6], 32);
  // Stuck at one: every record of both parts has the bit.
  const auto stuck = run("noise:1", "stuck-bit:3:1");
  for (std::size_t k = 0; k < kFftSize; ++k) EXPECT_TRUE((stuck.first[k] & 8) != 0 && (stuck.second[k] & 8) != 0) << k;
  // Inputs 0 and 512 swapped: the impulse at 0 is taken for one at 512.
  EXPECT_EQ(run("impulse:0", "bitrev-slip:0,512"), model("impulse:512"));
  EXPECT_EQ(run("impulse:1", "bitrev-slip"), model("impulse:2"));
  // The last stage's add and subtract swapped: the two halves of the
  // spectrum trade places, rounded as before.
  const auto swapped = run("noise:1", "butterfly-swap:10");
  const auto exact = model("noise:1");
  for (std::size_t k = 0; k < kFftSize; ++k) {
    EXPECT_EQ(swapped.first[k], exact.first[(k + kFftSize / 2) % kFftSize]) << k;
    EXPECT_EQ(swapped.second[k], exact.second[(k + kFftSize / 2) % kFftSize]) << k;
  }
}

TEST(Faults, UnknownNamesAndArgumentsOutOfRange) {
  FftVariant v;
  for (const char* bad : {"stage-unscaled:0", "stage-unscaled:11", "twiddle-index", "no-saturate:1", "melt",
                          "stage-truncate:11", "butterfly-swap:0", "twiddle-entry:512", "bitrev-slip:5,5",
                          "bitrev-slip:1,1024", "bitrev-slip:1", "bin-zero:1024", "stuck-bit:16:0", "stuck-bit:3:2",
                          "stuck-bit:3"}) {
    std::string error;
    EXPECT_FALSE(AddFault(bad, v, &error)) << bad;
    EXPECT_EQ(error, std::string("unknown firmware fault: ") + bad);
  }
}

namespace {

// What a board with these faults returns for each vector of the dictionary.
std::vector<BoardResponse> BoardWith(const FaultDictionary& d, const std::vector<std::string>& faults) {
  FftVariant v;
  for (const std::string& f : faults) EXPECT_TRUE(AddFault(f, v, nullptr)) << f;
  std::vector<BoardResponse> board;
  for (std::size_t i = 0; i < d.vectors.size(); ++i) {
    BoardResponse& r = board.emplace_back();
    r.vector = d.vectors[i];
    FixedPointFft(d.samples[i], r.re, r.im, v);
  }
  return board;
}

FaultDictionary QuickOverAll() {
  FaultDictionary d;
  std::string error;
  EXPECT_TRUE(BuildDictionary(QuickBattery(), AllFaults(), d, &error)) << error;
  return d;
}

}  // namespace

TEST(Diagnosis, QuickNamesEveryRevealableFaultOfAllFirst) {
  const FaultDictionary d = QuickOverAll();
  for (const std::string& fault : AllFaults()) {
    const Diagnosis g = Diagnose(d, BoardWith(d, {fault}));
    if (!EquivalenceReason(fault).empty()) {
      EXPECT_FALSE(g.failed) << fault;
      continue;
    }
    EXPECT_NE(NamingOf(g, fault), Naming::Not) << fault << ": " << DiagnosisLines(g).front();
    // A class is only ever one the battery cannot split.
    if (g.exact.size() > 1) {
      EXPECT_TRUE(!g.splitter.empty() || !g.inseparable.empty()) << fault;
    }
  }
}

TEST(Diagnosis, LinesForInjectedFaults) {
  const FaultDictionary d = QuickOverAll();
  struct Case {
    std::vector<std::string> faults;
    std::vector<std::string> lines;  // the first lines, in order
  };
  const std::string classOfConj =
      "diagnosis: twiddle-conj or imag-negated explain every vector exactly (the battery does not tell them apart; no "
      "input can: for real samples, conjugated twiddles give every value of the network conjugated, as a negated "
      "imaginary part does)";
  for (const Case& c : {
           Case{{}, {"diagnosis: the board matches the model on every vector"}},
           Case{{"no-saturate"}, {"diagnosis: the board matches the model on every vector"}},
           Case{{"stage-truncate:3"}, {"diagnosis: stage-truncate:3 explains every vector exactly"}},
           Case{{"stuck-bit:0:1"}, {"diagnosis: stuck-bit:0:1 explains every vector exactly"}},
           Case{{"twiddle-conj"}, {classOfConj}},
           Case{{"imag-negated"}, {classOfConj}},
           Case{{"stuck-bit:3:1", "bin-zero:37"},
                {"diagnosis: no fault of the universe explains the board",
                 "diagnosis: nearest stuck-bit:3:1: 2 bins differ, largest difference 127 LSB"}},
       }) {
    const std::vector<std::string> lines = DiagnosisLines(Diagnose(d, BoardWith(d, c.faults)));
    ASSERT_GE(lines.size(), c.lines.size()) << c.lines.front();
    for (std::size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(lines[i], c.lines[i]);
  }
  // What the pattern says of a board outside the universe.
  const Diagnosis stuck = Diagnose(d, BoardWith(d, {"stuck-bit:3:1", "bin-zero:37"}));
  EXPECT_EQ(stuck.stuckBits, (std::vector<std::pair<int, int>>{{3, 1}}));
  EXPECT_EQ(std::count(stuck.alwaysWrong.begin(), stuck.alwaysWrong.end(), 37), 1);
  const std::vector<std::string> lines = DiagnosisLines(stuck);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "diagnosis: output bit 3 stuck at 1"), lines.end());
  // A long list shows its first eight and the count.
  EXPECT_EQ(lines.back(), "diagnosis: bins wrong on every vector: 0, 1, 5, 6, 7, 9, 10, 12, ... (" +
                              std::to_string(stuck.alwaysWrong.size()) + " bins)");
}

TEST(Diagnosis, FaultsOutsideTheUniverseAreNeverExactAndShowTheirStage) {
  const FaultDictionary d = QuickOverAll();
  struct Case {
    std::vector<std::string> faults;
    std::set<int> stages;  // where the fault sits
  };
  for (const Case& c : {Case{{"stage-truncate:3", "twiddle-index:7"}, {3, 7}},
                        Case{{"butterfly-swap:2", "stage-unscaled:8"}, {2, 8}},
                        Case{{"twiddle-sine:2"}, {2}}, Case{{"twiddle-sine:5"}, {5}}, Case{{"twiddle-sine:9"}, {9}},
                        Case{{"butterfly-truncate:5,300"}, {5}}, Case{{"butterfly-truncate:7,5"}, {7}},
                        Case{{"butterfly-truncate:10,300"}, {10}}}) {
    const Diagnosis g = Diagnose(d, BoardWith(d, c.faults));
    const std::string name = c.faults.front();
    EXPECT_TRUE(g.failed) << name;
    EXPECT_TRUE(g.exact.empty()) << name;
    EXPECT_EQ(g.nearest.size(), 3u) << name;
    EXPECT_EQ(c.stages.count(g.stage), 1u) << name << " read as stage " << g.stage;
    const std::vector<std::string> lines = DiagnosisLines(g);
    EXPECT_EQ(lines.front(), "diagnosis: no fault of the universe explains the board") << name;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "diagnosis: the fault sits in stage " + std::to_string(g.stage)),
              lines.end())
        << name;
  }
}

TEST(Diagnosis, ShortResultsAndUnknownNames) {
  FaultDictionary d = QuickOverAll();
  std::vector<BoardResponse> board = BoardWith(d, {"stage-truncate:3"});
  board[1].complete = false;
  const std::vector<std::string> lines = DiagnosisLines(Diagnose(d, board));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "diagnosis: " + QuickBattery()[1] + " left out: its result came short");
  EXPECT_EQ(lines[1], "diagnosis: stage-truncate:3 explains every vector exactly");
  for (BoardResponse& r : board) r.complete = false;
  EXPECT_EQ(DiagnosisLines(Diagnose(d, board)).back(), "diagnosis: no vector's result came whole");
  std::string error;
  EXPECT_FALSE(BuildDictionary({"tone:1"}, {"melt"}, d, &error));
  EXPECT_EQ(error, "unknown firmware fault: melt");
  EXPECT_FALSE(BuildDictionary({"nope"}, {"round-truncate"}, d, &error));
  EXPECT_EQ(error, "nope: no such vector");
}

// The plan that diagnoses leaves no class holding two faults that a
// candidate vector can tell apart: checked on its own vectors' dictionary.
TEST(Diagnosis, ThePlansBatterySplitsEveryDistinguishablePair) {
  const BatteryPlan plan = PlanBattery(AllFaults(), 2, 0, true);
  EXPECT_EQ(plan.split, plan.pairs);
  // 102 faults an input can reveal, one pair of them that no input can split.
  EXPECT_EQ(plan.pairs, 102 * 101 / 2 - 1);
  const std::vector<std::string> lines = PlanLines(plan);
  EXPECT_NE(lines.back().find("; splits 5150 of 5150 distinguishable pairs"), std::string::npos) << lines.back();
  std::vector<std::string> vectors;
  for (const PlannedVector& v : plan.vectors) vectors.push_back(v.name);
  FaultDictionary d;
  ASSERT_TRUE(BuildDictionary(vectors, AllFaults(), d, nullptr));
  int classes = 0;
  for (const std::string& fault : AllFaults()) {
    if (!EquivalenceReason(fault).empty()) continue;
    const Diagnosis g = Diagnose(d, BoardWith(d, {fault}));
    EXPECT_NE(NamingOf(g, fault), Naming::Not) << fault;
    if (g.exact.size() < 2) continue;
    ++classes;
    EXPECT_EQ(g.splitter, "") << fault;
    EXPECT_FALSE(g.inseparable.empty()) << fault;
  }
  EXPECT_EQ(classes, 2);  // twiddle-conj and imag-negated, each naming the other
  // Without diagnosing, the last line keeps its form.
  EXPECT_EQ(PlanLines(PlanBattery(FaultCatalogue(), 1, 0)).back().find("splits"), std::string::npos);
}
