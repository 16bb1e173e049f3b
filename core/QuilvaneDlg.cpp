/*
 * Carries out what the window's buttons ask of the board and keeps the result they share. A
 * connection comes from a search or a named path; then an input is chosen, the FFT is run, and the
 * real and imaginary blocks are fetched into one spectrum record, from which the magnitude view is
 * worked out. Each handler returns a step stamped with its start and end, so that a caller can
 * judge it apart from what the view shows. The view mode and the test flag decide which part is
 * shown and whether it is held against a reference file, so they must be set before the show
 * functions run.
 */
#include "QuilvaneDlg.h"

#include <algorithm>
#include <cstdlib>

#include "Analysis.h"
#include "BoardSearch.h"
#include "TrafficLog.h"
#include "Translate.h"
#include "Verify.h"

namespace quilvane {

namespace {

// How many bins a note names.
constexpr std::size_t kNotedBins = 8;

// "1 record", "3 records".
std::string BinList(const std::vector<int>& bins) {
  // Names at most kNotedBins bins: nine bad ones give the first eight followed by ", ...", and an
  // empty list gives an empty string.
  std::string text;
  for (std::size_t i = 0; i < std::min(bins.size(), kNotedBins); ++i) text += (i > 0 ? ", " : "") + std::to_string(bins[i]);
  return bins.size() > kNotedBins ? text + ", ..." : text;
}

}  // namespace

// An empty text yields no entries at all, so the menu does not end in a lone separator.
std::vector<std::string> AboutMenuEntries(std::string_view text) {
  if (text.empty()) return {};
  return {std::string(kMenuSeparator), std::string(text)};
}

CQuilvaneDlg::CQuilvaneDlg(IDlgView& view, IClock& clock, const SerialPortList& ports, std::string boardId,
                           PortContext context)
    : m_port(context),
      m_view(view),
      m_clock(clock),
      m_ports(ports),
      m_boardId(std::move(boardId)),
      m_context(context),
      m_driver(m_port, clock) {}

// After a cancel nothing more is raised, so that work being wound up does not stop at a message.
void CQuilvaneDlg::Warn(const std::string& text) {
  if (!m_clock.Cancelled()) m_view.ShowWarning(text);
}

void CQuilvaneDlg::SetButtons(ButtonRow row) {
  const auto pattern = ButtonPattern(row);
  for (std::size_t k = 0; k < kButtonOrder.size(); ++k) m_view.EnableButton(kButtonOrder[k], pattern[k]);
}

// Returns true whether or not a board was found; the view learns that from the connection text,
// which is empty while the port is closed. warnIfNotFound only decides whether a failed search is
// told.
bool CQuilvaneDlg::InitMainWindow(bool warnIfNotFound) {
  m_input = InputChoice::None;
  if (warnIfNotFound) {
    SearchBoard();
  } else {
    FindBoard();
  }
  m_view.ShowConnection(m_port.IsOpen() ? m_ports.Describe(m_port.DevicePath()) : std::string());
  m_clock.Sleep(kProbePauseMs);
  SetButtons(ButtonRow::Startup);
  return true;
}

// Bytes that came ahead of the id are noted even when the id itself was not found, since they help
// to tell what answered.
int CQuilvaneDlg::IdentifyBoard() {
  const ProbeResult probe = m_driver.Probe(m_boardId);
  NoteIdPrefix(probe.idPrefix);
  return probe.found ? 1 : 0;
}

void CQuilvaneDlg::SearchBoard() {
  if (!FindBoard()) Warn(Tr("Quilvane", kBoardNotFoundText.data()));
}

// Closes the present port first, so that the search can open it again like the others. When
// nothing answers, the port stays closed and false is returned.
bool CQuilvaneDlg::FindBoard() {
  m_port.Close();
  // A search repeated while no board answers tells each refused port, and
  // the size of a long search, once.
  std::vector<FoundBoard> found = ProbeAll(
      m_ports, m_context, m_clock, m_boardId,
      [this](int n, OpenError why) {
        // Only a refused or busy port is worth telling; other open errors are passed over in
        // silence.
        if (why != OpenError::PermissionDenied && why != OpenError::InUse) return;
        const std::string text = OpenErrorText(m_ports.DevicePath(n), why);
        // The set is keyed by the whole text, so the same port is told again if its reason
        // changes. A successful search empties the set, and later refusals are told afresh.
        if (m_portProblems.insert(text).second) m_view.ShowPortProblem(text);
      },
      [this](std::size_t count) {
        // Compares with the last count told, so a search over a different number of ports is noted
        // again.
        if (count == m_notedPortCount) return;
        m_notedPortCount = count;
        m_view.ShowNote(ManyPortsNote(count));
      });
  if (found.empty()) return false;
  // The first in the list's order, as a search one port after another would choose.
  UseBoard(*found.front().port, found.front().idPrefix);
  m_portProblems.clear();
  return true;
}

// Takes the open port over from the search instead of reopening it. The driver starts afresh on
// the new line, and with no input known a live run will send the normal-input command first.
void CQuilvaneDlg::UseBoard(CComPort& port, const std::vector<std::uint8_t>& idPrefix) {
  m_port.TakeOver(port);
  m_driver.Reset();
  NoteIdPrefix(idPrefix);
  m_input = InputChoice::None;
}

// True only for the call that discovers the loss: the port is closed here, so the next call
// returns false at the first test.
bool CQuilvaneDlg::CheckLine() {
  if (!m_port.IsOpen()) return false;
  m_port.InputPending();  // looks at the line: a hang-up or an error shows here
  if (!m_port.LineLost()) return false;
  // Kept before the port is closed, for the message below.
  const std::string port = m_port.DevicePath();
  m_port.Close();
  // Every button sends to the board: none is left on without one.
  SetButtons(ButtonRow::NoBoard);
  m_view.ShowBoardLost(port, Fill(Tr("Quilvane", "Board lost: %1"), {port}));
  return true;
}

// An open port counts as success without being probed, so CheckLine has to have closed a lost one
// first. A search that finds nothing raises no warning, which suits repeated calls.
bool CQuilvaneDlg::Reconnect() {
  if (m_port.IsOpen()) return true;
  if (!FindBoard()) return false;
  m_view.ShowConnection(m_ports.Describe(m_port.DevicePath()));
  SetButtons(ButtonRow::Startup);
  return true;
}

// Opens one named port instead of searching. The old connection is given up before the new one is
// tried, so a failure leaves no board and the buttons off, not the former board.
bool CQuilvaneDlg::ConnectTo(const std::string& path) {
  m_port.Close();
  SetButtons(ButtonRow::NoBoard);
  if (!m_port.OpenDevice(path, kBaud)) {
    m_view.ShowPortProblem(OpenErrorText(path, m_port.LastOpenError()));
    return false;
  }
  // What the driver kept from the former port must not mix with the probe of this one.
  m_driver.Reset();
  m_clock.Sleep(kProbePauseMs);
  // An open port proves nothing by itself: without an identification reply it is closed again and
  // reported.
  if (IdentifyBoard() == 0) {
    m_port.Close();
    m_view.ShowPortProblem(Fill(Tr("Quilvane", "%1: no board answered"), {path}));
    return false;
  }
  m_portProblems.clear();
  m_input = InputChoice::None;
  m_view.ShowConnection(path);
  SetButtons(ButtonRow::Startup);
  return true;
}

std::string DataFilePath(const std::string& dataDir, const std::string& name) {
  return dataDir.empty() ? name : dataDir + "/" + name;
}

std::string CQuilvaneDlg::DataFile(const std::string& name) const {
  return DataFilePath(m_dataDir, name);
}

NoteText ManyPortsNote(std::size_t count) {
  // The macro only marks the text for translation and leaves it as it is; the note carries the
  // text and its argument separately.
  return MakeNote(QT_TRANSLATE_NOOP("Quilvane", "searching %1 serial ports for the board"), {std::to_string(count)});
}

void CQuilvaneDlg::NoteIdPrefix(const std::vector<std::uint8_t>& prefix) {
  if (prefix.empty()) return;
  const auto bytes = static_cast<long long>(prefix.size());
  // The byte count goes in as %n, so a translation can choose its singular or plural form.
  m_view.ShowNote(MakeNote(QT_TRANSLATE_N_NOOP("Quilvane", "identification reply: %n byte(s) before the id: %1"),
                           {HexText(prefix)}, bytes));
}

// Tells oddities of a fetch without changing its data or its outcome. One block can give several
// notes: stale bytes, odd digits, odd record ends and trailing bytes are each looked at on their
// own.
void CQuilvaneDlg::NoteBlock(const BlockResult& block) {
  const std::string part = block.command == kCmdReal ? "real" : "imag";
  if (block.stale.count > 0) {
    m_view.ShowNote(MakeNote(QT_TRANSLATE_N_NOOP("Quilvane", "%1: %n stale byte(s) drained before the fetch, the first %2"),
                             {part, HexText(block.stale.first)}, block.stale.count));
  }
  // Only the bytes received are checked, so a short block is not blamed for records that never
  // came.
  const RecordOddities odd = CheckRecords(block.bytes.data(), static_cast<int>(block.bytes.size()));
  if (!odd.notUpperHex.empty()) {
    const auto records = static_cast<long long>(odd.notUpperHex.size());
    m_view.ShowNote(MakeNote(
        QT_TRANSLATE_N_NOOP("Quilvane", "%1: %n record(s) with digits that are not upper-case hex, bins %2"),
        {part, BinList(odd.notUpperHex)}, records));
  }
  if (!odd.notCarriageReturn.empty()) {
    const auto records = static_cast<long long>(odd.notCarriageReturn.size());
    m_view.ShowNote(MakeNote(
        QT_TRANSLATE_N_NOOP("Quilvane", "%1: %n record(s) whose fifth byte is not a carriage return, bins %2"),
        {part, BinList(odd.notCarriageReturn)}, records));
  }
  if (block.trailing > 0) {
    m_view.ShowNote(MakeNote(QT_TRANSLATE_N_NOOP("Quilvane", "%1: %n trailing byte(s) drained after the block"), {part},
                             block.trailing));
  }
}

StepResult CQuilvaneDlg::Begin(const char* command) const {
  StepResult step;
  step.command = command;
  step.startMs = WallClockMs();
  return step;
}

// The step gets its own copy of the record, so a later fetch or FFT cannot alter a result already
// handed out.
StepResult CQuilvaneDlg::End(StepResult step, bool withSpectrum) const {
  step.endMs = WallClockMs();
  if (withSpectrum) step.spectrum = std::make_shared<const Spectrum>(m_spectrum);
  return step;
}

StepResult CQuilvaneDlg::OnTestInput() {
  StepResult step = Begin("test-input");
  // A sample file that is not read whole sends nothing: the board would
  // compute the FFT of samples nobody chose, and the verdicts would blame it.
  step.sampleFileUnreadable =
      !LoadBinaryFile(DataFile(kTestInputFile), m_nTestInput, kSampleWidth, [this](const std::string& t) { Warn(t); });
  // Returns before the test flag and buttons are touched, so a refused file leaves the former
  // input in force.
  if (step.sampleFileUnreadable) return End(std::move(step), false);
  m_bTestMode = 1;
  m_view.EnableButton(IDC_TEST_INPUT, false);
  StepResult upload = UploadSamples(m_nTestInput);
  // Moves the start back to before the file was read, so that the step's time covers the loading
  // too.
  upload.startMs = step.startMs;
  if (upload.upload->end == UploadEnd::Done || upload.upload->end == UploadEnd::NotOpen) {
    // A port that is not open takes the lines as the classic program did:
    // the buttons move on; the judge says that nothing went.
    SetButtons(ButtonRow::TestInput);
  }
  return upload;
}

StepResult CQuilvaneDlg::UploadSamples(const SampleArray& samples) {
  StepResult step = Begin("test-input");
  // Set before the first sample goes out: even an upload cut short has disturbed the board's
  // input, and a live run must then choose the normal input again.
  m_input = InputChoice::Test;
  const UploadResult upload =
      m_driver.Upload(samples, [this](int sent) { m_view.ShowProgress("Test Input", sent, kSampleCount); });
  step.upload = upload;
  const std::string sent = std::to_string(upload.samplesSent);
  const std::string all = std::to_string(kSampleCount);
  // What the status line says is told before the progress ends, so that it
  // is there when the line shows again.
  if (upload.end == UploadEnd::Cancelled) {
    m_view.ShowStatus(Fill(Tr("Quilvane", "Test Input cancelled: %1 of %2 samples sent"), {sent, all}));
  } else if (upload.end == UploadEnd::Stalled) {
    m_view.ShowStatus(Fill(Tr("Quilvane", "Test Input stopped: the board took no more input after %1 of %2 samples"),
                           {sent, all}));
  }
  m_view.ShowProgress("Test Input", 0, 0);
  // A lost line is the loss's to handle; a finished upload, the caller's.
  if (upload.end == UploadEnd::Cancelled || upload.end == UploadEnd::Stalled) SetButtons(ButtonRow::Startup);
  return End(std::move(step), false);
}

// Fetch numbers start again from 1 after this. The connection, the test flag and the raw bytes
// stay as they are.
void CQuilvaneDlg::ForgetResult() {
  m_input = InputChoice::None;
  m_spectrum = Spectrum{};
  m_fetches = {};
}

StepResult CQuilvaneDlg::OnNormalInput() {
  StepResult step = Begin("normal-input");
  // With the flag off, later fetches are shown without being held against the reference files.
  m_bTestMode = 0;
  m_input = InputChoice::Normal;
  m_driver.Command(kCmdNormalInput);
  SetButtons(ButtonRow::NormalInput);
  return End(std::move(step), false);
}

StepResult CQuilvaneDlg::OnFftExecution() {
  StepResult step = Begin("fft");
  // The parts fetched before belong to the previous result; the halves of
  // the raw result stay as they are, as the classic magnitude view uses them.
  for (SpectrumPart* part : {&m_spectrum.re, &m_spectrum.im}) {
    // Only the values survive: the block, fetch number, time and verdict go back to their
    // defaults, so an old verdict cannot pass for one on the new FFT.
    SpectrumPart fresh;
    fresh.values = part->values;
    *part = std::move(fresh);
  }
  m_driver.Command(kCmdFft);
  SetButtons(ButtonRow::FftExecution);
  return End(std::move(step), false);
}

// Both fetches run through here. The command picks the block and its label, viewMode the part of
// the record, and offset the half of the raw buffer; the three must agree.
StepResult CQuilvaneDlg::FetchSpectrum(char command, int viewMode, int offset, ButtonRow row) {
  StepResult step = Begin(command == kCmdReal ? "real" : "imag");
  step.imag = viewMode != 0;
  const std::string label = command == kCmdReal ? "Spectrum (Real)" : "Spectrum (Imag)";
  m_nViewMode = viewMode;
  step.block = m_driver.FetchBlock(command, m_fetchBounds, [&](int n) { m_view.ShowProgress(label, n, kBlockSize); });
  const BlockResult& block = *step.block;
  m_view.ShowProgress(label, 0, 0);
  // A cancelled fetch leaves the record, the fetch number and the buttons alone, but the view mode
  // has already moved. The block stays in the step, for callers that read how it ended.
  if (block.end == BlockWaitEnd::Cancelled) {
    m_view.ShowStatus(Fill(Tr("Quilvane", "%1 cancelled"), {label}));
    return End(std::move(step), false);
  }
  // A short block replaces only the start of its half: 100 bytes of the imaginary part land from
  // kBlockSize on, and the rest keeps what was there.
  std::copy(block.bytes.begin(), block.bytes.end(), m_rawSpectrum.begin() + offset);
  NoteBlock(block);
  SpectrumPart& part = m_spectrum.Part(viewMode != 0);
  TakeBlock(part, m_rawSpectrum.data() + offset, block.bytes);
  // Real and imaginary count apart, so after two real fetches the first imaginary one is number 1.
  part.fetchNumber = ++m_fetches[viewMode != 0 ? 1 : 0];
  if (m_blockSink) m_blockSink(command, part.fetchNumber, part.block);
  part.fetchedAtMs = WallClockMs();
  m_spectrum.port = m_port.DevicePath();
  const bool lineGone = block.end == BlockWaitEnd::LineLost || block.end == BlockWaitEnd::NotOpen;
  // A live run turns off m_fetchWarnings and so silences every short block. Turning off
  // m_lossWarnings silences only a lost or unopened line; a timeout is still told.
  if (!block.Complete() && m_fetchWarnings && (m_lossWarnings || !lineGone)) Warn(FetchWarningText(block));
  ShowComponentSpectrum();
  SetButtons(row);
  return End(std::move(step), true);
}

StepResult CQuilvaneDlg::OnSpectrumReal() { return FetchSpectrum(kCmdReal, 0, 0, ButtonRow::SpectrumReal); }

StepResult CQuilvaneDlg::OnSpectrumImag() {
  return FetchSpectrum(kCmdImag, 1, kBlockSize, ButtonRow::SpectrumImag);
}

// Sends nothing to the board: the magnitude comes from the two parts as they stand, whether or not
// both were fetched since the last FFT.
StepResult CQuilvaneDlg::OnSpectrumAbsolute() {
  StepResult step = Begin("abs");
  step.measured = true;
  m_nViewMode = 3;
  ShowMagnitudeSpectrum();
  SetButtons(ButtonRow::SpectrumAbsolute);
  return End(std::move(step), true);
}

void RouteSystemCommand(IDlgView& view, unsigned nID, long lParam) {
  // The mask drops the bits of the command id that play no part in telling commands apart.
  if ((nID & kSysCommandMask) == IDM_ABOUT) {
    view.RunAboutBox();
  } else {
    view.DefaultSystemCommand(nID, lParam);
  }
}

void CQuilvaneDlg::OnSystemCommand(unsigned nID, long lParam) { RouteSystemCommand(m_view, nID, lParam); }

// An id that is none of these buttons gives nothing, which a caller can tell from a step that ran.
std::optional<StepResult> CQuilvaneDlg::OnButton(int id) {
  switch (id) {
    case IDC_TEST_INPUT: return OnTestInput();
    case IDC_FFT_EXEC: return OnFftExecution();
    case IDC_SPECTRUM_REAL: return OnSpectrumReal();
    case IDC_SPECTRUM_IMAG: return OnSpectrumImag();
    case IDC_SPECTRUM_ABS: return OnSpectrumAbsolute();
    case IDC_NORMAL_INPUT: return OnNormalInput();
    default: return std::nullopt;
  }
}

// Relies on m_nViewMode being 0 or 1, as the fetches set it, to choose the reference file, its
// buffer and the part.
std::string CQuilvaneDlg::VerifyComponent() {
  const VerifyCase& c = VerifyCaseFor(m_nViewMode);
  SampleArray& expected = m_nViewMode == 0 ? m_nExpectedReal : m_nExpectedImag;
  SpectrumPart& part = m_spectrum.Part(m_nViewMode != 0);
  part.reference = DataFile(c.referenceFile);
  const bool read =
      LoadBinaryFile(part.reference, expected, kSampleWidth, [this](const std::string& t) { Warn(t); });
  // A null reference tells VerifyPart that the file could not be read, so a half-filled buffer is
  // not compared.
  VerifyPart(part, m_nViewMode != 0, read ? &expected : nullptr, m_nMismatch);
  m_nMismatchCount = part.mismatchCount;
  return part.verdict;
}

void CQuilvaneDlg::ShowComponentSpectrum() {
  SpectrumPart& part = m_spectrum.Part(m_nViewMode != 0);
  m_nReal = part.values;
  m_nImag = part.values;
  // The plot shows size without sign, -5 as 5; the record keeps the signed value.
  for (std::size_t i = 0; i < kBinCount; ++i) m_dPlot[i] = static_cast<double>(std::abs(part.values[i]));
  // Cleared before the test-mode check, so a part fetched on normal input does not keep an earlier
  // verdict.
  part.verification = Verification::None;
  part.verdict = m_bTestMode != 0 ? VerifyComponent() : std::string();
  m_spectrum.shown = m_nViewMode == 0 ? ShownSpectrum::Real : ShownSpectrum::Imag;
  m_spectrum.testMode = m_bTestMode != 0;
  ShowRecord();
}

// Reads the values, not the blocks. As an FFT keeps the old values, showing this after fetching
// only the real part pairs it with the former imaginary one.
void CQuilvaneDlg::ShowMagnitudeSpectrum() {
  for (std::size_t i = 0; i < kBinCount; ++i) {
    m_dReal[i] = m_spectrum.re.values[i];
    m_dImag[i] = m_spectrum.im.values[i];
    m_dPlot[i] = Magnitude(m_dReal[i], m_dImag[i]);
  }
  m_spectrum.shown = ShownSpectrum::Magnitude;
  m_spectrum.testMode = m_bTestMode != 0;
  ShowRecord();
}

void CQuilvaneDlg::ShowRecord() { m_view.ShowSpectrum(m_spectrum); }

// Builds the warning in three pieces: which part was short, why, and how many bytes of the block
// arrived. A closed or lost line is named first, even if some bytes came.
std::string FetchWarningText(const BlockResult& block) {
  const int received = static_cast<int>(block.bytes.size());
  const std::string part = block.command == kCmdReal ? Tr("Quilvane", "実部") : Tr("Quilvane", "虚部");
  std::string text = Fill(Tr("Quilvane", "スペクトル(%1)を最後まで受信できませんでした。 \r\n"), {part});
  switch (block.end) {
    case BlockWaitEnd::NotOpen:
      text += Tr("Quilvane", "ターゲットが接続されていません。 \r\n");
      break;
    case BlockWaitEnd::LineLost:
      text += Tr("Quilvane", "ターゲットとの接続が切れました。 \r\n");
      break;
    default:
      // No bytes at all reads as no answer, even on a timeout; the timeout wording is for a block
      // that began and did not finish in time.
      if (received <= 0) {
        text += Tr("Quilvane", "ターゲットから応答がありませんでした。 \r\n");
      } else if (block.end == BlockWaitEnd::Timeout) {
        text += Tr("Quilvane", "ターゲットからの応答が時間内に終わりませんでした。 \r\n");
      } else {
        text += Tr("Quilvane", "ターゲットからの応答が途中で止まりました。 \r\n");
      }
      break;
  }
  text += Fill(Tr("Quilvane", "受信: %1 / %2 バイト \r\n"),
               {std::to_string(std::max(received, 0)), std::to_string(kBlockSize)});
  return text;
}

}  // namespace quilvane
