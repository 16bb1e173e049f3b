/*
 * Chooses a short series of test vectors that catches each fault in a list a required number of
 * times, as far as pool and budget allow, and reports the choice as text. CandidatePool names the
 * vectors, OverResults runs them through the model and through each fault, and PlanBattery works
 * greedily on the resulting tables, indexed first by vector and then by fault. Faults with an
 * EquivalenceReason leave before the tables are built, so fault indices there refer to the reduced
 * list live.
 */
#include "Plan.h"

#include <cstdio>
#include <thread>

#include "Faults.h"
#include "Protocol.h"
#include "Vectors.h"

namespace quilvane::dsp {

std::vector<std::string> CandidatePool() {
  // In order of simplicity, which decides between vectors that add as much.
  std::vector<std::string> pool = {"dc:+", "dc:-", "nyquist"};
  for (const int k : {0, 1, 2, 3, 5, 8, 13, 64, 255, 256, 511, 512, 513, 767, 1020, 1022, 1023}) {
    pool.push_back("impulse:" + std::to_string(k));
  }
  // Whole bins reach the twiddle entries one by one; tones between bins
  // leak into every bin, and the low ones load the few butterflies of the
  // last stages that use a twiddle entry of their own.
  for (int bin = 1; bin <= 16; ++bin) pool.push_back("tone:" + std::to_string(bin));
  // Steps of 0.05 from 0.05 to 1.95; 20 is skipped because tone:1 is already in the pool.
  for (int twentieth = 1; twentieth < 40; ++twentieth) {
    if (twentieth % 20 == 0) continue;
    char name[32];
    std::snprintf(name, sizeof name, "tone:%g", twentieth / 20.0);
    pool.emplace_back(name);
  }
  for (int bin = 32; bin < kFftSize / 2; bin += 32) pool.push_back("tone:" + std::to_string(bin));
  for (int bin = 0; bin < kFftSize / 2; bin += 25) pool.push_back("tone:" + std::to_string(bin) + ".5");
  for (const char* pair : {"37,211", "1,511", "100.5,300.25"}) pool.push_back(std::string("twotone:") + pair);
  for (const int period : {2, 3, 4, 7, 8, 16, 64, 100, 256, 1024}) pool.push_back("square:" + std::to_string(period));
  pool.emplace_back("chirp");
  for (int seed = 1; seed <= 16; ++seed) pool.push_back("noise:" + std::to_string(seed));
  return pool;
}

namespace {

// Calls each(v, f, differs, hash) for every vector and fault, the hash
// standing for the fault's whole result; on two threads, each its own vectors.
template <typename Each>
void OverResults(const std::vector<std::string>& vectors, const std::vector<std::string>& faults, Each&& each) {
  // each is called from both threads at once without a lock, so it must write only to data
  // belonging to vector v, as both callers do with row v of their tables.
  std::vector<FftVariant> variants(faults.size());
  for (std::size_t f = 0; f < faults.size(); ++f) AddFault(faults[f], variants[f], nullptr);
  const auto work = [&](std::size_t first) {
    for (std::size_t v = first; v < vectors.size(); v += 2) {
      const std::optional<FftVector> x = MakeVector(vectors[v], nullptr);
      // A vector that cannot be made leaves its rows at zero, so it catches nothing and splits no
      // pair.
      if (!x) continue;
      FftVector modelRe{};
      FftVector modelIm{};
      FixedPointFft(*x, modelRe, modelIm);
      for (std::size_t f = 0; f < faults.size(); ++f) {
        FftVector re{};
        FftVector im{};
        FixedPointFft(*x, re, im, variants[f]);
        std::uint64_t hash = 1469598103934665603ull;  // FNV-1a over both parts
        for (const FftVector* part : {&re, &im}) {
          for (const std::int16_t value : *part) hash = (hash ^ static_cast<std::uint16_t>(value)) * 1099511628211ull;
        }
        // A catch compares the full arrays; the hash serves to compare faults with one another
        // without keeping 4096 bytes for each result.
        each(v, f, re != modelRe || im != modelIm, hash);
      }
    }
  };
  // The second thread takes the odd vectors and this one the even. The join must come before
  // returning, because work refers to locals and the callers read their tables next.
  std::thread second(work, 1);
  work(0);
  second.join();
}

}  // namespace

CatchTable CatchesOf(const std::vector<std::string>& vectors, const std::vector<std::string>& faults) {
  CatchTable table(vectors.size(), std::vector<std::uint8_t>(faults.size(), 0));
  OverResults(vectors, faults, [&](std::size_t v, std::size_t f, bool differs, std::uint64_t) { table[v][f] = differs; });
  return table;
}

BatteryPlan PlanBattery(const std::vector<std::string>& faults, int cover, double budgetSeconds, bool diagnose) {
  BatteryPlan plan;
  plan.cover = cover;
  std::vector<std::string> live;
  for (const std::string& fault : faults) {
    const std::string why = EquivalenceReason(fault);
    if (why.empty()) {
      live.push_back(fault);
    } else {
      plan.equivalent.emplace_back(fault, why);
    }
  }
  plan.faults = static_cast<int>(live.size());
  plan.diagnose = diagnose;
  const std::vector<std::string> pool = CandidatePool();
  CatchTable catches(pool.size(), std::vector<std::uint8_t>(live.size(), 0));
  std::vector<std::vector<std::uint64_t>> results(pool.size(), std::vector<std::uint64_t>(live.size(), 0));
  OverResults(pool, live, [&](std::size_t v, std::size_t f, bool differs, std::uint64_t hash) {
    catches[v][f] = differs;
    results[v][f] = hash;
  });
  // Pairs of faults some candidate tells apart, and whether the plan does yet.
  std::vector<std::pair<std::size_t, std::size_t>> unsplit;
  if (diagnose) {
    // Looks at each pair once, with b above a, and stops at the first candidate whose results
    // differ. Pairs that no candidate splits are left out, so they do not count in plan.pairs.
    for (std::size_t a = 0; a < live.size(); ++a) {
      for (std::size_t b = a + 1; b < live.size(); ++b) {
        for (std::size_t v = 0; v < pool.size(); ++v) {
          if (results[v][a] == results[v][b]) continue;
          unsplit.emplace_back(a, b);
          break;
        }
      }
    }
    plan.pairs = static_cast<int>(unsplit.size());
  }
  const auto splits = [&](std::size_t v) {
    int count = 0;
    for (const auto& [a, b] : unsplit) count += results[v][a] != results[v][b];
    return count;
  };
  // Catches still missing per fault. An entry goes below zero once its fault is caught more often
  // than cover, so the tests compare with 0 by order and not by equality.
  std::vector<int> needed(live.size(), cover);
  std::vector<bool> chosen(pool.size(), false);
  const double seconds = VectorBoardSeconds();
  for (;;) {
    std::size_t best = pool.size();
    double bestRate = 0;
    int bestCount = 0;
    for (std::size_t v = 0; v < pool.size(); ++v) {
      if (chosen[v]) continue;
      int count = 0;
      for (std::size_t f = 0; f < live.size(); ++f) count += needed[f] > 0 && catches[v][f] != 0;
      // A newly split pair weighs as much as one missing catch; without diagnose unsplit is empty
      // and this adds 0.
      count += splits(v);
      const double rate = count / seconds;
      // Strictly greater, so a vector that adds nothing never beats the starting 0, and on a tie
      // the earlier one in the pool stays.
      if (rate > bestRate) {
        best = v;
        bestRate = rate;
        bestCount = count;
      }
    }
    // Ends when no vector adds anything or when the best one would pass the budget. With vectors
    // of 2 s and a budget of 5 s, two are taken, since a third would bring 6 s.
    if (best == pool.size() || (budgetSeconds > 0 && plan.boardSeconds + seconds > budgetSeconds)) break;
    chosen[best] = true;
    PlannedVector picked{pool[best], 0, bestCount};
    for (std::size_t f = 0; f < live.size(); ++f) {
      if (catches[best][f] == 0) continue;
      ++picked.catches;
      --needed[f];
    }
    // Drops the pairs this vector settles, so that the next round counts only those left.
    std::erase_if(unsplit, [&](const auto& pair) { return results[best][pair.first] != results[best][pair.second]; });
    plan.vectors.push_back(picked);
    plan.boardSeconds += seconds;
  }
  plan.split = plan.pairs - static_cast<int>(unsplit.size());
  for (std::size_t f = 0; f < live.size(); ++f) {
    if (needed[f] <= 0) {
      ++plan.covered;
    } else {
      // With cover 3 and one catch still needed, the fault is listed as caught 2 times.
      plan.uncovered.emplace_back(live[f], cover - needed[f]);
    }
  }
  return plan;
}

std::vector<std::string> PlanLines(const BatteryPlan& plan) {
  std::vector<std::string> lines;
  char buf[512];
  double seconds = 0;
  std::string names;
  for (const PlannedVector& v : plan.vectors) {
    seconds += VectorBoardSeconds();
    std::snprintf(buf, sizeof buf, "vector %s: catches %d faults, %d of them still short of %d; board time %.1f s",
                  v.name.c_str(), v.catches, v.counted, plan.cover, seconds);
    lines.emplace_back(buf);
    names += (names.empty() ? "" : ",") + v.name;
  }
  for (const auto& [fault, why] : plan.equivalent) lines.push_back("equivalent: " + fault + " (" + why + ")");
  for (const auto& [fault, times] : plan.uncovered) {
    lines.push_back("uncovered: " + fault + " (caught by " + std::to_string(times) + (times == 1 ? " vector" : " vectors") +
                    " of the " + std::to_string(plan.cover) + " needed)");
  }
  std::snprintf(buf, sizeof buf, "plan: %s; catches %d of %d faults, each at least %d times; board time %.1f s",
                names.c_str(), plan.covered, plan.faults, plan.cover, plan.boardSeconds);
  lines.emplace_back(buf);
  if (plan.diagnose) {
    // Extends the plan line just added, which keeps the summary in one piece at the end.
    lines.back() += "; splits " + std::to_string(plan.split) + " of " + std::to_string(plan.pairs) + " distinguishable pairs";
  }
  return lines;
}

}  // namespace quilvane::dsp
