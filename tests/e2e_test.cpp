// The programs end to end, in real time, against the simulated board.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QXmlStreamReader>
#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>

#include "HostileBoard.h"
#include "Process.h"
#include "TestSupport.h"

using namespace quilvane::test;
namespace fs = std::filesystem;

namespace {

const std::string kCli = BinDir() + "/cli/quilvane-cli";
const std::vector<std::string> kBoardNotFound = {
    "ターゲットが見つかりません。 ", "以下を試してください。 ", "", "(1)USBの接続を確認する。  ",
    "(2)ﾃﾞﾊﾞｲｽﾄﾞﾗｲﾊﾞがｲﾝｽﾄｰﾙされているか確認。 ",
    "(3)ﾀｰｹﾞｯﾄにTarnwellﾌﾟﾛｼﾞｪｸﾄが書き込まれているか確認。 "};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    out.push_back(line);
  }
  return out;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

RunResult Cli(const std::vector<std::string>& args, const std::string& cwd = "") {
  std::vector<std::string> argv = {kCli};
  argv.insert(argv.end(), args.begin(), args.end());
  return Run(argv, cwd);
}

}  // namespace

TEST(Cli, UsageErrorsHelpAndVersion) {
  for (const std::vector<std::string>& bad : {std::vector<std::string>{"--bogus"}, {"dance"}, {"--port"},
                                              {"--png"}, {"real", "--csv"},
                                              {"--peaks", "0"}, {"--peaks", "5x"}, {"--classic"},
                                              {"--wait-board", "-1"}, {"--fetch-idle", "0"},
                                              {"--vectors", "saw", "selftest"}, {"--write-vector", "impulse:2"},
                                              {"--png", "plot.gif"}, {"--simulate", "--port", "/dev/ttyACM0"},
                                              {"--faults", "some", "selftest-plan"}, {"--cover", "0", "selftest-plan"},
                                              {"--budget", "-5", "selftest-plan"},
                                              {"--measure", "real"}, {"--fundamental", "1000", "abs"},
                                              {"--measure", "--fundamental", "0", "abs"},
                                              {"--measure", "--fundamental", "50000", "abs"},
                                              {"serve", "fft"}, {"--all", "serve"}, {"--listen", "127.0.0.1:0"},
                                              {"--simulate", "--listen", "127.0.0.1", "serve"},
                                              {"--simulate", "--listen", "127.0.0.1:65536", "serve"},
                                              {"--simulate", "--listen", "example.org:5025", "serve"},
                                              {"--hold", "max", "abs"}}) {
    const RunResult r = Cli(bad);
    EXPECT_EQ(r.status, 64) << bad[0];
    // What is wrong in one line, then where the usage is: never the page of it.
    const auto lines = Lines(r.err);
    ASSERT_EQ(lines.size(), 2u) << r.err;
    EXPECT_EQ(lines[0].rfind("quilvane-cli: ", 0), 0u) << r.err;
    EXPECT_EQ(lines[1], "Try 'quilvane-cli --help' for more information.");
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(Cli({"--simulate", "--port", "/dev/ttyACM0"}).err,
            "quilvane-cli: --simulate and --port cannot be used together: the simulated boards take the ports' "
            "place\nTry 'quilvane-cli --help' for more information.\n");
  // The same shape from the window, with or without a display, and from the
  // simulator, which holds one link fault. With a display Qt has its say
  // about a missing runtime folder first, unless it has one.
  const TempDir runtime;
  const struct {
    std::vector<std::string> argv;
    std::string err;
  } others[] = {
      {{"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM",
        BinDir() + "/window/quilvane", "--all"},
       "quilvane: unknown option: --all\nTry 'quilvane --help' for more information.\n"},
      {{"/usr/bin/env", "XDG_RUNTIME_DIR=" + runtime.Path(), BinDir() + "/window/quilvane", "--simulate", "0"},
       "quilvane: --simulate needs 1 or more boards\nTry 'quilvane --help' for more information.\n"},
      {{BinDir() + "/sim/quilvane-board-sim", "--fault", "short:100", "--fault", "lowercase"},
       "quilvane-board-sim: --fault given twice (short:100, lowercase): the board has one link fault at a "
       "time\nTry 'quilvane-board-sim --help' for more information.\n"}};
  for (const auto& o : others) {
    const RunResult r = quilvane::test::Run(o.argv);
    EXPECT_EQ(r.status, 64) << o.argv.back();
    EXPECT_EQ(r.err, o.err);
    EXPECT_EQ(r.out, "");
  }
  // Help and version the usual way on all three programs; the window's need
  // no display.
  const struct {
    std::string program;
    const char* usage;
  } programs[] = {{kCli, "usage: quilvane-cli [--port PATH]"},
                  {BinDir() + "/window/quilvane", "usage: quilvane [--port PATH]"},
                  {BinDir() + "/sim/quilvane-board-sim", "usage: quilvane-board-sim [OPTION]"}};
  for (const auto& p : programs) {
    const std::string name = fs::path(p.program).filename().string();
    for (const char* help : {"--help", "-h"}) {
      const RunResult r = quilvane::test::Run({"/usr/bin/env", "-u", "DISPLAY", "-u", "QT_QPA_PLATFORM", p.program, help});
      EXPECT_EQ(r.status, 0) << name << r.err;
      EXPECT_EQ(r.out.rfind(p.usage, 0), 0u) << r.out;
    }
    const RunResult r = quilvane::test::Run({"/usr/bin/env", "-u", "DISPLAY", "-u", "QT_QPA_PLATFORM", p.program, "--version"});
    EXPECT_EQ(r.status, 0) << name;
    const auto lines = Lines(r.out);
    ASSERT_GE(lines.size(), 3u) << name;
    EXPECT_EQ(lines[0], name + " 1.0.0.1");
    EXPECT_EQ(lines[1], "board id: TWFFT1024");
  }
  // Every exit status is listed.
  const std::string help = Cli({"--help"}).out;
  for (const char* status : {"   0  done", "   1  ", "   2  ", "   3  ", "  64  ", "  66  ", "  69  ", "  74  "}) {
    EXPECT_NE(help.find(status), std::string::npos) << status;
  }
}

// The window with nowhere to open says so and what to do, instead of Qt
// aborting; a platform given on its command line counts as a display.
TEST(Window, WithoutADisplaySaysSoInOneLineAndExits1) {
  const RunResult r = quilvane::test::Run({"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u",
                                           "QT_QPA_PLATFORM", BinDir() + "/window/quilvane", "--simulate"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.err,
            "quilvane: no display (DISPLAY and WAYLAND_DISPLAY are not set): run quilvane-cli instead, or "
            "QT_QPA_PLATFORM=offscreen quilvane for a window no one sees\n");
  EXPECT_EQ(r.out, "");
}

TEST(Cli, ServeOnAPortAlreadyTakenSaysWhyAndExits69) {
  const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(taken, 1), 0);
  ASSERT_EQ(::getsockname(taken, reinterpret_cast<sockaddr*>(&a), &length), 0);
  const std::string where = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
  const RunResult r = Cli({"--simulate", "--listen", where, "serve"});
  ::close(taken);
  EXPECT_EQ(r.status, 69);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("quilvane-cli: cannot listen on " + where + ": "), std::string::npos) << r.err;
}

TEST(Cli, NoBoardPrintsTheWarningLineByLineAndExitsTwo) {
  const RunResult r = Cli({"--port", "/nonexistent/ttyACM0", "real"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(Lines(r.err), kBoardNotFound);
  EXPECT_EQ(r.out, "");
}

// The warning speaks the user's language; the contract lines do not change.
TEST(Cli, WarningsFollowTheLanguageAndContractLinesDoNot) {
  const std::vector<std::string> english = {
      "Target not found. ", "Please try the following. ", "", "(1) Check the USB connection.  ",
      "(2) Check that the device driver is installed. ", "(3) Check that the Tarnwell project is written to the target. "};
  const struct {
    std::vector<std::string> env;
    const std::vector<std::string>* warning;
  } cases[] = {
      {{"LANG=en_US.UTF-8"}, &english},
      {{"LANG=ja_JP.UTF-8"}, &kBoardNotFound},
      {{"LANG=C.UTF-8", "LANGUAGE=en"}, &kBoardNotFound},
      {{"LANG=ja_JP.UTF-8", "LANGUAGE=en"}, &english},
      {{"LC_ALL=POSIX", "LANG=en_US.UTF-8"}, &kBoardNotFound},
  };
  std::string contract;
  for (const auto& c : cases) {
    std::vector<std::string> argv = {"/usr/bin/env", "-u", "LC_ALL", "-u", "LANGUAGE", "-u", "LC_MESSAGES"};
    argv.insert(argv.end(), c.env.begin(), c.env.end());
    std::vector<std::string> noBoard = argv;
    for (const char* a : {"--port", "/nonexistent/ttyACM0", "real"}) noBoard.push_back(a);
    noBoard.insert(noBoard.begin() + static_cast<long>(argv.size()), kCli);
    const RunResult r = quilvane::test::Run(noBoard);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(Lines(r.err), *c.warning) << c.env[0];

    argv.push_back(kCli);
    for (const char* a : {"--simulate", "--peaks", "2", "normal-input", "fft", "real", "imag", "abs"}) argv.push_back(a);
    const RunResult run = quilvane::test::Run(argv);
    EXPECT_EQ(run.status, 0) << run.err;
    if (contract.empty()) contract = run.out;
    EXPECT_EQ(run.out.substr(0, run.out.find("peak:")), contract.substr(0, contract.find("peak:"))) << c.env[0];
    EXPECT_NE(run.out.find("\npeak: bin "), std::string::npos) << run.out;
  }
}

// Each oddity of a board gives its note on standard error and changes
// nothing else: the same lines, the same CSV, exit 0.
TEST(Cli, OdditiesOfTheBoardAreNotedAndDecodedOnlyWhereTheyAreValues) {
  const auto run = [](const std::vector<std::string>& sim, const std::string& csv) {
    std::vector<std::string> options = {"--still", "--seed", "7"};
    options.insert(options.end(), sim.begin(), sim.end());
    SimProcess board(options);
    RunResult r = Cli({"--port", board.Path(), "--csv", csv, "normal-input", "fft", "real", "imag"});
    return std::make_pair(r, ReadFile(csv));
  };
  const std::string dir = fs::temp_directory_path() / ("oddities-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const auto [clean, cleanCsv] = run({}, dir + "/clean.csv");
  ASSERT_EQ(clean.status, 0) << clean.err;
  EXPECT_EQ(clean.err, "");
  const struct {
    std::vector<std::string> sim;
    std::vector<std::string> notes;
  } cases[] = {
      {{"--fault", "stale:50"},
       {"note: real: 100 stale bytes drained before the fetch, the first 3F 3F 3F 3F 3F 3F 3F 3F 3F 3F 3F 3F 3F 3F 3F 3F"}},
      {{"--fault", "extra:7"},
       {"note: real: 7 trailing bytes drained after the block", "note: imag: 7 trailing bytes drained after the block"}},
      {{"--id-prefix", "\x01"}, {"note: identification reply: 1 byte before the id: 01"}},
  };
  for (const auto& c : cases) {
    const auto [r, csv] = run(c.sim, dir + "/odd.csv");
    EXPECT_EQ(r.status, 0) << c.sim[0];
    EXPECT_EQ(r.out, clean.out) << c.sim[0];
    EXPECT_TRUE(csv == cleanCsv) << c.sim[0];
    EXPECT_EQ(Lines(r.err), c.notes) << r.err;
  }
  // A record without its carriage return is no value: its bin is missing,
  // said, and left empty in the table, never decoded as a number.
  const auto [noCr, noCrCsv] = run({"--fault", "no-cr:2"}, dir + "/no-cr.csv");
  EXPECT_EQ(noCr.status, 3) << noCr.err;
  EXPECT_EQ(Lines(noCr.out), (std::vector<std::string>{
                                 "normal-input: A/D input selected", "fft: started", "real: 5120 of 5120 bytes",
                                 "FFT result (real part) incomplete: 1022 of 1024 values arrived",
                                 "imag: 5120 of 5120 bytes", "FFT result (imag part) incomplete: 1022 of 1024 values arrived"}));
  EXPECT_EQ(Lines(noCr.err), (std::vector<std::string>{
                                 "note: real: 2 records whose fifth byte is not a carriage return, bins 0, 1",
                                 "note: imag: 2 records whose fifth byte is not a carriage return, bins 0, 1"}));
  const auto rows = Lines(noCrCsv);
  ASSERT_GT(rows.size(), 3u);
  EXPECT_EQ(rows[1], "0,0,,,,,");
  EXPECT_EQ(rows[3], Lines(cleanCsv)[3]);
  // Lower-case digits decode as upper-case ones do; the note names the bins.
  const auto [lower, lowerCsv] = run({"--fault", "lowercase"}, dir + "/lower.csv");
  EXPECT_TRUE(lowerCsv == cleanCsv);
  const auto notes = Lines(lower.err);
  ASSERT_EQ(notes.size(), 2u) << lower.err;
  EXPECT_EQ(notes[0].rfind("note: real: ", 0), 0u);
  EXPECT_NE(notes[0].find(" with digits that are not upper-case hex, bins "), std::string::npos);
  fs::remove_all(dir);
}

// --trace - writes the trace to standard error, between the other lines.
TEST(Cli, TraceToStandardError) {
  SimProcess board({});
  const RunResult r = Cli({"--port", board.Path(), "--trace", "-", "normal-input"});
  EXPECT_EQ(r.status, 0) << r.err;
  const auto lines = Lines(r.err);
  ASSERT_EQ(lines.size(), 3u) << r.err;
  EXPECT_NE(lines[0].find(" > " + board.Path() + " 70"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(" < " + board.Path() + " 54 57 46 46 54 31 30 32 34"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find(" > " + board.Path() + " 63"), std::string::npos) << lines[2];
}

// Results that go nowhere (a full disk, a reader gone) end the program with
// 74 and the reason; a live run ends by itself once its lines cannot go.
TEST(Cli, StandardOutputThatCannotBeWrittenIs74) {
  const struct {
    std::vector<std::string> args;
    std::string out;  // empty: a pipe that nobody reads
    const char* reason;
  } cases[] = {
      {{"--help"}, "/dev/full", "No space left on device"},
      {{"--simulate", "normal-input"}, "/dev/full", "No space left on device"},
      {{"--simulate", "normal-input"}, "", "Broken pipe"},
      {{"--simulate", "run", "0"}, "", "Broken pipe"},
      {{"--simulate", "2", "--all", "run", "0"}, "", "Broken pipe"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {kCli};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const RunResult r = RunWithOutput(argv, c.out);
    EXPECT_EQ(r.status, 74) << c.args.back() << " " << c.out << "\n" << r.err;
    EXPECT_EQ(r.err, std::string("quilvane-cli: cannot write standard output: ") + c.reason + "\n");
  }
}

// A limit on the size of files makes a write fail, not the program end: the
// file that was there keeps its bytes, and nothing is left beside it.
TEST(Cli, AnOutputThatCannotBeWrittenLeavesTheOldFile) {
  TempDir dir;
  dir.Write("s.csv", "old");
  const RunResult r = quilvane::test::Run({"/usr/bin/prlimit", "--fsize=4096", kCli, "--simulate", "--csv",
                                          dir.Path() + "/s.csv", "normal-input", "fft", "real"});
  EXPECT_EQ(r.status, 74) << r.err;
  EXPECT_EQ(r.err, "quilvane-cli: cannot write " + dir.Path() + "/s.csv: File too large\n");
  EXPECT_EQ(Lines(r.out).size(), 3u) << r.out;
  EXPECT_EQ(ReadFile(dir.Path() + "/s.csv"), "old");
  EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"s.csv"});
}

TEST(Cli, SearchProbesEachCandidateOnceAndKeepsTheBoard) {
  PtyPeer garbage;
  garbage.Send("NOT A BOARD AT ALL");
  SimProcess silent({"--silent"});
  SimProcess board({});
  PtyPeer after;
  const RunResult r =
      Cli({"--port", garbage.Path(), "--port", silent.Path(), "--port", board.Path(), "--port", after.Path()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, board.Path() + "\n");
  EXPECT_EQ(garbage.ReceivedAtLeast(1), "p");
  EXPECT_EQ(after.ReceivedAtLeast(1), "p");  // probed at the same time
  EXPECT_EQ(board.Stop(), 0);  // SIGTERM ends the simulator cleanly
}

TEST(Cli, OutputFilesAreWrittenOnlyFromAShownSpectrum) {
  SimProcess board({});
  TempDir dir;
  RunResult r = Cli({"--port", board.Path(), "--png", dir.Path() + "/p.png", "normal-input"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("not written"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.Path() + "/p.png"));
  r = Cli({"--port", board.Path(), "--csv", dir.Path() + "/missing/s.csv", "normal-input", "fft", "real"});
  EXPECT_EQ(r.status, 74);
  EXPECT_NE(r.err.find("cannot write"), std::string::npos);
}

TEST(Cli, IdentificationRules) {
  const struct {
    std::vector<std::string> sim;
    int status;
  } cases[] = {{{"--id-prefix", "abc"}, 0},  // behind three other bytes
               {{"--id-prefix", "T"}, 2},    // a stray first character ahead of it
               {{"--id-delay", "250"}, 2},   // later than the 100 ms pause
               {{"--id-garbled"}, 2},
               {{"--id", "TWFFT1025"}, 2}};
  for (const auto& c : cases) {
    SimProcess board(c.sim);
    EXPECT_EQ(Cli({"--port", board.Path()}).status, c.status) << c.sim[0];
  }
}

class FetchFaults : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_dir = new TempDir;
    SimProcess board({"--still"});
    const RunResult r = Cli({"--port", board.Path(), "--csv", s_dir->Path() + "/baseline.csv", "normal-input",
                             "fft", "real", "imag", "real"});
    ASSERT_EQ(r.status, 0) << r.err;
    s_baseline = ReadFile(s_dir->Path() + "/baseline.csv");
  }
  static void TearDownTestSuite() {
    delete s_dir;
    s_dir = nullptr;
  }
  static TempDir* s_dir;
  static std::string s_baseline;
};
TempDir* FetchFaults::s_dir = nullptr;
std::string FetchFaults::s_baseline;

// Faults the program absorbs: the spectrum decodes exactly as without them.
TEST_F(FetchFaults, AbsorbedFaultsDecodeTheSameSpectrum) {
  ASSERT_EQ(Lines(s_baseline).size(), 1025u);
  for (const std::vector<std::string>& sim :
       {std::vector<std::string>{"--fault", "extra:37"}, {"--fault", "stale:13"}, {"--fault", "split:4"},
        {"--fault", "lowercase"}, {"--paced"}, {"--latency", "400"}}) {
    std::vector<std::string> still = sim;
    still.push_back("--still");
    SimProcess board(still);
    const std::string csv = s_dir->Path() + "/fault.csv";
    const RunResult r = Cli({"--port", board.Path(), "--csv", csv, "normal-input", "fft", "real", "imag", "real"});
    EXPECT_EQ(r.status, 0) << sim[0] << r.err;
    // Only notes on standard error, and only for what was odd on the wire.
    const bool odd = sim[0] == "--fault" && sim[1].rfind("split", 0) != 0;
    EXPECT_EQ(Lines(r.err).empty(), !odd) << sim[1 % sim.size()] << r.err;
    for (const std::string& line : Lines(r.err)) EXPECT_EQ(line.rfind("note: ", 0), 0u) << line;
    EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"normal-input: A/D input selected", "fft: started",
                                                      "real: 5120 of 5120 bytes", "imag: 5120 of 5120 bytes",
                                                      "real: 5120 of 5120 bytes"}))
        << sim[0];
    EXPECT_EQ(ReadFile(csv), s_baseline) << sim[0];
  }
}

TEST_F(FetchFaults, MissingOrCutBlocksWarnAndExitThree) {
  const struct {
    std::vector<std::string> sim;
    int bytes;
    const char* why;
  } cases[] = {{{"--fault", "no-reply"}, 0, "ターゲットから応答がありませんでした"},
               {{"--fault", "short:3000"}, 3000, "応答が途中で止まりました"},
               {{"--fault", "hangup:2000"}, 2000, "接続が切れました"}};
  for (const auto& c : cases) {
    SimProcess board(c.sim);
    const RunResult r = Cli({"--port", board.Path(), "normal-input", "fft", "real", "abs"});
    EXPECT_EQ(r.status, 3) << c.sim[1];
    const auto out = Lines(r.out);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[2], "real: " + std::to_string(c.bytes) + " of 5120 bytes");
    EXPECT_EQ(out[3], "abs: magnitude shown");  // the program goes on
    EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(std::to_string(c.bytes) + " / 5120"), std::string::npos);
    EXPECT_LT(r.seconds, 6.0);  // the wait's bounds, not a hang
  }
}

// A live run against the board at the wire rate: one line per frame, every
// frame whole; run 0 goes on until SIGINT or SIGTERM and then ends normally.
TEST(LiveRun, FramesAtTheWireRateAndASignalEndsRunZeroCleanly) {
  SimProcess board({"--paced"});
  TempDir dir;
  const RunResult r = Cli({"--port", board.Path(), "--average", "3", "--hold", "max", "--csv", dir.Path() + "/l.csv",
                           "run", "5"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const auto lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 5u) << r.out;
  for (std::size_t k = 0; k < 5; ++k) {
    long number = 0;
    long period = 0;
    double hz = 0;
    double dbfs = 0;
    ASSERT_EQ(std::sscanf(lines[k].c_str(), "frame %ld: period %ld ms, peak %lf Hz %lf dBFS", &number, &period, &hz,
                          &dbfs),
              4)
        << lines[k];
    EXPECT_EQ(number, static_cast<long>(k) + 1);
    // The wait for two blocks at 11,520 bytes a second and the pause after "f".
    EXPECT_GT(period, 1000) << lines[k];
    EXPECT_NEAR(hz, 11 * 95.41015625, 1) << lines[k];  // the simulator's coherent tone
    EXPECT_NE(lines[k].find(", real 5120/5120, imag 5120/5120"), std::string::npos) << lines[k];
  }
  EXPECT_EQ(Lines(ReadFile(dir.Path() + "/l.csv"))[0], "bin,frequency_hz,magnitude,re,im,mag,dbfs,avg_mag,max_hold");

  for (const int signal : {SIGINT, SIGTERM}) {
    SimProcess fast({});
    const RunResult stopped = quilvane::test::Run({kCli, "--port", fast.Path(), "--png", dir.Path() + "/p.png", "run", "0", "abs"}, "",
                                  /*signalAfterLines=*/2, signal);
    EXPECT_EQ(stopped.status, 0) << signal << stopped.err;
    const auto frames = Lines(stopped.out);
    ASSERT_GE(frames.size(), 2u);
    for (const std::string& line : frames) EXPECT_EQ(line.rfind("frame ", 0), 0u) << line;  // abs did not run
    EXPECT_EQ(stopped.out.back(), '\n');
    EXPECT_TRUE(fs::exists(dir.Path() + "/p.png"));
    fs::remove(dir.Path() + "/p.png");
  }
}

// A hostile board, case by case, through the program as scripts run it:
// every case ends, with the status and the lines that say what happened,
// and nothing that did not arrive is passed off as having arrived.
TEST(HostileBoard, EachCaseEndsWithWhatHappened) {
  std::vector<int> re(1024, 0);
  std::vector<int> im(1024, 0);
  re[5] = 1000;
  im[7] = 2000;
  TempDir dir;
  std::string zeros;
  for (int k = 0; k < 1024; ++k) zeros += "0000000000000000\n";
  for (const char* name : {"FixedIn.txt", "ram_0_real.txt"}) dir.Write(name, zeros);
  const std::vector<std::string> fetches = {"normal-input", "fft", "real", "imag"};
  const std::vector<std::string> upload = {"test-input", "fft", "real"};
  // Records that look like numbers to a lenient reader, and a carriage
  // return inside one.
  std::string garbled = SpectrumBlock(re);
  const std::string fakes[] = {"GGGG\r", "-000\r", " 0 0\r", "0x00\r", std::string("\0\0\0\0\r", 5), "0\r00\r"};
  for (std::size_t k = 0; k < std::size(fakes); ++k) garbled.replace(k * 5, 5, fakes[k]);
  const std::string picked = "normal-input: A/D input selected";
  const std::string started = "fft: started";
  const struct {
    Hostility how;
    const char* name;
    std::vector<std::string> commands;
    int status;
    std::vector<std::string> out;
    std::string err;               // a line standard error holds
  } cases[] = {
      {Hostility::Short, "short", fetches, 3, {picked, started, "real: 3000 of 5120 bytes", "imag: 3000 of 5120 bytes"},
       "受信: 3000 / 5120 バイト "},
      {Hostility::Late, "late", fetches, 3, {picked, started, "real: 0 of 5120 bytes", "imag: 5120 of 5120 bytes"},
       "note: imag: 5120 stale bytes drained before the fetch, the first 30 30 30 30 0D 30 30 30 30 0D 30 30 30 30 0D 30"},
      {Hostility::Silent, "silent", fetches, 3, {picked, started, "real: 0 of 5120 bytes", "imag: 0 of 5120 bytes"},
       "ターゲットから応答がありませんでした。 "},
      {Hostility::Stalled, "stalled", upload, 3,
       {"test-input: N of 1024 samples sent", started, "real: 0 of 5120 bytes",
        "FFT result (real part) incomplete: 0 of 1024 values arrived"},
       "ターゲットから応答がありませんでした。 "},
      // Records that are not four hex digits and a carriage return are no
      // values: the flood's "AAAAA" is junk, not -21846.
      {Hostility::Flood, "flood", fetches, 3,
       {picked, started, "real: 5120 of 5120 bytes", "FFT result (real part) incomplete: 0 of 1024 values arrived",
        "imag: 5120 of 5120 bytes", "FFT result (imag part) incomplete: 0 of 1024 values arrived"},
       "note: real: 1024 records whose fifth byte is not a carriage return, bins 0, 1, 2, 3, 4, 5, 6, 7, ..."},
      {Hostility::Answers, "garbled records", fetches, 3,
       {picked, started, "real: 5120 of 5120 bytes", "FFT result (real part) incomplete: 1018 of 1024 values arrived",
        "imag: 5120 of 5120 bytes"},
       "note: real: 6 records with digits that are not upper-case hex, bins 0, 1, 2, 3, 4, 5"},
      // Its echo is found before the identification, and never taken as data.
      {Hostility::EchoCommands, "echoes commands", fetches, 3,
       {picked, started, "real: 5120 of 5120 bytes", "FFT result (real part) incomplete: 0 of 1024 values arrived",
        "imag: 5120 of 5120 bytes", "FFT result (imag part) incomplete: 0 of 1024 values arrived"},
       "note: identification reply: 1 byte before the id: 70"},
      {Hostility::JunkAfter, "junk after the real block", fetches, 3,
       {picked, started, "real: 5120 of 5120 bytes", "imag: 0 of 5120 bytes"}, "ターゲットから応答がありませんでした。 "},
      {Hostility::Echo, "echo", fetches, 2, {}, kBoardNotFound[0]},
      {Hostility::Reopen, "reopen", fetches, 3, {picked, started, "real: 1000 of 5120 bytes", "imag: 0 of 5120 bytes"},
       "ターゲットとの接続が切れました。 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostileBoard board(c.how, c.how == Hostility::Answers ? garbled : SpectrumBlock(re), SpectrumBlock(im));
    // The late block is sent when the test sees the give-up: the idle bound
    // is the time the program then drains the line, ample for the test.
    std::vector<std::string> argv = {kCli, "--port", board.Path(), "--fetch-idle", "2000", "--fetch-timeout", "4000"};
    argv.insert(argv.end(), c.commands.begin(), c.commands.end());
    const RunResult r = RunWatched(
        argv,
        [&](pid_t, const RunResult& sofar) {
          // The real block comes once the program has given up on it.
          if (sofar.out.find("real: 0 of 5120 bytes\n") != std::string::npos) board.SendLate();
        },
        dir.Path());
    EXPECT_EQ(r.status, c.status) << r.err;
    auto out = Lines(r.out);
    // How many samples a stalled line takes is the kernel's pty buffer to
    // say (it differs between machines); only that it stopped short is ours.
    int sent = -1;
    if (c.how == Hostility::Stalled && !out.empty() &&
        std::sscanf(out[0].c_str(), "test-input: %d of 1024 samples sent", &sent) == 1 && sent >= 0 && sent < 1024) {
      out[0] = "test-input: N of 1024 samples sent";
    }
    EXPECT_EQ(out, c.out) << r.out;
    const auto err = Lines(r.err);
    EXPECT_NE(std::find(err.begin(), err.end(), c.err), err.end()) << r.err;
  }
}

// A board that trickles its blocks slower than the wait allows: the fetch
// ends at the whole wait's bound with what came, never as a block.
TEST(HostileBoard, ATrickleEndsAtTheWaitsBound) {
  HostileBoard board(Hostility::Trickle, SpectrumBlock({}), SpectrumBlock({}));
  const RunResult r = Cli({"--port", board.Path(), "--fetch-timeout", "1000", "normal-input", "fft", "real"});
  EXPECT_EQ(r.status, 3) << r.err;
  const auto out = Lines(r.out);
  ASSERT_EQ(out.size(), 3u) << r.out;
  long bytes = -1;
  ASSERT_EQ(std::sscanf(out[2].c_str(), "real: %ld of 5120 bytes", &bytes), 1) << out[2];
  EXPECT_GT(bytes, 0);
  EXPECT_LT(bytes, 5120);
  EXPECT_NE(r.err.find("ターゲットからの応答が時間内に終わりませんでした。"), std::string::npos) << r.err;
}

// Whether a terminal is in exclusive use; root opens it either way.
bool Exclusive(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  int exclusive = -1;
  if (fd >= 0) {
    ::ioctl(fd, TIOCGEXCL, &exclusive);
    ::close(fd);
  }
  return exclusive != 0;
}

// A stop cuts a fetch that would otherwise wait ten minutes: the part is
// reported as cut and never verified, the report says so, and the program
// then ends by the signal with the board's line out of exclusive use. When
// the winding up is held (its report goes to a pipe nobody reads), a second
// signal ends the program at once, the line let go as well.
TEST(Stop, ASignalCutsAFetchAndLetsTheLineGo) {
  for (const bool held : {false, true}) {
    SimProcess board({"--fault", "split:2", "--split-gap", "600000"});
    TempDir dir;
    const std::string json = dir.Path() + "/r.json";
    if (held) {
      ASSERT_EQ(::mkfifo(json.c_str(), 0600), 0);
    }
    const std::string fetched = " > " + board.Path() + " 72\n";
    int stops = 0;
    const RunResult r = RunWatched(
        {kCli, "--port", board.Path(), "--fetch-idle", "600000", "--fetch-timeout", "600000", "--trace", "-",
         "--json", json, "normal-input", "fft", "real"},
        [&](pid_t cli, const RunResult& sofar) {
          // Half the block has come in answer to "r": the fetch waits for the rest.
          const std::size_t sent = sofar.err.find(fetched);
          if (stops == 0 && sent != std::string::npos && sofar.err.find(" < ", sent) != std::string::npos) {
            ::kill(cli, SIGINT);
            ++stops;
          }
          // The cut is told; the report waits for a reader that never comes.
          if (held && stops == 1 && sofar.out.find("real: the fetch was cut by a stop\n") != std::string::npos) {
            ::kill(cli, SIGINT);
            ++stops;
          }
        });
    EXPECT_EQ(r.signal, SIGINT) << held << r.err;
    EXPECT_FALSE(Exclusive(board.Path())) << held;
    EXPECT_EQ(stops, held ? 2 : 1);
    EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"normal-input: A/D input selected", "fft: started",
                                                       "real: 2560 of 5120 bytes",
                                                       "real: the fetch was cut by a stop"}));
    if (held) continue;
    const QJsonArray commands = QJsonDocument::fromJson(QByteArray::fromStdString(ReadFile(json)))
                                    .object()["boards"][0]["runs"][0]["commands"]
                                    .toArray();
    ASSERT_EQ(commands.size(), 3);
    EXPECT_TRUE(commands[2]["stopped"].toBool());
    EXPECT_TRUE(commands[2]["verdict"].isNull());
  }
}

// A board that goes away and comes back: a live run with --reconnect goes on
// counting frames; without the board in time it ends with exit 2.
TEST(Reconnect, LiveRunWaitsForTheBoardAndGoesOn) {
  TempDir dir;
  const std::string link = dir.Path() + "/board";
  {
    SimProcess board({"--link", link, "--unplug-after", "1500", "--replug-after", "800"});
    const RunResult r = Cli({"--port", link, "--reconnect", "run", "5"});
    EXPECT_EQ(r.status, 3) << r.err;  // the frame cut by the loss was short
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 7u) << r.out;
    const auto lost = std::find(lines.begin(), lines.end(), "board lost: " + link);
    ASSERT_NE(lost, lines.end()) << r.out;
    ASSERT_NE(lost + 1, lines.end());
    EXPECT_EQ(*(lost + 1), "board back: " + link);
    int expected = 1;
    for (const std::string& line : lines) {
      if (line.rfind("frame ", 0) == 0) {
        EXPECT_EQ(line.rfind("frame " + std::to_string(expected++) + ": ", 0), 0u);
      }
    }
    EXPECT_EQ(expected, 6);
  }
  {
    SimProcess board({"--link", link, "--unplug-after", "1000"});
    const RunResult r = Cli({"--port", link, "--reconnect", "--wait-board", "1", "run", "0"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(Lines(r.out).back(), "board lost: " + link);
    EXPECT_LT(r.seconds, 6.0);
  }
  {
    // Without --reconnect the loss ends the run.
    SimProcess board({"--link", link, "--unplug-after", "1000"});
    const RunResult r = Cli({"--port", link, "run", "0"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("Live run stopped: the line to the board was lost."), std::string::npos) << r.err;
  }
}

// --wait-board: a board that comes later is used; one that never comes gets
// the not-found warning after the wait, and exit 2.
// A board that drops the line in every block and always comes back: the
// live run counts each cut frame as bad across the reconnects, and three in
// a row end it as they would without any loss.
TEST(Reconnect, ABoardThatFailsEveryFrameEndsTheRun) {
  TempDir dir;
  const std::string link = dir.Path() + "/board";
  SimProcess board({"--link", link, "--fault", "hangup:2000"});
  std::size_t losses = 0;
  const RunResult r = RunWatched({kCli, "--port", link, "--reconnect", "--wait-board", "30", "run", "0"},
                                 [&](pid_t, const RunResult& sofar) {
                                   // Each loss, once told, is mended: the cable out and back in.
                                   const auto lines = Lines(sofar.out);
                                   const auto lost = static_cast<std::size_t>(
                                       std::count(lines.begin(), lines.end(), "board lost: " + link));
                                   for (; losses < lost; ++losses) {
                                     board.Signal(SIGUSR1);
                                     board.Signal(SIGUSR2);
                                   }
                                 });
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"board lost: " + link, "board back: " + link,
                                                     "board lost: " + link, "board back: " + link}));
  EXPECT_EQ(Lines(r.err).back(), "Live run stopped: three frames in a row ended without a full block.");
}

TEST(Reconnect, WaitForTheBoardAtStart) {
  TempDir dir;
  const std::string link = dir.Path() + "/board";
  RunResult none = Cli({"--port", link, "--wait-board", "1"});
  EXPECT_EQ(none.status, 2);
  auto err = Lines(none.err);
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err[0], "waiting for the board...");
  EXPECT_EQ(std::vector<std::string>(err.begin() + 1, err.end()), kBoardNotFound);
  EXPECT_GE(none.seconds, 1.0);

  // The board shows up a second after the program starts.
  std::unique_ptr<SimProcess> later;
  std::thread plug([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    later = std::make_unique<SimProcess>(std::vector<std::string>{"--link", link});
  });
  const RunResult found = Cli({"--port", link, "--wait-board", "10", "normal-input"});
  plug.join();
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_EQ(found.err, "waiting for the board...\n");
  EXPECT_EQ(found.out, "normal-input: A/D input selected\n");
}

// The fetch wait's bounds are settings; a pulled cable during a fetch ends
// it at once.
TEST(Reconnect, FetchBoundsAndALossDuringAFetch) {
  SimProcess silent({"--fault", "no-reply"});
  const RunResult quick = Cli({"--port", silent.Path(), "--fetch-idle", "300", "real"});
  EXPECT_EQ(quick.status, 3);
  EXPECT_LT(quick.seconds, 1.5);  // search, 200 ms pause, 300 ms without a byte
  EXPECT_NE(quick.err.find("ターゲットから応答がありませんでした"), std::string::npos) << quick.err;

  TempDir dir;
  const std::string link = dir.Path() + "/board";
  SimProcess late({"--link", link, "--latency", "5000", "--unplug-after", "1200"});
  const RunResult cut = Cli({"--port", link, "--fetch-idle", "8000", "normal-input", "real"});
  EXPECT_EQ(cut.status, 3);
  EXPECT_NE(cut.err.find("接続が切れました"), std::string::npos) << cut.err;
  EXPECT_LT(cut.seconds, 3.0);  // not the 8 s of the idle bound
}

// Four boards at once, one of which gets bin 37 of the real part wrong: the
// right verdict on each, exit 1, and reports that a CI server reads.
TEST(Station, AllBoardsAtOnceWithReports) {
  TempDir data;
  for (const char* name : {"FixedIn.txt", "ram_0_real.txt", "ram_0_imag.txt"}) {
    fs::copy_file(std::string(QUILVANE_SOURCE_DIR) + "/data/" + name, data.Path() + "/" + name);
  }
  TempDir out;
  std::vector<std::unique_ptr<SimProcess>> boards;
  std::vector<std::string> args;
  for (int k = 0; k < 4; ++k) {
    boards.push_back(std::make_unique<SimProcess>(k == 2 ? std::vector<std::string>{"--corrupt", "37"}
                                                         : std::vector<std::string>{}));
    args.insert(args.end(), {"--port", boards.back()->Path()});
  }
  const std::string bad = boards[2]->Path();
  args.insert(args.end(), {"--all", "--data", data.Path(), "--report", out.Path() + "/r.xml", "--json",
                           out.Path() + "/r.json", "test-input", "fft", "real", "imag"});
  const RunResult r = Cli(args);
  EXPECT_EQ(r.status, 1) << r.err;
  const auto lines = Lines(r.out);
  EXPECT_EQ(lines.size(), 4u * 6);
  for (const auto& b : boards) {
    const std::string prefix = "[" + b->Path() + "] ";
    const bool corrupted = b->Path() == bad;
    const std::string verdict = corrupted ? "FFT result (real part) does not match at the line number 38"
                                          : "Congratulation!! FFT result (real part) matches.";
    EXPECT_NE(std::find(lines.begin(), lines.end(), prefix + verdict), lines.end()) << prefix << "\n" << r.out;
    EXPECT_NE(std::find(lines.begin(), lines.end(), prefix + "real: 5120 of 5120 bytes"), lines.end());
  }
  // The time of four boards at once is about that of one: the upload's 52 s.
  EXPECT_LT(r.seconds, 70.0);

  // JUnit: a suite per board, one failure naming the bin.
  QFile xmlFile(QString::fromStdString(out.Path() + "/r.xml"));
  ASSERT_TRUE(xmlFile.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&xmlFile);
  int suites = 0;
  int cases = 0;
  QStringList failures;
  QString failingSuite;
  QString suite;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    if (xml.name() == QLatin1String("testsuite")) {
      ++suites;
      suite = xml.attributes().value("name").toString();
      EXPECT_EQ(xml.attributes().value("tests").toInt(), 4);
      EXPECT_EQ(xml.attributes().value("failures").toInt(), suite.toStdString() == bad ? 1 : 0);
    } else if (xml.name() == QLatin1String("testcase")) {
      ++cases;
      EXPECT_TRUE(xml.attributes().value("classname").startsWith(QLatin1String("quilvane.")));
    } else if (xml.name() == QLatin1String("failure")) {
      failingSuite = suite;
      EXPECT_EQ(xml.attributes().value("message").toString(),
                QString("FFT result (real part) does not match at the line number 38"));
      failures << xml.readElementText().section(QLatin1Char('\n'), 1);
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_EQ(suites, 4);
  EXPECT_EQ(cases, 16);
  EXPECT_EQ(ValidateJUnit(out.Path() + "/r.xml"), "");
  ASSERT_EQ(failures.size(), 1);
  EXPECT_EQ(failingSuite.toStdString(), bad);
  EXPECT_TRUE(failures[0].startsWith("real bin 37: expected ")) << failures[0].toStdString();

  // JSON: the same facts, and it reads back as it was written.
  QFile jsonFile(QString::fromStdString(out.Path() + "/r.json"));
  ASSERT_TRUE(jsonFile.open(QIODevice::ReadOnly));
  QJsonParseError parseError;
  const QJsonDocument doc = QJsonDocument::fromJson(jsonFile.readAll(), &parseError);
  ASSERT_EQ(parseError.error, QJsonParseError::NoError);
  EXPECT_EQ(QJsonDocument::fromJson(doc.toJson(QJsonDocument::Compact)), doc);
  const QJsonArray jsonBoards = doc.object()["boards"].toArray();
  ASSERT_EQ(jsonBoards.size(), 4);
  int mismatchesSeen = 0;
  for (const QJsonValue& b : jsonBoards) {
    const QJsonObject board = b.toObject();
    EXPECT_EQ(board["board_id"].toString(), QString("TWFFT1024"));
    EXPECT_TRUE(board["product"].isNull());
    EXPECT_EQ(board["spectrum"].toObject()["re"].toArray().size(), 1024);
    const QJsonArray commands = board["runs"].toArray()[0].toObject()["commands"].toArray();
    ASSERT_EQ(commands.size(), 4);
    EXPECT_EQ(commands[2].toObject()["bytes"].toInt(), 5120);
    for (const QJsonValue& m : commands[2].toObject()["mismatches"].toArray()) {
      ++mismatchesSeen;
      EXPECT_EQ(board["port"].toString().toStdString(), bad);
      EXPECT_EQ(m.toObject()["bin"].toInt(), 37);
      EXPECT_EQ(m.toObject()["part"].toString(), QString("real"));
    }
  }
  EXPECT_EQ(mismatchesSeen, 1);
}

// --repeat: every board runs the list again and again and ends with its summary.
TEST(Station, RepeatEndsWithASummaryPerBoard) {
  const RunResult r = Cli({"--simulate", "2", "--all", "--repeat", "3", "normal-input", "fft", "real"});
  EXPECT_EQ(r.status, 0) << r.err;
  const auto lines = Lines(r.out);
  EXPECT_EQ(lines.size(), 2u * (3 * 3 + 1));
  int summaries = 0;
  for (const std::string& line : lines) {
    ASSERT_EQ(line.rfind("[/dev/pts/", 0), 0u) << line;
    const std::size_t at = line.find("] summary: ");
    if (at == std::string::npos) continue;
    ++summaries;
    EXPECT_EQ(line.substr(at + 11, 32), "3 runs, 3 passed, 0 failed; norm") << line;
    EXPECT_NE(line.find("; real min "), std::string::npos) << line;
  }
  EXPECT_EQ(summaries, 2);
}

// One vector on three boards at once (each takes the upload's 52 s): the
// model's board is bit-exact; one that rounds ties upwards fails bit-exact
// and passes with a tolerance of 2 LSB. A test case per vector.
TEST(SelfTest, OneVectorBitExactAndWithinATolerance) {
  TempDir dir;
  SimProcess exact({});
  SimProcess halfUp({"--rounding", "half-up"});
  SimProcess halfUpToo({"--rounding", "half-up"});
  const std::string vector = "tone:100.5";
  RunResult results[3];
  std::thread runs[3] = {
      std::thread([&] {
        results[0] = Cli({"--port", exact.Path(), "--vectors", vector, "--report", dir.Path() + "/s.xml", "selftest"});
      }),
      std::thread([&] { results[1] = Cli({"--port", halfUp.Path(), "--vectors", vector, "--mismatches", "selftest"}); }),
      std::thread([&] {
        results[2] =
            Cli({"--port", halfUpToo.Path(), "--vectors", vector, "--tolerance", "2", "--mismatches", "selftest"});
      })};
  for (std::thread& t : runs) t.join();
  EXPECT_EQ(results[0].status, 0) << results[0].err;
  EXPECT_EQ(results[0].out.rfind("selftest tone:100.5: bit-exact, max ", 0), 0u) << results[0].out;
  EXPECT_EQ(results[1].status, 1) << results[1].err;
  EXPECT_NE(results[1].out.find(" mismatches, max "), std::string::npos) << results[1].out;
  // --mismatches: a line per failing bin, as many as the count says.
  const std::vector<std::string> lines = Lines(results[1].out);
  ASSERT_FALSE(lines.empty());
  const int counted = std::stoi(lines[0].substr(std::string("selftest tone:100.5: ").size()));
  EXPECT_EQ(static_cast<int>(lines.size()) - 1, counted);
  for (std::size_t k = 1; k < lines.size(); ++k) {
    EXPECT_TRUE(lines[k].rfind("mismatch: real bin ", 0) == 0 || lines[k].rfind("mismatch: imag bin ", 0) == 0)
        << lines[k];
    EXPECT_NE(lines[k].find(" Hz): expected "), std::string::npos) << lines[k];
  }
  EXPECT_EQ(results[2].status, 0) << results[2].err;
  EXPECT_EQ(results[2].out, results[1].out);  // the same figures; only the verdict differs
  const std::string junit = ReadFile(dir.Path() + "/s.xml");
  EXPECT_NE(junit.find("<testcase classname=\"quilvane." + fs::path(exact.Path()).parent_path().filename().string() +
                       "_" + fs::path(exact.Path()).filename().string() + ".selftest\" name=\"selftest tone:100.5\""),
            std::string::npos)
      << junit;
}

// --write-vector: the sample files of a vector for the classic test mode, with
// no board at all.
TEST(SelfTest, WriteVectorMakesTheSampleFiles) {
  TempDir dir;
  const RunResult r = Cli({"--port", "/nonexistent/ttyACM0", "--write-vector", "impulse:2", dir.Path()});
  EXPECT_EQ(r.status, 0) << r.err;
  const auto input = Lines(ReadFile(dir.Path() + "/FixedIn.txt"));
  ASSERT_EQ(input.size(), 1024u);
  EXPECT_EQ(input[2], "0111111111111111");
  EXPECT_EQ(input[3], "0000000000000000");
  // The model's result for an impulse of 32767: 32 in every bin, turning with the delay.
  const auto real = Lines(ReadFile(dir.Path() + "/ram_0_real.txt"));
  ASSERT_EQ(real.size(), 1024u);
  EXPECT_EQ(real[0], "0000000000100000");
  EXPECT_EQ(Cli({"--write-vector", "impulse:2", dir.Path() + "/missing/dir"}).status, 74);
}

// The whole test-mode run of a user: upload, FFT, both parts verified, magnitude.
TEST(EndToEnd, TestModeRunMatchesTheReferenceFiles) {
  TempDir dir;
  for (const char* name : {"FixedIn.txt", "ram_0_real.txt", "ram_0_imag.txt"}) {
    fs::copy_file(std::string(QUILVANE_SOURCE_DIR) + "/data/" + name, dir.Path() + "/" + name);
  }
  // A wrong value on line 77 of the imaginary reference: that verdict must say so.
  std::string imag = ReadFile(dir.Path() + "/ram_0_imag.txt");
  const std::size_t line77 = 76 * 17;
  imag[line77] = imag[line77] == '0' ? '1' : '0';
  dir.Write("ram_0_imag_bad.txt", imag);

  SimProcess board({});
  const RunResult r = Cli({"--port", board.Path(), "--png", "plot.png", "--csv", "abs.csv", "--peaks", "3",
                           "--mismatches", "test-input", "fft", "real", "imag", "abs"},
                          dir.Path());
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> out = Lines(r.out);
  ASSERT_EQ(out.size(), 10u) << r.out;
  // The reference signal's three tones, largest first.
  EXPECT_EQ(out[7].rfind("peak: bin 20, 1908.203125 Hz (interpolated ", 0), 0u) << out[7];
  EXPECT_EQ(out[8].rfind("peak: bin 50, 4770.5078125 Hz (interpolated ", 0), 0u) << out[8];
  EXPECT_EQ(out[9].rfind("peak: bin 87, 8300.68359375 Hz (interpolated ", 0), 0u) << out[9];
  out.resize(7);
  EXPECT_EQ(out, (std::vector<std::string>{"test-input: 1024 samples sent", "fft: started",
                                           "real: 5120 of 5120 bytes",
                                           "Congratulation!! FFT result (real part) matches.",
                                           "imag: 5120 of 5120 bytes",
                                           "Congratulation!! FFT result (imag part) matches.",
                                           "abs: magnitude shown"}));
  const QImage plot(QString::fromStdString(dir.Path() + "/plot.png"));
  EXPECT_EQ(plot.size(), QSize(480, 160));
  const auto csv = Lines(ReadFile(dir.Path() + "/abs.csv"));
  ASSERT_EQ(csv.size(), 1025u);
  EXPECT_EQ(csv[0], "bin,frequency_hz,magnitude,re,im,mag,dbfs,expected_re,expected_im,mismatch");

  // The board keeps the uploaded samples: verify again against the bad file.
  fs::rename(dir.Path() + "/ram_0_imag_bad.txt", dir.Path() + "/ram_0_imag.txt");
  const RunResult bad = Cli({"--port", board.Path(), "--mismatches", "test-input", "fft", "imag"}, dir.Path());
  EXPECT_EQ(bad.status, 1);
  const auto badOut = Lines(bad.out);
  ASSERT_EQ(badOut.size(), 5u) << bad.out;
  EXPECT_EQ(badOut[3], "FFT result (imag part) does not match at the line number 77");
  EXPECT_EQ(badOut[4].rfind("mismatch: imag bin 76 (7251.171875 Hz): expected ", 0), 0u) << badOut[4];
}

namespace {

// The figures of a "measure:" line, by name.
std::map<std::string, double> MeasureFigures(const std::string& line) {
  std::map<std::string, double> out;
  for (const std::string name : {"fundamental", "SNR", "SINAD", "THD", "SFDR", "ENOB", "noise floor"}) {
    const std::size_t at = line.find(name + " ");
    if (at == std::string::npos) continue;
    // strtod reads "inf" and "-inf" too.
    out[name] = std::strtod(line.c_str() + at + name.size() + 1, nullptr);
  }
  return out;
}

std::vector<std::string> LinesStarting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& line : Lines(text)) {
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  }
  return out;
}

}  // namespace

// The simulator's tone, noise and harmonic come back as the figures they
// imply: SNR from A^2 / (2 rms^2), THD from the harmonic's level.
TEST(Cli, MeasureReadsTheSimulatorsNoiseAndHarmonic) {
  const TempDir dir;
  const std::string coherent = std::to_string(31 * 95.41015625);
  SimProcess board({"--still", "--seed", "3", "--tone", coherent + ":30000", "--noise-rms", "40", "--harmonic", "3:50"});
  const RunResult r = Cli({"--port", board.Path(), "--measure", "--json", dir.Path() + "/m.json", "--report",
                           dir.Path() + "/m.xml", "normal-input", "fft", "real", "imag", "abs", "run", "3"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> lines = LinesStarting(r.out, "measure: ");
  ASSERT_EQ(lines.size(), 4u) << r.out;
  for (const std::string& line : lines) {
    const auto f = MeasureFigures(line);
    // Noise in the neighbours moves the interpolation a little, well within
    // what still counts as coherent.
    EXPECT_NEAR(f.at("fundamental"), 2957.71, 0.05 * 95.41) << line;
    EXPECT_NEAR(f.at("SNR"), 10 * std::log10(30000.0 * 30000.0 / (2 * 40.0 * 40.0)), 1.0) << line;
    EXPECT_NEAR(f.at("THD"), -50.0, 0.5) << line;
    EXPECT_NEAR(f.at("SFDR"), 50.0, 0.5) << line;
  }
  const std::vector<std::string> summary = LinesStarting(r.out, "measure summary: 3 frames, SNR ");
  ASSERT_EQ(summary.size(), 1u) << r.out;
  // The summary follows the run's last frame.
  EXPECT_NE(r.out.find(lines.back() + "\n" + summary.front()), std::string::npos) << r.out;

  const QJsonArray commands = QJsonDocument::fromJson(QByteArray::fromStdString(ReadFile(dir.Path() + "/m.json")))
                                  .object()["boards"][0]["runs"][0]["commands"]
                                  .toArray();
  ASSERT_EQ(commands.size(), 6);
  EXPECT_NEAR(commands[4]["measure"]["thd_dbc"].toDouble(), -50.0, 0.5);
  EXPECT_EQ(commands[4]["measure"]["harmonics"][1]["bin"].toInt(), 93);
  EXPECT_EQ(commands[5]["frames"].toArray().size(), 3);
  EXPECT_EQ(commands[5]["measure_summary"]["frames"].toInt(), 3);
  EXPECT_TRUE(commands[3]["measure"].isUndefined());
  const std::string junit = ReadFile(dir.Path() + "/m.xml");
  EXPECT_NE(junit.find("\nthd_dbc=-5"), std::string::npos) << junit;
  EXPECT_NE(junit.find("\nsnr_db_sd="), std::string::npos) << junit;
  EXPECT_EQ(ValidateJUnit(dir.Path() + "/m.xml"), "") << junit;
}

TEST(Cli, MeasureNamesTheCoherentFrequencyNearAToneBetweenBins) {
  SimProcess board({"--still", "--tone", "1000:16000", "--noise-rms", "5"});
  const RunResult r = Cli({"--port", board.Path(), "--measure", "normal-input", "fft", "real", "imag", "abs"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(LinesStarting(r.out, "measure: fundamental ").size(), 1u) << r.out;
  EXPECT_NE(r.err.find("nearest coherent frequency is 1049.51 Hz, 11 cycles in 1024 samples"), std::string::npos)
      << r.err;
  // Without the imaginary part there is nothing to measure.
  const RunResult half = Cli({"--port", board.Path(), "--measure", "normal-input", "fft", "real", "abs"});
  EXPECT_NE(half.out.find("measure: none (the imaginary part was not fetched)\n"), std::string::npos) << half.out;
}

namespace {

// A store's own answer to PRAGMA integrity_check, past the program's code.
std::string IntegrityCheck(const std::string& path) {
  std::string answer;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
    db.setDatabaseName(QString::fromStdString(path));
    QSqlQuery q(db);
    if (db.open() && q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next()) answer = q.value(0).toString().toStdString();
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("check"));
  return answer;
}

}  // namespace

// Two programs at once, each with sixteen boards on threads of their own,
// all keeping their runs in one SQLite file: every step of every board gets
// in, none is refused as locked.
TEST(ResultsStore, TwoProgramsWithSixteenBoardsEachShareOneFile) {
  TempDir dir;
  const std::string db = dir.Path() + "/h.sqlite";
  // Thirty-two boards at the wire rate on a loaded machine: the fetch waits
  // are made long, so that only the store can fail the runs.
  const std::vector<std::string> argv = {kCli,   "--simulate", "16",  "--all", "--db", db, "--fetch-idle", "30000",
                                         "--fetch-timeout", "120000", "normal-input", "fft", "real", "imag", "run", "3"};
  RunResult results[2];
  std::thread other([&] { results[1] = quilvane::test::Run(argv); });
  results[0] = quilvane::test::Run(argv);
  other.join();
  for (const RunResult& r : results) {
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_EQ(r.err, "");
  }
  const RunResult history = quilvane::test::Run({kCli, "--db", db, "history"});
  ASSERT_EQ(history.status, 0) << history.err;
  const auto runs = Lines(history.out);
  EXPECT_EQ(runs.size(), 32u) << history.out;
  for (std::size_t k = 0; k < runs.size(); ++k) {
    EXPECT_NE(runs[k].find(" -> passed"), std::string::npos) << runs[k];
    const RunResult shown = quilvane::test::Run({kCli, "--db", db, "show", std::to_string(k + 1)});
    EXPECT_EQ(Lines(shown.out).size(), 1u + 8u) << shown.out;  // the run, then each command and frame
  }
  EXPECT_EQ(IntegrityCheck(db), "ok");
}

// A program killed outright in the middle of a live run leaves every frame
// before the last it printed in the store, and a file that is whole.
TEST(ResultsStore, AKilledLiveRunKeepsItsFramesAndTheFileWhole) {
  TempDir dir;
  const std::string db = dir.Path() + "/h.sqlite";
  const RunResult killed = RunWatched({kCli, "--simulate", "--db", db, "run", "0"}, [](pid_t pid, const RunResult& sofar) {
    if (Lines(sofar.out).size() >= 4) ::kill(pid, SIGKILL);
  });
  ASSERT_EQ(killed.signal, SIGKILL);
  const auto printed = Lines(killed.out);
  ASSERT_GE(printed.size(), 4u);
  EXPECT_EQ(IntegrityCheck(db), "ok");

  const RunResult shown = quilvane::test::Run({kCli, "--db", db, "show", "1"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  const auto steps = Lines(shown.out);
  ASSERT_FALSE(steps.empty());
  EXPECT_NE(steps[0].find(" -> unfinished"), std::string::npos) << steps[0];
  // The frames kept are the first ones, in order, each whole.
  std::size_t kept = 0;
  for (std::size_t k = 1; k < steps.size(); ++k) {
    EXPECT_EQ(steps[k].rfind("step " + std::to_string(k) + ": frame " + std::to_string(k) + " -> passed (", 0), 0u)
        << steps[k];
    EXPECT_NE(steps[k].find(", 10240 bytes)"), std::string::npos) << steps[k];
    ++kept;
  }
  EXPECT_GE(kept + 1, printed.size()) << shown.out;
  EXPECT_LE(kept, printed.size()) << shown.out;
}
