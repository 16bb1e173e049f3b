#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "Averaging.h"
#include "QuilvaneDlg.h"
#include "Analysis.h"

namespace quilvane {

// One whole frame of a live run.
struct LiveFrame {
  int number = 0;  // counting from 1
  // From the previous frame's "f" to this one's; for the first frame, from
  // its "f" to its end.
  std::int64_t periodMs = 0;
  int realBytes = 0;
  int imagBytes = 0;
  bool bad = false;  // a block ended short; it takes no part in the average
  int badFrames = 0;  // so far in this run
  // The frame's spectrum with the run's average and holds where kept.
  Spectrum spectrum;
  // The largest peak of the magnitude shown: the averaged one when
  // averaging is on.
  std::optional<Peak> peak;
  std::int64_t startMs = 0;  // wall clock, from its "f"
  std::int64_t endMs = 0;
};

// A whole frame as a step for the judge.
StepResult FrameStep(const LiveFrame& frame);

enum class LiveEnd { Done, Stopped, BadFrames, LineLost };

// The warning a run ends with, or nothing for a run that ended as asked.
std::string LiveEndWarning(LiveEnd end);

inline constexpr int kBadFramesInARow = 3;

// Runs the board frame after frame through the dialog's own handlers, so
// that every byte, pause and bounded wait is theirs: "c" first unless the A/D
// input is already chosen, then per frame FFT Execution, Spectrum (Real),
// Spectrum (Imag) and Spectrum (Absolute). Stop, new averaging and Reset may
// come from any thread; they take effect between commands.
class CLiveRun {
 public:
  using FrameSink = std::function<void(const LiveFrame&)>;

  // externalStop: a flag that stops the run as Stop does, for a signal
  // handler that may only set one.
  CLiveRun(CQuilvaneDlg& dlg, IClock& clock, const std::atomic<bool>* externalStop = nullptr)
      : m_dlg(dlg), m_clock(clock), m_externalStop(externalStop) {}

  // frames 0: until stopped. Ends in the Absolute row, nothing half read.
  LiveEnd Run(int frames, const FrameSink& sink);
  // The same run again after the line came back: the bad frames in a row
  // go on counting, a frame cut by the loss among them, so that a board
  // that fails every frame ends the run however often it comes back.
  LiveEnd Resume(int frames, const FrameSink& sink);
  int BadInARow() const { return m_badInARow; }
  // The frame under way when the last run was stopped, counting from 1 in
  // that run; 0 when it stopped between frames. It is not handed to the sink.
  int CutFrame() const { return m_cutFrame; }
  // The frame under way when the last run lost the line, as a step for the
  // judge named "frame N" (N: its number in that run, or `number` for a
  // caller that counts across runs); nothing when the line stayed.
  std::optional<StepResult> LostFrame(int number = 0) const;
  void Stop() { m_stop = true; }
  bool Running() const { return m_running; }

  void SetAveraging(const AverageSettings& settings);
  void SetHolds(bool max, bool min);
  void Reset();

 private:
  LiveEnd Start(int frames, const FrameSink& sink);
  LiveEnd Drive(int frames, const FrameSink& sink);
  bool StopAsked() const {
    return m_stop || m_clock.Cancelled() || (m_externalStop != nullptr && m_externalStop->load());
  }
  void TakeRequests();
  LiveFrame Frame(std::int64_t periodMs, const BlockResult& re, const BlockResult& im, int badFrames,
                  const Spectrum& spectrum);

  CQuilvaneDlg& m_dlg;
  IClock& m_clock;
  const std::atomic<bool>* m_externalStop;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_running{false};
  SpectrumAverager m_averager;  // the running thread's alone
  int m_badInARow = 0;          // the running thread's alone
  int m_badFrames = 0;
  int m_cutFrame = 0;
  int m_lostFrame = 0;
  std::int64_t m_lostFrameStartMs = 0;

  std::mutex m_mutex;  // guards the requests below
  AverageSettings m_settings;
  bool m_settingsChanged = false;
  bool m_resetAsked = false;
  bool m_keepMax = false;
  bool m_keepMin = false;
};

}  // namespace quilvane
