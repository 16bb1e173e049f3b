/*
 * Turns button clicks into serial commands and the board's replies into plots, verdicts and notes,
 * which go out through the view. A board has to be found or taken over first, which leaves its
 * port open in m_port. Each fetch stores its hex records in one half of m_rawSpectrum, the real
 * part in front and the imaginary part behind it. The views parse from that buffer, so the
 * magnitude is only as current as the last fetch of each part. m_nViewMode picks the part that is
 * parsed, and m_bTestMode decides whether it is also verified.
 */
#include "QuilvaneDlg.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "BoardSearch.h"
#include "ConcurrentSearch.h"
#include "Plot.h"
#include "TrafficLog.h"
#include "Translate.h"
#include "Verify.h"

namespace quilvane {

namespace {

constexpr const char* kTestInputFile = "FixedIn.txt";
// A board that keeps sending cannot hold the drain for ever.
constexpr int kDrainLimit = 64 * 1024;
// How many drained bytes a note shows, and how many bins.
constexpr std::size_t kNotedBytes = 16;
constexpr std::size_t kNotedBins = 8;

// "1 record", "3 records".
std::string Count(std::size_t n, const std::string& noun) {
  // Only 1 takes the singular, so 0 gives "0 records".
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

std::string BinList(const std::vector<int>& bins) {
  std::string text;
  for (std::size_t i = 0; i < std::min(bins.size(), kNotedBins); ++i) text += (i > 0 ? ", " : "") + std::to_string(bins[i]);
  // Exactly eight bins print in full; a ninth is replaced by the dots.
  return bins.size() > kNotedBins ? text + ", ..." : text;
}

}  // namespace

std::vector<std::string> AboutMenuEntries(std::string_view text) {
  if (text.empty()) return {};
  return {std::string(kMenuSeparator), std::string(text)};
}

CQuilvaneDlg::CQuilvaneDlg(IDlgView& view, IClock& clock, const SerialPortList& ports,
                           std::string boardId)
    : m_port(&ports),
      m_view(view),
      m_clock(clock),
      m_ports(ports),
      m_boardId(std::move(boardId)),
      m_plot(EmptyPlotImage()) {}

void CQuilvaneDlg::Warn(const std::string& text) {
  // Warnings stop once the clock is cancelled; status lines and notes go straight to the view and
  // still appear.
  if (!m_clock.Cancelled()) m_view.ShowWarning(text);
}

void CQuilvaneDlg::SetButtons(ButtonRow row) {
  // Entry k of the pattern belongs to entry k of kButtonOrder, so the two have to keep the same
  // order.
  const auto pattern = ButtonPattern(row);
  for (std::size_t k = 0; k < kButtonOrder.size(); ++k) m_view.EnableButton(kButtonOrder[k], pattern[k]);
}

void CQuilvaneDlg::RefreshWindow() { m_view.UpdateWindow(); }

bool CQuilvaneDlg::InitMainWindow(bool warnIfNotFound) {
  m_input = InputChoice::None;
  if (warnIfNotFound) {
    SearchBoard();
  } else {
    FindBoard();
  }
  m_view.ShowConnection(m_port.IsOpen() ? m_ports.Describe(m_port.PortNumber()) : std::string());
  m_clock.Sleep(kProbePauseMs);
  SetButtons(ButtonRow::Startup);
  // True also when no board was found; m_port.IsOpen() tells the two cases apart.
  return true;
}

bool CQuilvaneDlg::OpenPortByNumber(int n) {
  // The list is looked at afresh for every number; unlisted numbers cost nothing.
  const bool result = m_ports.Find(n) != nullptr && m_port.Open(n, kSearchBaud);
  RefreshWindow();
  return result;
}

// Sends the probe, pauses and looks for the board id in a single read. The port has to be open
// already and stays open on either result, so a caller that gets 0 closes it itself.
int CQuilvaneDlg::IdentifyBoard() {
  const char probe[1] = {kProbeCommand};
  m_port.Write(probe, 1);
  m_clock.Sleep(kProbePauseMs);
  unsigned char reply[kReplyBufferSize] = {};
  const int count = m_port.Read(reply, kReplyBufferSize);
  const int start = IdentifyStart(reply, count, m_boardId);
  // A start of 3 means that three bytes came before the id and are noted; 0 means that the reply
  // began with it.
  if (start > 0) NoteIdPrefix({reply, reply + start});
  return start >= 0 ? 1 : 0;
}

void CQuilvaneDlg::SearchBoard() {
  if (!FindBoard()) Warn(Tr("Quilvane", kBoardNotFoundText.data()));
}

bool CQuilvaneDlg::FindBoard() {
  // Closed first so that the search can open the same device again. The previous connection is
  // gone even when nothing is found.
  m_port.Close();
  std::vector<FoundBoard> found = ProbeAll(m_ports, m_clock, m_boardId, [this](int n, OpenError why) {
    if (why != OpenError::PermissionDenied && why != OpenError::InUse) return;
    const std::string text = OpenErrorText(m_ports.DevicePath(n), why);
    // insert().second is true just for a text not yet in the set, so repeated searches report a
    // refused port once.
    if (m_portProblems.insert(text).second) m_view.ShowPortProblem(text);
  });
  RefreshWindow();
  if (found.empty()) return false;
  // The first in the list's order, as a search one port after another would choose.
  m_port.TakeOver(*found.front().port);
  NoteIdPrefix(found.front().idPrefix);
  // With a board found, the same refusal counts as news again in a later search.
  m_portProblems.clear();
  return true;
}

// Does no probing and leaves the buttons and the connection text alone; those are up to the
// caller.
void CQuilvaneDlg::UseBoard(CComPort& port, const std::vector<std::uint8_t>& idPrefix) {
  m_port.TakeOver(port);
  NoteIdPrefix(idPrefix);
  m_input = InputChoice::None;
}

bool CQuilvaneDlg::CheckLine() {
  if (!m_port.IsOpen()) return false;
  m_port.InputPending();  // looks at the line: a hang-up or an error shows here
  if (!m_port.LineLost()) return false;
  // Read before Close, because the status line further down still has to name the device.
  const std::string port = m_port.DevicePath();
  m_port.Close();
  SetButtons(ButtonRow::Startup);
  m_view.ShowStatus(Fill(Tr("Quilvane", "Board lost: %1"), {port}));
  return true;
}

bool CQuilvaneDlg::Reconnect() {
  // An open port counts as connected without a look at the line, so a lost one has to go through
  // CheckLine first, which closes it.
  if (m_port.IsOpen()) return true;
  if (!FindBoard()) return false;
  m_input = InputChoice::None;
  m_view.ShowConnection(m_ports.Describe(m_port.PortNumber()));
  SetButtons(ButtonRow::Startup);
  return true;
}

// Gives up the present connection before trying the new device and does not restore it: if the
// path cannot be opened or no board answers, the dialog is left without a board.
bool CQuilvaneDlg::ConnectTo(const std::string& path) {
  m_port.Close();
  if (!m_port.OpenDevice(path, kSearchBaud)) {
    m_view.ShowPortProblem(OpenErrorText(path, m_port.LastOpenError()));
    return false;
  }
  m_clock.Sleep(kProbePauseMs);
  if (IdentifyBoard() == 0) {
    m_port.Close();
    m_view.ShowStatus(Fill(Tr("Quilvane", "%1: no board answered"), {path}));
    return false;
  }
  m_portProblems.clear();
  m_input = InputChoice::None;
  m_view.ShowConnection(path);
  SetButtons(ButtonRow::Startup);
  return true;
}

std::string CQuilvaneDlg::DataFile(const std::string& name) const {
  // The folder "data" and the name "FixedIn.txt" give "data/FixedIn.txt".
  return m_dataDir.empty() ? name : m_dataDir + "/" + name;
}

void CQuilvaneDlg::SendCommand(char command) {
  const char tx[30] = {command};
  m_port.Write(tx, 1);
}

CQuilvaneDlg::Drained CQuilvaneDlg::Drain() {
  std::uint8_t rx[kDrainChunk];
  Drained drained;
  // The limit is checked between reads, so the count can pass it by less than one chunk.
  while (drained.count < kDrainLimit) {
    const int n = m_port.Read(rx, kDrainChunk);
    if (n <= 0) break;
    // With 10 bytes kept and 20 just read, 6 more are kept to make 16; after that keep is 0 and
    // only the count grows.
    const std::size_t keep = std::min<std::size_t>(kNotedBytes - drained.first.size(), static_cast<std::size_t>(n));
    drained.first.insert(drained.first.end(), rx, rx + keep);
    drained.count += n;
  }
  return drained;
}

void CQuilvaneDlg::NoteIdPrefix(const std::vector<std::uint8_t>& prefix) {
  if (prefix.empty()) return;
  m_view.ShowNote("identification reply: " + Count(prefix.size(), "byte") + " before the id: " +
                  HexText(prefix));
}

void CQuilvaneDlg::NoteBlock(char command, const Drained& stale, const std::uint8_t* block, int received,
                             int trailing) {
  const std::string part = command == kCmdReal ? "real" : "imag";
  if (stale.count > 0) {
    m_view.ShowNote(part + ": " + Count(static_cast<std::size_t>(stale.count), "stale byte") +
                    " drained before the fetch, the first " + HexText(stale.first));
  }
  // The received length goes along because a short read fills only the front of the block.
  const RecordOddities odd = CheckRecords(block, received);
  if (!odd.notUpperHex.empty()) {
    m_view.ShowNote(part + ": " + Count(odd.notUpperHex.size(), "record") +
                    " with digits that are not upper-case hex, bins " + BinList(odd.notUpperHex));
  }
  if (!odd.notCarriageReturn.empty()) {
    m_view.ShowNote(part + ": " + Count(odd.notCarriageReturn.size(), "record") +
                    " whose fifth byte is not a carriage return, bins " + BinList(odd.notCarriageReturn));
  }
  if (trailing > 0) {
    m_view.ShowNote(part + ": " + Count(static_cast<std::size_t>(trailing), "trailing byte") +
                    " drained after the block");
  }
}

void CQuilvaneDlg::OnTestInput() {
  m_bTestMode = 1;
  if (!LoadBinaryFile(DataFile(kTestInputFile), m_nTestInput, kSampleWidth, [this](const std::string& t) { Warn(t); })) {
    ++m_unreadableFiles;
  }
  m_view.EnableButton(IDC_TEST_INPUT, false);
  // The row moves on after a complete upload only. A cancel has already set the start-up row
  // inside UploadSamples, and a lost line is left to CheckLine.
  if (UploadSamples(m_nTestInput)) SetButtons(ButtonRow::TestInput);
}

bool CQuilvaneDlg::UploadSamples(const SampleArray& samples) {
  // Set before the first line goes out, so an upload that ends early still counts as test input.
  m_input = InputChoice::Test;
  for (int i = 0; i < kSampleCount; ++i) {
    // A lost line ends the upload; what follows is the loss's to handle.
    if (m_port.LineLost()) {
      m_view.ShowProgress("Test Input", 0, 0);
      return false;
    }
    if (m_clock.Cancelled()) {
      m_view.ShowProgress("Test Input", 0, 0);
      // The check comes before the write, so i is the number already sent: a cancel seen at i = 3
      // reports 3, for samples 0 to 2.
      m_view.ShowStatus(Fill(Tr("Quilvane", "Test Input cancelled: %1 of %2 samples sent"),
                             {std::to_string(i), std::to_string(kSampleCount)}));
      SetButtons(ButtonRow::Startup);
      return false;
    }
    const auto line = MakeTestLine(samples[static_cast<std::size_t>(i)]);
    m_port.Write(line.data(), kTestLineSize);
    m_view.ShowProgress("Test Input", i + 1, kSampleCount);
    m_clock.Sleep(kTestLinePauseMs);
  }
  m_view.ShowProgress("Test Input", 0, 0);
  return true;
}

void CQuilvaneDlg::OnNormalInput() {
  // Leaving test mode also turns off verification for the views that follow.
  m_bTestMode = 0;
  m_input = InputChoice::Normal;
  SendCommand(kCmdNormalInput);
  m_clock.Sleep(kCommandPauseMs);
  SetButtons(ButtonRow::NormalInput);
}

void CQuilvaneDlg::OnFftExecution() {
  // The parts fetched before belong to the previous result.
  m_spectrum.re = {};
  m_spectrum.im = {};
  // No reply is read here; the result comes over when FetchSpectrum asks for a part.
  SendCommand(kCmdFft);
  m_clock.Sleep(kCommandPauseMs);
  SetButtons(ButtonRow::FftExecution);
}

// Runs one fetch from command to plot. offset is where the block goes in m_rawSpectrum and has to
// agree with viewMode, because ShowComponentSpectrum works out its own base from m_nViewMode: mode
// 0 goes with offset 0, mode 1 with kBlockSize.
void CQuilvaneDlg::FetchSpectrum(char command, int viewMode, int offset, ButtonRow row) {
  const std::string label = command == kCmdReal ? "Spectrum (Real)" : "Spectrum (Imag)";
  // Whatever waits now is not part of the block and would spoil its count.
  const auto stale = Drain();
  SendCommand(command);
  m_nViewMode = viewMode;
  m_clock.Sleep(kCommandPauseMs);
  const BlockWaitResult wait = WaitForBlock(m_port, m_clock, kBlockSize, m_fetchBounds,
                                            [&](int n) { m_view.ShowProgress(label, n, kBlockSize); });
  m_view.ShowProgress(label, 0, 0);
  // A cancel leaves before the read, so the stored records, the fetch number and the buttons stay
  // as they were.
  if (wait.end == BlockWaitEnd::Cancelled) {
    m_view.ShowStatus(Fill(Tr("Quilvane", "%1 cancelled"), {label}));
    return;
  }
  std::uint8_t rx[kBlockSize];
  const int n = m_port.Read(rx, kBlockSize);
  // A negative n would become a huge size_t, so it is clamped to 0 before the copy.
  std::memcpy(m_rawSpectrum.data() + offset, rx, static_cast<std::size_t>(std::clamp(n, 0, kBlockSize)));
  // Taken after the block, so what is drained here is surplus to kBlockSize.
  const int trailing = Drain().count;
  NoteBlock(command, stale, rx, std::max(n, 0), trailing);
  // Keeps n unclamped, so a caller of LastFetch() can still tell a failed read from an empty one.
  m_lastFetch = {n, wait.end};
  SpectrumPart& part = m_spectrum.Part(viewMode != 0);
  part.fetched = true;
  part.arrived = RecordsArrived(n);
  part.block.assign(rx, rx + std::clamp(n, 0, kBlockSize));
  // Each part has its own counter: the fetches real, imag, real get the numbers 1, 1, 2.
  part.fetchNumber = ++m_fetches[viewMode != 0 ? 1 : 0];
  if (m_blockSink) m_blockSink(command, part.fetchNumber, part.block);
  part.fetchedAtMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  m_spectrum.port = m_port.DevicePath();
  RefreshWindow();
  // A short block brings a warning but not an end: it is still drawn, and the button row still
  // moves on.
  if (n < kBlockSize && m_fetchWarnings) Warn(FetchWarningText(command, wait, n));
  ShowComponentSpectrum();
  SetButtons(row);
}

void CQuilvaneDlg::OnSpectrumReal() { FetchSpectrum(kCmdReal, 0, 0, ButtonRow::SpectrumReal); }

void CQuilvaneDlg::OnSpectrumImag() {
  FetchSpectrum(kCmdImag, 1, kBlockSize, ButtonRow::SpectrumImag);
}

// Sends nothing to the board. The magnitude comes from the records already in m_rawSpectrum, so
// both parts have to be fetched beforehand.
void CQuilvaneDlg::OnSpectrumAbsolute() {
  m_nViewMode = 3;
  RefreshWindow();
  ShowMagnitudeSpectrum();
  SetButtons(ButtonRow::SpectrumAbsolute);
}

void CQuilvaneDlg::OnSystemCommand(unsigned nID, long lParam) {
  // The mask removes bits that are not part of the command id; a plain comparison could miss the
  // About item when they are set.
  if ((nID & kSysCommandMask) == IDM_ABOUT) {
    m_view.RunAboutBox();
  } else {
    m_view.DefaultSystemCommand(nID, lParam);
  }
}

bool CQuilvaneDlg::OnButton(int id) {
  switch (id) {
    case IDC_TEST_INPUT: OnTestInput(); return true;
    case IDC_FFT_EXEC: OnFftExecution(); return true;
    case IDC_SPEC_REAL: OnSpectrumReal(); return true;
    case IDC_SPEC_IMAG: OnSpectrumImag(); return true;
    case IDC_SPEC_ABS: OnSpectrumAbsolute(); return true;
    case IDC_NORMAL_INPUT: OnNormalInput(); return true;
    default: return false;
  }
}

// Compares the part in view with its reference file and returns the title for the plot.
// ShowComponentSpectrum has to parse the records first. The file is read again on each call, so a
// changed reference takes effect at the next view.
std::string CQuilvaneDlg::VerifyComponent() {
  const VerifyCase& c = VerifyCaseFor(m_nViewMode);
  SampleArray& expected = m_nViewMode == 0 ? m_nExpectedReal : m_nExpectedImag;
  const SampleArray& actual = m_nViewMode == 0 ? m_nReal : m_nImag;
  SpectrumPart& part = m_spectrum.Part(m_nViewMode != 0);
  part.reference = DataFile(c.referenceFile);
  const bool read =
      LoadBinaryFile(part.reference, expected, kSampleWidth, [this](const std::string& t) { Warn(t); });
  // Cleared before the result of the read is looked at, so the mismatches of an earlier view do
  // not remain when the file is unreadable.
  m_nMismatch.fill(0);
  if (!read) {
    // Whatever the expected array held is no reference: nothing is compared.
    ++m_unreadableFiles;
    m_nMismatchCount = 0;
    part.verification = Verification::ReferenceUnreadable;
    return NotVerifiedText(c, part.reference);
  }
  m_nMismatchCount = CountMismatches(actual, expected, m_nMismatch);
  part.verification = Verification::Done;
  part.expected = expected;
  return VerdictText(c, m_nMismatchCount, m_nMismatch);
}

void CQuilvaneDlg::ShowComponentSpectrum() {
  std::string title;
  const int base = m_nViewMode == 0 ? 0 : kBlockSize;
  for (int i = 0; i < kBinCount; ++i) {
    char tmpchar[15] = {};
    std::memcpy(tmpchar, m_rawSpectrum.data() + base + kRecordSize * i, kRecordSize);
    const std::int32_t v = ParseHex4(tmpchar);
    // Both arrays receive the part in view; the magnitude parses the two parts separately into
    // m_dReal and m_dImag.
    m_nReal[static_cast<std::size_t>(i)] = v;
    m_nImag[static_cast<std::size_t>(i)] = v;
    // Four hex digits make at most a 16-bit value, so in 32 bits abs has room even for -32768.
    m_dPlot[static_cast<std::size_t>(i)] = static_cast<double>(std::abs(v));
  }
  SpectrumPart& part = m_spectrum.Part(m_nViewMode != 0);
  part.values = m_nReal;
  // Reset here because VerifyComponent runs in test mode only; without it the part would keep the
  // state of an earlier verification.
  part.verification = Verification::None;
  if (m_bTestMode != 0) title = VerifyComponent();
  DrawFrame(m_plot, kPlottedBins, 0, 0, title);
  DrawTrace(m_plot, 0, 0, m_dPlot.data(), kPlottedBins, kTraceColor);
  m_spectrum.shown = m_nViewMode == 0 ? ShownSpectrum::Real : ShownSpectrum::Imag;
  m_spectrum.testMode = m_bTestMode != 0;
  m_lastTitle = title;
  m_view.ShowPlot(m_plot.Image());
  // Comes last, when the values, the verification state and the shown view are all set, because
  // the view receives the whole spectrum.
  m_view.ShowSpectrum(m_spectrum);
}

void CQuilvaneDlg::ShowMagnitudeSpectrum() {
  for (int i = 0; i < kBinCount; ++i) {
    m_dReal[static_cast<std::size_t>(i)] = ParseHex4(reinterpret_cast<const char*>(m_rawSpectrum.data()) + kRecordSize * i);
  }
  for (int i = 0; i < kBinCount; ++i) {
    m_dImag[static_cast<std::size_t>(i)] =
        ParseHex4(reinterpret_cast<const char*>(m_rawSpectrum.data()) + kBlockSize + kRecordSize * i);
  }
  for (std::size_t i = 0; i < kBinCount; ++i) {
    // Squared as doubles: with both parts at -32768 the sum is 2147483648, one more than a signed
    // 32-bit integer holds.
    const double re2 = m_dReal[i] * m_dReal[i];
    const double im2 = m_dImag[i] * m_dImag[i];
    m_dPlot[i] = std::sqrt(re2 + im2);
  }
  // The magnitude is not verified and has no title; LastTitle() keeps that of the last real or
  // imaginary view.
  DrawFrame(m_plot, kPlottedBins, 0, 0, std::string());
  DrawTrace(m_plot, 0, 0, m_dPlot.data(), kPlottedBins, kTraceColor);
  m_spectrum.shown = ShownSpectrum::Magnitude;
  m_spectrum.testMode = m_bTestMode != 0;
  m_view.ShowPlot(m_plot.Image());
  m_view.ShowSpectrum(m_spectrum);
}

std::string FetchWarningText(char command, const BlockWaitResult& wait, int received) {
  const std::string part = command == kCmdReal ? Tr("Quilvane", "実部") : Tr("Quilvane", "虚部");
  std::string text = Fill(Tr("Quilvane", "スペクトル(%1)を最後まで受信できませんでした。 \r\n"), {part});
  // A port that is not open or a lost line is named as the cause even when some bytes arrived. The
  // other endings are told apart by the byte count first.
  switch (wait.end) {
    case BlockWaitEnd::NotOpen:
      text += Tr("Quilvane", "ターゲットが接続されていません。 \r\n");
      break;
    case BlockWaitEnd::LineLost:
      text += Tr("Quilvane", "ターゲットとの接続が切れました。 \r\n");
      break;
    default:
      // No bytes outranks a timeout: 0 bytes with Timeout reads as no answer, 100 bytes with
      // Timeout as an answer that did not finish in time.
      if (received <= 0) {
        text += Tr("Quilvane", "ターゲットから応答がありませんでした。 \r\n");
      } else if (wait.end == BlockWaitEnd::Timeout) {
        text += Tr("Quilvane", "ターゲットからの応答が時間内に終わりませんでした。 \r\n");
      } else {
        text += Tr("Quilvane", "ターゲットからの応答が途中で止まりました。 \r\n");
      }
      break;
  }
  // A failed read is printed as 0 bytes, not as a negative count.
  text += Fill(Tr("Quilvane", "受信: %1 / %2 バイト \r\n"),
               {std::to_string(std::max(received, 0)), std::to_string(kBlockSize)});
  return text;
}

}  // namespace quilvane
