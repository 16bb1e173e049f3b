/*
 * Turns short text names into test signals and groups such names into batteries. MakeVector splits
 * a name into kind and argument, checks the argument and fills the samples by formula, from a
 * seeded generator or from a file. The batteries and SplitVectorList handle names alone, so a
 * misspelt name in a list is noticed only when MakeVector gets it.
 */
#include "Vectors.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <random>

#include "Encodings.h"

namespace quilvane::dsp {

namespace {

constexpr double kFull = 32767.0;

// Rounds to the nearest count and limits before the cast, since a value such as 32768 does not fit
// 16 bits.
std::int16_t Clip(double v) { return static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L)); }

// The number must fill the whole text, so "8x" and an empty text fail. from_chars also reads
// "nan", which would slip through the callers' range checks because comparing it with < or > is
// false; isfinite stops it here.
bool ToNumber(const std::string& text, double& out) {
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, out);
  return r.ec == std::errc() && r.ptr == end && std::isfinite(out);
}

bool ToWhole(const std::string& text, long& out, long least, long most) {
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, out);
  return r.ec == std::errc() && r.ptr == end && out >= least && out <= most;
}

// A bin is a number of cycles per kFftSize samples and may be fractional. The cosines are summed
// before rounding, so two at 0.45 of full scale peak at 0.9 at most and do not clip.
FftVector Cosines(const std::vector<double>& bins, double amplitude) {
  FftVector x{};
  for (int n = 0; n < kFftSize; ++n) {
    double v = 0;
    for (const double b : bins) v += amplitude * std::cos(2.0 * std::numbers::pi * b * n / kFftSize);
    x[static_cast<std::size_t>(n)] = Clip(v);
  }
  return x;
}

}  // namespace

std::optional<FftVector> MakeVector(const std::string& name, std::string* error) {
  const auto fail = [&](const std::string& why) -> std::optional<FftVector> {
    if (error != nullptr) *error = name + ": " + why;
    return std::nullopt;
  };
  const std::size_t colon = name.find(':');
  const std::string kind = name.substr(0, colon);
  // Only the first colon splits the name, so a file path may contain further ones.
  const std::string arg = colon == std::string::npos ? std::string() : name.substr(colon + 1);
  FftVector x{};
  if (kind == "impulse") {
    long k = 0;
    if (!ToWhole(arg, k, 0, kFftSize - 1)) return fail("needs a sample 0-1023");
    x[static_cast<std::size_t>(k)] = 32767;
  } else if (kind == "dc") {
    if (arg != "+" && arg != "-") return fail("needs + or -");
    x.fill(arg == "+" ? 32767 : -32768);
  } else if (kind == "nyquist" && arg.empty() && colon == std::string::npos) {
    for (int n = 0; n < kFftSize; ++n) x[static_cast<std::size_t>(n)] = n % 2 == 0 ? 32767 : -32768;
  } else if (kind == "tone") {
    double bin = 0;
    if (!ToNumber(arg, bin) || bin < 0 || bin > kFftSize / 2) return fail("needs a bin 0-512");
    x = Cosines({bin}, 0.9 * kFull);
  } else if (kind == "twotone") {
    const std::size_t comma = arg.find(',');
    double a = 0;
    double b = 0;
    if (comma == std::string::npos || !ToNumber(arg.substr(0, comma), a) || !ToNumber(arg.substr(comma + 1), b) ||
        a < 0 || b < 0 || a > kFftSize / 2 || b > kFftSize / 2) {
      return fail("needs two bins A,B of 0-512");
    }
    x = Cosines({a, b}, 0.45 * kFull);
  } else if (kind == "square") {
    long period = 0;
    if (!ToWhole(arg, period, 2, kFftSize)) return fail("needs a period of 2-1024 samples");
    // The division drops the remainder, so a period of 5 gives 2 samples high and 3 low.
    for (int n = 0; n < kFftSize; ++n) x[static_cast<std::size_t>(n)] = (n % period) < period / 2 ? 32767 : -32768;
  } else if (kind == "chirp" && colon == std::string::npos) {
    // The frequency rises steadily from 0 to half the sampling rate.
    for (int n = 0; n < kFftSize; ++n) {
      // The phase advances by about pi * n / kFftSize per sample: at n = 512 that is pi / 2, a
      // quarter of the sampling rate.
      const double phase = std::numbers::pi * static_cast<double>(n) * n / (2.0 * kFftSize);
      x[static_cast<std::size_t>(n)] = Clip(0.9 * kFull * std::cos(phase));
    }
  } else if (kind == "noise") {
    long seed = 0;
    if (!ToWhole(arg, seed, 0, 0xFFFFFFFFL)) return fail("needs a seed");
    std::mt19937 rng(static_cast<std::uint32_t>(seed));
    // The generator's sequence is fixed by the C++ standard but the distribution's use of it is
    // not, so a seed is sure to repeat its vector only with the same standard library.
    std::uniform_int_distribution<int> value(-32768, 32767);
    for (auto& v : x) v = static_cast<std::int16_t>(value(rng));
  } else if (kind == "file") {
    SampleArray samples{};
    std::string warning;
    if (arg.empty() || !LoadBinaryFile(arg, samples, kSampleWidth, [&](const std::string& w) { warning = w; })) {
      return fail(arg.empty() ? "needs a sample file" : warning);
    }
    // The loader accepts only values of kSampleWidth digits, so the narrowing loses nothing.
    for (std::size_t n = 0; n < x.size(); ++n) x[n] = static_cast<std::int16_t>(samples[n]);
  } else {
    return fail("no such vector");
  }
  return x;
}

std::vector<std::string> QuickBattery() { return {"tone:1.25", "tone:0.9", "nyquist"}; }

std::vector<std::string> FullBattery() {
  std::vector<std::string> full = {"impulse:0", "impulse:1",  "impulse:1023",   "dc:+",      "dc:-",  "nyquist",
                                   "tone:8",    "tone:100.5", "twotone:37,211", "square:64", "chirp", "noise:1"};
  // The longer battery must never catch less: quick's vectors that the named
  // twelve leave out go along.
  for (const std::string& name : QuickBattery()) {
    // Here nyquist is already in the list, so two names are added and the battery has fourteen.
    if (std::find(full.begin(), full.end(), name) == full.end()) full.push_back(name);
  }
  return full;
}

std::vector<std::string> DefaultBattery() { return QuickBattery(); }

std::vector<std::string> NamedBattery(const std::string& name) {
  if (name == "quick") return QuickBattery();
  if (name == "full") return FullBattery();
  return {};
}


std::vector<std::string> SplitVectorList(const std::string& list) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The last piece sets start to one past the size, which ends the loop; an empty list makes one
  // empty piece, which is dropped.
  while (start <= list.size()) {
    std::size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    std::string item = list.substr(start, comma - start);
    // The second bin of a two-tone vector follows its comma.
    const bool secondBin = !out.empty() && out.back().rfind("twotone:", 0) == 0 &&
                           out.back().find(',') == std::string::npos && !item.empty() &&
                           std::isdigit(static_cast<unsigned char>(item[0]));
    // "twotone:37,211,dc:+" comes apart as "twotone:37", "211" and "dc:+". The second piece is put
    // back on the first, which then has its comma and takes no more.
    if (secondBin) {
      out.back() += "," + item;
    } else if (!item.empty()) {
      out.push_back(item);
    }
    start = comma + 1;
  }
  return out;
}

}  // namespace quilvane::dsp
