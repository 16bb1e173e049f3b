#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quilvane {

// How a measured value stood against its limits when it was judged.
enum class TrendMark { Unlimited, Passed, Marginal, Failed };

// A measured step's value of one figure, with the limits it was judged by.
struct TrendPoint {
  std::int64_t run = 0;
  std::int64_t ms = 0;  // the step's start, milliseconds since the epoch (UTC)
  std::optional<double> value;
  std::optional<double> low, high, marginalLow, marginalHigh;
  TrendMark mark = TrendMark::Unlimited;
};

// The mark of a stored outcome: "passed", "marginal", "failed"; any other
// (none) is unlimited.
TrendMark TrendMarkOf(const std::string& outcome);

// A figure's values over time, as the trend chart and its histogram draw them.
struct TrendData {
  std::string name;  // "snr_db"
  std::string unit;  // "dB"
  std::vector<TrendPoint> points;
};

// Equal bins from the least to the greatest of the values and the last
// point's limits, so that the limits fall on the histogram; each bin's
// count of values.
struct Histogram {
  double first = 0;
  double width = 1;
  std::vector<int> counts;
};
Histogram HistogramOf(const TrendData& data, int bins);

}  // namespace quilvane
