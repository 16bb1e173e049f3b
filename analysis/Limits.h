#pragma once

#include <QByteArray>
#include <optional>
#include <string>
#include <vector>

#include "Measurements.h"

namespace quilvane {

const char* LimitOutcomeName(LimitOutcome outcome);

// A limits file as it was read: its own name and version, an optional text,
// the limits in the order of kNamedFigures, and the SHA-256 of its bytes,
// which the store keeps so that a run names exactly the limits it met.
struct LimitSet {
  std::string name;
  std::string version;
  std::string text;
  std::string sha256;  // lower-case hex
  std::vector<FigureLimit> figures;
};

// The file's bytes read as a limits file; nothing, with error set to
// "LOCATION: REASON" ("limits.snr_db.low: not a number"), for a file that
// is not one: not JSON, an unknown measurement or key, a key given twice,
// a wrong type, a number beyond a double's range, low above high, a marginal band outside its
// limits or without the limit it narrows.
std::optional<LimitSet> ParseLimits(const QByteArray& bytes, std::string* error);
// Only a regular file of at most this size is read as a limits file.
inline constexpr int kMaxLimitsFileBytes = 1024 * 1024;
// The same from a file; error "FILE: LOCATION: REASON" ("FILE: REASON" for
// a file that cannot be read, is not a regular file or is larger).
std::optional<LimitSet> LoadLimits(const std::string& path, std::string* error);

// Every figure the set limits, in its order.
std::vector<LimitCheck> CheckLimits(const Measurement& m, const LimitSet& limits);
// The worst outcome of the checks; Passed for none.
LimitOutcome WorstOf(const std::vector<LimitCheck>& checks);

// "limit: snr_db 58.2 dB < 60 dB failed", "limit: snr_db 61.0 dB < 62 dB
// marginal", "limit: snr_db 74.1 dB >= 60 dB passed", "limit: thd_dbc
// -80.7 dBc in -200..-60 dBc passed".
std::string LimitLine(const LimitCheck& check);
// Why a check did not pass, as a step's message: "SNR 58.2 dB below its
// low limit 60 dB", "THD -55.0 dBc within its marginal band above -62 dBc".
std::string LimitMessage(const LimitCheck& check);
// A limit as the lines print it: the shortest form that reads back the same.
std::string LimitNumber(double v);
// The figure of that key; nullptr for another.
const NamedFigure* FigureByKey(const std::string& key);

}  // namespace quilvane
