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
  if (!(m_settings.alpha > 0.0 && m_settings.alpha <= 1.0)) m_settings.alpha = 1.0;
  m_ring.clear();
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
    if (m_ring.size() < static_cast<std::size_t>(m_settings.frames)) {
      m_ring.push_back(std::move(power));
    } else {
      m_ring[m_next] = std::move(power);
      m_next = (m_next + 1) % m_ring.size();
    }
  } else if (m_settings.mode == AverageMode::Exponential && m_power.size() == n) {
    const double a = m_settings.alpha;
    for (std::size_t b = 0; b < n; ++b) {
      if (std::isnan(power[b])) continue;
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
  if (m_ring.empty()) return {};
  std::vector<double> out(m_ring.front().size());
  for (std::size_t b = 0; b < out.size(); ++b) {
    double sum = 0;
    int count = 0;
    for (const std::vector<double>& frame : m_ring) {
      if (b < frame.size() && !std::isnan(frame[b])) {
        sum += frame[b];
        ++count;
      }
    }
    out[b] = count > 0 ? std::sqrt(sum / count) : kNaN;
  }
  return out;
}

}  // namespace quilvane
