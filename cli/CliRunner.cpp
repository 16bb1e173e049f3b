#include "CliRunner.h"

#include <algorithm>
#include <atomic>
#include <QSysInfo>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sys/stat.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>

#include <QChart>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include "BoardController.h"
#include "BoardId.h"
#include "RemoteServer.h"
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
#include "Store.h"
#include "StoreWriter.h"
#include "WindowRecorder.h"
#include "TrafficLog.h"
#include "TrendChart.h"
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

// started: when the run began, the search included.
int WriteReports(const ProgramArgs& args, const std::vector<BoardRecord>& boards,
                 std::chrono::steady_clock::time_point started, std::ostream& err, int rc) {
  const RunFacts run{QSysInfo::machineHostName().toStdString(),
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
                     args.repeat > 1};
  const std::pair<const std::string*, QByteArray (*)(const std::vector<BoardRecord>&, const RunFacts&)> reports[] = {
      {&args.report, &JUnitReport}, {&args.json, &JsonReport}};
  for (const auto& [path, make] : reports) {
    if (path->empty()) continue;
    if (const std::string why = WriteWholeFile(*path, make(boards, run)); !why.empty()) {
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

// The results store that --db or QUILVANE_DB names; empty for none.
std::string StoreLocation(const ProgramArgs& args) {
  if (!args.db.empty()) return args.db;
  const char* env = std::getenv("QUILVANE_DB");
  return env != nullptr ? env : "";
}

// One board's run kept in the store step by step, through a writer of its
// own so that the board never waits on the database. A store that cannot be
// opened or written is said once; the run goes on and ends with 74, since
// its results would otherwise be lost without a word.
class StoreRecorder {
 public:
  StoreRecorder(std::string where, std::ostream& err) : m_where(std::move(where)), m_err(err) {
    if (m_where.empty()) return;
    m_writer = std::make_unique<StoreWriter>(m_where, [this](const std::string& why) {
      m_err << "quilvane-cli: " << Fill(Tr("Quilvane", "cannot keep the run in %1: %2"), {ShownLocation(m_where), why})
            << std::endl;
    });
  }
  void Begin(const BoardRecord& board, const std::string& commandLine) {
    if (m_writer) m_run = m_writer->BeginRun(board, QSysInfo::machineHostName().toStdString(), commandLine);
  }
  void Step(const CommandRecord& step, const Spectrum* spectrum) {
    if (m_writer) m_writer->AddStep(m_run, step, spectrum ? std::make_shared<const Spectrum>(*spectrum) : nullptr);
  }
  void Diagnosis(const std::vector<std::string>& lines) {
    if (m_writer) m_writer->AddDiagnosis(m_run, lines);
  }
  // Whatever the session keeps goes to this run.
  void Feed(BoardSession& session) {
    session.SetStepSink([this](const CommandRecord& step, const Spectrum* spectrum) { Step(step, spectrum); });
    session.SetDiagnosisSink([this](const std::vector<std::string>& lines) { Diagnosis(lines); });
  }
  // Ends the run and waits for what is queued, so that the exit status can
  // say whether it was kept.
  void End(int status) {
    if (!m_writer) return;
    m_writer->EndRun(m_run, status);
    m_writer->Flush(StoreWriter::kExitFlushMs);
  }
  bool Failed() const { return m_writer && m_writer->Failed(); }

 private:
  std::string m_where;
  std::ostream& m_err;
  std::unique_ptr<StoreWriter> m_writer;
  std::uint64_t m_run = 0;
};

// A store that is asked, not written: one that is not there is not made.
// Says why it cannot be opened.
std::unique_ptr<ResultStore> OpenKeptStore(const std::string& where, std::ostream& err) {
  const bool postgres = where.rfind("postgresql://", 0) == 0;
  if (struct stat st {}; !postgres && ::stat(where.c_str(), &st) != 0) {
    err << "quilvane-cli: " << where << ": " << std::strerror(errno) << "\n";
    return nullptr;
  }
  std::string why;
  std::unique_ptr<ResultStore> store = ResultStore::Open(where, &why, ResultStore::Access::ReadOnly);
  if (!store) err << "quilvane-cli: " << why << "\n";
  return store;
}

// The store of --db or QUILVANE_DB for what needs one; empty, said, when
// neither names one.
std::string NeededStore(const ProgramArgs& args, const std::string& what, std::ostream& err) {
  const std::string where = StoreLocation(args);
  if (where.empty()) err << UsageError("quilvane-cli", Fill(Tr("Quilvane", "%1 needs --db or QUILVANE_DB"), {what}));
  return where;
}

// --golden: the spectrum each part is held against, read before any board
// is searched, so that a wrong number costs no board time.
int LoadGolden(const ProgramArgs& args, std::optional<GoldenSpectrum>& golden, std::ostream& err) {
  const std::string where = NeededStore(args, "--golden", err);
  if (where.empty()) return kExitUsage;
  const std::unique_ptr<ResultStore> store = OpenKeptStore(where, err);
  if (!store) return kExitNoInput;
  std::string why;
  int seq = 0;
  std::optional<Spectrum> kept = store->KeptSpectrum(args.goldenRun, args.goldenStep, &seq, &why);
  if (!kept) {
    err << "quilvane-cli: " << ShownLocation(where) << ": " << why << "\n";
    return kExitNoInput;
  }
  const std::string name = "run " + std::to_string(args.goldenRun) + " step " + std::to_string(seq);
  for (const bool imag : {false, true}) {
    const SpectrumPart& part = kept->Part(imag);
    if (!part.fetched || part.Values() == kBinCount) continue;
    const std::string held = "golden: " + name + " kept " + std::to_string(part.Values()) + " of " +
                             std::to_string(kBinCount) + " values of the " + (imag ? "imag" : "real") + " part";
    // The bins that never arrived would be compared as whatever the store
    // put in their place.
    if (!args.goldenPartial) {
      err << "quilvane-cli: " << held << " (--golden-partial compares those alone)\n";
      return kExitNoInput;
    }
    err << "quilvane-cli: " << held << ": only those are compared\n";
  }
  golden = GoldenSpectrum{std::move(*kept), name, std::max(args.tolerance, 0.0)};
  return kExitOk;
}

YieldFilter YieldFilterOf(const ProgramArgs& args) {
  return YieldFilter{args.historySince, args.until, args.station, args.limits};
}

// yield: each section printed as the database gives it; the JSON, when
// asked for, from the same reads.
int AskYield(ResultStore& store, const ProgramArgs& args, std::ostream& out, std::ostream& err, std::string& why) {
  const YieldFilter filter = YieldFilterOf(args);
  YieldReport report;
  if (!store.CountYield(filter, report.counts, &why)) return kExitNoInput;
  out << YieldCountLines(report.counts);
  const bool json = !args.json.empty();
  if (!store.EachRetest(
          filter,
          [&](const YieldRetest& r) {
            out << RetestLine(r) << "\n";
            if (json) report.retested.push_back(r);
            return out.good();
          },
          &why) ||
      !store.YieldCauses(filter, report.causes, &why) || !store.YieldFigures(filter, report.figures, &why)) {
    return kExitNoInput;
  }
  for (const YieldCause& cause : report.causes) out << CauseLine(cause, report.counts.failedRuns) << "\n";
  for (const YieldFigure& figure : report.figures) out << FigureLine(figure) << "\n";
  if (const std::string failed = json ? WriteWholeFile(args.json, YieldJson(report, filter)) : std::string();
      !failed.empty()) {
    SayCannotWrite(err, args.json, failed);
    return kExitIoError;
  }
  return kExitOk;
}

// trend MEASUREMENT: the chart of its values, or their histogram, as a file.
int AskTrend(ResultStore& store, const ProgramArgs& args, std::ostream& out, std::ostream& err, std::string& why) {
  TrendData data;
  if (!store.Trend(args.trendFigure, YieldFilterOf(args), data, &why)) return kExitNoInput;
  const QString title = QString::fromStdString(args.trendFigure + (args.histogram ? " histogram" : " trend"));
  const std::unique_ptr<QChart> chart(args.histogram ? NewHistogramChart(data, title) : NewTrendChart(data, title));
  const QSize size(1000, 600);
  const std::string& path = args.svg.empty() ? args.png : args.svg;
  const std::string failed = args.svg.empty() ? SavePlotImage(ChartImage(chart.get(), size), path)
                                              : WriteWholeFile(path, ChartSvg(chart.get(), size, title));
  if (!failed.empty()) {
    SayCannotWrite(err, path, failed);
    return kExitIoError;
  }
  out << "trend: " << args.trendFigure << ": " << data.points.size() << " steps written to " << path << "\n";
  return kExitOk;
}

// history, show RUN, export RUN, yield, trend: questions to the store, no board.
int AskStore(const ProgramArgs& args, std::ostream& out, std::ostream& err) {
  const std::string where = NeededStore(args, args.query, err);
  if (where.empty()) return kExitUsage;
  const auto say = [&](const std::string& why) {
    err << "quilvane-cli: " << ShownLocation(where) << ": " << why << "\n";
    return kExitNoInput;
  };
  const std::unique_ptr<ResultStore> store = OpenKeptStore(where, err);
  if (!store) return kExitNoInput;
  std::string why;
  if (args.query == "yield" || args.query == "trend") {
    const int status = args.query == "yield" ? AskYield(*store, args, out, err, why) : AskTrend(*store, args, out, err, why);
    return status == kExitNoInput ? say(why) : status;
  }
  HistoryFilter filter;
  if (args.query == "history") {
    filter.board = args.historyBoard;
    filter.failedOnly = args.historyFailed;
    filter.since = args.historySince;
    filter.limit = args.historyLimit;
  } else {
    filter.run = args.queryRun;
  }
  if (args.query == "history") {
    // Row by row as the database gives them, a block of lines to a write:
    // a history of any length takes the same memory and few system calls.
    constexpr std::size_t kBlock = 1 << 16;
    std::string lines;
    const bool read = store->EachHistoryLine(
        filter,
        [&](const std::string& line) {
          lines += line;
          lines += '\n';
          if (lines.size() < kBlock) return true;
          out << lines;
          lines.clear();
          return out.good();
        },
        &why);
    out << lines;
    return read ? kExitOk : say(why);
  }
  if (args.query == "show") {
    std::string head;
    const bool read = store->EachHistoryLine(
        filter,
        [&head](const std::string& line) {
          head = line;
          return false;
        },
        &why);
    if (!read) return say(why);
    if (head.empty()) return say(Fill(Tr("Quilvane", "no run %1"), {std::to_string(args.queryRun)}));
    const std::vector<StoredStep> steps = store->Steps(args.queryRun, &why);
    if (!why.empty()) return say(why);
    const std::vector<std::string> diagnosis = store->Diagnoses(args.queryRun, &why);
    if (!why.empty()) return say(why);
    out << head << "\n";
    for (const StoredStep& step : steps) out << StepLine(step) << "\n";
    for (const std::string& line : diagnosis) out << line << "\n";
    return kExitOk;
  }
  const std::optional<Spectrum> spectrum = store->KeptSpectrum(args.queryRun, 0, nullptr, &why);
  if (!spectrum) return say(why);
  if (const std::string failed = WriteWholeFile(args.csv, SpectrumTable(*spectrum, ',')); !failed.empty()) {
    SayCannotWrite(err, args.csv, failed);
    return kExitIoError;
  }
  return kExitOk;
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

int RunOne(const ProgramArgs& args, const GoldenSpectrum* golden, const LimitSet* limits, BoardLink& link, PortContext context, IClock& clock,
           const StopSignals& stop, std::ostream& out, std::ostream& err) {
  const auto started = std::chrono::steady_clock::now();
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
  session.SetGolden(golden);
  session.SetLimits(limits);
  StoreRecorder store(StoreLocation(args), err);
  store.Begin(session.Record(), args.commandLine);
  store.Feed(session);
  RunIterations(session, args, out);
  if (session.Status() == kExitNoBoard) {
    store.End(kExitNoBoard);
    return kExitNoBoard;
  }
  int rc = WriteOutputs(args, dlg, session, view.Drew(), std::string(), err, session.Status());
  if (rawFailed) rc = WorseStatus(rc, kExitIoError);
  rc = WriteReports(args, {session.Record()}, started, err, rc);
  store.End(rc);
  return store.Failed() ? WorseStatus(rc, kExitIoError) : rc;
}

// Every board found, each on its own thread with its own port and lines
// that name it.
int RunAll(const ProgramArgs& args, const GoldenSpectrum* golden, const LimitSet* limits, BoardLink& link, PortContext context, IClock& clock,
           const StopSignals& stop, std::ostream& out, std::ostream& err) {
  const auto started = std::chrono::steady_clock::now();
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
  if (!args.dut.empty() && found.size() > 1) {
    StreamView(err).ShowNote(MakeNote(
        QT_TRANSLATE_NOOP("Quilvane", "--dut names one board: %1 boards were found, each kept under its own serial number"),
        {std::to_string(found.size())}));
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
        // One --dut names one board: several found at once are each their own unit.
        NameTheUnit(session.Record(), found.size() == 1 ? args.dut : std::string(), args.station, args.operatorName);
        session.SetGolden(golden);
        session.SetLimits(limits);
        StoreRecorder store(StoreLocation(args), boardErr);
        store.Begin(session.Record(), args.commandLine);
        store.Feed(session);
        RunIterations(session, args, boardOut);
        statuses[k] = WriteOutputs(args, dlg, session, view.Drew(), path, boardErr, session.Status());
        if (rawFailed) statuses[k] = WorseStatus(statuses[k], kExitIoError);
        store.End(statuses[k]);
        if (store.Failed()) statuses[k] = WorseStatus(statuses[k], kExitIoError);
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
  return args.commands.empty() ? kExitOk : WriteReports(args, records, started, err, rc);
}

// serve: the board as a SCPI instrument until a stop signal; the port is
// let go and the board's thread wound up before it returns.
int Serve(const ProgramArgs& args, BoardLink& link, const PortContext& context, const StopSignals& stop,
          std::ostream& out, std::ostream& err) {
  QHostAddress address(QHostAddress::LocalHost);
  quint16 port = remote::kDefaultPort;
  QString why;
  if (!args.listen.empty() && !remote::ParseListenAddress(QString::fromStdString(args.listen), address, port, &why)) {
    err << UsageError("quilvane-cli", "--listen: " + why.toStdString());
    return kExitUsage;
  }
  StreamView view(err);
  QThread thread;
  auto* board = new BoardController(view, link, std::string(kBoardId), context, {}, {});
  board->moveToThread(&thread);
  QObject::connect(&thread, &QThread::finished, board, &QObject::deleteLater);
  thread.start();
  int status = kExitOk;
  {
    remote::RemoteServer server(*board, args.dataDir);
    if (const std::string where = StoreLocation(args); !where.empty()) {
      // Each client's work is a run of the store's, named by its address.
      server.SetRecorders([&, where](const std::string& origin) -> std::unique_ptr<IStepRecorder> {
        return std::make_unique<WindowRecorder>(where, link, [&err, where](const std::string& problem) {
          err << "quilvane-cli: "
              << Fill(Tr("Quilvane", "cannot keep the run in %1: %2"), {ShownLocation(where), problem}) << std::endl;
        }, origin);
      });
    }
    QObject::connect(&server, &remote::RemoteServer::Note,
                     [&err](const QString& note) { err << "quilvane-cli: " << note.toStdString() << std::endl; });
    if (!server.Listen(address, port, &why)) {
      err << "quilvane-cli: "
          << Fill(Tr("Quilvane", "cannot listen on %1: %2"),
                  {args.listen.empty() ? "127.0.0.1:5025" : args.listen, why.toStdString()})
          << std::endl;
      status = kExitUnavailable;
    } else {
      // The search comes before any client's work: no message is read
      // before the loop below runs.
      board->Post([&args](CQuilvaneDlg& dlg, PortSource&) { Configure(dlg, args); });
      QMetaObject::invokeMethod(board, &BoardController::Init, Qt::QueuedConnection);
      if (!address.isLoopback()) {
        err << "quilvane-cli: "
            << Fill(Tr("Quilvane", "warning: %1 is not a loopback address: whoever can reach it can drive the board"),
                    {address.toString().toStdString()})
            << std::endl;
      }
      const QString host = address.protocol() == QAbstractSocket::IPv6Protocol ? "[" + address.toString() + "]"
                                                                               : address.toString();
      out << "listening on " << host.toStdString() << ":" << server.Port() << std::endl;
      QEventLoop loop;
      // A signal handler may only set the flag: it is looked at in slices,
      // as the board's waits do.
      QTimer watch;
      QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        if (stop.Stopped()) loop.quit();
      });
      watch.start(50);
      loop.exec();
    }
  }
  board->Close();
  thread.quit();
  thread.wait();
  return status;
}

}  // namespace

int RunCli(const ProgramArgs& args, IClock& clock, std::ostream& out, std::ostream& err) {
  if (!args.writeVector.empty()) {
    // The classic test mode can then run the vector; no board is needed.
    std::string error;
    const std::optional<dsp::FftVector> samples = dsp::MakeVector(args.writeVector, &error);
    if (!samples) {
      err << "quilvane-cli: " << error << "\n";
      return kExitIoError;
    }
    // Each file whole or not at all, and none written when one of them
    // could not be.
    const std::vector<sim::SampleFile> files = sim::SampleFiles(*samples);
    for (const bool writing : {false, true}) {
      for (const sim::SampleFile& file : files) {
        const std::string path = args.writeVectorDir + "/" + file.name;
        const std::string why = writing ? WriteWholeFile(path, file.text) : WriteProblem(path);
        if (!why.empty()) {
          SayCannotWrite(err, path, why);
          return kExitIoError;
        }
      }
    }
    out << args.writeVector << ": sample files written to " << args.writeVectorDir << "\n";
    return kExitOk;
  }
  // A server address that cannot be one is a mistake in the command, said
  // before any board time is spent.
  if (const std::string where = StoreLocation(args); !LocationProblem(where).empty()) {
    err << UsageError("quilvane-cli", ShownLocation(where) + ": " + LocationProblem(where));
    return kExitUsage;
  }
  // A file that cannot be written fails now, not after a run of a minute.
  for (const std::string* path : {&args.png, &args.csv, &args.report, &args.json, &args.svg}) {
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
    const std::vector<std::string> vectors = args.vectors.empty() ? dsp::FullBattery() : args.vectors;
    MatrixResult matrix = RunFaultMatrix(vectors, dsp::FaultSet(args.faults), &error);
    if (args.diagnose) DiagnoseMatrix(matrix, vectors, dsp::FaultSet(args.faults));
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
    for (const std::string& line : dsp::PlanLines(dsp::PlanBattery(dsp::FaultSet(args.faults), args.cover, args.budget, args.diagnose))) {
      out << line << "\n";
    }
    return kExitOk;
  }
  if (!args.query.empty()) return AskStore(args, out, err);
  if (!TestModeFilesReadable(args, err)) return kExitNoInput;
  std::optional<GoldenSpectrum> golden;
  if (args.goldenRun > 0) {
    if (const int status = LoadGolden(args, golden, err); status != kExitOk) return status;
  }
  std::optional<LimitSet> limits;
  if (!args.limits.empty()) {
    std::string why;
    limits = LoadLimits(args.limits, &why);
    if (!limits) {
      err << "quilvane-cli: " << why << "\n";
      return kExitNoInput;
    }
  }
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
    if (args.serve) {
      status = Serve(args, link, context, stopSignals, out, err);
    } else {
      const GoldenSpectrum* held = golden ? &*golden : nullptr;
      const LimitSet* limitSet = limits ? &*limits : nullptr;
      status = args.all ? RunAll(args, held, limitSet, link, context, stoppable, stopSignals, out, err)
                        : RunOne(args, held, limitSet, link, context, stoppable, stopSignals, out, err);
    }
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
