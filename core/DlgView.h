#pragma once

#include <string>

#include "FftResult.h"
#include "Translate.h"

namespace quilvane {

// What the program's logic needs of a window. The Qt window, the
// command-line program and the tests each provide one.
class IDlgView {
 public:
  virtual ~IDlgView() = default;
  virtual void EnableButton(int id, bool enabled) = 0;
  // A modal warning captioned with the application title; returns once the
  // user has dismissed it.
  virtual void ShowWarning(const std::string& text) = 0;
  // The record behind the view just shown: the classic plot is drawn from
  // it (ClassicPlotImage) where a picture is wanted, and the panel shows it.
  virtual void ShowSpectrum(const Spectrum& spectrum) = 0;
  // Something odd about what the board sent that the decoding passes over
  // (stale or trailing bytes, records that are not upper-case hex or lack
  // their carriage return, bytes before the identification): one line, for
  // the one who debugs the board; no box, no change to any verdict.
  virtual void ShowNote(const NoteText& /*note*/) {}
  // Progress of a long step; total 0 ends it.
  virtual void ShowProgress(const std::string& what, int done, int total) = 0;
  // The port the board was found on (path and product), or empty for none.
  virtual void ShowConnection(const std::string& /*port*/) {}
  // A line for the status line: the board lost, waiting for it, a cancel.
  virtual void ShowStatus(const std::string& /*text*/) {}
  // The line to the board was lost and closed: its port, and the line that
  // says so ("Board lost: PORT"), which a view without its own way shows as
  // a status line.
  virtual void ShowBoardLost(const std::string& /*port*/, const std::string& text) { ShowStatus(text); }
  // A port that could not be opened or where no board answered, and why;
  // also for standard error.
  virtual void ShowPortProblem(const std::string& /*text*/) {}
  // The About box, and the window's standard handling of other system commands.
  virtual void RunAboutBox() {}
  virtual void DefaultSystemCommand(unsigned /*command*/, long /*param*/) {}
};

}  // namespace quilvane
