#pragma once

#include <span>
#include <vector>

namespace quilvane {

enum class AverageMode { Off, Linear, Exponential };

struct AverageSettings {
  AverageMode mode = AverageMode::Off;
  int frames = 8;       // Linear: the last this many frames, 2 to 256
  double alpha = 0.25;  // Exponential: the weight of the newest frame, above 0 up to 1
  bool operator==(const AverageSettings&) const = default;
};

inline constexpr int kMinAverageFrames = 2;
inline constexpr int kMaxAverageFrames = 256;

// Averages magnitude spectra frame by frame as analysers do, by power (the
// mean of |X|^2, then the square root), and keeps the largest and smallest
// magnitude each bin has had. NaN is a bin that did not arrive: it takes no
// part, and a bin that never had a value stays NaN.
class SpectrumAverager {
 public:
  explicit SpectrumAverager(AverageSettings settings = {});

  // New settings start the average again; the holds are kept.
  void SetSettings(const AverageSettings& settings);
  const AverageSettings& Settings() const { return m_settings; }
  // Clears the average and both holds.
  void Reset();
  void Add(std::span<const double> magnitude);

  // The averaged magnitude; with averaging off, the last frame's.
  std::vector<double> Average() const;
  const std::vector<double>& MaxHold() const { return m_max; }
  const std::vector<double>& MinHold() const { return m_min; }
  int Frames() const { return m_frames; }

 private:
  AverageSettings m_settings;
  // Linear: the powers of the last frames, one row of bins each, NaN where
  // none has come yet. Taken whole at the first frame, so that memory stays
  // flat while it fills.
  std::vector<double> m_ring;
  std::size_t m_bins = 0;
  std::size_t m_next = 0;
  std::vector<double> m_power;  // the exponential average's power, or the last frame's
  std::vector<double> m_max;
  std::vector<double> m_min;
  int m_frames = 0;
};

}  // namespace quilvane
