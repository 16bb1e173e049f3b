#pragma once

#include <array>
#include <functional>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "BlockWait.h"
#include "ButtonStates.h"
#include "Clock.h"
#include "ComPort.h"
#include "DlgView.h"
#include "DrawSurface.h"
#include "Encodings.h"
#include "PortList.h"
#include "Protocol.h"
#include "FftResult.h"

namespace quilvane {

// The board's input as the program last chose it since the board was found.
enum class InputChoice { None, Normal, Test };

struct FetchOutcome {
  int bytes = kBlockSize;
  BlockWaitEnd end = BlockWaitEnd::Full;
};

// Menu entries the window offers for the About item: a separator and the
// item, or nothing when the text is empty.
std::vector<std::string> AboutMenuEntries(std::string_view text);
inline constexpr std::string_view kMenuSeparator = "";

// The main window's state and its handlers, free of any widget: the window,
// the command-line program and the tests reach it through IDlgView.
class CQuilvaneDlg {
 public:
  CQuilvaneDlg(IDlgView& view, IClock& clock, const SerialPortList& ports,
               std::string boardId);
  CQuilvaneDlg(const CQuilvaneDlg&) = delete;
  CQuilvaneDlg& operator=(const CQuilvaneDlg&) = delete;

  // Search for the board, pause, set the start-up buttons; the not-found
  // warning unless the caller goes on looking.
  bool InitMainWindow(bool warnIfNotFound = true);

  void OnTestInput();
  // The test lines of an upload, with their pauses and progress; false when
  // it ended early (a lost line, a cancel).
  bool UploadSamples(const SampleArray& samples);
  void OnNormalInput();
  void OnFftExecution();
  void OnSpectrumReal();
  void OnSpectrumImag();
  void OnSpectrumAbsolute();
  void OnSystemCommand(unsigned nID, long lParam);
  // Routes a button click to its handler; false for an unknown id.
  bool OnButton(int id);

  bool OpenPortByNumber(int n);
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
  // The folder of the sample and reference files; empty: the working directory.
  void SetDataDir(std::string dir) { m_dataDir = std::move(dir); }
  void RefreshWindow();

  std::string VerifyComponent();
  void ShowComponentSpectrum();
  void ShowMagnitudeSpectrum();

  const QImage& PlotImage() const { return m_plot.Image(); }
  ShownSpectrum LastShown() const { return m_spectrum.shown; }
  // The board's result since the last FFT command, as the views showed it.
  const Spectrum& LastSpectrum() const { return m_spectrum; }
  // How many sample or reference files could not be read so far.
  int UnreadableFiles() const { return m_unreadableFiles; }
  const FetchOutcome& LastFetch() const { return m_lastFetch; }
  // The title of the last real or imaginary view: the verdict in test mode.
  const std::string& LastTitle() const { return m_lastTitle; }
  void SetFetchBounds(BlockWaitBounds bounds) { m_fetchBounds = bounds; }
  InputChoice LastInput() const { return m_input; }
  // Off: a fetch that ends without a full block is only recorded in
  // LastFetch(), for a caller that reports it its own way.
  void SetFetchWarnings(bool on) { m_fetchWarnings = on; }
  // Called with each fetched block as received: 'r' or 'i', which fetch of
  // that part it is (from 1), and its bytes.
  using BlockSink = std::function<void(char part, int number, const std::vector<std::uint8_t>& bytes)>;
  void SetBlockSink(BlockSink sink) { m_blockSink = std::move(sink); }

  // The record of program state; zero until a command writes it.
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

 private:
  void SetButtons(ButtonRow row);
  void SendCommand(char command);
  // What Drain took off the line: how many bytes, and the first of them.
  struct Drained {
    int count = 0;
    std::vector<std::uint8_t> first;
  };
  Drained Drain();
  void NoteIdPrefix(const std::vector<std::uint8_t>& prefix);
  void NoteBlock(char command, const Drained& stale, const std::uint8_t* block, int received, int trailing);
  void FetchSpectrum(char command, int viewMode, int offset, ButtonRow row);
  void Warn(const std::string& text);
  std::string DataFile(const std::string& name) const;

  IDlgView& m_view;
  IClock& m_clock;
  const SerialPortList& m_ports;
  std::string m_boardId;
  CDrawSurface m_plot;
  Spectrum m_spectrum;
  int m_unreadableFiles = 0;
  InputChoice m_input = InputChoice::None;
  bool m_fetchWarnings = true;
  std::string m_dataDir;
  BlockSink m_blockSink;
  std::array<int, 2> m_fetches{};  // fetches of the real and the imaginary part
  std::set<std::string> m_portProblems;  // told once until the board is found
  FetchOutcome m_lastFetch;
  std::string m_lastTitle;
  BlockWaitBounds m_fetchBounds;
};

// The warning shown when a fetch ends without a full block.
std::string FetchWarningText(char command, const BlockWaitResult& wait, int received);

}  // namespace quilvane
