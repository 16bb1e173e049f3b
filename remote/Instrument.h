#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "BoardController.h"
#include "Limits.h"
#include "PortList.h"
#include "QuilvaneDlg.h"
#include "Scpi.h"

namespace quilvane::remote {

// One client's view of the board as a SCPI instrument: its error queue, its
// event status register, its data format and reference files. Execute runs
// on the board's own thread, which alone uses the dialog: the board work
// goes through the dialog's handlers and records, as the buttons' does.
class Instrument {
 public:
  // dataDir: the folder of the sample and reference files (empty: the
  // working directory), as the handlers look for them.
  explicit Instrument(std::string dataDir);

  // What this client has the board do is kept through it, a run for the
  // client; none: nothing is kept.
  void SetRecorder(std::unique_ptr<IStepRecorder> recorder) { m_recorder = std::move(recorder); }

  // Runs every command of a message in order. inControl: this client may
  // use the board; the others may only ask. Returns the response line, the
  // answers of the queries separated by ';' and ended by LF, or nothing
  // when no query answered.
  std::string Execute(const Message& message, CQuilvaneDlg& dlg, PortSource& ports, bool inControl);

  // The event status register bits.
  static constexpr int kOperationComplete = 1;
  static constexpr int kQueryError = 4;
  static constexpr int kDeviceError = 8;
  static constexpr int kExecutionError = 16;
  static constexpr int kCommandError = 32;

  struct Call;
  using Handler = std::string (Instrument::*)(Call&);

  // The commands, each named by the command table; the answer of a query.
  std::string Idn(Call& c);
  std::string Reset(Call& c);
  std::string ClearStatus(Call& c);
  std::string OperationComplete(Call& c);
  std::string OperationCompleteQuery(Call& c);
  std::string EventStatus(Call& c);
  std::string Wait(Call& c);
  std::string NextError(Call& c);
  std::string LockQuery(Call& c);
  std::string PortQuery(Call& c);
  std::string Connect(Call& c);
  std::string SetSource(Call& c);
  std::string SourceQuery(Call& c);
  std::string TestData(Call& c);
  std::string TestFile(Call& c);
  std::string Initiate(Call& c);
  std::string FetchReal(Call& c);
  std::string FetchImag(Call& c);
  std::string FetchMagnitude(Call& c);
  std::string SetFormat(Call& c);
  std::string FormatQuery(Call& c);
  std::string SetByteOrder(Call& c);
  std::string ByteOrderQuery(Call& c);
  std::string SetReferences(Call& c);
  std::string ReferencesQuery(Call& c);
  std::string VerifyReal(Call& c);
  std::string VerifyImag(Call& c);
  std::string PeakQuery(Call& c);
  std::string FigureQuery(Call& c);
  std::string SelfTest(Call& c);
  std::string SetLimitsFile(Call& c);
  std::string LimitsFileQuery(Call& c);
  std::string LimitFailQuery(Call& c);

 private:
  void Error(int code, const std::string& detail = {});
  bool RequireBoard(Call& c);
  std::string Reference(bool imag) const;
  // The judge's word on a step done for this client under its limits, kept
  // with its run.
  Judgement Keep(Call& c, const StepResult& step);
  // Both parts fetched whole since the last INITiate; an error otherwise.
  bool RequireWholeSpectrum(Call& c);
  bool Upload(Call& c, const SampleArray& samples);
  bool UploadFile(Call& c, const std::string& path);
  std::string FetchPart(Call& c, bool imag);
  std::string VerifyPartQuery(Call& c, bool imag);

  std::string m_dataDir;
  ErrorQueue m_errors;
  int m_eventStatus = 0;
  DataFormat m_format = DataFormat::Ascii;
  ByteOrder m_order = ByteOrder::Normal;
  std::array<std::string, 2> m_references;  // real, imaginary; empty: the data folder's
  std::unique_ptr<IStepRecorder> m_recorder;
  std::string m_limitsPath;  // empty: none
  std::shared_ptr<const LimitSet> m_limits;
};

}  // namespace quilvane::remote
