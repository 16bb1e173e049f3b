#pragma once

#include <array>
#include <functional>
#include <optional>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ButtonStates.h"
#include "Clock.h"
#include "ComPort.h"
#include "DlgView.h"
#include "Encodings.h"
#include "FftResult.h"
#include "Judge.h"
#include "PortList.h"
#include "ProtocolDriver.h"

namespace quilvane {

// The board's input as the program last chose it since the board was found.
enum class InputChoice { None, Normal, Test };

// Menu entries the window offers for the About item: a separator and the
// item, or nothing when the text is empty.
std::vector<std::string> AboutMenuEntries(std::string_view text);
inline constexpr std::string_view kMenuSeparator = "";

// The system menu's routing: the About item to the About box, everything
// else to the window's standard handling. Needs no state of the dialog, so
// the window routes its menu without waiting for the board's thread.
void RouteSystemCommand(IDlgView& view, unsigned nID, long lParam);

inline constexpr const char* kTestInputFile = "FixedIn.txt";

// Where the handlers look for a sample or reference file: in dataDir, or in
// the working directory when it is empty.
std::string DataFilePath(const std::string& dataDir, const std::string& name);

// The main window's state and its handlers, free of any widget: the window,
// the command-line program and the tests reach it through IDlgView. Every
// exchange with the board goes through the protocol driver, and what each
// handler did is kept as a record (the spectrum, the last upload, the last
// block); the members below that carry the classic names are filled from
// those records and read by nothing outside this class.
class CQuilvaneDlg {
 public:
  CQuilvaneDlg(IDlgView& view, IClock& clock, const SerialPortList& ports, std::string boardId,
               PortContext context = {});
  CQuilvaneDlg(const CQuilvaneDlg&) = delete;
  CQuilvaneDlg& operator=(const CQuilvaneDlg&) = delete;

  // Search for the board, pause, set the start-up buttons; the not-found
  // warning unless the caller goes on looking.
  bool InitMainWindow(bool warnIfNotFound = true);

  // Each handler returns what its step did, for the judge.
  StepResult OnTestInput();
  // The test lines of an upload, with their pauses and progress.
  StepResult UploadSamples(const SampleArray& samples);
  StepResult OnNormalInput();
  StepResult OnFftExecution();
  StepResult OnSpectrumReal();
  StepResult OnSpectrumImag();
  StepResult OnSpectrumAbsolute();
  void OnSystemCommand(unsigned nID, long lParam);
  // Routes a button click to its handler; nothing for an unknown id.
  std::optional<StepResult> OnButton(int id);

  int IdentifyBoard();
  // The search with the not-found warning.
  void SearchBoard();
  // The search alone: true when a board answered and its port is open.
  bool FindBoard();
  // A lost line closes the port, is named in the status line and sends the
  // buttons back to the start-up row; true when that happened. Looks at the
  // line even when no handler has used it lately.
  bool CheckLine();
  // Searches again without a warning; a board found starts from the
  // start-up row, as a board that may have been reset.
  bool Reconnect();
  // Probes one device and keeps it when it is the board.
  bool ConnectTo(const std::string& path);
  // Takes over a port already found to be the board.
  // idPrefix: the bytes its reply had before the identification, noted.
  void UseBoard(CComPort& port, const std::vector<std::uint8_t>& idPrefix = {});
  // Closes the line to the board, as at the end of the program.
  void Disconnect() { m_port.Close(); }
  // From any thread: writes waiting on a full line give up, for a program
  // that is closing.
  void AbortWrites() { m_port.AbortWrites(); }
  bool Connected() const { return m_port.IsOpen(); }
  bool LineLost() const { return m_port.LineLost(); }
  const std::string& PortPath() const { return m_port.DevicePath(); }
  // The folder of the sample and reference files; empty: the working directory.
  void SetDataDir(std::string dir) { m_dataDir = std::move(dir); }

  // Fetched parts are then shown without a reference file, for a caller
  // that judges them its own way.
  void LeaveTestMode() { m_bTestMode = 0; }
  // What a caller may set for the handlers it calls, to be given back after
  // them: a remote client's call leaves the window's next click as it was.
  struct CallSettings {
    std::int32_t testMode = 0;
    bool fetchWarnings = true;
  };
  CallSettings Settings() const { return {m_bTestMode, m_fetchWarnings}; }
  void Restore(const CallSettings& s) {
    m_bTestMode = s.testMode;
    m_fetchWarnings = s.fetchWarnings;
  }

  std::string VerifyComponent();
  void ShowComponentSpectrum();
  void ShowMagnitudeSpectrum();

  // Forgets the input choice and the result, as a board just found: the
  // parts must be fetched again before anything judges them.
  void ForgetResult();

  // The board's result since the last FFT command, as the views showed it:
  // for questions about the result as it stands (a remote client's
  // queries, the outputs of a list that drew nothing); a step's own outcome
  // is in the StepResult its handler returned.
  const Spectrum& LastSpectrum() const { return m_spectrum; }
  void SetFetchBounds(BlockWaitBounds bounds) { m_fetchBounds = bounds; }
  InputChoice LastInput() const { return m_input; }
  // Off: a fetch that ends without a full block is only recorded in its
  // StepResult, for a caller that reports it its own way.
  void SetFetchWarnings(bool on) { m_fetchWarnings = on; }
  // Off: a fetch cut by the loss of the line warns of nothing; the loss is
  // said as a loss (ShowBoardLost), for a window that says it without a box.
  void SetLossWarnings(bool on) { m_lossWarnings = on; }
  // Called with each fetched block as received: 'r' or 'i', which fetch of
  // that part it is (from 1), and its bytes.
  using BlockSink = std::function<void(char part, int number, const std::vector<std::uint8_t>& bytes)>;
  void SetBlockSink(BlockSink sink) { m_blockSink = std::move(sink); }

 private:
  void SetButtons(ButtonRow row);
  void NoteIdPrefix(const std::vector<std::uint8_t>& prefix);
  void NoteBlock(const BlockResult& block);
  StepResult FetchSpectrum(char command, int viewMode, int offset, ButtonRow row);
  StepResult Begin(const char* command) const;
  StepResult End(StepResult step, bool withSpectrum) const;
  void Warn(const std::string& text);
  std::string DataFile(const std::string& name) const;
  // The view's copy of the record, after a handler changed it.
  void ShowRecord();

  // The classic state, as the handlers have always named it.
  CComPort m_port;
  SampleArray m_nTestInput{};
  std::int32_t m_nViewMode = 0;
  std::int32_t m_bTestMode = 0;
  std::array<std::uint8_t, kRawSpectrumSize> m_rawSpectrum{};
  SampleArray m_nExpectedReal{};
  SampleArray m_nExpectedImag{};
  SampleArray m_nReal{};
  SampleArray m_nImag{};
  std::array<double, kBinCount> m_dPlot{};
  std::array<double, kBinCount> m_dReal{};
  std::array<double, kBinCount> m_dImag{};
  std::int32_t m_nMismatchCount = 0;
  SampleArray m_nMismatch{};

  IDlgView& m_view;
  IClock& m_clock;
  const SerialPortList& m_ports;
  std::string m_boardId;
  PortContext m_context;
  ProtocolDriver m_driver;
  Spectrum m_spectrum;
  InputChoice m_input = InputChoice::None;
  bool m_fetchWarnings = true;
  bool m_lossWarnings = true;
  std::string m_dataDir;
  BlockSink m_blockSink;
  std::array<int, 2> m_fetches{};  // fetches of the real and the imaginary part
  std::set<std::string> m_portProblems;  // told once until the board is found
  std::size_t m_notedPortCount = 0;      // the search's size, told when it changes
  BlockWaitBounds m_fetchBounds;
};

// The warning shown when a fetch ends without a full block.
std::string FetchWarningText(const BlockResult& block);

// The note that a search probes so many ports.
NoteText ManyPortsNote(std::size_t count);

}  // namespace quilvane
