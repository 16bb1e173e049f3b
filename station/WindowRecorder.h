#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "BoardController.h"
#include "Records.h"

namespace quilvane {

class ResultStore;

// The window's work kept in a results store: a run for each board from its
// connection until it goes (or the window closes), a step for each button,
// each live frame and each vector of the self-test. It lives on the board's
// thread, where it opens the store at the first step; a store that cannot
// be opened or written is said once through `problem`, and the board's work
// goes on.
class WindowRecorder : public IStepRecorder {
 public:
  using Problem = std::function<void(const std::string& text)>;
  WindowRecorder(std::string where, PortSource& ports, Problem problem);
  ~WindowRecorder() override;

  void Clicked(int id, const CQuilvaneDlg& dlg, double seconds) override;
  void Frame(const CQuilvaneDlg& dlg, const LiveFrame& frame) override;
  void Vector(const CQuilvaneDlg& dlg, const SelfTestResult& result, double seconds) override;
  void JobEnded(const CQuilvaneDlg& dlg) override;
  // Any thread: steps are kept, or not, from the next one on.
  void SetKeeping(bool keeping) { m_keeping.store(keeping); }

 private:
  void Keep(const CQuilvaneDlg& dlg, const CommandRecord& step, const Spectrum* spectrum);
  void EndRun(int status);
  void Say(const std::string& why);

  std::string m_where;
  PortSource& m_ports;
  Problem m_problem;
  std::atomic<bool> m_keeping{true};
  std::unique_ptr<ResultStore> m_store;
  bool m_failed = false;
  std::optional<std::int64_t> m_run;
  std::string m_runPort;
  int m_seq = 0;
};

// The record of a button of the classic window as the dialog left it: the
// command's name, the bytes of a fetch, the verdict of a verified part, and
// its outcome by the rules the command-line program's reports use.
CommandRecord ClickRecord(int id, const CQuilvaneDlg& dlg, double seconds);

}  // namespace quilvane
