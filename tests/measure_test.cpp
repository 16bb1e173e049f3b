// The A/D figures of a spectrum, checked against a plain DFT of the same
// samples and the figures' definitions written out again, set by set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <numbers>
#include <random>
#include <set>
#include <sys/stat.h>

#include "FixedFft.h"
#include "Limits.h"
#include "Measurements.h"
#include "Protocol.h"

using namespace quilvane;

namespace {

struct ToneSpec {
  double bin;  // cycles in 1024 samples
  double amplitude;
};

// Tones (the first one's harmonic h at dbc, when h > 0) and Gaussian noise,
// rounded and saturated as the A/D converter does.
dsp::FftVector Samples(const std::vector<ToneSpec>& tones, double noiseRms, int harmonic = 0, double dbc = 0) {
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0.0, noiseRms > 0 ? noiseRms : 1.0);
  dsp::FftVector x{};
  for (int n = 0; n < kBinCount; ++n) {
    double v = noiseRms > 0 ? noise(rng) : 0.0;
    for (std::size_t t = 0; t < tones.size(); ++t) {
      const double phase = 2.0 * std::numbers::pi * tones[t].bin * n / kBinCount + 0.3;
      v += tones[t].amplitude * std::sin(phase);
      if (t == 0 && harmonic > 0) v += tones[t].amplitude * std::pow(10.0, dbc / 20.0) * std::sin(harmonic * phase);
    }
    x[static_cast<std::size_t>(n)] = static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
  }
  return x;
}

// What the board returns for the samples: its own fixed-point FFT.
Spectrum Board(const dsp::FftVector& x) {
  Spectrum s;
  dsp::FftVector re{};
  dsp::FftVector im{};
  dsp::FixedPointFft(x, re, im);
  for (auto [part, values] : {std::pair{&s.re, &re}, std::pair{&s.im, &im}}) {
    part->fetched = true;
    part->arrived = kBinCount;
    std::copy(values->begin(), values->end(), part->values.begin());
  }
  return s;
}

// |X[k]|^2 of the exact DFT divided by 1024, as the board scales it.
std::vector<double> DftPower(const dsp::FftVector& x) {
  std::vector<double> p(kBinCount);
  for (int k = 0; k < kBinCount; ++k) {
    double re = 0;
    double im = 0;
    for (int n = 0; n < kBinCount; ++n) {
      const double a = -2.0 * std::numbers::pi * static_cast<double>((k * n) % kBinCount) / kBinCount;
      re += x[static_cast<std::size_t>(n)] * std::cos(a);
      im += x[static_cast<std::size_t>(n)] * std::sin(a);
    }
    p[static_cast<std::size_t>(k)] = (re * re + im * im) / (1024.0 * 1024.0);
  }
  return p;
}

struct Expected {
  double snr, thd, sinad, sfdr, enob, level;
};

// The definitions over sets of bins, for the fundamental at k0.
Expected ByDefinition(const std::vector<double>& p, int k0) {
  const auto zone = [](int k) { return k >= 1 && k <= 511; };
  std::set<int> signal;
  for (int k = k0 - 1; k <= k0 + 1; ++k) {
    if (zone(k)) signal.insert(k);
  }
  std::set<int> harmonics;
  for (int h = 2; h <= 5; ++h) {
    int m = (h * k0) % 1024;
    if (m > 512) m = 1024 - m;
    if (m == 0 || m == 512) continue;
    for (int k = m - 1; k <= m + 1; ++k) {
      if (zone(k) && !signal.contains(k)) harmonics.insert(k);
    }
  }
  double ps = 0;
  double ph = 0;
  double noise = 0;
  double spur = 0;
  int noiseBins = 0;
  for (const int k : signal) ps += p[static_cast<std::size_t>(k)];
  for (const int k : harmonics) ph += p[static_cast<std::size_t>(k)];
  for (int k = 2; k <= 511; ++k) {
    if (signal.contains(k)) continue;
    spur = std::max(spur, p[static_cast<std::size_t>(k)]);
    if (harmonics.contains(k)) continue;
    noise += p[static_cast<std::size_t>(k)];
    ++noiseBins;
  }
  const double pn = noise / noiseBins * 511;
  const double sinad = 10 * std::log10(ps / (pn + ph));
  return {10 * std::log10(ps / pn),          10 * std::log10(ph / ps), sinad, 10 * std::log10(ps / spur),
          (sinad - 1.76) / 6.02, 20 * std::log10(2 * std::sqrt(ps) / 32768)};
}

Measurement Measured(const MeasureOutcome& o) {
  EXPECT_TRUE(o.measurement) << o.missing.original;
  return o.measurement.value_or(Measurement{});
}

}  // namespace

TEST(Measure, NoiseGivesTheSnrItImplies) {
  // A sine of amplitude A over white noise of s LSB rms: SNR = A^2 / (2 s^2)
  // over the whole band.
  const struct {
    double bin, amplitude, rms;
  } cases[] = {{31, 16000, 100}, {101, 8000, 60}, {257, 30000, 300}, {7, 4000, 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bin);
    const dsp::FftVector x = Samples({{c.bin, c.amplitude}}, c.rms);
    const Measurement m = Measured(Measure(Board(x)));
    const double implied = 10 * std::log10(c.amplitude * c.amplitude / (2 * c.rms * c.rms));
    EXPECT_EQ(m.fundamentalBin, static_cast<int>(c.bin));
    EXPECT_NEAR(m.snrDb, implied, 0.5);
    const Expected e = ByDefinition(DftPower(x), m.fundamentalBin);
    EXPECT_NEAR(m.snrDb, e.snr, 0.5);
    EXPECT_NEAR(m.sinadDb, e.sinad, 0.5);
    // The largest single noise bin moves with the board's rounding more than
    // a mean over 500 bins does.
    EXPECT_NEAR(m.sfdrDbc, e.sfdr, 1.0);
    EXPECT_NEAR(m.enobBits, e.enob, 0.1);
    EXPECT_NEAR(m.levelDbfs, 20 * std::log10(c.amplitude / 32768), 0.05);
    EXPECT_TRUE(m.coherent);
  }
}

TEST(Measure, AHarmonicReadsItsLevelWhereverItFolds) {
  const struct {
    int bin, order;
    double dbc;
    int lands;  // the harmonic's bin in the first zone
  } cases[] = {{31, 3, -60, 93}, {300, 2, -60, 424}, {200, 5, -60, 24}, {101, 4, -45, 404}, {47, 2, -50, 94}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bin * 10 + c.order);
    const dsp::FftVector x = Samples({{static_cast<double>(c.bin), 32000}}, 0, c.order, c.dbc);
    const Measurement m = Measured(Measure(Board(x)));
    EXPECT_NEAR(m.thdDbc, c.dbc, 0.5);
    EXPECT_NEAR(m.thdDbc, ByDefinition(DftPower(x), c.bin).thd, 0.5);
    EXPECT_NEAR(m.sfdrDbc, -c.dbc, 0.5);
    const auto h = std::find_if(m.harmonics.begin(), m.harmonics.end(),
                                [&](const HarmonicMark& k) { return k.order == c.order; });
    ASSERT_NE(h, m.harmonics.end());
    EXPECT_EQ(h->bin, c.lands);
    EXPECT_NEAR(h->levelDbc, c.dbc, 0.5);
  }
}

TEST(Measure, HarmonicsThatFallOnTheFundamentalOrTheEdgesCountNothing) {
  // At bin 256 the 2nd and 4th land on Nyquist and DC, the 3rd and 5th on
  // the fundamental itself.
  const dsp::FftVector x = Samples({{256, 20000}}, 50);
  const Measurement m = Measured(Measure(Board(x)));
  std::vector<int> orders;
  for (const HarmonicMark& h : m.harmonics) orders.push_back(h.order);
  EXPECT_EQ(orders, (std::vector<int>{3, 5}));
  for (const HarmonicMark& h : m.harmonics) EXPECT_EQ(h.levelDbc, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(m.thdDbc, -std::numeric_limits<double>::infinity());
  const Expected e = ByDefinition(DftPower(x), 256);
  EXPECT_NEAR(m.snrDb, e.snr, 0.5);
  EXPECT_EQ(Figure(m.sinadDb), Figure(m.snrDb));
}

TEST(Measure, AFullScaleSineReadsZeroDbfsAndTheBoardsOwnEnob) {
  // Without noise the board's rounding leaves every other bin at zero: its
  // scaling by 1/1024 puts a 16-bit sine's own rounding far below a count.
  const Measurement clean = Measured(Measure(Board(Samples({{67, 32767}}, 0))));
  EXPECT_EQ(Figure(clean.levelDbfs), "0.0");
  EXPECT_EQ(Figure(clean.enobBits), "inf");
  // With the converter's noise over half a count per bin the board's
  // rounding barely moves the figures from the exact DFT's.
  for (const double rms : {16.0, 32.0, 64.0}) {
    SCOPED_TRACE(rms);
    const dsp::FftVector x = Samples({{67, 32000}}, rms);
    const Spectrum board = Board(x);
    const Measurement m = Measured(Measure(board));
    const Expected exact = ByDefinition(DftPower(x), 67);
    EXPECT_EQ(Figure(m.levelDbfs), Figure(20 * std::log10(32000.0 / 32768)));
    EXPECT_NEAR(m.enobBits, exact.enob, 0.1);
  }
}

// A tone exactly on its bin beside a bin with nothing in it is on that bin.
TEST(Measure, AToneOnItsBinBesideAnEmptyBinIsCoherent) {
  for (const int empty : {9, 11}) {
    std::vector<double> power(kBinCount, 1.0);
    power[10] = 1e8;
    power[static_cast<std::size_t>(empty)] = 0;
    const Measurement m = Measured(MeasurePower(power));
    EXPECT_EQ(Figure(m.fundamentalHz, 2), "954.10") << empty;
    EXPECT_TRUE(m.coherent) << empty;
  }
}

// What is larger than the fundamental where the figures do not look (DC,
// bin 1, Nyquist) is named on the measure line, not passed over.
TEST(Measure, ALargerComponentOutsideTheBandIsSaid) {
  const std::string said = "; larger than the fundamental outside bins 2-511: ";
  const struct {
    std::vector<std::pair<int, double>> bins;  // power set over a noise of 1
    std::string tail;
  } cases[] = {
      {{{0, 32768.0 * 32768}}, said + "DC 0.0 dBFS"},
      {{{1, 1e6}, {100, 100}, {512, 1e4}}, said + "bin 1 -24.3 dBFS, Nyquist -50.3 dBFS"},
      {{{0, 1e6}, {10, 1e8}}, ""},
      {{{10, 1e8}}, ""},
  };
  for (const auto& c : cases) {
    std::vector<double> power(kBinCount, 1.0);
    for (const auto& [bin, p] : c.bins) power[static_cast<std::size_t>(bin)] = p;
    const std::string line = MeasureLine(MeasurePower(power));
    const std::size_t floor = line.find("noise floor ");
    ASSERT_NE(floor, std::string::npos) << line;
    EXPECT_EQ(line.substr(line.find(" dBFS", floor) + 5), c.tail) << line;
  }
}

TEST(Measure, AToneBetweenBinsIsNotCoherentAndGetsThePrimeNearest) {
  const struct {
    double bin;
    bool coherent;
    int cycles;
  } cases[] = {{100.3, false, 101}, {100.02, true, 101}, {89.6, false, 89}, {31.0, true, 31}, {44.5, false, 43}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bin);
    const Measurement m = Measured(Measure(Board(Samples({{c.bin, 16000}}, 5))));
    EXPECT_EQ(m.coherent, c.coherent);
    // A parabola through dB levels of an unwindowed tone is off by up to a
    // sixth of a bin; it still tells a tone between bins from one on a bin.
    EXPECT_NEAR(m.fundamentalHz / kBinHz, c.bin, 0.2);
    EXPECT_EQ(m.coherentCycles, c.cycles);
    EXPECT_DOUBLE_EQ(m.coherentHz, c.cycles * kBinHz);
    const std::string hint = CoherenceHint(m);
    EXPECT_EQ(hint.empty(), c.coherent);
    if (!c.coherent) {
      EXPECT_NE(hint.find(Figure(c.cycles * kBinHz, 2) + " Hz"), std::string::npos) << hint;
    }
  }
}

TEST(Measure, TheGivenFundamentalWinsOverALargerTone) {
  const dsp::FftVector x = Samples({{150, 4000}, {50, 16000}}, 10);
  const Measurement m = Measured(Measure(Board(x), 150 * kBinHz + 20));
  EXPECT_EQ(m.fundamentalBin, 150);
  EXPECT_NEAR(m.sfdrDbc, -12.0, 0.5);  // the larger tone is the largest spur
  EXPECT_NEAR(m.levelDbfs, 20 * std::log10(4000.0 / 32768), 0.05);
  EXPECT_EQ(Measured(Measure(Board(x))).fundamentalBin, 50);
}

TEST(Measure, ASpectrumWithoutItsPartsOrBinsHasNone) {
  const Spectrum whole = Board(Samples({{31, 16000}}, 10));
  Spectrum noImag = whole;
  noImag.im.fetched = false;
  Spectrum noReal = whole;
  noReal.re = SpectrumPart{};
  Spectrum shortReal = whole;
  shortReal.re.arrived = 300;
  Spectrum silent = whole;
  silent.re.values.fill(0);
  silent.im.values.fill(0);
  const struct {
    const Spectrum* spectrum;
    const char* why;
  } cases[] = {{&noImag, "the imaginary part was not fetched"},
               {&noReal, "the real part was not fetched"},
               {&shortReal, "bins 300-511 of the real part did not arrive"},
               {&silent, "nothing at the fundamental, bin 2"}};
  for (const auto& c : cases) {
    const MeasureOutcome o = Measure(*c.spectrum);
    EXPECT_FALSE(o.measurement);
    EXPECT_EQ(o.missing.original, c.why);
    EXPECT_EQ(MeasureLine(o), std::string("measure: none (") + c.why + ")");
  }
  std::vector<double> power = PowerBins(whole);
  power[7] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(MeasurePower(power).missing.original, "bin 7 did not arrive");
  // Bins beyond the first zone take no part.
  Spectrum upperShort = whole;
  upperShort.im.arrived = 512;
  EXPECT_TRUE(Measure(upperShort).measurement);
}

TEST(Measure, LinesPrintOneDecimalAndInfinity) {
  Measurement m;
  m.fundamentalHz = 2957.71484375;
  m.levelDbfs = -0.04;
  m.snrDb = 41.06;
  m.sinadDb = 41.04;
  m.thdDbc = -std::numeric_limits<double>::infinity();
  m.sfdrDbc = std::numeric_limits<double>::infinity();
  m.enobBits = 6.5249;
  m.noiseFloorDbfs = -103.25;
  EXPECT_EQ(MeasureLine({m, {}}),
            "measure: fundamental 2957.71 Hz 0.0 dBFS, SNR 41.1 dB, SINAD 41.0 dB, THD -inf dBc, SFDR inf dBc, "
            "ENOB 6.5 bits, noise floor -103.3 dBFS");

  std::vector<MeasureOutcome> run(3, MeasureOutcome{m, {}});
  run[1].measurement->snrDb = 43.06;
  run[2].measurement->snrDb = 45.06;
  run.push_back({std::nullopt, {"the imaginary part was not fetched", "the imaginary part was not fetched"}});
  const MeasureSummary s = Summarise(run);
  EXPECT_EQ(s.frames, 3);
  EXPECT_NEAR(s.snr.mean, 43.06, 1e-9);
  EXPECT_NEAR(s.snr.sd, 2.0, 1e-9);
  EXPECT_EQ(MeasureSummaryLine(s),
            "measure summary: 3 frames, SNR 43.1 ± 2.0 dB, SINAD 41.0 ± 0.0 dB, THD -inf ± 0.0 dBc, "
            "SFDR inf ± 0.0 dBc, ENOB 6.5 ± 0.0 bits");
}

// A summary speaks of the frames it has: none over none, and the finite
// frames' spread beside a count of the infinite ones.
TEST(Measure, SummariesSayWhatTheyAreOver) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const auto frames = [](std::vector<double> snrs, double thd) {
    std::vector<MeasureOutcome> run;
    for (const double snr : snrs) {
      Measurement m;
      m.snrDb = snr;
      m.sinadDb = std::isinf(snr) ? 50 : snr;
      m.thdDbc = thd;
      run.push_back({m, {}});
    }
    return run;
  };
  std::vector<MeasureOutcome> mixed = frames({77.9, kInf, 74.9}, -60);
  mixed[0].measurement->thdDbc = -kInf;
  mixed[1].measurement->thdDbc = -kInf;
  const struct {
    const char* what;
    std::vector<MeasureOutcome> run;
    std::string line;
  } cases[] = {
      {"no frame", {}, "measure summary: 0 frames, none"},
      {"no frame measured",
       {{std::nullopt, {"bin 7 did not arrive", "bin 7 did not arrive"}},
        {std::nullopt, {"bin 8 did not arrive", "bin 8 did not arrive"}}},
       "measure summary: 0 frames, none"},
      {"some infinite", mixed,
       "measure summary: 3 frames, SNR 76.4 ± 2.1 dB (1 frame inf), SINAD 67.6 ± 15.3 dB, THD -60.0 ± 0.0 dBc "
       "(2 frames -inf), SFDR 0.0 ± 0.0 dBc, ENOB 0.0 ± 0.0 bits"},
      {"all infinite", frames({kInf, kInf}, -kInf),
       "measure summary: 2 frames, SNR inf ± 0.0 dB, SINAD 50.0 ± 0.0 dB, THD -inf ± 0.0 dBc, SFDR 0.0 ± 0.0 dBc, "
       "ENOB 0.0 ± 0.0 bits"},
  };
  for (const auto& c : cases) EXPECT_EQ(MeasureSummaryLine(Summarise(c.run)), c.line) << c.what;
  const MeasureSummary s = Summarise(mixed);
  EXPECT_NEAR(s.snr.mean, 76.4, 1e-9);
  EXPECT_EQ(s.snr.plusInfinite, 1);
  EXPECT_EQ(s.thd.minusInfinite, 2);
}

TEST(Measure, NearestPrimeCycles) {
  const struct {
    double bins;
    int prime;
  } cases[] = {{0.2, 2}, {10.48, 11}, {24.9, 23}, {120.4, 127}, {510.7, 509}};
  for (const auto& c : cases) EXPECT_EQ(NearestPrimeCycles(c.bins), c.prime) << c.bins;
}

// Each kind of mistake a limits file can hold is refused with the place it
// is at, and a good file keeps its figures in the order of the table.
TEST(Limits, AFileIsReadWholeOrRefusedWithItsPlace) {
  const struct {
    const char* json;
    const char* error;
  } refused[] = {
      {R"({"name": "a", "version": "1", "limits": {"snr_db": {"low": 60}})", "line 1, column 64: unterminated object"},
      {R"([1, 2])", "top level: not an object"},
      {R"({"name": "a", "version": "1", "limits": {"snr_dB": {"low": 60}}})", "limits.snr_dB: unknown measurement"},
      {R"({"name": "a", "version": "1", "limits": {"snr_db": {"lo": 60}}})",
       "limits.snr_db.lo: unknown key (low, high, marginal_low, marginal_high)"},
      {R"({"name": "a", "version": "1", "limits": {"snr_db": {"low": "60"}}})", "limits.snr_db.low: not a number"},
      // Qt's reader takes no number beyond a double's range.
      {R"({"name": "a", "version": "1", "limits": {"snr_db": {"low": 1e999}}})", "line 1, column 65: illegal number"},
      {R"({"name": "a", "version": "1", "limits": {"thd_dbc": {"low": -50, "high": -60}}})",
       "limits.thd_dbc: low -50 is above high -60"},
      {R"({"name": "a", "version": "1", "limits": {"snr_db": {"low": 60, "marginal_low": 59}}})",
       "limits.snr_db.marginal_low: outside the limits"},
      {R"({"name": "a", "version": "1", "limits": {"snr_db": {"low": 60, "high": 90, "marginal_high": 91}}})",
       "limits.snr_db.marginal_high: outside the limits"},
      {R"({"name": "a", "version": "1", "limits": {"snr_db": {"high": 90, "marginal_low": 70}}})",
       "limits.snr_db.marginal_low: a marginal band without the low limit it narrows"},
      {R"({"name": "a", "version": "1", "limits": {"snr_db": {"low": 60, "high": 90, "marginal_low": 80, "marginal_high": 70}}})",
       "limits.snr_db: the marginal bands overlap: marginal_low is above marginal_high"},
      {R"({"name": "a", "version": "1", "limits": {"snr_db": {}}})", "limits.snr_db: neither low nor high"},
      {R"({"name": "a", "version": "1", "limits": {"snr_db": 60}})", "limits.snr_db: not an object"},
      {R"({"name": "a", "version": "1", "limits": {}})", "limits: no measurement is limited"},
      {R"({"name": "a", "version": "1"})", "limits: missing"},
      {R"({"name": "", "version": "1", "limits": {"snr_db": {"low": 60}}})", "name: empty"},
      {R"({"version": "1", "limits": {"snr_db": {"low": 60}}})", "name: missing"},
      {R"({"name": "a", "version": 1, "limits": {"snr_db": {"low": 60}}})", "version: not a text"},
      {R"({"name": "a", "version": "1", "limit": {"snr_db": {"low": 60}}})",
       "limit: unknown key (name, version, text, limits)"},
      // The reader would keep the second of two equal keys without a word.
      {R"({"name": "a", "version": "1", "limits": {"snr_db": {"low": 90}, "snr_db": {"low": 10}}})",
       "limits.snr_db: given twice"},
      {R"({"name": "a", "version": "1", "limits": {"snr_db": {"low": 90, "l\u006fw": 10}}})",
       "limits.snr_db.low: given twice"},
      {R"({"name": "a", "name": "b", "version": "1", "limits": {"snr_db": {"low": 60}}})", "name: given twice"},
  };
  for (const auto& c : refused) {
    std::string error;
    EXPECT_FALSE(ParseLimits(QByteArray(c.json), &error)) << c.json;
    EXPECT_EQ(error, c.error) << c.json;
  }
  const QByteArray good = R"({"name": "line 2", "version": "3", "text": "A/D path",
    "limits": {"thd_dbc": {"high": -60}, "snr_db": {"low": 60, "marginal_low": 62.5}}})";
  std::string error;
  const std::optional<LimitSet> set = ParseLimits(good, &error);
  ASSERT_TRUE(set) << error;
  EXPECT_EQ(set->name, "line 2");
  EXPECT_EQ(set->version, "3");
  EXPECT_EQ(set->text, "A/D path");
  ASSERT_EQ(set->figures.size(), 2u);
  EXPECT_EQ(set->figures[0].key, "snr_db");
  EXPECT_EQ(set->figures[0].marginalLow, 62.5);
  EXPECT_EQ(set->figures[1].key, "thd_dbc");
  EXPECT_FALSE(set->figures[1].low);
  EXPECT_EQ(set->sha256.size(), 64u);
  EXPECT_NE(ParseLimits(good + " ", &error)->sha256, set->sha256);
  // A file that is not a regular one of a limits file's size is refused
  // without being read: a FIFO would wait for a writer, a device never end.
  const std::string fifo = testing::TempDir() + "/limits-fifo";
  std::remove(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string large = testing::TempDir() + "/limits-large.json";
  std::ofstream(large) << std::string(kMaxLimitsFileBytes + 1, ' ');
  const struct {
    std::string path;
    std::string error;
  } unread[] = {
      {"/nonexistent/limits.json", "/nonexistent/limits.json: No such file or directory"},
      {fifo, fifo + ": not a regular file"},
      {"/dev/zero", "/dev/zero: not a regular file"},
      {"/tmp", "/tmp: not a regular file"},
      {large, large + ": larger than 1024 KiB: not a limits file"},
  };
  for (const auto& c : unread) {
    EXPECT_FALSE(LoadLimits(c.path, &error)) << c.path;
    EXPECT_EQ(error, c.error);
  }
  std::remove(fifo.c_str());
  std::remove(large.c_str());
}

// A value on a limit is within it; inside a marginal band it is marginal;
// infinities fall on their side.
TEST(Limits, EachValueFallsOnItsSideOfTheLimits) {
  LimitSet set;
  set.figures = {{"snr_db", 60.0, 100.0, 62.0, 98.0}, {"thd_dbc", std::nullopt, -60.0, std::nullopt, std::nullopt}};
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double snr;
    LimitOutcome outcome;
    const char* line;
    const char* message;
  } cases[] = {
      {58.24, LimitOutcome::Failed, "limit: snr_db 58.2 dB < 60 dB failed", "SNR 58.2 dB below its low limit 60 dB"},
      {60.0, LimitOutcome::Marginal, "limit: snr_db 60.0 dB < 62 dB marginal",
       "SNR 60.0 dB within its marginal band below 62 dB"},
      {62.0, LimitOutcome::Passed, "limit: snr_db 62.0 dB in 60..100 dB passed", "SNR 62.0 dB within its limits"},
      {98.5, LimitOutcome::Marginal, "limit: snr_db 98.5 dB > 98 dB marginal",
       "SNR 98.5 dB within its marginal band above 98 dB"},
      {100.0, LimitOutcome::Marginal, "limit: snr_db 100.0 dB > 98 dB marginal",
       "SNR 100.0 dB within its marginal band above 98 dB"},
      // Shown with the decimals that keep it on its side of the limit.
      {100.01, LimitOutcome::Failed, "limit: snr_db 100.01 dB > 100 dB failed", "SNR 100.01 dB above its high limit 100 dB"},
      {61.96, LimitOutcome::Marginal, "limit: snr_db 61.96 dB < 62 dB marginal",
       "SNR 61.96 dB within its marginal band below 62 dB"},
      {inf, LimitOutcome::Failed, "limit: snr_db inf dB > 100 dB failed", "SNR inf dB above its high limit 100 dB"},
  };
  for (const auto& c : cases) {
    Measurement m;
    m.snrDb = c.snr;
    m.thdDbc = -inf;  // no harmonic at all: as far below the high limit as can be
    const std::vector<LimitCheck> checks = CheckLimits(m, set);
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_EQ(checks[0].outcome, c.outcome) << c.snr;
    EXPECT_EQ(LimitLine(checks[0]), c.line);
    EXPECT_EQ(LimitMessage(checks[0]), c.message);
    EXPECT_EQ(LimitLine(checks[1]), "limit: thd_dbc -inf dBc <= -60 dBc passed");
    EXPECT_EQ(WorstOf(checks), c.outcome);
  }
  EXPECT_EQ(LimitNumber(0.1), "0.1");
  EXPECT_EQ(LimitNumber(1000), "1000");
  EXPECT_EQ(LimitNumber(-62.5), "-62.5");
}
