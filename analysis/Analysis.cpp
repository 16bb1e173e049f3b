/*
 * Turns the bytes of a fetched half into a SpectrumPart, checks it against reference values, and
 * derives peaks, mismatch lists, the table and readout texts from the result. TakeBlock comes
 * first and wipes any earlier verdict, so VerifyPart has to run after it. TraceValue asks the part
 * whether a bin holds a value and gives nothing if not, so an absent bin ends as an empty cell or
 * a NaN, not a number. No state is kept here: what lasts between calls lives in the structures
 * passed in.
 */
#include "Analysis.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <limits>

#include "Protocol.h"
#include "Verify.h"

namespace quilvane {

namespace {


const char* ShownColumn(ShownSpectrum shown) {
  switch (shown) {
    case ShownSpectrum::Real: return "real";
    case ShownSpectrum::Imag: return "imag";
    case ShownSpectrum::Magnitude: return "magnitude";
    case ShownSpectrum::None: break;
  }
  return "value";
}

std::optional<double> ShownValue(const Spectrum& s, int bin) {
  switch (s.shown) {
    case ShownSpectrum::Real: return TraceValue(s, Trace::Real, bin);
    case ShownSpectrum::Imag: return TraceValue(s, Trace::Imag, bin);
    case ShownSpectrum::Magnitude: return TraceValue(s, Trace::Magnitude, bin);
    case ShownSpectrum::None: break;
  }
  return std::nullopt;
}

// False for each bin until the part's verification is Done, as HasExpected asks for that. From
// then on a bin without a value counts as differing too.
bool PartMismatches(const SpectrumPart& p, int bin) {
  return p.HasExpected(bin) && (!p.Has(bin) || p.values[static_cast<std::size_t>(bin)] != p.expected[static_cast<std::size_t>(bin)]);
}

std::string Cell(const std::optional<double>& v) { return v ? FormatNumber(*v) : std::string(); }

std::optional<double> Kept(const std::vector<double>& trace, int bin) {
  if (bin < 0 || bin >= static_cast<int>(trace.size())) return std::nullopt;
  const double v = trace[static_cast<std::size_t>(bin)];
  if (std::isnan(v)) return std::nullopt;
  return v;
}

struct KeptColumn {
  const char* name;
  std::vector<double> Spectrum::*trace;
};
constexpr KeptColumn kKeptColumns[] = {
    {"avg_mag", &Spectrum::average}, {"max_hold", &Spectrum::maxHold}, {"min_hold", &Spectrum::minHold}};

std::string Counts(double v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, v == std::trunc(v) ? "%.0f" : "%.1f", v);
  return buf;
}

std::string Decibels(const char* format, double v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

constexpr const char* kMissing = "missing";

// A record is a value only when it is four hex digits, in either case, and a
// carriage return: a board that echoes, a slipped record or junk is never
// read as a number. A last record whose carriage return did not arrive is
// not a value either.
std::bitset<kBinCount> GarbledRecords(const std::vector<std::uint8_t>& block) {
  std::bitset<kBinCount> garbled;
  const int arrived = RecordsArrived(static_cast<int>(block.size()));
  for (int bin = 0; bin < arrived; ++bin) {
    // Only records counted as arrived are judged. Later ones stay unmarked, because Values()
    // subtracts the marks from the arrived count.
    const std::size_t at = static_cast<std::size_t>(bin) * kRecordSize;
    // The last record may count as arrived without its carriage return; it then reaches past the
    // block's end, is marked here, and its bytes are not looked at.
    bool value = at + kRecordSize <= block.size() && block[at + kRecordSize - 1] == '\r';
    for (std::size_t k = 0; value && k < 4; ++k) value = HexDigitValue(static_cast<char>(block[at + k])) >= 0;
    if (!value) garbled.set(static_cast<std::size_t>(bin));
  }
  return garbled;
}

}  // namespace

int SpectrumPart::FirstMissing() const {
  int bin = 0;
  while (Has(bin)) ++bin;
  return bin;
}

// The added one stands for a carriage return that has not come: with five-byte records, 9 bytes
// count as two records and 8 bytes as one. The clamp keeps surplus bytes from counting as bins
// that do not exist.
int RecordsArrived(int bytes) {
  return std::clamp((bytes + 1) / kRecordSize, 0, kBinCount);
}

double BinHz(double bin) { return bin * kBinHz; }

double Power(double re, double im) { return re * re + im * im; }

double Magnitude(double re, double im) { return std::sqrt(Power(re, im)); }

// `half` must hold all kBinCount records however short `block` is, since each of them is decoded.
void TakeBlock(SpectrumPart& part, const std::uint8_t* half, const std::vector<std::uint8_t>& block) {
  for (int i = 0; i < kBinCount; ++i) {
    // Bins that did not arrive or are garbled get a number here as well; `arrived` and `garbled`,
    // set below, are what make Has() hide them.
    part.values[static_cast<std::size_t>(i)] = ParseHex4(reinterpret_cast<const char*>(half) + kRecordSize * i);
  }
  part.fetched = true;
  part.arrived = RecordsArrived(static_cast<int>(block.size()));
  part.garbled = GarbledRecords(block);
  part.block = block;
  // The old verdict spoke of the old values. `expected` may stay as it is, because HasExpected()
  // is false until VerifyPart reaches Done again.
  part.verification = Verification::None;
  part.mismatchCount = 0;
  part.verdict.clear();
}

void VerifyPart(SpectrumPart& part, bool imag, const SampleArray* expected, SampleArray& marks) {
  const VerifyCase& c = VerifyCaseFor(imag ? 1 : 0);
  // Cleared before the branches, so that a part that is not compared leaves no marks from an
  // earlier run.
  marks.fill(0);
  part.mismatchCount = 0;
  if (expected == nullptr) {
    // Whatever an earlier reference held is no reference: nothing is compared.
    part.verification = Verification::ReferenceUnreadable;
    part.verdict = NotVerifiedText(c, part.reference);
  } else if (part.Values() < kBinCount) {
    part.verification = Verification::Incomplete;
    part.verdict = IncompleteText(c, part.Values());
  } else {
    part.verification = Verification::Done;
    // Copied into the part, so that Mismatches() and the table later compare with the same
    // reference as this count.
    part.expected = *expected;
    part.mismatchCount = CountMismatches(part.values, part.expected, marks);
    part.verdict = VerdictText(c, part.mismatchCount, marks);
  }
}

double Dbfs(double counts) {
  const double a = std::abs(counts);
  // Written as a negation so that NaN takes the floor along with 0, and log10 sees neither.
  if (!(a > 0)) return kDbfsFloor;
  // The sign is dropped and there is no ceiling: 16384 counts of either sign give -6.02, while a
  // magnitude of 46341, both parts at full scale, gives +3.01.
  return std::max(kDbfsFloor, 20.0 * std::log10(a / kFullScale));
}

std::optional<double> TraceValue(const Spectrum& s, Trace trace, int bin) {
  const auto at = [bin](const SampleArray& a) { return static_cast<double>(a[static_cast<std::size_t>(bin)]); };
  switch (trace) {
    case Trace::Real:
      if (s.re.Has(bin)) return at(s.re.values);
      break;
    case Trace::Imag:
      if (s.im.Has(bin)) return at(s.im.values);
      break;
    case Trace::Magnitude:
      if (s.re.Has(bin) && s.im.Has(bin)) {
        return Magnitude(at(s.re.values), at(s.im.values));
      }
      break;
    case Trace::ExpectedReal:
      if (s.re.HasExpected(bin)) return at(s.re.expected);
      break;
    case Trace::ExpectedImag:
      if (s.im.HasExpected(bin)) return at(s.im.expected);
      break;
    case Trace::Average: return Kept(s.average, bin);
    case Trace::MaxHold: return Kept(s.maxHold, bin);
    case Trace::MinHold: return Kept(s.minHold, bin);
  }
  return std::nullopt;
}

std::vector<double> MagnitudeBins(const Spectrum& s) {
  std::vector<double> out(kBinCount, std::numeric_limits<double>::quiet_NaN());
  for (int b = 0; b < kBinCount; ++b) {
    if (const auto m = TraceValue(s, Trace::Magnitude, b)) out[static_cast<std::size_t>(b)] = *m;
  }
  return out;
}

Peak PeakAt(std::span<const double> magnitude, int bin) {
  const auto at = [&](int b) {
    return b >= 0 && b < static_cast<int>(magnitude.size()) ? magnitude[static_cast<std::size_t>(b)]
                                                            : std::numeric_limits<double>::quiet_NaN();
  };
  // The parabola through the three dB levels; a flat top keeps the bin. A
  // neighbour at or under the floor has no true level to fit: the floor in
  // its place would pull the vertex towards it, so the peak keeps its bin.
  const double a = Dbfs(at(bin - 1));
  const double m = Dbfs(at(bin));
  const double c = Dbfs(at(bin + 1));
  const double denominator = a - 2.0 * m + c;
  const auto measured = [&](int b) { return !std::isnan(at(b)) && Dbfs(at(b)) > kDbfsFloor; };
  const bool neighbours = measured(bin - 1) && measured(bin + 1);
  // Levels of -12, -6 and -8 dB give a denominator of -8 and an offset of 0.25 bin towards the
  // louder right neighbour; the level below becomes -5.75 dB.
  const double offset = neighbours && denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0;
  Peak p;
  p.bin = bin;
  p.hz = BinHz(bin);
  p.interpolatedHz = BinHz(bin + offset);
  p.levelDbfs = m - 0.25 * (a - c) * offset;
  p.levelCounts = kFullScale * std::pow(10.0, p.levelDbfs / 20.0);
  return p;
}

std::vector<Peak> FindPeaks(std::span<const double> magnitude, int n) {
  std::vector<Peak> peaks;
  // Each candidate needs a right neighbour. Fewer than three bins make this less than 1 and the
  // loop does not run.
  const int last = std::min(kLastPeakBin, static_cast<int>(magnitude.size()) - 2);
  for (int b = 1; b <= last; ++b) {
    const double left = magnitude[static_cast<std::size_t>(b - 1)];
    const double mid = magnitude[static_cast<std::size_t>(b)];
    const double right = magnitude[static_cast<std::size_t>(b + 1)];
    if (std::isnan(left) || std::isnan(mid) || std::isnan(right)) continue;
    // Strict on the left and loose on the right, so a flat top counts once: in 1, 5, 5, 2 the
    // first 5 is a peak and the second is not.
    if (!(mid > left) || mid < right) continue;
    peaks.push_back(PeakAt(magnitude, b));
  }
  // Sorted by the bin's own magnitude, not the interpolated level; of two equal peaks the lower
  // bin stays first.
  std::stable_sort(peaks.begin(), peaks.end(), [&](const Peak& x, const Peak& y) {
    return magnitude[static_cast<std::size_t>(x.bin)] > magnitude[static_cast<std::size_t>(y.bin)];
  });
  if (peaks.size() > static_cast<std::size_t>(std::max(n, 0))) peaks.resize(static_cast<std::size_t>(std::max(n, 0)));
  return peaks;
}

std::vector<Mismatch> Mismatches(const Spectrum& s, bool imag) {
  std::vector<Mismatch> out;
  const SpectrumPart& p = s.Part(imag);
  for (int b = 0; b < kBinCount; ++b) {
    if (!PartMismatches(p, b)) continue;
    Mismatch m;
    m.imag = imag;
    m.bin = b;
    m.expected = p.expected[static_cast<std::size_t>(b)];
    if (p.Has(b)) m.fetched = p.values[static_cast<std::size_t>(b)];
    out.push_back(m);
  }
  return out;
}

std::vector<Mismatch> GoldenMismatches(const SpectrumPart& fetched, const SpectrumPart& golden, bool imag,
                                       double toleranceLsb) {
  std::vector<Mismatch> out;
  for (int b = 0; b < kBinCount; ++b) {
    if (!golden.Has(b)) continue;
    const int want = golden.values[static_cast<std::size_t>(b)];
    const int got = fetched.values[static_cast<std::size_t>(b)];
    // The tolerance is inclusive: with 2, a golden 100 accepts 102 and lists 103. A bin that was
    // not fetched is listed at any tolerance.
    if (fetched.Has(b) && std::abs(got - want) <= toleranceLsb) continue;
    Mismatch m;
    m.imag = imag;
    m.bin = b;
    m.expected = want;
    if (fetched.Has(b)) m.fetched = got;
    out.push_back(m);
  }
  return out;
}

std::vector<Mismatch> Mismatches(const Spectrum& s) {
  std::vector<Mismatch> out = Mismatches(s, false);
  const std::vector<Mismatch> im = Mismatches(s, true);
  out.insert(out.end(), im.begin(), im.end());
  return out;
}

std::string SpectrumTable(const Spectrum& s, char separator) {
  const std::string sep(1, separator);
  std::string out = "bin" + sep + "frequency_hz" + sep + ShownColumn(s.shown) + sep + "re" + sep + "im" + sep +
                    "mag" + sep + "dbfs";
  if (s.testMode) out += sep + "expected_re" + sep + "expected_im" + sep + "mismatch";
  for (const KeptColumn& k : kKeptColumns) {
    if (!(s.*k.trace).empty()) out += sep + k.name;
  }
  out += "\n";
  out.reserve(out.size() + kBinCount * 64);
  for (int b = 0; b < kBinCount; ++b) {
    const std::optional<double> mag = TraceValue(s, Trace::Magnitude, b);
    out += std::to_string(b) + sep + FormatNumber(BinHz(b)) + sep + Cell(ShownValue(s, b)) + sep +
           Cell(TraceValue(s, Trace::Real, b)) + sep + Cell(TraceValue(s, Trace::Imag, b)) + sep + Cell(mag) + sep +
           (mag ? FormatNumber(Dbfs(*mag)) : std::string());
    if (s.testMode) {
      const bool re = PartMismatches(s.re, b);
      const bool im = PartMismatches(s.im, b);
      // An empty mismatch cell also comes from a part that was not verified; its expected cell is
      // then empty too.
      out += sep + Cell(TraceValue(s, Trace::ExpectedReal, b)) + sep + Cell(TraceValue(s, Trace::ExpectedImag, b)) +
             sep + (re && im ? "real+imag" : re ? "real" : im ? "imag" : "");
    }
    for (const KeptColumn& k : kKeptColumns) {
      if (!(s.*k.trace).empty()) out += sep + Cell(Kept(s.*k.trace, b));
    }
    out += "\n";
  }
  return out;
}

std::string FormatNumber(double v) {
  char buf[64];
  // to_chars ignores the locale, so the decimal sign is a point and cannot clash with a comma
  // separator. It writes no terminator, hence the length from r.ptr.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace quilvane

namespace quilvane {

std::string ReadingText(const std::optional<double>& counts) {
  if (!counts) return kMissing;
  return Counts(*counts) + " (" + Decibels("%.1f", Dbfs(*counts)) + " dBFS)";
}

std::string DeltaText(const std::optional<double>& a, const std::optional<double>& b) {
  if (!a || !b) return kMissing;
  // The decibels are the difference of two floored levels, so a start at 0 counts still gives a
  // finite change. From 100 to 200 reads "100 (+6.0 dB)"; only the decibels carry a plus sign.
  return Counts(*b - *a) + " (" + Decibels("%+.1f", Dbfs(*b) - Dbfs(*a)) + " dB)";
}

std::string ReadingText(const std::optional<double>& counts, bool dbfs) {
  if (!counts) return kMissing;
  return dbfs ? Decibels("%.1f", Dbfs(*counts)) : Counts(*counts);
}

std::string DeltaText(const std::optional<double>& a, const std::optional<double>& b, bool dbfs) {
  if (!a || !b) return kMissing;
  return dbfs ? Decibels("%+.1f", Dbfs(*b) - Dbfs(*a)) + " dB" : Counts(*b - *a);
}

}  // namespace quilvane
