#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "BoardController.h"
#include "Records.h"
#include "StoreWriter.h"

namespace quilvane {

// The window's work kept in a results store: a run for each board from its
// connection until it goes (or the window closes), a step for each button,
// each live frame and each vector of the self-test, as the judge saw them.
// It lives on the board's thread and hands the rows to a store writer of its
// own, made at the first step; a store that cannot be opened or written is
// said once through `problem` (from the writer's thread), and the board's
// work goes on.
class WindowRecorder : public IStepRecorder {
 public:
  using Problem = std::function<void(const std::string& text)>;
  // origin: what the runs name as the program that made them.
  WindowRecorder(std::string where, PortSource& ports, Problem problem,
                 std::string origin = "quilvane (window)");
  ~WindowRecorder() override;

  void Step(const CQuilvaneDlg& dlg, const StepResult& step, const Judgement& judgement) override;
  void JobEnded(const CQuilvaneDlg& dlg) override;
  // Any thread: steps are kept, or not, from the next one on.
  void SetKeeping(bool keeping) { m_keeping.store(keeping); }
  // Any thread: the limits in force from the next step on. A run names the
  // limits it met: a step under other limits than its run's begins a new run.
  void SetLimits(std::shared_ptr<const LimitSet> limits) override;

 private:
  void Keep(const CQuilvaneDlg& dlg, const CommandRecord& step, std::shared_ptr<const Spectrum> spectrum);
  void EndRun(int status);

  std::string m_where;
  PortSource& m_ports;
  Problem m_problem;
  std::atomic<bool> m_keeping{true};
  std::string m_origin;
  std::unique_ptr<StoreWriter> m_writer;
  std::optional<std::uint64_t> m_run;
  std::string m_runPort;
  std::shared_ptr<const LimitSet> m_runLimits;  // those the open run names
  std::mutex m_limitsMutex;  // guards m_limits
  std::shared_ptr<const LimitSet> m_limits;
};

}  // namespace quilvane
