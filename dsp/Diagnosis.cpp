/*
 * Finds which modelled fault explains a board's results by comparing them with what the model
 * computes under each fault. BuildDictionary runs the model over the vectors, faultless and then
 * once per fault, and Diagnose measures the board's distance from each of those rows;
 * DiagnoseBattery chains the two. A match with the faultless model ends the diagnosis, exact fault
 * matches come next, and only when there are none does ReadPattern look for a stage and stuck
 * bits. Samples, model, responses and board are all indexed by the vector's position, so their
 * order must agree.
 */
#include "Diagnosis.h"

#include <algorithm>
#include <cstdlib>

#include "Faults.h"
#include "Plan.h"
#include "Vectors.h"

namespace quilvane::dsp {

namespace {

BoardResponse ResponseOf(const std::string& vector, const FftVector& samples, const FftVariant& variant) {
  BoardResponse r;
  r.vector = vector;
  FixedPointFft(samples, r.re, r.im, variant);
  return r;
}

bool BinDiffers(const BoardResponse& a, const BoardResponse& b, std::size_t k) {
  return a.re[k] != b.re[k] || a.im[k] != b.im[k];
}

// Bins that differ and the largest difference, over the vectors compared.
Candidate Distance(const std::string& name, const std::vector<BoardResponse>& of, const std::vector<BoardResponse>& board,
                   const std::vector<std::size_t>& used) {
  Candidate c{name, 0, 0};
  for (const std::size_t v : used) {
    for (std::size_t k = 0; k < kFftSize; ++k) {
      if (!BinDiffers(of[v], board[v], k)) continue;
      // A bin counts once even when both parts differ: a real part off by 3 and an imaginary part
      // off by 1 add one bin and raise largest to at least 3.
      ++c.bins;
      c.largest = std::max({c.largest, std::abs(of[v].re[k] - board[v].re[k]), std::abs(of[v].im[k] - board[v].im[k])});
    }
  }
  return c;
}

// The bin count decides and the largest difference only breaks ties, so 3 bins off by 100 are
// nearer than 4 bins off by 1. Full equality is not nearer, which NearestStage relies on to keep
// the earlier variant.
bool Nearer(const Candidate& a, const Candidate& b) {
  return a.bins != b.bins ? a.bins < b.bins : a.largest < b.largest;
}

// The first candidate vector under which the faults do not all agree.
std::string Splitter(const std::vector<std::string>& faults) {
  std::vector<FftVariant> variants(faults.size());
  for (std::size_t f = 0; f < faults.size(); ++f) AddFault(faults[f], variants[f], nullptr);
  for (const std::string& name : CandidatePool()) {
    const std::optional<FftVector> x = MakeVector(name, nullptr);
    if (!x) continue;
    const BoardResponse first = ResponseOf(name, *x, variants[0]);
    // Comparing with the first fault is enough: if all others equal it, they equal one another.
    for (std::size_t f = 1; f < faults.size(); ++f) {
      const BoardResponse other = ResponseOf(name, *x, variants[f]);
      if (other.re != first.re || other.im != first.im) return name;
    }
  }
  return {};
}

// A fault confined to stage s alters the state after it within one
// sub-transform of 2^s points; the later stages, exactly known, carry a
// change at its position r to the output bins k = r mod 2^s alone. One
// butterfly's two results lie at r and r + 2^(s-1): the latest stage whose
// residues the differing bins all fit is where such a fault sits.
int StageOfSupport(const std::vector<int>& bins) {
  if (bins.empty()) return 0;
  int found = 0;
  // Stage 1 is left out because its modulus would be 1, which every bin fits. Bins 3, 35 and 67
  // all leave 3 modulo 32, so stage 6 fits; modulo 64 they leave 3, 35 and 3, so the loop stops
  // and returns 6. Bins 3 and 4 already part at stage 2 and give 0. Stopping at the first misfit
  // is right, since bins that agree modulo a larger power of two agree modulo the smaller ones.
  for (int s = 2; s <= 10; ++s) {
    const int size = 1 << s;
    const int c = bins.front() % (size / 2);
    const bool fits = std::all_of(bins.begin(), bins.end(), [&](int k) { return k % (size / 2) == c; });
    if (!fits) break;
    found = s;
  }
  return found;
}

// The stage, 0 for none, of the variant that comes nearer the board than
// the faultless model and every other variant made.
template <typename Make>
int NearestStage(const FaultDictionary& d, const std::vector<BoardResponse>& board, const std::vector<std::size_t>& used,
                 const Candidate& model, Make&& make) {
  int stage = 0;
  // Starting from the faultless model means a variant must beat it to name a stage at all. Of
  // equally near variants the first made wins, so the order in which the caller makes them
  // matters.
  Candidate best = model;
  make([&](int s, const FftVariant& v) {
    std::vector<BoardResponse> probe(d.vectors.size());
    // Only the compared vectors are computed; the other entries stay empty, and Distance does not
    // read them.
    for (const std::size_t u : used) probe[u] = ResponseOf(d.vectors[u], d.samples[u], v);
    const Candidate c = Distance("", probe, board, used);
    if (Nearer(c, best)) {
      best = c;
      stage = s;
    }
  });
  return stage;
}

// Whole-stage faults alter every sub-transform: the stage whose faults of
// any kind, known or not, come nearest the board.
int StageOfNearestProbe(const FaultDictionary& d, const std::vector<BoardResponse>& board,
                        const std::vector<std::size_t>& used, const Candidate& model) {
  // Fifty variants, five kinds in each of ten stages, each cost a transform per compared vector. A
  // tie goes to the lower stage, then to the earlier kind.
  return NearestStage(d, board, used, model, [](auto&& probe) {
    for (int s = 1; s <= 10; ++s) {
      for (const char* kind : {"stage-truncate", "stage-unscaled", "twiddle-index", "butterfly-swap", "twiddle-sine"}) {
        FftVariant v;
        AddFault(std::string(kind) + ":" + std::to_string(s), v, nullptr);
        probe(s, v);
      }
    }
  });
}

// A butterfly whose one result alone went wrong leaves its other result's
// residue out, which reads one stage late: of the stages up to the one the
// residues give, the butterflies that reach the differing bins, each made
// to round wrongly; where several do as well, the latest.
int StageOfNearestButterfly(const FaultDictionary& d, const std::vector<BoardResponse>& board,
                            const std::vector<std::size_t>& used, const Candidate& model, int latest, int residue) {
  return NearestStage(d, board, used, model, [&](auto&& probe) {
    // Counting down makes the latest stage win a tie, because NearestStage keeps the first of
    // equals.
    for (int s = latest; s >= 1; --s) {
      const int half = 1 << (s - 1);
      for (int block = 0; block < kFftSize / (2 * half); ++block) {
        FftVariant v;
        v.truncateButterflyStage = s;
        // Stage s has blocks of half butterflies, and one per block reaches the residue. With s =
        // 3 and residue 5, half is 4 and 5 % 4 is 1, so block 2 gives butterfly 2 * 4 + 1 = 9.
        v.truncateButterfly = block * half + residue % half;
        probe(s, v);
      }
    }
  });
}

void ReadPattern(const FaultDictionary& d, const std::vector<BoardResponse>& board, const std::vector<std::size_t>& used,
                 const Candidate& model, Diagnosis& out) {
  std::vector<int> differing;
  for (std::size_t k = 0; k < kFftSize; ++k) {
    int wrong = 0;
    // Counts the vectors on which bin k differs. Diagnose calls this only after a failure, so at
    // least one vector was compared and a count of zero cannot pass for wrong on every vector.
    for (const std::size_t v : used) wrong += BinDiffers(d.model[v], board[v], k);
    if (wrong > 0) differing.push_back(static_cast<int>(k));
    if (wrong == static_cast<int>(used.size())) out.alwaysWrong.push_back(static_cast<int>(k));
  }
  out.stage = StageOfSupport(differing);
  if (out.stage == 0) {
    // Differing bins with no common residue point to a whole stage, so those faults are probed
    // instead. Otherwise the first differing bin stands for all, as they share its residue, and
    // the stage from the residues stays if no butterfly comes nearer than the model.
    out.stage = StageOfNearestProbe(d, board, used, model);
  } else if (const int s = StageOfNearestButterfly(d, board, used, model, out.stage, differing.front()); s > 0) {
    out.stage = s;
  }
  for (int bit = 0; bit < 16; ++bit) {
    int ones = 0;
    int modelOnes = 0;
    int values = 0;
    for (const std::size_t v : used) {
      for (std::size_t k = 0; k < kFftSize; ++k) {
        for (const auto& [got, want] : {std::pair{board[v].re[k], d.model[v].re[k]}, std::pair{board[v].im[k], d.model[v].im[k]}}) {
          ones += (got >> bit) & 1;
          modelOnes += (want >> bit) & 1;
          ++values;
        }
      }
    }
    // Only a bit the model sets both ways shows as stuck.
    if (modelOnes == 0 || modelOnes == values) continue;
    // A bit that is 0 in all the board's values, though the model has it both ways, is recorded as
    // stuck at 0; one that is 1 in all of them, as stuck at 1.
    if (ones == 0 || ones == values) out.stuckBits.emplace_back(bit, ones == 0 ? 0 : 1);
  }
}

// Three names read "a, b or c", two read "a or b", and one stands alone.
std::string Listed(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text;
}

}  // namespace

bool BuildDictionary(const std::vector<std::string>& vectors, const std::vector<std::string>& faults,
                     FaultDictionary& out, std::string* error) {
  // The output is reset first and filled as the work goes on, so after a false return it holds
  // only part of a dictionary.
  out = FaultDictionary{vectors, faults, {}, {}, {}};
  for (const std::string& name : vectors) {
    const std::optional<FftVector> x = MakeVector(name, error);
    if (!x) return false;
    out.samples.push_back(*x);
    out.model.push_back(ResponseOf(name, *x, FftVariant{}));
  }
  for (const std::string& fault : faults) {
    FftVariant v;
    if (!AddFault(fault, v, error)) return false;
    std::vector<BoardResponse>& row = out.responses.emplace_back();
    for (std::size_t i = 0; i < vectors.size(); ++i) row.push_back(ResponseOf(vectors[i], out.samples[i], v));
  }
  return true;
}

Diagnosis Diagnose(const FaultDictionary& d, const std::vector<BoardResponse>& board) {
  Diagnosis out;
  std::vector<std::size_t> used;
  for (std::size_t v = 0; v < d.vectors.size() && v < board.size(); ++v) {
    // A response whose name is not the dictionary's at the same position is passed over without
    // entering leftOut; only a short result is reported there.
    if (board[v].vector != d.vectors[v]) continue;
    if (board[v].complete) {
      used.push_back(v);
    } else {
      out.leftOut.push_back(d.vectors[v]);
    }
  }
  out.compared = static_cast<int>(used.size());
  const Candidate model = Distance("none", d.model, board, used);
  out.failed = model.bins > 0;
  if (!out.failed) return out;
  std::vector<Candidate> ranked;
  for (std::size_t f = 0; f < d.faults.size(); ++f) ranked.push_back(Distance(d.faults[f], d.responses[f], board, used));
  for (const Candidate& c : ranked) {
    if (c.bins == 0) out.exact.push_back(c.fault);
  }
  if (out.exact.size() > 1) {
    out.splitter = Splitter(out.exact);
    // Runs only when no candidate vector separates the faults. One pair without a reason clears
    // the text, since the claim must hold for the whole class; otherwise the last pair's reason is
    // kept.
    for (std::size_t i = 1; out.splitter.empty() && i < out.exact.size(); ++i) {
      const std::string why = IndistinguishableReason(out.exact[0], out.exact[i]);
      // Every one must be shown the same as the first.
      if (why.empty()) {
        out.inseparable.clear();
        break;
      }
      out.inseparable = why;
    }
  }
  if (!out.exact.empty()) return out;
  // The stable sort keeps equally near faults in the universe's order, so the three kept do not
  // depend on the sort.
  std::stable_sort(ranked.begin(), ranked.end(), Nearer);
  ranked.resize(std::min<std::size_t>(ranked.size(), 3));
  out.nearest = ranked;
  ReadPattern(d, board, used, model, out);
  return out;
}

bool DiagnoseBattery(const std::vector<BoardResponse>& board, const std::vector<std::string>& faults, Diagnosis& out,
                     std::string* error) {
  std::vector<std::string> vectors;
  // Taking the names from the board itself makes the dictionary's order match it, as Diagnose
  // requires. Short results are included, so an unknown name among them also fails the call.
  for (const BoardResponse& r : board) vectors.push_back(r.vector);
  FaultDictionary dictionary;
  if (!BuildDictionary(vectors, faults, dictionary, error)) return false;
  out = Diagnose(dictionary, board);
  return true;
}

std::vector<std::string> DiagnosisLines(const Diagnosis& d) {
  std::vector<std::string> lines;
  for (const std::string& v : d.leftOut) lines.push_back("diagnosis: " + v + " left out: its result came short");
  // Must come before the test of failed, which is also false when nothing was compared and would
  // then report a match on every vector.
  if (d.compared == 0) {
    lines.emplace_back("diagnosis: no vector's result came whole");
    return lines;
  }
  if (!d.failed) {
    lines.emplace_back("diagnosis: the board matches the model on every vector");
    return lines;
  }
  if (d.exact.size() == 1) {
    lines.push_back("diagnosis: " + d.exact[0] + " explains every vector exactly");
    return lines;
  }
  if (!d.exact.empty()) {
    std::string tail = !d.splitter.empty()       ? "vector " + d.splitter + " would"
                       : !d.inseparable.empty() ? "no input can: " + d.inseparable
                                                : "no candidate vector would";
    lines.push_back("diagnosis: " + Listed(d.exact) + " explain every vector exactly (the battery does not tell them apart; " +
                    tail + ")");
    return lines;
  }
  lines.emplace_back("diagnosis: no fault of the universe explains the board");
  for (const Candidate& c : d.nearest) {
    lines.push_back("diagnosis: nearest " + c.fault + ": " + std::to_string(c.bins) + (c.bins == 1 ? " bin differs" : " bins differ") +
                    ", largest difference " + std::to_string(c.largest) + " LSB");
  }
  if (d.stage > 0) lines.push_back("diagnosis: the fault sits in stage " + std::to_string(d.stage));
  for (const auto& [bit, value] : d.stuckBits) {
    lines.push_back("diagnosis: output bit " + std::to_string(bit) + " stuck at " + std::to_string(value));
  }
  if (!d.alwaysWrong.empty()) {
    constexpr std::size_t kShown = 8;
    std::string bins;
    for (std::size_t i = 0; i < d.alwaysWrong.size() && i < kShown; ++i) {
      bins += (i == 0 ? "" : ", ") + std::to_string(d.alwaysWrong[i]);
    }
    // With 12 bins the first eight are listed, then "... (12 bins)"; exactly eight are listed
    // without the count.
    if (d.alwaysWrong.size() > kShown) bins += ", ... (" + std::to_string(d.alwaysWrong.size()) + " bins)";
    lines.push_back("diagnosis: bins wrong on every vector: " + bins);
  }
  return lines;
}

// Only exact matches count: a fault that is merely among the nearest gives Not.
Naming NamingOf(const Diagnosis& d, const std::string& fault) {
  if (std::find(d.exact.begin(), d.exact.end(), fault) == d.exact.end()) return Naming::Not;
  return d.exact.size() == 1 ? Naming::Alone : Naming::InClass;
}

}  // namespace quilvane::dsp
