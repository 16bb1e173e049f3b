/*
 * Simulates a board that answers single-byte commands with an identification or with spectra in
 * hex. OnByte is the state machine: a byte either extends a test line or acts as a command. The
 * FFT command turns m_samples into m_real and m_imag, and the two block commands only encode what
 * it left there. The samples come from CaptureAdc, or from test lines until normal input is chosen
 * again. Replies are returned as chunks with delays for the caller to carry out. One generator
 * supplies the phases and then the noise, so the order of draws decides what a seed yields.
 */
#include "Firmware.h"

#include "Protocol.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quilvane::sim {

namespace {

constexpr double kSampleRateHz = kBinCount * kBinHz;
constexpr std::uint8_t kRecordEnd = '\r';

// Each kind of noise is drawn only when asked for, so that a signal without
// it keeps the sequence it always had for a seed.
double NoiseSample(const AdSignal& spec, std::mt19937& rng) {
  // Uniform noise is drawn before Gaussian when both are on; swapping the two would change the
  // signal of a given seed.
  double v = 0.0;
  if (spec.noise > 0) v += std::uniform_real_distribution<double>(-spec.noise, spec.noise)(rng);
  if (spec.gaussianRms > 0) v += std::normal_distribution<double>(0.0, spec.gaussianRms)(rng);
  return v;
}

// The first tone's harmonics at the tone's phase.
double HarmonicsAt(const AdSignal& spec, double phase) {
  if (spec.tones.empty()) return 0.0;
  double v = 0.0;
  for (const Harmonic& h : spec.harmonics) {
    // Decibels of amplitude, hence the division by 20: -60 against an amplitude of 29000 gives 29
    // counts.
    v += spec.tones.front().amplitude * std::pow(10.0, h.dbc / 20.0) * std::sin(h.order * phase);
  }
  return v;
}

}  // namespace

AdSignal SweepSignal() {
  AdSignal signal;
  signal.tones = {{1000.0, 18000.0}, {3500.0, 9000.0, 1000.0}, {7250.0, 4000.0}};
  signal.noise = 40.0;
  signal.gaussianRms = 0.0;
  signal.harmonics.clear();
  return signal;
}

FftVector SynthesiseSignal(const AdSignal& spec, std::mt19937& rng) {
  std::uniform_real_distribution<double> phase(0.0, 2.0 * std::numbers::pi);
  std::vector<double> phases;
  // All phases are drawn before the first noise sample, which fixes the sequence taken from the
  // generator.
  for (std::size_t t = 0; t < spec.tones.size(); ++t) phases.push_back(phase(rng));
  FftVector out{};
  for (int n = 0; n < kFftSize; ++n) {
    double v = NoiseSample(spec, rng);
    for (std::size_t t = 0; t < spec.tones.size(); ++t) {
      const double at = 2.0 * std::numbers::pi * spec.tones[t].hz * n / kSampleRateHz + phases[t];
      v += spec.tones[t].amplitude * std::sin(at);
      // Once per sample and with the first tone's phase, since the harmonics belong to that tone
      // alone.
      if (t == 0) v += HarmonicsAt(spec, at);
    }
    // Clamped while still a long: narrowing first would wrap a loud positive peak to a negative
    // value instead of saturating it.
    out[static_cast<std::size_t>(n)] =
        static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
  }
  return out;
}

double SweptFrequency(const Tone& tone, double seconds) {
  const double span = kSweepHighHz - kSweepLowHz;
  // A triangle: up from the start to the top, down to the bottom, and again.
  double p = std::fmod(tone.hz - kSweepLowHz + tone.sweepHzPerSecond * seconds, 2.0 * span);
  // fmod keeps the sign of its first argument, so a negative sweep rate or a start below the band
  // can give a negative position.
  if (p < 0) p += 2.0 * span;
  // A 3500 Hz tone at 1000 Hz/s starts at position 3400. After 8 s it is at 11400, past the span
  // of 9900, so it is on the way down at 100 + 19800 - 11400 = 8500 Hz.
  return kSweepLowHz + (p <= span ? p : 2.0 * span - p);
}

FftVector SignalWindow(const AdSignal& spec, std::int64_t start, const std::vector<double>& phases,
                       std::mt19937& rng) {
  std::vector<double> phase(spec.tones.size());
  for (std::size_t t = 0; t < spec.tones.size(); ++t) {
    const Tone& tone = spec.tones[t];
    // A steady tone continues where the signal is; a sweep's phase across
    // windows matters to no spectrum.
    const double along = tone.sweepHzPerSecond == 0.0
                             ? std::fmod(2.0 * std::numbers::pi * tone.hz * static_cast<double>(start) / kSampleRateHz,
                                         2.0 * std::numbers::pi)
                             : 0.0;
    // A tone without an entry in phases starts from phase 0. The steady part was reduced to one
    // turn above, which keeps the sine's argument small however far the signal has run.
    phase[t] = (t < phases.size() ? phases[t] : 0.0) + along;
  }
  FftVector out{};
  for (int n = 0; n < kFftSize; ++n) {
    double v = NoiseSample(spec, rng);
    // Must come before the loop below, which moves the first tone's phase on to the next sample.
    if (!phase.empty()) v += HarmonicsAt(spec, phase.front());
    const double seconds = static_cast<double>(start + n) / kSampleRateHz;
    for (std::size_t t = 0; t < spec.tones.size(); ++t) {
      const Tone& tone = spec.tones[t];
      v += tone.amplitude * std::sin(phase[t]);
      const double hz = tone.sweepHzPerSecond == 0.0 ? tone.hz : SweptFrequency(tone, seconds);
      // The phase is summed step by step so that a changing frequency bends the wave without
      // jumps; multiplying the current frequency by the time would give a wrong pitch during a
      // sweep.
      phase[t] += 2.0 * std::numbers::pi * hz / kSampleRateHz;
    }
    out[static_cast<std::size_t>(n)] =
        static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
  }
  return out;
}

std::vector<std::uint8_t> EncodeBlock(const FftVector& part, bool lowerCase) {
  const char* digits = lowerCase ? "0123456789abcdef" : "0123456789ABCDEF";
  std::vector<std::uint8_t> out;
  out.reserve(kFftSize * 5);
  for (const std::int16_t v : part) {
    // Taken as unsigned so that the shifts work on the plain bit pattern: -2 becomes FFFE.
    const auto bits = static_cast<std::uint16_t>(v);
    for (int shift = 12; shift >= 0; shift -= 4) {
      out.push_back(static_cast<std::uint8_t>(digits[(bits >> shift) & 0xF]));
    }
    out.push_back(kRecordEnd);
  }
  return out;
}

// m_opt is declared before m_rng, so the seed is read from options already moved in. The phases
// must be drawn before CaptureAdc uses them. No clock is set yet, so this first window is samples
// 0 to 1023.
Firmware::Firmware(FirmwareOptions options)
    : m_opt(std::move(options)), m_rng(m_opt.signal.seed) {
  std::uniform_real_distribution<double> phase(0.0, 2.0 * std::numbers::pi);
  for (std::size_t t = 0; t < m_opt.signal.tones.size(); ++t) m_phases.push_back(phase(m_rng));
  CaptureAdc();
}

void Firmware::CaptureAdc() {
  std::int64_t start = m_nextSample;
  // The clock only pulls the signal forward: at 2 s it asks for sample 195400. The maximum keeps
  // windows from overlapping when two captures come within the 10.5 ms that one window lasts.
  if (m_opt.realTimeAdc && m_seconds) start = std::max<std::int64_t>(start, std::llround(m_seconds() * kSampleRateHz));
  m_samples = SignalWindow(m_opt.signal, start, m_phases, m_rng);
  m_nextSample = start + kFftSize;
}

std::vector<ReplyChunk> Firmware::WithLatency(std::vector<ReplyChunk> chunks) const {
  // Only the first chunk waits longer; the gaps between later pieces stay as set. An empty reply
  // stays empty.
  if (!chunks.empty()) chunks.front().delayMs += m_opt.latencyMs;
  return chunks;
}

std::vector<ReplyChunk> Firmware::StaleBytes() const {
  // An empty result unless the Stale fault is chosen with a positive count, so callers can return
  // it without a check.
  if (m_opt.blockFault != BlockFault::Stale || m_opt.faultBytes <= 0) return {};
  return {ReplyChunk{0, std::vector<std::uint8_t>(static_cast<std::size_t>(m_opt.faultBytes), '?'), false}};
}

std::vector<ReplyChunk> Firmware::Block(const FftVector& part) {
  // Lower case is settled here, at encoding; that fault then takes the default branch below like
  // an ordinary block.
  std::vector<std::uint8_t> block = EncodeBlock(part, m_opt.blockFault == BlockFault::Lowercase);
  // Brings a count into 0 to the block's present size, so a negative or oversized count can't make
  // resize grow the block.
  const auto limit = [&](int n) {
    return static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(block.size())));
  };
  switch (m_opt.blockFault) {
    case BlockFault::NoReply:
      return {};
    case BlockFault::Short:
      block.resize(limit(m_opt.faultBytes));
      return WithLatency({ReplyChunk{0, block, false}});
    case BlockFault::Extra:
      block.insert(block.end(), static_cast<std::size_t>(std::max(m_opt.faultBytes, 0)), '#');
      return WithLatency({ReplyChunk{0, block, false}});
    case BlockFault::Hangup:
      block.resize(limit(m_opt.faultBytes));
      return WithLatency({ReplyChunk{0, block, true}});
    case BlockFault::NoCr:
      // Byte 4 of each five-byte record is its end mark. A count of 3 gives a limit of 15 bytes,
      // so 3 records, and changes bytes 4, 9 and 14.
      for (std::size_t r = 0; r < limit(m_opt.faultBytes * 5) / 5; ++r) block[r * 5 + 4] = '\n';
      return WithLatency({ReplyChunk{0, block, false}});
    case BlockFault::Split: {
      std::vector<ReplyChunk> pieces;
      const int count = std::max(m_opt.splitPieces, 1);
      const std::size_t size = block.size();
      for (int p = 0; p < count; ++p) {
        // Each piece ends where the next begins, so none of the bytes is lost or doubled. 5120
        // bytes in 3 pieces are cut at 1706 and 3413.
        const std::size_t from = size * static_cast<std::size_t>(p) / static_cast<std::size_t>(count);
        const std::size_t to = size * static_cast<std::size_t>(p + 1) / static_cast<std::size_t>(count);
        pieces.push_back({p == 0 ? 0 : m_opt.splitGapMs,
                          std::vector<std::uint8_t>(block.begin() + static_cast<std::ptrdiff_t>(from),
                                                    block.begin() + static_cast<std::ptrdiff_t>(to)),
                          false});
      }
      return WithLatency(std::move(pieces));
    }
    default:
      return WithLatency({ReplyChunk{0, block, false}});
  }
}

// Call once for each received byte, in order. While a test line is open its bytes are data, so a
// command letter inside one is not obeyed; the line's carriage return hands control back to the
// commands.
std::vector<ReplyChunk> Firmware::OnByte(std::uint8_t byte) {
  if (m_opt.silent) return {};
  if (m_inLine) {
    // A test sample line: "t", four hex digits, CR.
    if (byte != '\r') {
      // The cap bounds memory when no carriage return comes, yet lies above 4, so an overlong line
      // still fails the length check.
      if (m_line.size() < 8) m_line += static_cast<char>(byte);
      return {};
    }
    m_inLine = false;
    // A line of the wrong length or with a bad digit is dropped without a reply. The index stays,
    // so the next good line fills the same sample.
    if (m_line.size() != 4) return {};
    int value = 0;
    for (const char c : m_line) {
      const int d = HexDigitValue(c);
      if (d < 0) return {};
      value = value * 16 + d;
    }
    // Four digits give 0 to 65535; the casts reread that as two's complement, so FFFE is stored as
    // -2.
    m_samples[static_cast<std::size_t>(m_testIndex)] = static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
    m_testIndex = (m_testIndex + 1) % kFftSize;
    m_testInput = true;
    // The index is back at 0 only after the last sample of a full set, which is where the stale
    // bytes belong.
    return m_testIndex == 0 ? StaleBytes() : std::vector<ReplyChunk>{};
  }
  switch (byte) {
    case kProbeCommand: {
      // Only the position is reset; whether test or A/D input is in use stays as it was.
      m_testIndex = 0;
      std::string id = m_opt.boardId;
      // Flips one bit of the middle character, which changes the case of a letter: "ABC" becomes
      // "AbC".
      if (m_opt.idGarbled && !id.empty()) id[id.size() / 2] ^= 0x20;
      const std::string reply = m_opt.idPrefix + id;
      return {ReplyChunk{m_opt.idDelayMs, {reply.begin(), reply.end()}, false}};
    }
    case kCmdNormalInput:
      // The test samples stay in m_samples until the next FFT command captures a new window.
      m_testInput = false;
      m_testIndex = 0;
      return StaleBytes();
    case kTestLineStart:
      m_inLine = true;
      m_line.clear();
      return {};
    case kCmdFft:
      // Test samples are left in place, so repeating the command transforms the same input again.
      if (!m_testInput) CaptureAdc();
      FixedPointFft(m_samples, m_real, m_imag, m_opt.fft);
      for (const auto& c : m_opt.corrupt) {
        if (c.bin < 0 || c.bin >= kFftSize) continue;
        // A wrong value whatever the right one was.
        const auto flip = [](std::int16_t& v) { v = static_cast<std::int16_t>(v ^ 0x0101); };
        if (c.real) flip(m_real[static_cast<std::size_t>(c.bin)]);
        if (c.imag) flip(m_imag[static_cast<std::size_t>(c.bin)]);
      }
      // An unfinished set of test lines is abandoned here; the next line is sample 0.
      m_testIndex = 0;
      return StaleBytes();
    // Served from the last transform; before the first one both parts are all zeros.
    case kCmdReal:
      return Block(m_real);
    case kCmdImag:
      return Block(m_imag);
    default:
      return {};
  }
}

}  // namespace quilvane::sim
