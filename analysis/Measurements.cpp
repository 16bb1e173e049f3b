/*
 * Turns the two parts of a spectrum into the figures of a converter test and prints them for one
 * frame or a whole run. A spectrum must first be whole in bins 1-511; MeasurePower then finds the
 * fundamental, gives each bin one role and forms the figures as ratios of the summed powers. Where
 * that fails, the outcome carries the reason in place of a measurement. Summarise feeds the
 * measured frames into running spreads, one per figure. Infinite figures are ordinary results
 * here, as from a spectrum without noise, so the spreads and the text treat them apart.
 */
#include "Measurements.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

#include "Analysis.h"
#include "Protocol.h"
#include "Translate.h"

namespace quilvane {

namespace {

MeasureOutcome NoMeasurement(NoteText why) {
  MeasureOutcome outcome;
  outcome.missing = std::move(why);
  return outcome;
}

constexpr int kFirstBin = 1;
constexpr int kLastBin = kLastPeakBin;
constexpr int kNyquistBin = kBinCount / 2;
const double kFullScaleDb = 20.0 * std::log10(kFullScale);

// For ratios of powers, hence 10 and not 20. A ratio of 0 gives -inf and a division by zero noise
// gives inf; both go on as figures.
double Db(double ratio) { return 10.0 * std::log10(ratio); }

// What each bin of the first zone counts towards; a bin no tone claims is noise.
enum class Role : unsigned char { Noise, Signal, Harmonic };

// Trial division up to the square root: 511 falls at d = 7, while 509 passes every d up to 22.
bool IsPrime(int n) {
  if (n < 2) return false;
  for (int d = 2; d * d <= n; ++d) {
    if (n % d == 0) return false;
  }
  return true;
}

// Why a part gives no measurement, a whole text for each part so that a
// translation can say "real" and "imaginary" where its language puts them.
struct PartTexts {
  const char* notFetched;
  const char* notAValue;
  const char* didNotArrive;
};
// QT_TRANSLATE_NOOP only marks a text for translation and leaves it as it is. Missing supplies the
// bins for %1 and %2, so a changed text must keep its places.
constexpr PartTexts kRealTexts = {QT_TRANSLATE_NOOP("Quilvane", "the real part was not fetched"),
                                  QT_TRANSLATE_NOOP("Quilvane", "bin %1 of the real part is not a value"),
                                  QT_TRANSLATE_NOOP("Quilvane", "bins %1-%2 of the real part did not arrive")};
constexpr PartTexts kImaginaryTexts = {QT_TRANSLATE_NOOP("Quilvane", "the imaginary part was not fetched"),
                                       QT_TRANSLATE_NOOP("Quilvane", "bin %1 of the imaginary part is not a value"),
                                       QT_TRANSLATE_NOOP("Quilvane", "bins %1-%2 of the imaginary part did not arrive")};

// Gives the first gap in bins 1-511, or nothing for a whole part. Bin 0 is not looked at, so a
// missing DC value does not prevent a measurement.
std::optional<NoteText> Missing(const SpectrumPart& part, const PartTexts& texts) {
  if (!part.fetched) return MakeNote(texts.notFetched, {});
  for (int bin = kFirstBin; bin <= kLastBin; ++bin) {
    if (part.Has(bin)) continue;
    // A gap below arrived is a single bad value; from arrived on, the rest is missing. With
    // arrived at 300 and all earlier bins good, the text names bins 300-511.
    if (bin < part.arrived) return MakeNote(texts.notAValue, {std::to_string(bin)});
    return MakeNote(texts.didNotArrive, {std::to_string(bin), std::to_string(kLastBin)});
  }
  return std::nullopt;
}

}  // namespace

std::vector<double> PowerBins(const Spectrum& s) {
  std::vector<double> p(kBinCount, std::numeric_limits<double>::quiet_NaN());
  for (int b = 0; b < kBinCount; ++b) {
    // The bin stays NaN, since a 0 would pass for a bin without power and lower the noise.
    if (!s.re.Has(b) || !s.im.Has(b)) continue;
    p[static_cast<std::size_t>(b)] = Power(s.re.values[static_cast<std::size_t>(b)], s.im.values[static_cast<std::size_t>(b)]);
  }
  return p;
}

MeasureOutcome Measure(const Spectrum& s, std::optional<double> fundamentalHz) {
  // Where both parts have a gap, the real part's reason is the one given.
  for (const std::optional<NoteText>& why : {Missing(s.re, kRealTexts), Missing(s.im, kImaginaryTexts)}) {
    if (why) return NoMeasurement(*why);
  }
  return MeasurePower(PowerBins(s), fundamentalHz);
}

// Only a strictly nearer prime replaces the last, so a tie keeps the smaller: 99 gives 97, not
// 101. Values below 2 give 2, and those above the band give 509, its largest prime.
int NearestPrimeCycles(double bins) {
  int best = 2;
  for (int n = 2; n <= kLastBin; ++n) {
    if (IsPrime(n) && std::abs(n - bins) < std::abs(best - bins)) best = n;
  }
  return best;
}

MeasureOutcome MeasurePower(std::span<const double> power, std::optional<double> fundamentalHz) {
  if (static_cast<int>(power.size()) <= kLastBin) return NoMeasurement(MakeNote(QT_TRANSLATE_NOOP("Quilvane", "the spectrum has fewer than 512 bins"), {}));
  const auto P = [&](int k) { return power[static_cast<std::size_t>(k)]; };
  for (int k = kFirstBin; k <= kLastBin; ++k) {
    if (std::isnan(P(k))) return NoMeasurement(MakeNote(QT_TRANSLATE_NOOP("Quilvane", "bin %1 did not arrive"), {std::to_string(k)}));
  }
  int k0 = kFirstMeasuredBin;
  if (fundamentalHz) {
    // A frequency outside the band is moved to the band's edge, not refused: 0 Hz measures bin 2.
    k0 = std::clamp(static_cast<int>(std::lround(*fundamentalHz / kBinHz)), kFirstMeasuredBin, kLastMeasuredBin);
  } else {
    for (int k = kFirstMeasuredBin + 1; k <= kLastMeasuredBin; ++k) {
      if (P(k) > P(k0)) k0 = k;
    }
  }

  // Noise is the enum's zero value, so every bin starts as noise; a role placed before it would
  // break this.
  std::array<Role, kNyquistBin> role{};
  // Takes the centre bin and its two neighbours and returns the power of those still free. The
  // first claim holds, so no power counts twice, and the fundamental must claim before the
  // harmonics. With the fundamental in bin 2, bins 1-3 are its own and the second harmonic at bin
  // 4 gets only 4 and 5.
  const auto claim = [&](int centre, Role as) {
    double sum = 0;
    for (int k = centre - 1; k <= centre + 1; ++k) {
      if (k < kFirstBin || k > kLastBin || role[static_cast<std::size_t>(k)] != Role::Noise) continue;
      role[static_cast<std::size_t>(k)] = as;
      sum += P(k);
    }
    return sum;
  };
  const double ps = claim(k0, Role::Signal);
  // The figures divide by ps or take its logarithm, so it must be above zero.
  if (!(ps > 0)) return NoMeasurement(MakeNote(QT_TRANSLATE_NOOP("Quilvane", "nothing at the fundamental, bin %1"), {std::to_string(k0)}));

  Measurement m;
  m.fundamentalBin = k0;
  double ph = 0;
  for (int h = kFirstHarmonic; h <= kLastHarmonic; ++h) {
    // Harmonics above Nyquist fold back. For k0 = 300 the second, 600, shows at 1024 - 600 = 424,
    // and the fourth, 1200, wraps to 176.
    int bin = (h * k0) % kBinCount;
    if (bin > kNyquistBin) bin = kBinCount - bin;
    // A harmonic on DC or Nyquist gets no mark and adds no distortion: for k0 = 256 the second
    // lands on 512 and the fourth on 0. The third folds onto 256 itself, finds its bins taken and
    // is marked -inf.
    if (bin == 0 || bin == kNyquistBin) continue;
    const double own = claim(bin, Role::Harmonic);
    ph += own;
    m.harmonics.push_back({h, bin, Db(own / ps)});
  }
  double noiseSum = 0;
  int noiseBins = 0;
  double spur = 0;
  // Starts at 2 to keep bin 1 out of both noise and spur. A harmonic can be the largest spur but
  // is not noise.
  for (int k = 2; k <= kLastBin; ++k) {
    const Role r = role[static_cast<std::size_t>(k)];
    if (r != Role::Signal) spur = std::max(spur, P(k));
    if (r != Role::Noise) continue;
    noiseSum += P(k);
    ++noiseBins;
  }
  const double noiseMean = noiseBins > 0 ? noiseSum / noiseBins : 0.0;
  // The mean also stands in for the bins the tones took: with 15 of the 510 bins claimed, 495 are
  // averaged and the result is scaled to 511.
  const double pn = noiseMean * kLastBin;

  m.snrDb = Db(ps / pn);
  m.thdDbc = Db(ph / ps);
  m.sinadDb = Db(ps / (pn + ph));
  m.sfdrDbc = Db(ps / spur);
  // A SINAD of 74.0 dB gives 72.24 / 6.02 = 12.0 bits.
  m.enobBits = (m.sinadDb - 1.76) / 6.02;
  m.levelDbfs = 20.0 * std::log10(2.0 * std::sqrt(ps)) - kFullScaleDb;
  m.noiseFloorDbfs = Db(noiseMean) - kFullScaleDb;

  std::vector<double> magnitude(static_cast<std::size_t>(kNyquistBin + 1));
  for (int k = 0; k <= kNyquistBin; ++k) magnitude[static_cast<std::size_t>(k)] = std::sqrt(P(k));
  m.fundamentalHz = PeakAt(magnitude, k0).interpolatedHz;
  // The interpolated peak in bins. At 100.2 with k0 = 100 the tone is 0.2 off, more than
  // kCoherenceBins, and the nearest prime count is 101.
  const double at = m.fundamentalHz / kBinHz;
  m.coherent = std::abs(at - k0) <= kCoherenceBins;
  m.coherentCycles = NearestPrimeCycles(at);
  m.coherentHz = BinHz(m.coherentCycles);
  // A sine at bin 1 shows half its amplitude there and half in its mirror
  // bin; DC and Nyquist have no mirror: their bin is all of them.
  for (const int k : {0, 1, kNyquistBin}) {
    // Only bins 1-511 were checked above, so DC may still be NaN.
    if (static_cast<int>(power.size()) <= k || std::isnan(P(k))) continue;
    const double amplitude = (k == 1 ? 2.0 : 1.0) * std::sqrt(P(k));
    const double level = Dbfs(amplitude);
    if (amplitude > 0 && level > m.levelDbfs) m.largerOutside.emplace_back(k, level);
  }
  MeasureOutcome outcome;
  outcome.measurement = m;
  return outcome;
}

// Rounds before printing, halves away from zero: 58.25 becomes 58.3.
std::string Figure(double v, int decimals) {
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  const double scale = std::pow(10.0, decimals);
  // Adding zero turns a rounded -0 into +0.
  const double rounded = std::round(v * scale) / scale + 0.0;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, rounded);
  return buf;
}

namespace {

std::string LargerOutsideText(const Measurement& m) {
  std::string text;
  for (const auto& [bin, level] : m.largerOutside) {
    const std::string name = bin == 0 ? "DC" : bin == kNyquistBin ? "Nyquist" : "bin " + std::to_string(bin);
    text += text.empty() ? "; larger than the fundamental outside bins " + std::to_string(kFirstMeasuredBin) + "-" +
                               std::to_string(kLastMeasuredBin) + ": "
                         : ", ";
    text += name + " " + Figure(level) + " dBFS";
  }
  return text;
}

}  // namespace

std::string MeasureLine(const MeasureOutcome& outcome) {
  if (!outcome.measurement) return "measure: none (" + outcome.missing.original + ")";
  const Measurement& m = *outcome.measurement;
  return "measure: fundamental " + Figure(m.fundamentalHz, 2) + " Hz " + Figure(m.levelDbfs) + " dBFS, SNR " +
         Figure(m.snrDb) + " dB, SINAD " + Figure(m.sinadDb) + " dB, THD " + Figure(m.thdDbc) + " dBc, SFDR " +
         Figure(m.sfdrDbc) + " dBc, ENOB " + Figure(m.enobBits) + " bits, noise floor " + Figure(m.noiseFloorDbfs) +
         " dBFS" + LargerOutsideText(m);
}

// The offset keeps its sign: a tone at 99.8 bins reads -0.20 off bin 100.
std::string CoherenceHint(const Measurement& m) {
  if (m.coherent) return std::string();
  return Fill(Tr("Quilvane", "the tone at %1 Hz is not coherent (%2 bin off bin %3); the nearest coherent "
                             "frequency is %4 Hz, %5 cycles in 1024 samples"),
              {Figure(m.fundamentalHz, 2), Figure(m.fundamentalHz / kBinHz - m.fundamentalBin, 2),
               std::to_string(m.fundamentalBin), Figure(m.coherentHz, 2), std::to_string(m.coherentCycles)});
}

void RunningSpread::Add(double v) {
  ++m_count;
  // An infinite value would turn the mean infinite and the squares NaN for good, so it is only
  // counted.
  if (std::isinf(v)) {
    ++(v > 0 ? m_plusInfinity : m_minusInfinity);
    return;
  }
  // Welford's update: no sum of squares that loses its digits.
  ++m_finite;
  // d uses the old mean and the second factor below the new one, so the order is fixed: 2 then 4
  // give a mean of 3 and squares of 2 * 1 = 2.
  const double d = v - m_mean;
  m_mean += d / m_finite;
  m_squares += d * (v - m_mean);
}

Spread RunningSpread::Value() const {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // Infinities of both signs have no common mean, hence NaN. With nothing added, the last line
  // gives zeros.
  if (m_finite == 0 && m_count > 0) {
    return {m_plusInfinity > 0 && m_minusInfinity > 0 ? std::numeric_limits<double>::quiet_NaN()
            : m_plusInfinity > 0                      ? kInf
                                                      : -kInf,
            0.0, m_plusInfinity, m_minusInfinity};
  }
  return {m_mean, m_finite > 1 ? std::sqrt(m_squares / (m_finite - 1)) : 0.0, m_plusInfinity, m_minusInfinity};
}

MeasureSummary Summarise(std::span<const MeasureOutcome> outcomes) {
  std::array<RunningSpread, 6> figures;
  MeasureSummary summary;
  for (const MeasureOutcome& o : outcomes) {
    if (!o.measurement) continue;
    const Measurement& m = *o.measurement;
    ++summary.frames;
    const std::array<double, 6> row = {m.snrDb, m.sinadDb, m.thdDbc, m.sfdrDbc, m.enobBits, m.levelDbfs};
    for (std::size_t f = 0; f < row.size(); ++f) figures[f].Add(row[f]);
  }
  // In the order of row above: the two are matched by index alone, so a new figure needs the same
  // place in both.
  Spread* const into[] = {&summary.snr, &summary.sinad, &summary.thd, &summary.sfdr, &summary.enob, &summary.level};
  for (std::size_t f = 0; f < figures.size(); ++f) *into[f] = figures[f].Value();
  return summary;
}

namespace {

std::string InfiniteFrames(int count, const char* infinity) {
  return std::to_string(count) + (count == 1 ? " frame " : " frames ") + infinity;
}

std::string SpreadText(const Spread& v, const char* unit) {
  std::string text = Figure(v.mean) + " ± " + Figure(v.sd) + " " + unit;
  // The mean and spread are the finite frames'; the others are counted.
  if (!std::isfinite(v.mean)) return text;
  std::vector<std::string> counted;
  if (v.plusInfinite > 0) counted.push_back(InfiniteFrames(v.plusInfinite, "inf"));
  if (v.minusInfinite > 0) counted.push_back(InfiniteFrames(v.minusInfinite, "-inf"));
  for (std::size_t k = 0; k < counted.size(); ++k) text += (k == 0 ? " (" : ", ") + counted[k];
  return counted.empty() ? text : text + ")";
}

}  // namespace

std::string MeasureSummaryLine(const MeasureSummary& s) {
  // Without this, empty spreads would print as 0.0 ± 0.0, like measured figures.
  if (s.frames == 0) return "measure summary: 0 frames, none";
  return "measure summary: " + std::to_string(s.frames) + " frames, SNR " + SpreadText(s.snr, "dB") + ", SINAD " +
         SpreadText(s.sinad, "dB") + ", THD " + SpreadText(s.thd, "dBc") + ", SFDR " + SpreadText(s.sfdr, "dBc") + ", ENOB " +
         SpreadText(s.enob, "bits");
}

}  // namespace quilvane
