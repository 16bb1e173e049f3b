#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "FixedFft.h"

namespace quilvane::sim {

using dsp::FftVector;
using dsp::FixedPointFft;
using dsp::kFftSize;

struct Tone {
  double hz;
  double amplitude;  // in 16-bit counts
  // A sweeping tone moves at this many Hz a second, back and forth across
  // the classic plot's band (kSweepLowHz to kSweepHighHz).
  double sweepHzPerSecond = 0.0;
};

inline constexpr double kSweepLowHz = 100.0;
inline constexpr double kSweepHighHz = 10000.0;

// A harmonic of the first tone, for distortion to measure.
struct Harmonic {
  int order = 2;
  double dbc = -60.0;  // its level against the tone's
};

// By default a clean coherent tone, 11 cycles in 1024 samples, 1 dB below
// full scale, with small harmonics and Gaussian noise: the measurements read
// as a good converter's would (SNR about 74 dB, ENOB about 12 bits), so that
// a new user can believe them.
struct AdSignal {
  std::vector<Tone> tones{{1049.51171875, 29000.0}};
  double noise = 0.0;  // peak of uniform noise, counts
  double gaussianRms = 10.0;  // white Gaussian noise, counts rms
  std::vector<Harmonic> harmonics{{2, -78.0}, {3, -84.0}};
  std::uint32_t seed = 1;
};

// The signal of earlier versions, for the waterfall: steady tones at 1 kHz
// and 7.25 kHz, one sweeping at 1 kHz a second, and uniform noise.
AdSignal SweepSignal();

// Faults of the spectrum reply, for tests.
enum class BlockFault {
  None,
  NoReply,    // "r"/"i" go unanswered
  Short,      // only faultBytes of the block are sent
  Extra,      // faultBytes more bytes follow the block
  Stale,      // faultBytes arrive unasked after "c", "f" and test lines end
  Split,      // the block comes in pieces with pauses between them
  Lowercase,  // hex digits in lower case
  Hangup,     // the line closes after faultBytes of the block
  NoCr,       // the first faultBytes records end in a line feed, not a carriage return
};

struct FirmwareOptions {
  std::string boardId;
  // Probe reply: these bytes first, then the identification.
  std::string idPrefix;
  int idDelayMs = 0;
  bool idGarbled = false;
  bool silent = false;  // answers nothing at all
  BlockFault blockFault = BlockFault::None;
  int faultBytes = 0;
  int splitPieces = 4;
  int splitGapMs = 300;
  int latencyMs = 0;  // before every spectrum block
  AdSignal signal;
  // The A/D signal runs on with time, 97,700 samples a second; when false
  // each "f" takes the next 1024 samples, the same spectra on every run.
  bool realTimeAdc = true;
  // The FFT: the model, or the model with firmware faults in it.
  dsp::FftVariant fft;
  // Bins the board gets wrong, in the real part, the imaginary part or both.
  struct Corruption {
    int bin = 0;
    bool real = true;
    bool imag = false;
  };
  std::vector<Corruption> corrupt;
};

// One piece of a reply: wait delayMs, send bytes, then close the line if asked.
struct ReplyChunk {
  int delayMs = 0;
  std::vector<std::uint8_t> bytes;
  bool hangUp = false;
};

// The board's firmware: takes the bytes it receives, one at a time, and says
// what it sends back. Knows no time and no port.
class Firmware {
 public:
  explicit Firmware(FirmwareOptions options);

  std::vector<ReplyChunk> OnByte(std::uint8_t byte);

  const FftVector& Samples() const { return m_samples; }
  // Seconds since the board started, for the A/D signal; without it the
  // signal advances one window per "f".
  void SetClock(std::function<double()> seconds) { m_seconds = std::move(seconds); }
  bool TestInput() const { return m_testInput; }

 private:
  std::vector<ReplyChunk> Block(const FftVector& part);
  std::vector<ReplyChunk> WithLatency(std::vector<ReplyChunk> chunks) const;
  std::vector<ReplyChunk> StaleBytes() const;
  void CaptureAdc();

  FirmwareOptions m_opt;
  FftVector m_samples{};
  FftVector m_real{};
  FftVector m_imag{};
  bool m_testInput = false;
  int m_testIndex = 0;
  std::string m_line;
  bool m_inLine = false;
  std::mt19937 m_rng;
  std::vector<double> m_phases;  // each tone's, at sample 0
  std::int64_t m_nextSample = 0;
  std::function<double()> m_seconds;
};

// The A/D signal: tones and noise sampled at 1024 x 95.41015625 Hz, saturated.
FftVector SynthesiseSignal(const AdSignal& spec, std::mt19937& rng);

// 1024 samples of the continuing A/D signal from sample `start` on: steady
// tones keep their phase from window to window, sweeping ones move with
// time. phases: each tone's phase at sample 0.
FftVector SignalWindow(const AdSignal& spec, std::int64_t start, const std::vector<double>& phases,
                       std::mt19937& rng);

// Where a sweeping tone is at a time, in Hz.
double SweptFrequency(const Tone& tone, double seconds);

// Four hex digits and a CR per bin, 5120 bytes.
std::vector<std::uint8_t> EncodeBlock(const FftVector& part, bool lowerCase);

}  // namespace quilvane::sim
