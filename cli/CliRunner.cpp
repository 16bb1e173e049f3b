#include "CliRunner.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>

#include "BoardId.h"
#include "BoardSearch.h"
#include "ClassicPlot.h"
#include "Export.h"
#include "Faults.h"
#include "LineStream.h"
#include "Matrix.h"
#include "Plan.h"
#include "QuilvaneDlg.h"
#include "Reference.h"
#include "Reports.h"
#include "Vectors.h"
#include "Verify.h"
#include "Resources.h"
#include "Session.h"
#include "TrafficLog.h"
#include "Translate.h"
#include "Analysis.h"
#include "Protocol.h"

namespace quilvane {

namespace {

// "out.csv" for the board on /dev/ttyACM0 becomes "out-ttyACM0.csv".
std::string ForBoard(const std::string& path, const std::string& port) {
  if (port.empty()) return path;
  const std::filesystem::path p(path);
  const std::string name = p.stem().string() + "-" + std::filesystem::path(port).filename().string() +
                           p.extension().string();
  return (p.parent_path() / name).string();
}

// "quilvane-cli: cannot write PATH: REASON", REASON in the system's words.
void SayCannotWrite(std::ostream& err, const std::string& path, const std::string& reason) {
  err << "quilvane-cli: " << Fill(Tr("Quilvane", "cannot write %1: %2"), {path, reason}) << std::endl;
}

// --png and --csv for one board; 74 in place of 0 when a file cannot be written.
int WriteOutputs(const ProgramArgs& args, const CQuilvaneDlg& dlg, const BoardSession& session, bool drew,
                 const std::string& port, std::ostream& err, int rc) {
  if (!args.png.empty()) {
    const std::string png = ForBoard(args.png, port);
    if (!drew) {
      err << "quilvane-cli: " << Fill(Tr("Quilvane", "no command drew a plot; %1 not written"), {png}) << "\n";
    } else if (const std::string why = SavePlotImage(ClassicPlotImage(session.Shown().value_or(dlg.LastSpectrum())), png); !why.empty()) {
      SayCannotWrite(err, png, why);
      rc = WorseStatus(rc, kExitIoError);
    }
  }
  if (!args.csv.empty()) {
    const std::string csv = ForBoard(args.csv, port);
    if (!drew) {
      err << "quilvane-cli: " << Fill(Tr("Quilvane", "no spectrum was shown; %1 not written"), {csv}) << "\n";
    } else if (const std::string why =
                   WriteWholeFile(csv, SpectrumTable(session.Shown().value_or(dlg.LastSpectrum()), ','));
               !why.empty()) {
      SayCannotWrite(err, csv, why);
      rc = WorseStatus(rc, kExitIoError);
    }
  }
  return rc;
}

int WriteReports(const ProgramArgs& args, const std::vector<BoardRecord>& boards, std::ostream& err, int rc) {
  const std::pair<const std::string*, QByteArray (*)(const std::vector<BoardRecord>&)> reports[] = {
      {&args.report, &JUnitReport}, {&args.json, &JsonReport}};
  for (const auto& [path, make] : reports) {
    if (path->empty()) continue;
    if (const std::string why = WriteWholeFile(*path, make(boards)); !why.empty()) {
      SayCannotWrite(err, *path, why);
      rc = WorseStatus(rc, kExitIoError);
    }
  }
  return rc;
}

// --raw: each block as received, DIR/real-K.bin and DIR/imag-K.bin. A file
// that cannot be written is said at once and ends the run with 74.
void KeepRawBlocks(CQuilvaneDlg& dlg, const std::string& dir, std::ostream& err, std::atomic<bool>& failed) {
  dlg.SetBlockSink([dir, &err, &failed](char part, int number, const std::vector<std::uint8_t>& bytes) {
    const std::string path = dir + "/" + RawBlockFileName(part, number);
    if (const std::string why = WriteWholeFile(path, bytes); !why.empty()) {
      SayCannotWrite(err, path, why);
      failed = true;
    }
  });
}

// --trace: the traffic log's lines as they come, on their own stream. The
// ports of the run are made with Log() as their traffic sink. The trace ends
// at the first line that cannot be written, since one with a hole in it
// would mislead; the run goes on, and Finish tells why the trace is short.
class TraceWriter {
 public:
  explicit TraceWriter(const std::string& path)
      : m_file(path == "-" ? nullptr : std::fopen(path.c_str(), "w")),
        m_error(path != "-" && m_file == nullptr ? errno : 0) {
    std::FILE* to = path == "-" ? stderr : m_file;
    if (to == nullptr) return;
    m_log.SetListener([this, to](const TrafficEntry& e) {
      if (m_error != 0) return;
      const std::string line = TraceLine(e) + "\n";
      if (std::fwrite(line.data(), 1, line.size(), to) != line.size() || std::fflush(to) != 0) {
        m_error = errno != 0 ? errno : EIO;
      }
    });
  }
  // Why the trace could not be opened or written so far; empty while it is whole.
  std::string Problem() const { return m_error != 0 ? std::strerror(m_error) : std::string(); }
  TrafficLog* Log() { return &m_log; }
  // Ends the trace, with its last bytes on their way to the file.
  std::string Finish() {
    m_log.SetListener({});
    if (m_file != nullptr && std::fclose(std::exchange(m_file, nullptr)) != 0 && m_error == 0) m_error = errno;
    return Problem();
  }
  ~TraceWriter() {
    if (m_file != nullptr) std::fclose(m_file);
  }
  TraceWriter(const TraceWriter&) = delete;
  TraceWriter& operator=(const TraceWriter&) = delete;

 private:
  std::FILE* m_file;
  std::atomic<int> m_error;
  TrafficLog m_log;
};

bool Lists(const ProgramArgs& args, const char* command) {
  return std::find(args.commands.begin(), args.commands.end(), command) != args.commands.end();
}

// The files test mode will read, checked before a byte goes to the board: a
// bad one would otherwise be found after a minute's upload, or blamed on
// the board. Each is read again where it is used.
bool TestModeFilesReadable(const ProgramArgs& args, std::ostream& err) {
  if (!Lists(args, "test-input")) return true;
  std::vector<std::string> files{kTestInputFile};
  if (Lists(args, "real")) files.emplace_back(VerifyCaseFor(0).referenceFile);
  if (Lists(args, "imag")) files.emplace_back(VerifyCaseFor(1).referenceFile);
  for (const std::string& name : files) {
    SampleArray values{};
    if (!LoadBinaryFile(DataFilePath(args.dataDir, name), values, kSampleWidth,
                        [&](const std::string& text) { StreamView(err).ShowWarning(text); })) {
      return false;
    }
  }
  return true;
}

void Configure(CQuilvaneDlg& dlg, const ProgramArgs& args) {
  BlockWaitBounds bounds;
  if (args.fetchIdleMs > 0) bounds.idleMs = args.fetchIdleMs;
  if (args.fetchTimeoutMs > 0) bounds.totalMs = args.fetchTimeoutMs;
  dlg.SetFetchBounds(bounds);
  dlg.SetDataDir(args.dataDir);
}

// The iterations on one board, then its summary line.
void RunIterations(BoardSession& session, const ProgramArgs& args, std::ostream& out) {
  for (int k = 1; k <= args.repeat; ++k) {
    if (!session.RunIteration(k)) break;
  }
  if (args.repeat > 1) out << SummaryLine(session.Record()) << "\n";
}

int RunOne(const ProgramArgs& args, BoardLink& link, PortContext context, IClock& clock, const StopSignals& stop,
           std::ostream& out, std::ostream& err) {
  StreamView view(err, args.terminalProgress);
  CQuilvaneDlg dlg(view, clock, link.Ports(), std::string(kBoardId), context);
  Configure(dlg, args);
  std::atomic<bool> rawFailed{false};
  if (!args.rawDir.empty()) KeepRawBlocks(dlg, args.rawDir, err, rawFailed);
  const bool waitForBoard = args.waitBoardSeconds >= 0;
  dlg.InitMainWindow(/*warnIfNotFound=*/!waitForBoard);
  if (!dlg.Connected() && waitForBoard) {
    err << Tr("Quilvane", "waiting for the board...") << std::endl;
    if (!WaitForBoard(dlg, link, clock, args.waitBoardSeconds, stop) && !stop.Stopped()) {
      view.ShowWarning(Tr("Quilvane", kBoardNotFoundText.data()));
    }
  }
  if (!dlg.Connected()) return kExitNoBoard;
  if (args.commands.empty()) {
    out << dlg.PortPath() << "\n";
    return kExitOk;
  }
  BoardSession session(dlg, link, clock, stop, args, out, err);
  RunIterations(session, args, out);
  if (session.Status() == kExitNoBoard) return kExitNoBoard;
  int rc = WriteOutputs(args, dlg, session, view.Drew(), std::string(), err, session.Status());
  if (rawFailed) rc = WorseStatus(rc, kExitIoError);
  return WriteReports(args, {session.Record()}, err, rc);
}

// Every board found, each on its own thread with its own port and lines
// that name it.
int RunAll(const ProgramArgs& args, BoardLink& link, PortContext context, IClock& clock, const StopSignals& stop,
           std::ostream& out, std::ostream& err) {
  std::vector<FoundBoard> found =
      ProbeAll(link.Ports(), context, clock, std::string(kBoardId), [&](int n, OpenError why) {
        if (why == OpenError::PermissionDenied || why == OpenError::InUse) {
          err << "quilvane-cli: " << OpenErrorText(link.Ports().DevicePath(n), why) << std::endl;
        }
      },
      [&](std::size_t count) { StreamView(err).ShowNote(ManyPortsNote(count)); });
  if (found.empty()) {
    // A stop during the search found nothing because it cut the search.
    if (!stop.Stopped()) StreamView(err).ShowWarning(Tr("Quilvane", kBoardNotFoundText.data()));
    return kExitNoBoard;
  }
  std::mutex lines;
  std::vector<BoardRecord> records(found.size());
  std::vector<int> statuses(found.size(), kExitOk);
  std::vector<std::thread> threads;
  for (std::size_t k = 0; k < found.size(); ++k) {
    threads.emplace_back([&, k] {
      CComPort& port = *found[k].port;
      const std::string path = port.DevicePath();
      LineStream boardOut(out, lines, "[" + path + "] ");
      LineStream boardErr(err, lines, "[" + path + "] ");
      // A list of its own, so that a board that must be found again is looked
      // for on its own port.
      BoardLink own;
      std::string error;
      own.Prepare(PortChoice{{path}, false}, std::string(kBoardId), &error);
      StreamView view(boardErr);
      CQuilvaneDlg dlg(view, clock, own.Ports(), std::string(kBoardId), context);
      Configure(dlg, args);
      // Each board's blocks in a folder named after its port.
      std::atomic<bool> rawFailed{false};
      if (!args.rawDir.empty()) {
        const std::string dir = args.rawDir + "/" + std::filesystem::path(path).filename().string();
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        KeepRawBlocks(dlg, dir, boardErr, rawFailed);
      }
      dlg.UseBoard(port, found[k].idPrefix);
      if (args.commands.empty()) {
        boardOut << path << "\n";
      } else {
        BoardSession session(dlg, own, clock, stop, args, boardOut, boardErr);
        if (const SerialPortEntry* e = link.Ports().FindDevice(path)) {
          session.Record().product = e->description;
          session.Record().serial = e->serialNumber;
        }
        RunIterations(session, args, boardOut);
        statuses[k] = WriteOutputs(args, dlg, session, view.Drew(), path, boardErr, session.Status());
        if (rawFailed) statuses[k] = WorseStatus(statuses[k], kExitIoError);
        records[k] = session.Record();
      }
      dlg.Disconnect();
    });
  }
  for (std::thread& t : threads) t.join();
  int rc = kExitOk;
  for (const int s : statuses) {
    rc = WorseStatus(rc, s);
  }
  return args.commands.empty() ? kExitOk : WriteReports(args, records, err, rc);
}

}  // namespace

int RunCli(const ProgramArgs& args, IClock& clock, std::ostream& out, std::ostream& err) {
  if (!args.writeVector.empty()) {
    // The classic test mode can then run the vector; no board is needed.
    std::string error;
    const std::optional<dsp::FftVector> samples = dsp::MakeVector(args.writeVector, &error);
    if (!samples || !sim::WriteSampleFiles(args.writeVectorDir, *samples, &error)) {
      err << "quilvane-cli: " << error << "\n";
      return kExitIoError;
    }
    out << args.writeVector << ": sample files written to " << args.writeVectorDir << "\n";
    return kExitOk;
  }
  // A file that cannot be written fails now, not after a run of a minute.
  for (const std::string* path : {&args.png, &args.csv, &args.report, &args.json}) {
    if (path->empty()) continue;
    const std::string problem = WriteProblem(*path);
    if (!problem.empty()) {
      SayCannotWrite(err, *path, problem);
      return kExitIoError;
    }
  }
  if (!args.rawDir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(args.rawDir, ec);
    const std::string problem = WriteProblem(args.rawDir + "/" + RawBlockFileName(kCmdReal, 1));
    if (ec || !problem.empty()) {
      SayCannotWrite(err, args.rawDir, ec ? ec.message() : problem);
      return kExitIoError;
    }
  }
  std::optional<TraceWriter> trace;
  if (!args.trace.empty()) {
    std::string problem = args.trace == "-" ? std::string() : WriteProblem(args.trace);
    if (problem.empty()) problem = trace.emplace(args.trace).Problem();
    if (!problem.empty()) {
      SayCannotWrite(err, args.trace, problem);
      return kExitIoError;
    }
  }
  if (Lists(args, "selftest-matrix")) {
    // The boards are the simulator's, in the process: no port is searched.
    std::string error;
    const MatrixResult matrix = RunFaultMatrix(args.vectors.empty() ? dsp::FullBattery() : args.vectors,
                                               dsp::FaultSet(args.faults), &error);
    if (!error.empty()) err << "quilvane-cli: " << error << "\n";
    for (const std::string& line : MatrixLines(matrix)) out << line << "\n";
    if (const std::string why = args.json.empty() ? std::string() : WriteWholeFile(args.json, MatrixJson(matrix));
        !why.empty()) {
      SayCannotWrite(err, args.json, why);
      return kExitIoError;
    }
    return kExitOk;
  }
  if (Lists(args, "selftest-plan")) {
    for (const std::string& line : dsp::PlanLines(dsp::PlanBattery(dsp::FaultSet(args.faults), args.cover, args.budget))) {
      out << line << "\n";
    }
    return kExitOk;
  }
  if (!TestModeFilesReadable(args, err)) return kExitNoInput;
  BoardLink link;
  std::string error;
  if (!link.Prepare(args.ports, std::string(kBoardId), &error)) {
    err << "quilvane-cli: " << Fill(Tr("Quilvane", "simulated board: %1"), {error}) << "\n";
    return kExitIoError;
  }
  const PortContext context{trace ? trace->Log() : nullptr, nullptr};
  int status = kExitOk;
  {
    StopSignals stopSignals;
    FlagStoppedClock stoppable(clock, stopSignals.Requested());
    status = args.all ? RunAll(args, link, context, stoppable, stopSignals, out, err)
                      : RunOne(args, link, context, stoppable, stopSignals, out, err);
  }
  const int endingSignal = StopSignals::EndingSignal();
  if (const std::string why = trace ? trace->Finish() : std::string(); !why.empty()) {
    SayCannotWrite(err, args.trace == "-" ? Tr("Quilvane", "standard error") : args.trace, why);
    status = WorseStatus(status, kExitIoError);
  }
  if (endingSignal != 0) {
    // The work is wound up, the reports written and the ports let go: the
    // program now ends by the signal, as it always has, for the caller to see.
    out.flush();
    err.flush();
    std::raise(endingSignal);
  }
  return status;
}

}  // namespace quilvane
