/*
 * Maps stored outcome words to marks and sorts a figure's values into equal bins. The binning goes
 * over the points twice, first for the range and then for the counts, and both passes skip absent
 * and non-finite values.
 */
#include "Trend.h"

#include <algorithm>
#include <cmath>

namespace quilvane {

TrendMark TrendMarkOf(const std::string& outcome) {
  if (outcome == "passed") return TrendMark::Passed;
  if (outcome == "marginal") return TrendMark::Marginal;
  if (outcome == "failed") return TrendMark::Failed;
  return TrendMark::Unlimited;
}

Histogram HistogramOf(const TrendData& data, int bins) {
  Histogram h;
  h.counts.assign(static_cast<std::size_t>(std::max(bins, 1)), 0);
  double least = INFINITY;
  double greatest = -INFINITY;
  const auto take = [&](const std::optional<double>& v) {
    if (!v || !std::isfinite(*v)) return;
    least = std::min(least, *v);
    greatest = std::max(greatest, *v);
  };
  for (const TrendPoint& p : data.points) take(p.value);
  if (!data.points.empty()) {
    take(data.points.back().low);
    take(data.points.back().high);
  }
  // Nothing finite was found: the bins stay at zero, with first 0 and width 1.
  if (!(least <= greatest)) return h;
  // A single value still gets a bin of some width around it.
  if (greatest - least < 1e-9) {
    least -= 0.5;
    greatest += 0.5;
  }
  h.first = least;
  h.width = (greatest - least) / static_cast<double>(h.counts.size());
  for (const TrendPoint& p : data.points) {
    if (!p.value || !std::isfinite(*p.value)) continue;
    // The greatest value divides to the bin count, one past the end, so it is clamped: from 0 to
    // 10 in 5 bins, 10 gives 5 and is held to bin 4.
    const auto k = static_cast<std::size_t>(std::clamp((*p.value - least) / h.width, 0.0,
                                                       static_cast<double>(h.counts.size() - 1)));
    ++h.counts[k];
  }
  return h;
}

}  // namespace quilvane
