/*
 * Drives the board through repeated FFT frames using the dialog's button handlers and hands each
 * whole frame to a sink. Run clears the bad-frame counts and Resume keeps them; both go through
 * Start, which prepares the state, and Drive, which loops until the count, a stop, a lost line or
 * too many bad frames ends it. Other threads only leave requests under the mutex. The running
 * thread picks up averaging and resets before a frame's first command, and reads the holds while
 * building the frame.
 */
#include "LiveRun.h"
#include "Translate.h"

namespace quilvane {

namespace {

bool LineGone(const BlockResult& b) {
  return b.end == BlockWaitEnd::LineLost || b.end == BlockWaitEnd::NotOpen;
}

}  // namespace

// Done and Stopped give an empty string, so a caller can test for emptiness. The words "three
// frames" repeat kBadFramesInARow by hand: change both together.
std::string LiveEndWarning(LiveEnd end) {
  switch (end) {
    case LiveEnd::BadFrames:
      return Tr("Quilvane", "Live run stopped: three frames in a row ended without a full block.");
    case LiveEnd::LineLost:
      return Tr("Quilvane", "Live run stopped: the line to the board was lost.");
    case LiveEnd::Done:
    case LiveEnd::Stopped: break;
  }
  return {};
}

// Stores the settings without touching the averager, which belongs to the running thread;
// TakeRequests or the next Start passes them on.
void CLiveRun::SetAveraging(const AverageSettings& settings) {
  std::lock_guard lock(m_mutex);
  m_settings = settings;
  m_settingsChanged = true;
}

void CLiveRun::SetHolds(bool max, bool min) {
  std::lock_guard lock(m_mutex);
  m_keepMax = max;
  m_keepMin = min;
}

void CLiveRun::Reset() {
  std::lock_guard lock(m_mutex);
  m_resetAsked = true;
}

// New settings go in before a reset, so that both asked together leave an empty average under the
// new settings. Clearing the flags under the same lock keeps a request made meanwhile for the next
// frame.
void CLiveRun::TakeRequests() {
  std::lock_guard lock(m_mutex);
  if (m_settingsChanged) m_averager.SetSettings(m_settings);
  if (m_resetAsked) m_averager.Reset();
  m_settingsChanged = false;
  m_resetAsked = false;
}

LiveEnd CLiveRun::Run(int frames, const FrameSink& sink) {
  m_badInARow = 0;
  m_badFrames = 0;
  return Start(frames, sink);
}

LiveEnd CLiveRun::Resume(int frames, const FrameSink& sink) { return Start(frames, sink); }

LiveEnd CLiveRun::Start(int frames, const FrameSink& sink) {
  // A Stop from before this point is dropped; an external stop flag or a cancelled clock still
  // ends the run at once.
  m_stop = false;
  m_cutFrame = 0;
  m_lostFrame = 0;
  m_running = true;
  {
    // Every run starts its average and holds afresh.
    std::lock_guard lock(m_mutex);
    m_averager.SetSettings(m_settings);
    m_averager.Reset();
    m_settingsChanged = false;
    m_resetAsked = false;
  }
  // A short block counts as a bad frame here, so the dialog's warning for it is held back until
  // the run is over.
  m_dlg.SetFetchWarnings(false);
  const LiveEnd end = Drive(frames, sink);
  m_dlg.SetFetchWarnings(true);
  m_running = false;
  return end;
}

LiveEnd CLiveRun::Drive(int frames, const FrameSink& sink) {
  bool inAbsoluteRow = false;
  // Leaves the dialog showing the magnitude on an early end, unless the last frame already did or
  // the clock is closing.
  const auto finish = [&](LiveEnd end) {
    if (!inAbsoluteRow && !m_clock.Closing()) m_dlg.OnSpectrumAbsolute();
    return end;
  };
  if (m_dlg.LastInput() != InputChoice::Normal) {
    m_dlg.OnNormalInput();
    if (StopAsked()) return finish(LiveEnd::Stopped);
  }
  std::int64_t previousFft = -1;
  for (int number = 1; frames == 0 || number <= frames; ++number) {
    if (StopAsked()) return finish(LiveEnd::Stopped);
    TakeRequests();
    const std::int64_t fft = m_clock.NowMs();
    // From here a stop or a loss cuts this frame: it is never handed on as
    // if it had been read.
    const StepResult start = m_dlg.OnFftExecution();
    const auto cut = [&] {
      m_cutFrame = number;
      return finish(LiveEnd::Stopped);
    };
    const auto lost = [&] {
      m_lostFrame = number;
      m_lostFrameStartMs = start.startMs;
      ++m_badFrames;
      ++m_badInARow;
      return finish(LiveEnd::LineLost);
    };
    inAbsoluteRow = false;
    if (StopAsked()) return cut();
    // Dereferencing is sound because a fetch step carries its block however the fetch ended,
    // cancelled included.
    const BlockResult re = *m_dlg.OnSpectrumReal().block;
    if (LineGone(re)) return lost();
    if (StopAsked()) return cut();
    const BlockResult im = *m_dlg.OnSpectrumImag().block;
    if (LineGone(im)) return lost();
    // A frame whose blocks are both in is whole, however late the stop.
    if (StopAsked() && !(re.Complete() && im.Complete())) return cut();
    const StepResult shown = m_dlg.OnSpectrumAbsolute();
    inAbsoluteRow = true;

    const bool bad = !re.Complete() || !im.Complete();
    m_badFrames += bad ? 1 : 0;
    // Bad, bad, good counts 1, 2, 0; a third bad frame instead of the good one gives 3 and ends
    // the run.
    m_badInARow = bad ? m_badInARow + 1 : 0;
    // With "f" at 1000 ms and the end at 1400, the first period is 400; a second "f" at 1450 gives
    // the next frame 450.
    const std::int64_t period = previousFft < 0 ? m_clock.NowMs() - fft : fft - previousFft;
    previousFft = fft;
    LiveFrame frame = Frame(period, re, im, m_badFrames, *shown.spectrum);
    frame.number = number;
    frame.startMs = start.startMs;
    frame.endMs = shown.endMs;
    if (sink) sink(frame);
    // No finish here or after the loop: the frame just shown left the Absolute row set.
    if (m_badInARow >= kBadFramesInARow) return LiveEnd::BadFrames;
  }
  return LiveEnd::Done;
}

LiveFrame CLiveRun::Frame(std::int64_t periodMs, const BlockResult& re, const BlockResult& im, int badFrames,
                          const Spectrum& spectrum) {
  LiveFrame frame;
  frame.periodMs = periodMs;
  frame.realBytes = static_cast<int>(re.bytes.size());
  frame.imagBytes = static_cast<int>(im.bytes.size());
  frame.bad = !re.Complete() || !im.Complete();
  frame.badFrames = badFrames;
  frame.spectrum = spectrum;
  std::vector<double> magnitude = MagnitudeBins(frame.spectrum);
  // A bad frame still reaches the sink, but its bins stay out of the average and the holds.
  if (!frame.bad) m_averager.Add(magnitude);
  bool keepMax = false;
  bool keepMin = false;
  {
    // Holds are read for each frame rather than through TakeRequests, so switching one on
    // mid-frame already shows in that frame.
    std::lock_guard lock(m_mutex);
    keepMax = m_keepMax;
    keepMin = m_keepMin;
  }
  if (m_averager.Settings().mode != AverageMode::Off) {
    frame.spectrum.average = m_averager.Average();
    magnitude = frame.spectrum.average;
  }
  if (keepMax) frame.spectrum.maxHold = m_averager.MaxHold();
  if (keepMin) frame.spectrum.minHold = m_averager.MinHold();
  const std::vector<Peak> peaks = FindPeaks(magnitude, 1);
  if (!peaks.empty()) frame.peak = peaks.front();
  return frame;
}

StepResult FrameStep(const LiveFrame& frame) {
  StepResult step;
  step.command = "frame " + std::to_string(frame.number);
  step.startMs = frame.startMs;
  step.endMs = frame.endMs;
  step.frame = StepResult::Frame{frame.bad, false};
  step.spectrum = std::make_shared<const Spectrum>(frame.spectrum);
  step.measured = true;
  return step;
}

// With a loss in frame 4, the default names "frame 4" and a caller passing 12 gets "frame 12". The
// end time is that of this call, not of the loss.
std::optional<StepResult> CLiveRun::LostFrame(int number) const {
  if (m_lostFrame == 0) return std::nullopt;
  StepResult step;
  step.command = "frame " + std::to_string(number > 0 ? number : m_lostFrame);
  step.startMs = m_lostFrameStartMs;
  step.endMs = WallClockMs();
  step.frame = StepResult::Frame{true, true};
  return step;
}

}  // namespace quilvane
