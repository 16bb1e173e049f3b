/*
 * Averages magnitude frames by power and keeps max and min holds beside the average, all fed by
 * Add. In Linear mode each frame becomes a row of a ring that Average() sums anew; otherwise
 * m_power holds one power per bin, blended in Exponential mode and simply replaced when averaging
 * is off. A frame with a different number of bins restarts the average in use and the holds.
 */
#include "Averaging.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quilvane {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}  // namespace

SpectrumAverager::SpectrumAverager(AverageSettings settings) { SetSettings(settings); }

void SpectrumAverager::SetSettings(const AverageSettings& settings) {
  m_settings = settings;
  m_settings.frames = std::clamp(settings.frames, kMinAverageFrames, kMaxAverageFrames);
  // Written as a negation so that NaN falls back to 1 too, with which each new value replaces the
  // old average.
  if (!(m_settings.alpha > 0.0 && m_settings.alpha <= 1.0)) m_settings.alpha = 1.0;
  m_ring.clear();
  m_bins = 0;
  m_next = 0;
  m_power.clear();
}

void SpectrumAverager::Reset() {
  SetSettings(m_settings);
  m_max.clear();
  m_min.clear();
  m_frames = 0;
}

void SpectrumAverager::Add(std::span<const double> magnitude) {
  const std::size_t n = magnitude.size();
  std::vector<double> power(n);
  for (std::size_t b = 0; b < n; ++b) power[b] = magnitude[b] * magnitude[b];

  if (m_settings.mode == AverageMode::Linear) {
    const auto frames = static_cast<std::size_t>(m_settings.frames);
    if (m_bins != n) {
      m_bins = n;
      m_ring.assign(frames * n, kNaN);
      m_next = 0;
    }
    std::copy(power.begin(), power.end(), m_ring.begin() + static_cast<std::ptrdiff_t>(m_next * n));
    // Once the ring is full this points at the oldest row, the next to be overwritten.
    m_next = (m_next + 1) % frames;
  } else if (m_settings.mode == AverageMode::Exponential && m_power.size() == n) {
    const double a = m_settings.alpha;
    for (std::size_t b = 0; b < n; ++b) {
      if (std::isnan(power[b])) continue;
      // A bin's first value is taken whole. After that, with alpha 0.25, an old power of 100 and a
      // new one of 200 give 125.
      m_power[b] = std::isnan(m_power[b]) ? power[b] : a * power[b] + (1.0 - a) * m_power[b];
    }
  } else {
    m_power = std::move(power);
  }

  if (m_max.size() != n) {
    m_max.assign(n, kNaN);
    m_min.assign(n, kNaN);
  }
  for (std::size_t b = 0; b < n; ++b) {
    const double v = magnitude[b];
    if (std::isnan(v)) continue;
    m_max[b] = std::isnan(m_max[b]) ? v : std::max(m_max[b], v);
    m_min[b] = std::isnan(m_min[b]) ? v : std::min(m_min[b], v);
  }
  ++m_frames;
}

std::vector<double> SpectrumAverager::Average() const {
  if (m_settings.mode != AverageMode::Linear) {
    std::vector<double> out(m_power.size());
    for (std::size_t b = 0; b < out.size(); ++b) out[b] = std::sqrt(m_power[b]);
    return out;
  }
  if (m_bins == 0) return {};
  std::vector<double> sum(m_bins, 0.0);
  std::vector<int> count(m_bins, 0);
  for (std::size_t row = 0; row < m_ring.size(); row += m_bins) {
    for (std::size_t b = 0; b < m_bins; ++b) {
      const double p = m_ring[row + b];
      if (std::isnan(p)) continue;
      sum[b] += p;
      ++count[b];
    }
  }
  std::vector<double> out(m_bins);
  // Divides by the values the bin had, not by the frames: magnitudes 3 and 4 with a third frame
  // missing give the root of 12.5, about 3.54.
  for (std::size_t b = 0; b < m_bins; ++b) out[b] = count[b] > 0 ? std::sqrt(sum[b] / count[b]) : kNaN;
  return out;
}

}  // namespace quilvane
