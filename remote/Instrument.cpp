/*
 * Carries out a line of SCPI-style commands for a client and joins the answers into one line.
 * Execute finds each command in the table, checks its parameter count and the right to use the
 * board, then calls the handler with a Call holding the context. Handlers queue errors through
 * Error and set Call::failed to withhold a query's answer. Formats, references, limits, errors and
 * event bits are kept here from line to line, while the connection and the last spectrum are the
 * dialog's. Steps to be judged go through Keep, which also hands them to the recorder if there is
 * one.
 */
#include "Instrument.h"

#include <algorithm>

#include "Analysis.h"
#include "BoardId.h"
#include "Measurements.h"
#include "SelfTest.h"
#include "Vectors.h"
#include "Verify.h"

namespace quilvane::remote {

namespace {

// One form of a command. The setting and its query are separate rows, because Find compares the
// question mark as well as the header.
struct Entry {
  const char* pattern;
  bool query;
  // Touches the board or what the board's results are: the client in
  // control alone may use it.
  bool usesBoard;
  // Both bounds are inclusive, and Execute checks them before the handler runs. Handlers index
  // their parameters relying on this, so lowering a minimum means looking at the handler too.
  int minParams;
  int maxParams;
  Instrument::Handler handler;
  // The figure that FigureQuery reads; a row with that handler must set it, since it is used there
  // without a test for null.
  double Measurement::*figure = nullptr;
};

// The first matching row wins, so a new pattern must not also match the headers of an earlier row.
// FETCh:MAGnitude, VERify and MEASure work on the spectrum already fetched, hence they are open to
// clients that are not in control.
const Entry kCommands[] = {
    {"*IDN", true, false, 0, 0, &Instrument::Idn},
    {"*RST", false, true, 0, 0, &Instrument::Reset},
    {"*CLS", false, false, 0, 0, &Instrument::ClearStatus},
    {"*OPC", false, false, 0, 0, &Instrument::OperationComplete},
    {"*OPC", true, false, 0, 0, &Instrument::OperationCompleteQuery},
    {"*ESR", true, false, 0, 0, &Instrument::EventStatus},
    {"*WAI", false, false, 0, 0, &Instrument::Wait},
    {"SYSTem:ERRor[:NEXT]", true, false, 0, 0, &Instrument::NextError},
    {"SYSTem:LOCK", true, false, 0, 0, &Instrument::LockQuery},
    {"SYSTem:PORT", true, false, 0, 0, &Instrument::PortQuery},
    {"SYSTem:CONNect", false, true, 0, 1, &Instrument::Connect},
    {"INPut:SOURce", false, true, 1, 1, &Instrument::SetSource},
    {"INPut:SOURce", true, false, 0, 0, &Instrument::SourceQuery},
    {"INPut:TEST:DATA", false, true, 1, 1, &Instrument::TestData},
    {"INPut:TEST:FILE", false, true, 1, 1, &Instrument::TestFile},
    {"INITiate[:IMMediate]", false, true, 0, 0, &Instrument::Initiate},
    {"FETCh:REAL", true, true, 0, 0, &Instrument::FetchReal},
    {"FETCh:IMAGinary", true, true, 0, 0, &Instrument::FetchImag},
    {"FETCh:MAGnitude", true, false, 0, 0, &Instrument::FetchMagnitude},
    {"FORMat[:DATA]", false, false, 1, 2, &Instrument::SetFormat},
    {"FORMat[:DATA]", true, false, 0, 0, &Instrument::FormatQuery},
    {"FORMat:BORDer", false, false, 1, 1, &Instrument::SetByteOrder},
    {"FORMat:BORDer", true, false, 0, 0, &Instrument::ByteOrderQuery},
    {"VERify:REFerence:FILE", false, false, 2, 2, &Instrument::SetReferences},
    {"VERify:REFerence:FILE", true, false, 0, 0, &Instrument::ReferencesQuery},
    {"VERify:REAL", true, false, 0, 0, &Instrument::VerifyReal},
    {"VERify:IMAGinary", true, false, 0, 0, &Instrument::VerifyImag},
    {"MEASure:PEAK", true, false, 0, 0, &Instrument::PeakQuery},
    {"MEASure:SNR", true, false, 0, 0, &Instrument::FigureQuery, &Measurement::snrDb},
    {"MEASure:SINAD", true, false, 0, 0, &Instrument::FigureQuery, &Measurement::sinadDb},
    {"MEASure:THD", true, false, 0, 0, &Instrument::FigureQuery, &Measurement::thdDbc},
    {"MEASure:SFDR", true, false, 0, 0, &Instrument::FigureQuery, &Measurement::sfdrDbc},
    {"MEASure:ENOB", true, false, 0, 0, &Instrument::FigureQuery, &Measurement::enobBits},
    {"SELFtest:RUN", true, true, 1, 1, &Instrument::SelfTest},
    {"CALCulate:LIMit:FILE", false, false, 1, 1, &Instrument::SetLimitsFile},
    {"CALCulate:LIMit:FILE", true, false, 0, 0, &Instrument::LimitsFileQuery},
    {"CALCulate:LIMit:FAIL", true, false, 0, 0, &Instrument::LimitFailQuery},
};

const Entry* Find(const std::string& header, bool query) {
  for (const Entry& e : kCommands) {
    if (e.query == query && HeaderMatches(e.pattern, header)) return &e;
  }
  return nullptr;
}

// A keyword parameter in one of its forms.
bool IsWord(const Parameter& p, std::string_view form) {
  return p.kind == Parameter::Kind::Word && WordMatches(form, p.value);
}

std::string PartName(bool imag) { return imag ? "imaginary part" : "real part"; }

// Reads a sample or reference file; why it cannot be, for an error entry,
// in the protocol's own words (the program's warnings may be in another
// language and script).
bool ReadSampleFile(const std::string& path, SampleArray& values, std::string& why) {
  if (LoadBinaryFile(path, values, kSampleWidth, [](const std::string&) {})) return true;
  why = path + ": not a readable sample file of 1024 lines of 16 binary digits";
  return false;
}

}  // namespace

// Lives for one handler call. Its references point at Execute's arguments and locals, so a handler
// must not keep it.
struct Instrument::Call {
  CQuilvaneDlg& dlg;
  PortSource& ports;
  const Command& command;
  const Entry& entry;
  bool inControl;
  // Set by a handler that has no answer to give; Execute then leaves the query out of the reply.
  // For a command that is not a query it changes nothing there.
  bool failed = false;

  const Parameter& Param(std::size_t k) const { return command.params[k]; }
  std::size_t Params() const { return command.params.size(); }
};

Instrument::Instrument(std::string dataDir) : m_dataDir(std::move(dataDir)) {}

// The hundred that a code falls in picks the event bit: -222 lies between -200 and -299 and sets
// the execution bit. A code outside the four ranges is queued without setting a bit.
void Instrument::Error(int code, const std::string& detail) {
  if (code <= -100 && code > -200) m_eventStatus |= kCommandError;
  if (code <= -200 && code > -300) m_eventStatus |= kExecutionError;
  if (code <= -300 && code > -400) m_eventStatus |= kDeviceError;
  if (code <= -400 && code > -500) m_eventStatus |= kQueryError;
  m_errors.Push(code, detail);
}

std::string Instrument::Execute(const Message& message, CQuilvaneDlg& dlg, PortSource& ports, bool inControl) {
  // A line refused as a whole is not parsed: it costs one error, runs no command and gives no
  // answer.
  if (message.refused != kNoError) {
    Error(message.refused, message.refused == kInputBufferOverrun ? "line longer than 65536 bytes, ignored"
                                                                   : "byte outside 7-bit ASCII, line ignored");
    return {};
  }
  std::vector<std::string> answers;
  // Declared outside the loop, so it lasts from one command to the next and starts afresh with the
  // next line.
  HeaderPath path;
  for (const Command& command : ParseMessage(message.text)) {
    // An error found here or in the checks below skips this command alone; those after it on the
    // line still run.
    if (command.error != kNoError) {
      Error(command.error, command.errorDetail);
      continue;
    }
    const Entry* entry = nullptr;
    // The lookup also stores the row it found in `entry`, which spares a second search; null after
    // this means an undefined header.
    path.Resolve(command, [&](const std::string& header) {
      entry = Find(header, command.query);
      return entry != nullptr ? entry->pattern : nullptr;
    });
    if (entry == nullptr) {
      Error(kUndefinedHeader, command.header + (command.query ? "?" : ""));
      continue;
    }
    const int given = static_cast<int>(command.params.size());
    if (given < entry->minParams) {
      Error(kMissingParameter, entry->pattern);
      continue;
    }
    if (given > entry->maxParams) {
      Error(kParameterNotAllowed, entry->pattern);
      continue;
    }
    // Comes after the parameter checks, so a client without control still learns of a wrong
    // parameter count. The handler is not called, and the board is left alone.
    if (entry->usesBoard && !inControl) {
      Error(kHardwareError, "locked: another client is in control");
      continue;
    }
    Call call{dlg, ports, command, *entry, inControl};
    std::string answer = (this->*entry->handler)(call);
    // Asked after the handler has run, whatever it returned. The entry may therefore follow an
    // error of the handler's own, and a query that got its answer still gives it.
    if (entry->usesBoard && dlg.LineLost()) Error(kHardwareError, "the line to the board was lost");
    // A failed query leaves no gap in the reply: if three queries give 1, a failure and 5, the
    // line is "1;5", and the error queue tells of the missing one.
    if (entry->query && !call.failed) answers.push_back(std::move(answer));
  }
  // Reached once for each line that was parsed, even if all its commands failed.
  if (m_recorder) m_recorder->JobEnded(dlg);
  if (answers.empty()) return {};
  std::string line;
  for (std::size_t k = 0; k < answers.size(); ++k) line += (k > 0 ? ";" : "") + answers[k];
  return line + "\n";
}

// Queues the error and marks the call failed itself, so a handler has nothing left to do but
// return.
bool Instrument::RequireBoard(Call& c) {
  if (c.dlg.Connected()) return true;
  Error(kHardwareError, "no board connected");
  c.failed = true;
  return false;
}

// Index 0 is the real part and 1 the imaginary part. An empty path stands for the default file in
// the data directory.
std::string Instrument::Reference(bool imag) const {
  const std::string& chosen = m_references[imag ? 1 : 0];
  return chosen.empty() ? DataFilePath(m_dataDir, VerifyCaseFor(imag ? 1 : 0).referenceFile) : chosen;
}

// The step is judged whether or not there is a recorder, because callers use the verdict. With no
// limits loaded, the rules carry a null pointer.
Judgement Instrument::Keep(Call& c, const StepResult& step) {
  JudgeRules rules;
  rules.limits = m_limits.get();
  const Judgement judgement = Judge(step, rules);
  if (m_recorder) m_recorder->Step(c.dlg, step, judgement);
  return judgement;
}

bool Instrument::Upload(Call& c, const SampleArray& samples) {
  if (!RequireBoard(c)) return false;
  const StepResult step = c.dlg.UploadSamples(samples);
  // Keep comes before the test for success, so an upload that stopped halfway is recorded as well
  // as reported.
  if (Keep(c, step).outcome == StepOutcome::Passed) return true;
  Error(kHardwareError, "upload stopped: " + std::to_string(step.upload->samplesSent) + " of " +
                            std::to_string(kSampleCount) + " samples sent");
  c.failed = true;
  return false;
}

bool Instrument::UploadFile(Call& c, const std::string& path) {
  SampleArray samples{};
  std::string why;
  // The file is read before Upload asks for the board, so INPut:TEST:FILE reports a bad path even
  // with nothing connected.
  if (!ReadSampleFile(path, samples, why)) {
    Error(kFileNameNotFound, why);
    c.failed = true;
    return false;
  }
  return Upload(c, samples);
}

std::string Instrument::Idn(Call& c) {
  // The serial number is looked up in the port list by the connected path. No board, a port that
  // is not listed and an empty serial number all give "0".
  const SerialPortEntry* port = c.dlg.Connected() ? c.ports.Ports().FindDevice(c.dlg.PortPath()) : nullptr;
  const std::string serial = port != nullptr && !port->serialNumber.empty() ? port->serialNumber : "0";
  return "Quilvane,FFT board monitor," + serial + "," + std::string(kPackageVersion);
}

// Goes back to ASCII, normal byte order and the default references. The limits, the queued errors
// and the event bits are not touched here; *CLS clears the last two.
std::string Instrument::Reset(Call& c) {
  c.dlg.ForgetResult();
  m_format = DataFormat::Ascii;
  m_order = ByteOrder::Normal;
  m_references = {};
  return {};
}

std::string Instrument::ClearStatus(Call&) {
  m_errors.Clear();
  m_eventStatus = 0;
  return {};
}

std::string Instrument::OperationComplete(Call&) {
  // Commands run one after another: every earlier one has ended by now.
  m_eventStatus |= kOperationComplete;
  return {};
}

std::string Instrument::OperationCompleteQuery(Call&) { return "1"; }

// Reading clears the register: two queries in a row give the bits and then 0.
std::string Instrument::EventStatus(Call&) { return std::to_string(std::exchange(m_eventStatus, 0)); }

std::string Instrument::Wait(Call&) { return {}; }

std::string Instrument::NextError(Call&) { return m_errors.Pop(); }

std::string Instrument::LockQuery(Call& c) { return c.inControl ? "1" : "0"; }

// With no board connected the answer is a quoted empty string, not an error.
std::string Instrument::PortQuery(Call& c) { return Quoted(c.dlg.Connected() ? c.dlg.PortPath() : std::string()); }

// With a path, that port alone is tried. Without one, the present connection is dropped and the
// port list refreshed before a board is sought. Failures just queue an error, as there is no
// answer to withhold.
std::string Instrument::Connect(Call& c) {
  if (c.Params() == 1) {
    const std::string& path = c.Param(0).value;
    if (!c.dlg.ConnectTo(path)) Error(kHardwareError, "no board answered on " + path);
    return {};
  }
  c.dlg.Disconnect();
  c.ports.Refresh();
  if (!c.dlg.Reconnect()) Error(kHardwareError, "no board found");
  return {};
}

std::string Instrument::SetSource(Call& c) {
  const Parameter& p = c.Param(0);
  const bool adc = IsWord(p, "ADC");
  const bool test = IsWord(p, "TEST");
  // The word is checked before the board, so a wrong one is reported as such even with nothing
  // connected.
  if (!adc && !test) {
    Error(kDataOutOfRange, "ADC or TEST expected");
    return {};
  }
  if (!RequireBoard(c)) return {};
  if (adc) {
    Keep(c, c.dlg.OnNormalInput());
  } else {
    UploadFile(c, DataFilePath(m_dataDir, kTestInputFile));
  }
  return {};
}

std::string Instrument::SourceQuery(Call& c) {
  switch (c.dlg.LastInput()) {
    case InputChoice::Normal: return "ADC";
    case InputChoice::Test: return "TEST";
    case InputChoice::None: break;
  }
  return "NONE";
}

std::string Instrument::TestData(Call& c) {
  const Parameter& p = c.Param(0);
  if (p.kind != Parameter::Kind::Block) {
    Error(kDataTypeError, "a definite-length block expected");
    return {};
  }
  // The 2048 bytes are 1024 samples of two bytes each. They are read in the order that
  // FORMat:BORDer set, which FetchPart also hands on when it formats values.
  const std::optional<SampleArray> samples = SamplesFromBlock(p.value, m_order);
  if (!samples) {
    Error(kInvalidBlockData, "2048 bytes expected, " + std::to_string(p.value.size()) + " given");
    return {};
  }
  Upload(c, *samples);
  return {};
}

std::string Instrument::TestFile(Call& c) {
  if (c.Param(0).kind != Parameter::Kind::String) {
    Error(kDataTypeError, "a quoted path expected");
    return {};
  }
  UploadFile(c, c.Param(0).value);
  return {};
}

std::string Instrument::Initiate(Call& c) {
  if (RequireBoard(c)) Keep(c, c.dlg.OnFftExecution());
  return {};
}

std::string Instrument::FetchReal(Call& c) { return FetchPart(c, false); }

std::string Instrument::FetchImag(Call& c) { return FetchPart(c, true); }

std::string Instrument::FetchPart(Call& c, bool imag) {
  if (!RequireBoard(c)) return {};
  // The client judges the parts itself (VERify): no verdict of the dialog's
  // own reference files, and no warning box waiting for a person; for this
  // call only, so that the window's next click is as it was.
  const CQuilvaneDlg::CallSettings before = c.dlg.Settings();
  c.dlg.LeaveTestMode();
  c.dlg.SetFetchWarnings(false);
  const StepResult step = imag ? c.dlg.OnSpectrumImag() : c.dlg.OnSpectrumReal();
  // Put back before the result is looked at, so that the early return below cannot leave the
  // window with this call's settings.
  c.dlg.Restore(before);
  // Recorded before the check for completeness, so a fetch that broke off is kept with the run
  // too.
  Keep(c, step);
  const SpectrumPart* part = step.spectrum ? &step.spectrum->Part(imag) : nullptr;
  // A short part is refused instead of sent, so a client that gets an answer can count on all 1024
  // values. If 1000 arrived, the error says so and the query stays unanswered. A step without a
  // spectrum counts as 0 values.
  if (!step.block->Complete() || part == nullptr || part->Values() < kSampleCount) {
    Error(kHardwareError, PartName(imag) + " incomplete: " + std::to_string(part != nullptr ? part->Values() : 0) +
                              " of " + std::to_string(kSampleCount) + " values arrived");
    c.failed = true;
    return {};
  }
  return FormatValues(part->values, m_format, m_order);
}

// Both conditions are needed: a part can be marked as fetched and still hold fewer than kBinCount
// values. Callers return at once on false, as the error is already queued.
bool Instrument::RequireWholeSpectrum(Call& c) {
  const Spectrum& s = c.dlg.LastSpectrum();
  if (s.re.fetched && s.im.fetched && s.re.Values() == kBinCount && s.im.Values() == kBinCount) return true;
  Error(kSettingsConflict, "both parts must be fetched whole since the last INITiate");
  c.failed = true;
  return false;
}

std::string Instrument::FetchMagnitude(Call& c) {
  if (!RequireWholeSpectrum(c)) return {};
  const std::vector<double> magnitude = MagnitudeBins(c.dlg.LastSpectrum());
  std::string out;
  for (const double m : magnitude) {
    if (!out.empty()) out += ',';
    out += FormatReal(m);
  }
  return out;
}

std::string Instrument::SetFormat(Call& c) {
  const Parameter& type = c.Param(0);
  // ASCii takes no length, so a second parameter makes it an error, while INTeger alone means 16
  // bits. The count is tested before Param(1) is read, because that parameter may not exist. A
  // refused format leaves the old one in force.
  if (IsWord(type, "ASCii") && c.Params() == 1) {
    m_format = DataFormat::Ascii;
  } else if (IsWord(type, "INTeger") &&
             (c.Params() == 1 || IsWord(c.Param(1), "16"))) {
    m_format = DataFormat::Int16;
  } else {
    Error(kDataOutOfRange, "ASCii or INTeger,16 expected");
  }
  return {};
}

std::string Instrument::FormatQuery(Call&) { return m_format == DataFormat::Ascii ? "ASC" : "INT,16"; }

std::string Instrument::SetByteOrder(Call& c) {
  const Parameter& p = c.Param(0);
  if (IsWord(p, "NORMal")) {
    m_order = ByteOrder::Normal;
  } else if (IsWord(p, "SWAPped")) {
    m_order = ByteOrder::Swapped;
  } else {
    Error(kDataOutOfRange, "NORMal or SWAPped expected");
  }
  return {};
}

std::string Instrument::ByteOrderQuery(Call&) { return m_order == ByteOrder::Normal ? "NORM" : "SWAP"; }

std::string Instrument::SetReferences(Call& c) {
  if (c.Param(0).kind != Parameter::Kind::String || c.Param(1).kind != Parameter::Kind::String) {
    Error(kDataTypeError, "two quoted paths expected");
    return {};
  }
  // Both paths change together, and the files are not opened until a VERify query needs them. An
  // empty path brings back the default for that part.
  m_references = {c.Param(0).value, c.Param(1).value};
  return {};
}

// Answers with the files in effect, so the defaults show up by path when none were chosen.
std::string Instrument::ReferencesQuery(Call&) { return Quoted(Reference(false)) + "," + Quoted(Reference(true)); }

std::string Instrument::VerifyReal(Call& c) { return VerifyPartQuery(c, false); }

std::string Instrument::VerifyImag(Call& c) { return VerifyPartQuery(c, true); }

std::string Instrument::VerifyPartQuery(Call& c, bool imag) {
  // A copy, so that the comparison below does not touch the dialog's own spectrum.
  Spectrum s = c.dlg.LastSpectrum();
  SpectrumPart& part = s.Part(imag);
  if (part.Values() < kSampleCount) {
    Error(kSettingsConflict, "the " + PartName(imag) + " must be fetched whole since the last INITiate");
    c.failed = true;
    return {};
  }
  SampleArray expected{};
  std::string why;
  if (!ReadSampleFile(Reference(imag), expected, why)) {
    Error(kFileNameNotFound, why);
    c.failed = true;
    return {};
  }
  SampleArray marks{};
  // The comparison has to come before Mismatches, which is given the spectrum but not the expected
  // values.
  VerifyPart(part, imag, &expected, marks);
  const std::vector<Mismatch> mismatches = Mismatches(s, imag);
  if (mismatches.empty()) return "1";
  // Zero, the number of differing bins and the first one listed: two mismatches, the first at bin
  // 37, give "0,2,37". A mismatch is an answer and not an error, so the call is not marked failed.
  return "0," + std::to_string(mismatches.size()) + "," + std::to_string(mismatches.front().bin);
}

std::string Instrument::PeakQuery(Call& c) {
  const std::vector<Peak> peaks = FindPeaks(MagnitudeBins(c.dlg.LastSpectrum()), 1);
  // There is no check for a whole spectrum beforehand; an empty list of peaks is what leads to the
  // error here.
  if (peaks.empty()) {
    Error(kSettingsConflict, "no peak: both parts must be fetched since the last INITiate");
    c.failed = true;
    return {};
  }
  return FormatReal(peaks.front().interpolatedHz) + "," + FormatReal(peaks.front().levelDbfs);
}

// Shared by the five figure queries. All the figures are measured anew on each call, and the table
// row's member pointer picks the one to send.
std::string Instrument::FigureQuery(Call& c) {
  const MeasureOutcome outcome = Measure(c.dlg.LastSpectrum());
  if (!outcome.measurement) {
    Error(kSettingsConflict, "no measurement: " + outcome.missing.original);
    c.failed = true;
    return {};
  }
  return FormatReal((*outcome.measurement).*(c.entry.figure));
}

// Every name is turned into its samples before the board is used, so one unknown name in the list
// means that no vector runs at all.
std::string Instrument::SelfTest(Call& c) {
  std::vector<std::pair<std::string, dsp::FftVector>> vectors;
  for (const std::string& name : dsp::SplitVectorList(c.Param(0).value)) {
    std::vector<std::string> names = dsp::NamedBattery(name);
    // A name that is not a battery stands for a single vector; MakeVector then decides whether it
    // exists.
    if (names.empty()) names.push_back(name);
    for (const std::string& n : names) {
      std::string why;
      const std::optional<dsp::FftVector> samples = dsp::MakeVector(n, &why);
      if (!samples) {
        Error(kDataOutOfRange, why);
        c.failed = true;
        return {};
      }
      vectors.emplace_back(n, *samples);
    }
  }
  if (vectors.empty()) {
    Error(kDataOutOfRange, "no vector named");
    c.failed = true;
    return {};
  }
  if (!RequireBoard(c)) return {};
  int passed = 0;
  int failed = 0;
  for (const auto& [name, samples] : vectors) {
    // Checked again before each vector, since the board may go away in between. The query then
    // fails without counts, but the vectors already run have been kept.
    if (!c.dlg.Connected()) {
      Error(kHardwareError, "the board went away during the self-test");
      c.failed = true;
      return {};
    }
    const SelfTestResult result = RunSelfTestVector(c.dlg, name, samples, -1.0);
    Keep(c, VectorStep(result, false));
    (result.passed ? passed : failed) += 1;
  }
  // The two counts add up to the number of vectors: five with one failure give "4,1". A failed
  // vector is a result and does not fail the query.
  return std::to_string(passed) + "," + std::to_string(failed);
}

std::string Instrument::SetLimitsFile(Call& c) {
  if (c.Param(0).kind != Parameter::Kind::String) {
    Error(kDataTypeError, "a quoted path expected");
    return {};
  }
  const std::string& path = c.Param(0).value;
  // An empty path lifts the limits. The recorder is told as well, so that it does not go on with
  // the old ones.
  if (path.empty()) {
    m_limitsPath.clear();
    m_limits.reset();
    if (m_recorder) m_recorder->SetLimits(nullptr);
    return {};
  }
  // A file that is not limits leaves those in force as they were.
  std::string why;
  std::optional<LimitSet> limits = LoadLimits(path, &why);
  if (!limits) {
    Error(kFileNameNotFound, why);
    c.failed = true;
    return {};
  }
  m_limitsPath = path;
  // Replaced only once the new file has loaded, together with the path, so the path query names
  // the file in force. The set is const and shared with the recorder, so neither can change it
  // under the other.
  m_limits = std::make_shared<const LimitSet>(std::move(*limits));
  if (m_recorder) m_recorder->SetLimits(m_limits);
  return {};
}

std::string Instrument::LimitsFileQuery(Call&) { return Quoted(m_limitsPath); }

// The spectrum fetched last, judged as a step of its own under this client's
// limits and kept with its run: 1 when a figure fails its limits, 0 when
// every one passes (a marginal one included).
std::string Instrument::LimitFailQuery(Call& c) {
  if (!m_limits) {
    Error(kSettingsConflict, "no limits: CALCulate:LIMit:FILE names them");
    c.failed = true;
    return {};
  }
  if (!RequireWholeSpectrum(c)) return {};
  // The step is put together by hand because nothing runs on the board: it starts and ends at the
  // same moment. With a recorder, each such query adds a step to the run.
  StepResult step;
  step.command = "limit";
  step.startMs = WallClockMs();
  step.endMs = step.startMs;
  step.measured = true;
  // The step gets its own copy of the spectrum, so a later fetch cannot change what was judged and
  // recorded.
  step.spectrum = std::make_shared<const Spectrum>(c.dlg.LastSpectrum());
  return Keep(c, step).outsideLimits ? "1" : "0";
}

}  // namespace quilvane::remote
