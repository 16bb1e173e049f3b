// The command-line program in-process, against a scripted board and a clock
// that does not sleep: exit statuses, verdict, mismatch and peak lines, CSV.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDateTime>

#include "CliRunner.h"
#include "Measurements.h"
#include "Reference.h"
#include "StoreBackends.h"
#include "TestSupport.h"
#include "Vectors.h"

using namespace quilvane;
using namespace quilvane::test;

namespace {

std::string Reference(const std::vector<int>& values) {
  std::string text;
  for (const int v : values) text += sim::BinaryDigits(static_cast<std::int16_t>(v)) + "\n";
  return text;
}

// A file of the source tree, whole; empty when it is not there.
std::string SourceFile(const std::string& path) {
  std::ifstream in(QUILVANE_SOURCE_DIR "/" + path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// A command that needs no board, run in the process: the lines it prints,
// its status expected to be 0.
std::vector<std::string> OutputOf(const ProgramArgs& args) {
  std::ostringstream out;
  std::ostringstream err;
  InstantClock clock;
  EXPECT_EQ(RunCli(args, clock, out, err), 0) << err.str();
  return Lines(out.str());
}

// The lines of the block a page shows under the comment `marker`: what the
// comment's command prints.
std::vector<std::string> PageBlock(const std::string& page, const std::string& marker) {
  std::ifstream in(QUILVANE_SOURCE_DIR "/" + page);
  std::string line;
  while (std::getline(in, line) && line != marker) {
  }
  std::getline(in, line);
  std::vector<std::string> shown;
  while (std::getline(in, line) && line != "```") shown.push_back(line);
  return shown;
}

class CliRun : public ::testing::Test {
 protected:
  CliRun() : m_cd(m_dir.Path()), m_script(m_board) { m_clock.m_board = &m_script; }

  // Each run searches anew: the identification waits for its probe.
  int Run(std::vector<std::string> commands, ProgramArgs args = {}) {
    // A new port counts from its opening.
    m_script.StartCounting();
    m_script.Send("TWFFT1024");
    args.ports.ports = m_portsBefore;
    args.ports.ports.push_back(m_board.Path());
    args.commands = std::move(commands);
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunCli(args, m_clock, out, err);
    m_out = out.str();
    m_err = err.str();
    return status;
  }

  TempDir m_dir;
  ScopedChdir m_cd;
  PtyPeer m_board;
  ScriptedBoard m_script;
  FakeClock m_clock;
  // Named before the board's, searched first.
  std::vector<std::string> m_portsBefore;
  std::string m_out;
  std::string m_err;
};

const std::vector<int> kRamp = [] {
  std::vector<int> v(1024);
  for (int i = 0; i < 1024; ++i) v[static_cast<std::size_t>(i)] = i - 512;
  return v;
}();

}  // namespace

TEST_F(CliRun, ExitStatusTakesTheWorstInItsOrder) {
  std::vector<int> wrong = kRamp;
  wrong[3] = 0;
  const struct {
    const char* what;
    bool input;
    bool realRef;
    std::string real;
    int status;
  } cases[] = {
      {"all match", true, true, SpectrumBlock(kRamp), 0},
      {"a mismatch", true, true, SpectrumBlock(wrong), 1},
      {"no real reference, and a mismatch", true, false, SpectrumBlock(wrong), 66},
      {"no sample file", false, true, SpectrumBlock(kRamp), 66},
      {"short block and a mismatch", true, true, SpectrumBlock(kRamp).substr(0, 100), 3},
  };
  for (const auto& c : cases) {
    std::remove("FixedIn.txt");
    std::remove("ram_0_real.txt");
    if (c.input) m_dir.Write("FixedIn.txt", Reference(std::vector<int>(1024, 1)));
    if (c.realRef) m_dir.Write("ram_0_real.txt", Reference(kRamp));
    m_dir.Write("ram_0_imag.txt", Reference(wrong));
    m_script.On('r', c.real);
    m_script.On('i', SpectrumBlock(wrong));
    EXPECT_EQ(Run({"test-input", "fft", "real", "imag"}), c.status) << c.what << "\n" << m_err;
  }
}

// A search of many ports says so on stderr, for the one board as for every board.
TEST_F(CliRun, ALongSearchIsNoted) {
  for (int k = 0; k < 65; ++k) m_portsBefore.push_back("/nonexistent/ttyUSB" + std::to_string(k));
  for (const bool all : {false, true}) {
    ProgramArgs args;
    args.all = all;
    EXPECT_EQ(Run({}, args), 0) << all << "\n" << m_err;
    EXPECT_NE(m_out.find(m_board.Path() + "\n"), std::string::npos) << all << "\n" << m_out;
    EXPECT_EQ(m_err, "note: searching 66 serial ports for the board\n") << all;
  }
}

TEST_F(CliRun, VerdictsAndMismatchLines) {
  std::vector<int> imag = kRamp;
  imag[0] = 77;
  imag[1023] = -5;
  m_dir.Write("FixedIn.txt", Reference(kRamp));
  m_dir.Write("ram_0_real.txt", Reference(kRamp));
  m_dir.Write("ram_0_imag.txt", Reference(kRamp));
  m_script.On('r', SpectrumBlock(kRamp));
  m_script.On('i', SpectrumBlock(imag));
  ProgramArgs args;
  args.mismatches = true;
  EXPECT_EQ(Run({"test-input", "fft", "real", "imag"}, args), 1);
  EXPECT_EQ(Lines(m_out), (std::vector<std::string>{
                              "test-input: 1024 samples sent",
                              "fft: started",
                              "real: 5120 of 5120 bytes",
                              "Congratulation!! FFT result (real part) matches.",
                              "imag: 5120 of 5120 bytes",
                              "FFT result (imag part) does not match at the line number 1",
                              "mismatch: imag bin 0 (0 Hz): expected -512, fetched 77",
                              "mismatch: imag bin 1023 (97604.58984375 Hz): expected 511, fetched -5",
                          }));
  // A part whose block came short is not compared, so it lists no mismatch:
  // what it lacks is not the board's wrong value.
  m_script.On('i', SpectrumBlock(imag).substr(0, 5 * 1022));
  EXPECT_EQ(Run({"test-input", "fft", "imag"}, args), 3);
  EXPECT_EQ(Lines(m_out), (std::vector<std::string>{
                              "test-input: 1024 samples sent",
                              "fft: started",
                              "imag: 5110 of 5120 bytes",
                              "FFT result (imag part) incomplete: 1022 of 1024 values arrived",
                          }));
}

// In the JSON a verdict and its mismatch list agree on every command: a
// part that failed lists its bins, one that matched or came short lists
// none, and every command has a list.
TEST_F(CliRun, JsonVerdictsAgreeWithTheirMismatchLists) {
  std::vector<int> imag = kRamp;
  imag[0] = 77;
  imag[1023] = -5;
  for (const char* name : {"FixedIn.txt", "ram_0_real.txt", "ram_0_imag.txt"}) m_dir.Write(name, Reference(kRamp));
  m_script.On('r', SpectrumBlock(kRamp));
  ProgramArgs args;
  args.json = m_dir.Path() + "/r.json";
  const struct {
    std::string imagBlock;
    int status;
    const char* imagOutcome;
    int imagMismatches;
    std::string imagMessage;
  } cases[] = {{SpectrumBlock(imag), 1, "failed", 2, "FFT result (imag part) does not match at the line number 1"},
               {SpectrumBlock(imag).substr(0, 5 * 1022), 3, "error", 0, "the fetch ended after 5110 of 5120 bytes"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.imagOutcome);
    m_script.On('i', c.imagBlock);
    EXPECT_EQ(Run({"test-input", "fft", "real", "imag"}, args), c.status) << m_err;
    std::ifstream in(args.json);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const QJsonArray commands =
        QJsonDocument::fromJson(QByteArray::fromStdString(text))["boards"][0]["runs"][0]["commands"].toArray();
    ASSERT_EQ(commands.size(), 4) << text;
    const struct {
      const char* outcome;
      int mismatches;
    } expected[] = {{"passed", 0}, {"passed", 0}, {"passed", 0}, {c.imagOutcome, c.imagMismatches}};
    for (int k = 0; k < 4; ++k) {
      const QJsonObject command = commands[k].toObject();
      EXPECT_EQ(command["outcome"].toString(), QString(expected[k].outcome)) << k;
      ASSERT_TRUE(command["mismatches"].isArray()) << k;
      EXPECT_EQ(command["mismatches"].toArray().size(), expected[k].mismatches) << k;
    }
    EXPECT_EQ(commands[2]["verdict"].toString().toStdString(), "Congratulation!! FFT result (real part) matches.");
    EXPECT_TRUE(commands[2]["message"].isNull());
    EXPECT_EQ(commands[3]["message"].toString().toStdString(), c.imagMessage);
  }
}

TEST_F(CliRun, PeaksAfterTheMagnitude) {
  std::vector<int> re(1024, 0);
  re[10] = 1000;
  re[29] = re[31] = 1500;
  re[30] = 3000;
  re[600] = 30000;  // beyond the first zone
  m_script.On('r', SpectrumBlock(re));
  m_script.On('i', SpectrumBlock(std::vector<int>(1024, 0)));
  ProgramArgs args;
  args.peaks = 5;
  EXPECT_EQ(Run({"normal-input", "fft", "real", "imag", "abs"}, args), 0) << m_err;
  const auto lines = Lines(m_out);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[5], "peak: bin 30, 2862.3046875 Hz (interpolated 2862.3 Hz), -20.8 dBFS");
  EXPECT_EQ(lines[6], "peak: bin 10, 954.1015625 Hz (interpolated 954.1 Hz), -30.3 dBFS");
}

TEST_F(CliRun, CsvCarriesThePartsTheMagnitudeAndTheReference) {
  std::vector<int> real = kRamp;
  real[2] = 9;
  m_dir.Write("FixedIn.txt", Reference(kRamp));
  m_dir.Write("ram_0_real.txt", Reference(kRamp));
  m_script.On('r', SpectrumBlock(real));
  ProgramArgs args;
  args.csv = m_dir.Path() + "/s.csv";
  EXPECT_EQ(Run({"test-input", "fft", "real"}, args), 1);
  std::ifstream in(args.csv);
  std::stringstream text;
  text << in.rdbuf();
  const auto rows = Lines(text.str());
  ASSERT_EQ(rows.size(), 1025u);
  EXPECT_EQ(rows[0], "bin,frequency_hz,real,re,im,mag,dbfs,expected_re,expected_im,mismatch");
  EXPECT_EQ(rows[1], "0,0,-512,-512,,,,-512,,");
  EXPECT_EQ(rows[3], "2,190.8203125,9,9,,,,-510,,real");
}

TEST_F(CliRun, RunPrintsALinePerFrameAndWritesTheAveragedSpectrum) {
  std::vector<int> re(1024, 0);
  re[30] = 3000;
  re[29] = re[31] = 1500;
  m_script.On('r', SpectrumBlock(re));
  m_script.On('i', SpectrumBlock(std::vector<int>(1024, 0)));
  ProgramArgs args;
  args.csv = m_dir.Path() + "/live.csv";
  args.average = {AverageMode::Linear, 4, 0};
  args.holdMax = true;
  EXPECT_EQ(Run({"run 2"}, args), 0) << m_err;
  EXPECT_EQ(Lines(m_out), (std::vector<std::string>{
                              "frame 1: period 600 ms, peak 2862.3 Hz -20.8 dBFS, real 5120/5120, imag 5120/5120",
                              "frame 2: period 600 ms, peak 2862.3 Hz -20.8 dBFS, real 5120/5120, imag 5120/5120"}));
  std::ifstream in(args.csv);
  std::string header;
  std::getline(in, header);
  EXPECT_EQ(header, "bin,frequency_hz,magnitude,re,im,mag,dbfs,avg_mag,max_hold");

  // A short block makes a bad frame: exit 3, and no modal text per frame.
  m_script.On('i', SpectrumBlock(std::vector<int>(1024, 0)).substr(0, 700));
  EXPECT_EQ(Run({"run 1"}), 3);
  // The short block costs the fetch wait's 2 s idle bound.
  EXPECT_EQ(Lines(m_out).back(), "frame 1: period 2600 ms, peak 2862.3 Hz -20.8 dBFS, real 5120/5120, imag 700/5120");
  EXPECT_EQ(m_err, "");
}

// An output that cannot be written fails with the system's reason before a
// byte goes to the board.
TEST_F(CliRun, UnwritableOutputsFailBeforeTheSearch) {
  TempDir readOnly;
  ASSERT_EQ(::chmod(readOnly.Path().c_str(), 0555), 0);
  m_dir.Write("plain", "not a folder");
  const bool root = ::access(readOnly.Path().c_str(), W_OK) == 0;
  const struct {
    std::string ProgramArgs::*field;
    std::string path;
    const char* reason;
  } cases[] = {
      {&ProgramArgs::png, m_dir.Path() + "/missing/p.png", "No such file or directory"},
      {&ProgramArgs::csv, m_dir.Path(), "Is a directory"},
      {&ProgramArgs::report, readOnly.Path() + "/r.xml", "Permission denied"},
      {&ProgramArgs::json, m_dir.Path() + "/missing/r.json", "No such file or directory"},
      {&ProgramArgs::trace, m_dir.Path() + "/missing/t.trace", "No such file or directory"},
      {&ProgramArgs::rawDir, m_dir.Path() + "/plain/raw", "Not a directory"},
      {&ProgramArgs::csv, m_dir.Path() + "/" + std::string(300, 'x') + ".csv", "File name too long"},
      {&ProgramArgs::trace, m_dir.Path() + "/" + std::string(300, 'x') + ".trace", "File name too long"},
  };
  for (const auto& c : cases) {
    // Root writes anywhere: the permission case says nothing then.
    if (root && std::string(c.reason) == "Permission denied") continue;
    ProgramArgs args;
    args.*c.field = c.path;
    EXPECT_EQ(Run({"normal-input", "fft", "real"}, args), 74) << c.path;
    EXPECT_EQ(m_err, "quilvane-cli: cannot write " + c.path + ": " + c.reason + "\n");
    EXPECT_EQ(m_out, "");
    EXPECT_EQ(m_script.Wire(), "");
  }
  ::chmod(readOnly.Path().c_str(), 0755);
}

// An output that takes the run's result and then cannot hold it says why
// once, and the status is 74; the run itself goes on to its end, and nothing
// is left beside the device.
TEST_F(CliRun, OutputsThatFailAfterTheRunSayWhy) {
  m_script.On('r', SpectrumBlock(kRamp));
  for (std::string ProgramArgs::*field :
       {&ProgramArgs::png, &ProgramArgs::csv, &ProgramArgs::report, &ProgramArgs::json, &ProgramArgs::trace}) {
    ProgramArgs args;
    args.*field = "/dev/full";
    EXPECT_EQ(Run({"normal-input", "fft", "real"}, args), 74) << m_err;
    EXPECT_EQ(m_err, "quilvane-cli: cannot write /dev/full: No space left on device\n");
    EXPECT_EQ(Lines(m_out), (std::vector<std::string>{"normal-input: A/D input selected", "fft: started",
                                                      "real: 5120 of 5120 bytes"}));
  }
  std::vector<std::string> devices = FolderNames("/dev");
  std::erase_if(devices, [](const std::string& n) { return n.find("full") == std::string::npos; });
  EXPECT_EQ(devices, std::vector<std::string>{"full"});
  // A mismatch outweighs the output that failed.
  m_dir.Write("FixedIn.txt", Reference(kRamp));
  m_dir.Write("ram_0_real.txt", Reference(std::vector<int>(1024, 0)));
  ProgramArgs args;
  args.csv = "/dev/full";
  EXPECT_EQ(Run({"test-input", "fft", "real"}, args), 1) << m_err;
  EXPECT_NE(m_err.find("cannot write /dev/full: No space left on device"), std::string::npos) << m_err;
}

// Names are the bytes given, in whatever encoding: each output is the file
// of exactly that name, with nothing beside it.
TEST_F(CliRun, OutputNamesAreTheirBytes) {
  m_script.On('r', SpectrumBlock(kRamp));
  ProgramArgs args;
  args.png = m_dir.Path() + "/p\xE9.png";
  args.csv = m_dir.Path() + "/s\xE9.csv";
  args.report = m_dir.Path() + "/r\xE9.xml";
  args.json = m_dir.Path() + "/r\xE9.json";
  args.trace = m_dir.Path() + "/t\xE9.trace";
  args.rawDir = m_dir.Path() + "/raw\xE9";
  EXPECT_EQ(Run({"normal-input", "fft", "real"}, args), 0) << m_err;
  std::vector<std::string> names = {"p\xE9.png", "s\xE9.csv", "r\xE9.xml", "r\xE9.json", "t\xE9.trace", "raw\xE9"};
  std::sort(names.begin(), names.end());
  EXPECT_EQ(FolderNames(m_dir.Path()), names);
  EXPECT_EQ(FolderNames(args.rawDir), std::vector<std::string>{"real-1.bin"});
}

// At a terminal the upload and the fetch draw an indicator on one line and
// wipe it when done; elsewhere standard error carries none of it.
TEST_F(CliRun, ProgressOnlyAtATerminal) {
  m_dir.Write("FixedIn.txt", Reference(kRamp));
  m_dir.Write("ram_0_real.txt", Reference(kRamp));
  m_script.On('r', SpectrumBlock(kRamp));
  for (const bool terminal : {true, false}) {
    ProgramArgs args;
    args.terminalProgress = terminal;
    Run({"test-input", "fft", "real"}, args);
    if (!terminal) {
      EXPECT_EQ(m_err.find('\r'), std::string::npos);
      continue;
    }
    EXPECT_NE(m_err.find("\rTest Input [###############...............] 512/1024\033[K"), std::string::npos);
    EXPECT_NE(m_err.find("\rSpectrum (Real) [##############################] 5120/5120\033[K"), std::string::npos);
    // Each indicator is wiped, so that what follows starts clean.
    EXPECT_EQ(m_err.substr(m_err.rfind('\r')), "\r\033[K");
  }
}

// The trace holds every byte that went each way, a line per command or test
// line and per read burst, in the form T_MS DIR PORT HEX; --raw keeps each
// block as it came.
TEST_F(CliRun, TraceAndRawBlocksAreTheBytesOnTheWire) {
  m_dir.Write("FixedIn.txt", Reference(kRamp));
  m_dir.Write("ram_0_real.txt", Reference(kRamp));
  std::string block = SpectrumBlock(kRamp);
  block[4] = 'x';  // bin 0 is then no value (exit 3); the raw file keeps the byte
  m_script.On('r', block);
  ProgramArgs args;
  args.trace = m_dir.Path() + "/wire.trace";
  args.rawDir = m_dir.Path() + "/raw";
  EXPECT_EQ(Run({"test-input", "fft", "real", "real"}, args), 3) << m_err;
  std::ifstream in(args.trace);
  std::string sent;
  std::string received;
  int sentLines = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string ms, dir, port, hex;
    fields >> ms >> dir >> port;
    EXPECT_EQ(ms.find_first_not_of("0123456789"), std::string::npos) << line;
    EXPECT_EQ(port, m_board.Path());
    std::string bytes;
    while (fields >> hex) {
      ASSERT_EQ(hex.size(), 2u) << line;
      EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << line;
      bytes += static_cast<char>(std::stoi(hex, nullptr, 16));
    }
    ASSERT_TRUE(dir == ">" || dir == "<") << line;
    if (dir == ">") {
      ++sentLines;
      EXPECT_TRUE(bytes.size() == 1 || (bytes.size() == 6 && bytes[0] == 't')) << line;
    }
    (dir == ">" ? sent : received) += bytes;
  }
  EXPECT_EQ(sent, m_script.Wire());
  EXPECT_EQ(sentLines, 1 + 1024 + 1 + 2);  // probe, test lines, f, r twice
  EXPECT_EQ(received, "TWFFT1024" + block + block);
  for (const char* name : {"real-1.bin", "real-2.bin"}) {
    std::ifstream raw(args.rawDir + "/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << raw.rdbuf();
    EXPECT_EQ(bytes.str(), block) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(args.rawDir + "/imag-1.bin"));
  EXPECT_NE(m_err.find("note: real: 1 record whose fifth byte is not a carriage return, bins 0\n"), std::string::npos)
      << m_err;
}

// --data: the files come from that folder; one that is missing is named as
// it was opened.
TEST_F(CliRun, DataFolderHoldsTheSampleAndReferenceFiles) {
  TempDir data;
  data.Write("FixedIn.txt", Reference(kRamp));
  data.Write("ram_0_real.txt", Reference(kRamp));
  data.Write("ram_0_imag.txt", Reference(kRamp));
  m_script.On('r', SpectrumBlock(kRamp));
  m_script.On('i', SpectrumBlock(kRamp));
  ProgramArgs args;
  args.dataDir = data.Path();
  EXPECT_EQ(Run({"test-input", "fft", "real", "imag"}, args), 0) << m_err;
  const auto lines = Lines(m_out);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[3], "Congratulation!! FFT result (real part) matches.");
  EXPECT_EQ(lines[5], "Congratulation!! FFT result (imag part) matches.");
  std::remove((data.Path() + "/ram_0_imag.txt").c_str());
  EXPECT_EQ(Run({"test-input", "fft", "real", "imag"}, args), 66);
  EXPECT_EQ(m_err, data.Path() + "/ram_0_imag.txtが見つかりません。\n");
}

// A sample or reference file that test mode cannot use whole stops the run
// before the search, so the board hears nothing: not a minute's upload of
// samples nobody chose, not a verdict that blames the board.
TEST_F(CliRun, BadTestModeFilesStopTheRunBeforeTheBoardHearsAByte) {
  std::string garbage = Reference(kRamp);
  garbage.replace(17 * 6, 16, "01010101010101012");
  const struct {
    const char* file;
    std::string contents;
    std::vector<std::string> commands;
    std::string warning;
  } cases[] = {
      {"FixedIn.txt", garbage, {"test-input", "fft", "real"},
       "FixedIn.txt:7: \"01010101010101012\" is not a 16-digit binary value"},
      {"ram_0_real.txt", Reference(kRamp).substr(0, 17 * 500), {"test-input", "fft", "real"},
       "ram_0_real.txt:501: the file ends after 500 of 1024 values"},
      {"ram_0_imag.txt", "", {"test-input", "fft", "imag"}, "ram_0_imag.txt:1: the file ends after 0 of 1024 values"},
  };
  for (const auto& c : cases) {
    for (const char* name : {"FixedIn.txt", "ram_0_real.txt", "ram_0_imag.txt"}) m_dir.Write(name, Reference(kRamp));
    m_dir.Write(c.file, c.contents);
    const std::string wire = m_script.Wire();
    ProgramArgs args;
    args.commands = c.commands;
    args.ports.ports = {m_board.Path()};
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunCli(args, m_clock, out, err), 66) << c.file;
    EXPECT_EQ(err.str(), c.warning + "\n");
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(m_script.Wire(), wire) << c.file;
  }
}

// The full battery against the catalogue of firmware faults, in the process:
// a row per fault, the equivalent fault with its reason, the closing line;
// the faultless model caught by nothing. docs/selftest.md shows this very output.
TEST(Matrix, TheBatteryAgainstEveryFault) {
  ProgramArgs args;
  args.commands = {"selftest-matrix"};
  TempDir dir;
  args.json = dir.Path() + "/m.json";
  const auto lines = OutputOf(args);
  ASSERT_EQ(lines.size(), 1u + 15 + 1 + 1);
  EXPECT_EQ(lines.back(), "matrix: caught 13 of 13 faults; battery board time 732.0 s");
  EXPECT_EQ(lines[lines.size() - 2].rfind("equivalent: no-saturate (", 0), 0u) << lines[lines.size() - 2];
  EXPECT_EQ(lines[1].rfind("none ", 0), 0u);
  EXPECT_EQ(lines[1].substr(lines[1].size() - 2), " -");
  // Every fault caught bit-exact but the one no input can reveal; all but
  // the rounding variants caught even with a tolerance of 2 LSB.
  for (std::size_t k = 2; k < lines.size() - 2; ++k) {
    const std::string& row = lines[k];
    const bool rounding = row.rfind("round-", 0) == 0;
    const bool saturation = row.rfind("no-saturate ", 0) == 0;
    EXPECT_EQ(row.substr(row.size() - 2) == " -", saturation) << row;
    if (!rounding && !saturation) {
      EXPECT_NE(row.find(" caught "), std::string::npos) << row;
    }
  }
  std::ifstream json(args.json);
  std::stringstream text;
  text << json.rdbuf();
  EXPECT_NE(text.str().find("\"caught\": 13"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("\"equivalent\": \"every butterfly result"), std::string::npos) << text.str();

  // The page's table is the matrix's output, line for line.
  EXPECT_EQ(PageBlock("docs/selftest.md", "<!-- quilvane-cli selftest-matrix -->"), lines);
}

// Every fault of the universe on the simulated board, through the self-test
// code, then diagnosed from what the board returned: the quick battery names
// each fault that an input can reveal, alone or in its class, and the one
// class left is the pair no input can tell apart.
TEST(Matrix, QuickDiagnosesEveryFaultOfAll) {
  ProgramArgs args;
  args.commands = {"selftest-matrix"};
  args.faults = "all";
  args.vectors = dsp::QuickBattery();
  args.diagnose = true;
  const auto lines = OutputOf(args);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "diagnosis: named 100 of 102 faults exactly, 2 more within a class of 2 at most");
  // docs/selftest.md shows this closing line.
  EXPECT_EQ(PageBlock("docs/selftest.md",
                      "<!-- quilvane-cli --faults all --vectors quick --diagnose selftest-matrix | tail -n 1 -->"),
            std::vector<std::string>{lines.back()});
  int diagnosed = 0;
  for (const std::string& line : lines) {
    if (line.rfind("diagnosis ", 0) != 0) continue;
    ++diagnosed;
    EXPECT_EQ(line.find(": not named"), std::string::npos) << line;
    if (line.find("in a class") != std::string::npos) {
      EXPECT_TRUE(line.rfind("diagnosis twiddle-conj: ", 0) == 0 || line.rfind("diagnosis imag-negated: ", 0) == 0) << line;
      EXPECT_NE(line.find("(twiddle-conj or imag-negated explain every vector exactly (the battery does not tell them "
                          "apart; no input can: "),
                std::string::npos)
          << line;
    }
  }
  EXPECT_EQ(diagnosed, 102);
}

// --peaks, --average and --hold given without a command that uses them are
// refused rather than dropped without a word.
TEST(Options, ThoseOfAViewNeedTheCommandThatShowsIt) {
  const struct {
    std::vector<std::string> args;
    std::string error;  // empty: accepted
  } cases[] = {
      {{"--peaks", "3", "normal-input", "fft", "real", "imag", "abs"}, ""},
      {{"--peaks", "3", "normal-input", "fft", "real", "imag"}, "--peaks needs abs among the commands"},
      {{"--peaks", "3", "run", "2"}, "--peaks needs abs among the commands"},
      {{"--peaks", "3"}, "--peaks needs abs among the commands"},
      {{"--average", "4", "run", "3"}, ""},
      {{"--average", "exp:0.5", "run", "0"}, ""},
      {{"--average", "4", "fft"}, "--average needs run N among the commands"},
      {{"--average", "exp:0.5", "abs"}, "--average needs run N among the commands"},
      {{"--average", "4", "--simulate", "serve"}, "--average needs run N among the commands"},
      {{"--hold", "max", "run", "5"}, ""},
      {{"--hold", "min", "--hold", "max", "abs"}, "--hold needs run N among the commands"},
      {{"--hold", "max", "selftest"}, "--hold needs run N among the commands"},
      {{"--peaks", "2", "--average", "4", "--hold", "max", "abs", "run", "2"}, ""},
      {{"--limits", "l.json", "run", "2"}, ""},
      {{"--limits", "l.json", "--fundamental", "1000", "abs"}, ""},
      {{"--limits", "l.json", "fft", "real"}, "--limits needs abs or run N among the commands"},
      {{"--limits", "l.json", "--simulate", "serve"}, "--limits needs abs or run N among the commands"},
      {{"--limits", "l.json", "--db", "s.sqlite", "history"}, "--limits needs abs or run N among the commands"},
      {{"--limits", "line 2", "--db", "s.sqlite", "yield"}, ""},
  };
  for (const auto& c : cases) {
    ProgramArgs args;
    std::string error;
    EXPECT_EQ(ParseProgramArgs(c.args, Program::Cli, args, &error), c.error.empty()) << c.args[0] << " " << c.args.back();
    EXPECT_EQ(error, c.error);
  }
}

// Scripts are written from the pages of docs/ and the manual page, so they
// say what --help says: every option it lists, every exit status and the
// order in which the worst wins.
TEST(Docs, SayWhatTheHelpSays) {
  const std::string help = CliUsage();
  const std::string cli = SourceFile("docs/cli.md");
  const std::string exits = SourceFile("docs/exit-status.md");
  const std::string man = SourceFile("packaging/man/quilvane-cli.1.in");
  ASSERT_FALSE(cli.empty());
  ASSERT_FALSE(exits.empty());
  ASSERT_FALSE(man.empty());

  // Qt's expressions: std::regex's GCC 12 headers warn falsely under the
  // sanitizers, where warnings are errors.
  const QString helpText = QString::fromStdString(help);
  std::set<std::string> options;
  for (const QRegularExpressionMatch& m : QRegularExpression(QStringLiteral("--[a-z][a-z-]*")).globalMatch(helpText)) {
    options.insert(m.captured(0).toStdString());
  }
  EXPECT_GT(options.size(), 30u);
  for (const std::string& o : options) {
    EXPECT_NE(cli.find("`" + o), std::string::npos) << o;
    // roff writes a hyphen of an option as \-.
    EXPECT_NE(man.find(QString::fromStdString(o).replace(QLatin1Char('-'), QLatin1String("\\-")).toStdString()),
              std::string::npos)
        << o << " in the manual page";
  }

  const std::size_t from = help.find("Exit status:\n");
  ASSERT_NE(from, std::string::npos);
  const QRegularExpression status(QStringLiteral("^ *([0-9]+)  "));
  std::istringstream lines(help.substr(from));
  std::string line;
  std::size_t statuses = 0;
  while (std::getline(lines, line)) {
    const QRegularExpressionMatch m = status.match(QString::fromStdString(line));
    if (!m.hasMatch()) continue;
    ++statuses;
    const std::string number = m.captured(1).toStdString();
    EXPECT_NE(exits.find("\n| " + number + " |"), std::string::npos) << number;
    EXPECT_NE(man.find("\n.B " + number + "\n"), std::string::npos) << number;
  }
  EXPECT_EQ(statuses, 8u);
  const QRegularExpressionMatch order =
      QRegularExpression(QStringLiteral("With --all, the worst over the boards (\\([0-9, ]+\\))")).match(helpText);
  ASSERT_TRUE(order.hasMatch());
  const std::string worst = order.captured(1).toStdString();
  EXPECT_NE(exits.find(worst), std::string::npos) << worst;
  EXPECT_NE(man.find(worst), std::string::npos) << worst;
}

// The diagnosing plan's last line as docs/selftest.md shows it is the
// program's: the vectors, the board time and the pairs it splits.
TEST(Docs, ShowTheDiagnosingPlansLastLine) {
  ProgramArgs args;
  std::string error;
  ASSERT_TRUE(ParseProgramArgs({"--faults", "all", "--diagnose", "selftest-plan"}, Program::Cli, args, &error)) << error;
  const auto lines = OutputOf(args);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(PageBlock("docs/selftest.md", "<!-- quilvane-cli --faults all --diagnose selftest-plan | tail -n 1 -->"),
            std::vector<std::string>{lines.back()});
}

// --write-vector writes each file whole, and none of the three when one of
// them cannot be written.
TEST(WriteVector, AllThreeFilesOrNone) {
  TempDir dir;
  std::filesystem::create_directory(dir.Path() + "/ram_0_imag.txt");
  ProgramArgs args;
  args.writeVector = "impulse:2";
  args.writeVectorDir = dir.Path();
  InstantClock clock;
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(RunCli(args, clock, out, err), 74);
  EXPECT_EQ(err.str(), "quilvane-cli: cannot write " + dir.Path() + "/ram_0_imag.txt: Is a directory\n");
  EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/FixedIn.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/ram_0_real.txt"));

  std::filesystem::remove(dir.Path() + "/ram_0_imag.txt");
  EXPECT_EQ(RunCli(args, clock, out, err), 0);
  for (const char* name : {"/FixedIn.txt", "/ram_0_real.txt", "/ram_0_imag.txt"}) {
    EXPECT_EQ(std::filesystem::file_size(dir.Path() + name), 1024u * 17) << name;
  }
}

// A number in an option is finite and in its range, and is refused where
// no command given would use it.
TEST(Options, NumbersAreFiniteInRangeAndUsed) {
  const std::string band =
      "--fundamental needs a frequency in the measured band, 190.82 Hz (bin 2) to 48754.59 Hz (bin 511)";
  const struct {
    std::vector<std::string> args;
    std::string error;  // empty: accepted
  } cases[] = {
      {{"--tolerance", "2", "selftest"}, ""},
      {{"--tolerance", "0.5", "--db", "h.sqlite", "--golden", "3", "real"}, ""},
      {{"--tolerance", "inf", "selftest"}, "--tolerance needs a number of LSB from 0 to 65535"},
      {{"--tolerance", "nan", "selftest"}, "--tolerance needs a number of LSB from 0 to 65535"},
      {{"--tolerance", "65536", "selftest"}, "--tolerance needs a number of LSB from 0 to 65535"},
      {{"--tolerance", "2", "real"}, "--tolerance needs selftest among the commands, or --golden"},
      {{"--tolerance", "2", "selftest-matrix"}, "--tolerance needs selftest among the commands, or --golden"},
      {{"--budget", "inf", "selftest-plan"}, "--budget needs a number of seconds"},
      {{"--budget", "60", "selftest"}, "--budget needs selftest-plan among the commands"},
      {{"--diagnose", "selftest"}, ""},
      {{"--diagnose", "selftest-plan"}, ""},
      {{"--diagnose", "real"}, "--diagnose needs selftest, selftest-matrix or selftest-plan among the commands"},
      {{"--cover", "3", "selftest-matrix"}, "--cover needs selftest-plan among the commands"},
      {{"--wait-board", "inf", "real"}, "--wait-board needs a number of seconds"},
      {{"--wait-board", "1e400", "real"}, "--wait-board needs a number of seconds"},
      {{"--average", "exp:nan", "run", "2"}, "--average needs N (2-256) or exp:ALPHA (0-1]"},
      {{"--repeat", "2", "fft", "real"}, ""},
      {{"--repeat", "2", "selftest-plan"}, "--repeat needs board commands to repeat"},
      {{"--repeat", "2"}, "--repeat needs board commands to repeat"},
      {{"--limit", "5", "history"}, ""},
      {{"--limit", "5", "real"}, "--limit needs history"},
      {{"--measure", "--fundamental", "143.2", "abs"}, ""},
      {{"--measure", "--fundamental", "954.1", "abs"}, ""},
      {{"--measure", "--fundamental", "48802", "abs"}, ""},
      {{"--measure", "--fundamental", "5", "abs"}, band},
      {{"--measure", "--fundamental", "95.41", "abs"}, band},
      {{"--measure", "--fundamental", "143.1", "abs"}, band},
      {{"--measure", "--fundamental", "48849", "abs"}, band},
      {{"--measure", "--fundamental", "inf", "abs"}, band},
  };
  for (const auto& c : cases) {
    ProgramArgs args;
    std::string error;
    std::string words;
    for (const std::string& w : c.args) words += w + " ";
    EXPECT_EQ(ParseProgramArgs(c.args, Program::Cli, args, &error), c.error.empty()) << words;
    EXPECT_EQ(error, c.error) << words;
  }
}

// --since is an ISO 8601 date or time, read as the instant it names (local
// time without a zone); anything else is refused, not taken as text.
TEST(Options, SinceIsAnInstant) {
  const auto local = [](int day, int hour, int minute, int ms) {
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute)).addMSecs(ms).toUTC().toString(Qt::ISODateWithMs).toStdString();
  };
  const struct {
    std::string text;
    std::optional<std::string> instant;
  } cases[] = {
      {"2026-12-17", local(17, 0, 0, 0)},
      {"2026-12-17T10:00", local(17, 10, 0, 0)},
      {"2026-12-17 10:00:30.5", local(17, 10, 0, 30500)},
      {"2026-12-17T10:00:00Z", "2026-12-17T10:00:00.000Z"},
      {"2026-12-17T10:00:00,25+01:00", "2026-12-17T09:00:00.250Z"},
      {"2026-12-17T23:30-0100", "2026-12-18T00:30:00.000Z"},
      {"2026-12-17T01:00+05", "2026-12-16T20:00:00.000Z"},
      {"2026-12-31T23:59:59.99951Z", "2027-01-01T00:00:00.000Z"},
      {"garbage", std::nullopt},
      {"yesterday", std::nullopt},
      {"12/17/2026", std::nullopt},
      {"2026-13-45", std::nullopt},
      {"2026-02-29", std::nullopt},
      {"2026-12-17T24:00", std::nullopt},
      {"2026-12-17T10:60", std::nullopt},
      {"2026-12-17T10:00+24:00", std::nullopt},
      {"2026-12-17T10:00:00Zjunk", std::nullopt},
      {"2026-12-17Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SinceInstant(c.text), c.instant) << c.text;
    ProgramArgs args;
    std::string error;
    EXPECT_EQ(ParseProgramArgs({"history", "--since", c.text}, Program::Cli, args, &error), c.instant.has_value())
        << c.text;
    if (!c.instant && !c.text.empty()) {
      EXPECT_EQ(error,
                "--since needs an ISO 8601 date or time: 2026-12-17, 2026-12-17T10:00, 2026-12-17T10:00:00+01:00");
    }
  }
}

// The plan in the process, a vector per line and the plan; --budget keeps it
// within the board time given and names the fault left short.
TEST(Plan, ChosenInTheProcessWithinTheBudget) {
  struct Case {
    std::vector<std::string> args;
    std::string last;
  };
  for (const Case& c :
       {Case{{"--faults", "catalogue", "--cover", "1"},
             "plan: tone:0.65; catches 13 of 13 faults, each at least 1 times; board time 52.3 s"},
        Case{{"--faults", "all", "--budget", "120"},
             "plan: tone:1.25,tone:0.9; catches 101 of 102 faults, each at least 2 times; board time 104.6 s"}}) {
    ProgramArgs args;
    std::string error;
    std::vector<std::string> words = c.args;
    words.emplace_back("selftest-plan");
    ASSERT_TRUE(ParseProgramArgs(words, Program::Cli, args, &error)) << error;
    std::ostringstream out;
    std::ostringstream err;
    InstantClock clock;
    EXPECT_EQ(RunCli(args, clock, out, err), 0) << err.str();
    const auto lines = Lines(out.str());
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.back(), c.last);
    EXPECT_EQ(lines[lines.size() - 2].rfind(c.args[3] == "1" ? "equivalent: no-saturate (" : "uncovered: ", 0), 0u)
        << lines[lines.size() - 2];
    // The vector lines name the plan's vectors in its order.
    const std::string first = c.last.substr(6, c.last.find_first_of(",;") - 6);
    EXPECT_EQ(lines.front().rfind("vector " + first + ": catches ", 0), 0u) << lines.front();
  }
}

// --db keeps every step of a run as it ends, in an SQLite file or on a
// PostgreSQL server; history, show and export read it back without a board.
class CliStore : public CliRun, public ::testing::WithParamInterface<std::string> {};
INSTANTIATE_TEST_SUITE_P(Backends, CliStore, ::testing::Values(test::kSqlite, test::kPostgres),
                         [](const ::testing::TestParamInfo<std::string>& backend) { return backend.param; });

TEST_P(CliStore, ARunKeptInTheStoreIsReadBack) {
  const std::string where = test::FreshStore(GetParam(), m_dir.Path());
  if (where.empty()) GTEST_SKIP() << "no PostgreSQL server: ctest starts one for these tests";
  std::vector<int> re(1024, 0);
  re[10] = 1000;
  m_script.On('r', SpectrumBlock(re));
  m_script.On('i', SpectrumBlock(std::vector<int>(1024, 0)).substr(0, 500));
  ProgramArgs args;
  args.db = where;
  args.commandLine = "quilvane-cli normal-input fft real imag abs";
  EXPECT_EQ(Run({"normal-input", "fft", "real", "imag", "abs"}, args), 3) << m_err;

  const auto ask = [&](ProgramArgs q) {
    q.db = args.db;
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunCli(q, m_clock, out, err);
    m_out = out.str();
    m_err = err.str();
    return status;
  };
  ProgramArgs history;
  history.query = "history";
  EXPECT_EQ(ask(history), 0) << m_err;
  const auto lines = Lines(m_out);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("run 1: ", 0), 0u);
  EXPECT_NE(lines[0].find(" " + m_board.Path() + " - quilvane-cli normal-input fft real imag abs -> error"),
            std::string::npos)
      << lines[0];

  ProgramArgs show;
  show.query = "show";
  show.queryRun = 1;
  EXPECT_EQ(ask(show), 0) << m_err;
  const auto steps = Lines(m_out);
  ASSERT_EQ(steps.size(), 6u) << m_out;
  EXPECT_EQ(steps[3].rfind("step 3: real -> passed (", 0), 0u) << steps[3];
  EXPECT_NE(steps[4].find("step 4: imag -> error ("), std::string::npos) << steps[4];
  EXPECT_NE(steps[4].find(", 500 bytes)"), std::string::npos) << steps[4];

  ProgramArgs exported;
  exported.query = "export";
  exported.queryRun = 1;
  exported.csv = m_dir.Path() + "/stored.csv";
  EXPECT_EQ(ask(exported), 0) << m_err;
  std::ifstream csv(exported.csv);
  std::string header;
  std::string bin0;
  std::getline(csv, header);
  for (int k = 0; k <= 10; ++k) std::getline(csv, bin0);
  EXPECT_EQ(bin0.rfind("10,", 0), 0u) << bin0;
  EXPECT_NE(bin0.find(",1000,"), std::string::npos) << bin0;

  show.queryRun = 7;
  EXPECT_EQ(ask(show), 66);
  EXPECT_EQ(m_err, "quilvane-cli: " + args.db + ": no run 7\n");
  if (GetParam() != test::kSqlite) return;
  ProgramArgs missing = history;
  missing.db = m_dir.Path() + "/none.sqlite";
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(RunCli(missing, m_clock, out, err), 66);
  EXPECT_EQ(err.str(), "quilvane-cli: " + missing.db + ": No such file or directory\n");
  EXPECT_FALSE(std::filesystem::exists(missing.db));
  // Asking writes nothing: a file that holds no store is not made one.
  ProgramArgs empty = history;
  empty.db = m_dir.Path() + "/empty.sqlite";
  m_dir.Write("empty.sqlite", "");
  std::ostringstream emptyErr;
  EXPECT_EQ(RunCli(empty, m_clock, out, emptyErr), 66);
  EXPECT_EQ(emptyErr.str(), "quilvane-cli: " + empty.db + ": no schema version: not a Quilvane results store\n");
  EXPECT_EQ(std::filesystem::file_size(empty.db), 0u);
}

// selftest --diagnose keeps the diagnosis with its run, and show prints it
// after the steps, line for line as the run printed it.
TEST_P(CliStore, ADiagnosisIsKeptWithItsRunAndShown) {
  const std::string where = test::FreshStore(GetParam(), m_dir.Path());
  if (where.empty()) GTEST_SKIP() << "no PostgreSQL server: ctest starts one for these tests";
  // A board whose FFT returns nothing but zeros.
  m_script.On('r', SpectrumBlock(std::vector<int>(1024, 0)));
  m_script.On('i', SpectrumBlock(std::vector<int>(1024, 0)));
  ProgramArgs args;
  args.db = where;
  args.diagnose = true;
  args.vectors = {"tone:1.25", "nyquist"};
  args.commandLine = "quilvane-cli --diagnose --vectors tone:1.25,nyquist selftest";
  EXPECT_EQ(Run({"selftest"}, args), 1) << m_err;
  std::vector<std::string> printed;
  for (const std::string& line : Lines(m_out)) {
    if (line.rfind("diagnosis: ", 0) == 0) printed.push_back(line);
  }
  ASSERT_FALSE(printed.empty()) << m_out;
  EXPECT_EQ(printed.front(), "diagnosis: no fault of the universe explains the board") << m_out;

  ProgramArgs show;
  show.query = "show";
  show.queryRun = 1;
  show.db = where;
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(RunCli(show, m_clock, out, err), 0) << err.str();
  const auto lines = Lines(out.str());
  ASSERT_EQ(lines.size(), 1 + args.vectors.size() + printed.size()) << out.str();
  EXPECT_EQ(lines[2].rfind("step 2: selftest nyquist -> failed (", 0), 0u) << lines[2];
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()), printed);
}

// A server URL's password is never repeated, and a port that cannot be one
// is a usage error before any board is searched or store asked.
TEST_F(CliRun, AStoreUrlIsShownWithoutItsPasswordAndNeedsAPort) {
  m_script.On('r', SpectrumBlock(kRamp));
  ProgramArgs args;
  args.db = "postgresql://postgres:s3cret@127.0.0.1:1/none";
  EXPECT_EQ(Run({"normal-input", "fft", "real"}, args), 74);
  EXPECT_EQ(m_err, "quilvane-cli: cannot keep the run in postgresql://postgres:***@127.0.0.1:1/none: "
                   "postgresql://postgres:***@127.0.0.1:1/none: a password does not belong in the URL; put it in "
                   "~/.pgpass\n");
  args.query = "history";
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(RunCli(args, m_clock, out, err), 66);
  EXPECT_EQ(err.str(), "quilvane-cli: postgresql://postgres:***@127.0.0.1:1/none: a password does not belong in the "
                       "URL; put it in ~/.pgpass\n");
  for (const char* port : {"99999", "0", "65536", "x"}) {
    SCOPED_TRACE(port);
    ProgramArgs bad;
    bad.db = std::string("postgresql://postgres:s3cret@127.0.0.1:") + port + "/none";
    EXPECT_EQ(Run({"normal-input", "fft", "real"}, bad), 64);
    EXPECT_EQ(m_out, "");
    EXPECT_EQ(m_err, std::string("quilvane-cli: postgresql://postgres:***@127.0.0.1:") + port + "/none: port " + port +
                         " is not a number from 1 to 65535\nTry 'quilvane-cli --help' for more information.\n");
  }
}

// --golden holds each fetched part against the spectrum a stored run kept:
// a bin further than the tolerance fails with the bins named; what the
// golden run did not keep is named before any board is searched.
TEST_F(CliRun, GoldenRunHoldsEachPartAgainstTheKeptOne) {
  std::vector<int> re(1024, 0);
  re[10] = 1000;
  const std::vector<int> im(1024, 7);
  m_script.On('r', SpectrumBlock(re));
  m_script.On('i', SpectrumBlock(im));
  ProgramArgs keep;
  keep.db = m_dir.Path() + "/h.sqlite";
  const std::vector<std::string> fetches = {"normal-input", "fft", "real", "imag"};
  ASSERT_EQ(Run(fetches, keep), 0) << m_err;
  // Run 2 kept an imaginary part that came short: 500 values.
  m_script.On('i', SpectrumBlock(im).substr(0, 2500));
  ASSERT_EQ(Run(fetches, keep), 3) << m_err;
  m_script.On('i', SpectrumBlock(im));

  re[10] = 1003;
  m_script.On('r', SpectrumBlock(re));
  const std::string shortGolden = "quilvane-cli: golden: run 2 step 4 kept 500 of 1024 values of the imag part";
  const struct {
    std::string golden;
    bool partial;
    double tolerance;
    int status;
    std::vector<std::string> lines;  // after the fetch lines
    std::string err;
  } cases[] = {
      {"1", false, -1, 1,
       {"golden: real differs from run 1 step 4 in 1 of 1024 bins (tolerance 0 LSB)",
        "mismatch: real bin 10 (954.1015625 Hz): expected 1000, fetched 1003",
        "golden: imag matches run 1 step 4 (tolerance 0 LSB)"},
       ""},
      {"1:4", false, 3, 0,
       {"golden: real matches run 1 step 4 (tolerance 3 LSB)", "golden: imag matches run 1 step 4 (tolerance 3 LSB)"},
       ""},
      {"1:3", false, 3, 66,
       {"golden: real matches run 1 step 3 (tolerance 3 LSB)", "golden: run 1 step 3 kept no imag part to compare with"},
       ""},
      // The bins a short golden part lacks are never compared as anything:
      // it is compared on what it holds when the user asks, and refused
      // otherwise (below).
      {"2", true, -1, 1,
       {"golden: real differs from run 2 step 4 in 1 of 1024 bins (tolerance 0 LSB)",
        "mismatch: real bin 10 (954.1015625 Hz): expected 1000, fetched 1003",
        "golden: imag matches run 2 step 4 on 500 of 1024 bins (tolerance 0 LSB)"},
       ""},
      {"1:2", false, 0, 66, {}, "quilvane-cli: " + keep.db + ": run 1 step 2 kept no spectrum\n"},
      {"1:9", false, 0, 66, {}, "quilvane-cli: " + keep.db + ": run 1 has no step 9\n"},
      {"9", false, 0, 66, {}, "quilvane-cli: " + keep.db + ": no run 9\n"},
      {"2", false, 0, 66, {}, shortGolden + " (--golden-partial compares those alone)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    ProgramArgs args;
    ASSERT_TRUE(ParseProgramArgs({"--golden", c.golden}, Program::Cli, args, nullptr));
    args.goldenPartial = c.partial;
    args.db = keep.db;
    args.tolerance = c.tolerance;
    EXPECT_EQ(Run(fetches, args), c.status) << m_err;
    if (c.partial) {
      EXPECT_EQ(m_err, shortGolden + ": only those are compared\n");
    }
    std::vector<std::string> golden;
    for (const std::string& line : Lines(m_out)) {
      if (line.rfind("golden: ", 0) == 0 || line.rfind("mismatch: ", 0) == 0) golden.push_back(line);
    }
    EXPECT_EQ(golden, c.lines) << m_out;
    if (!c.err.empty()) {
      EXPECT_EQ(m_err, c.err);
      EXPECT_EQ(m_out, "");  // no board was searched
    }
  }
  ProgramArgs storeless;
  ASSERT_TRUE(ParseProgramArgs({"--golden", "1"}, Program::Cli, storeless, nullptr));
  EXPECT_EQ(Run(fetches, storeless), 64);
  EXPECT_EQ(m_err,
            "quilvane-cli: --golden needs --db or QUILVANE_DB\nTry 'quilvane-cli --help' for more information.\n");
  for (const char* bad : {"0", "x", "1:", "1:0", "1:x", "-1"}) {
    ProgramArgs refused;
    EXPECT_FALSE(ParseProgramArgs({"--golden", bad}, Program::Cli, refused, nullptr)) << bad;
  }
}

// A store that cannot be opened is named with the reason; the board's run
// still goes on, and ends with 74, since its results were not kept.
TEST_F(CliRun, AStoreThatCannotBeOpenedIsNamedAndTheRunGoesOn) {
  m_script.On('r', SpectrumBlock(kRamp));
  m_dir.Write("text.sqlite", "not a database at all, just text that goes on for a while.......");
  for (const std::string& where : {m_dir.Path() + "/no/such/folder/h.sqlite", m_dir.Path() + "/text.sqlite",
                                   std::string("postgresql://postgres@127.0.0.1:1/none")}) {
    SCOPED_TRACE(where);
    ProgramArgs args;
    args.db = where;
    EXPECT_EQ(Run({"normal-input", "fft", "real"}, args), 74);
    EXPECT_EQ(Lines(m_out).back(), "real: 5120 of 5120 bytes");
    const std::string said = "quilvane-cli: cannot keep the run in " + where + ": " + where + ": ";
    EXPECT_EQ(m_err.rfind(said, 0), 0u) << m_err;
    EXPECT_GT(m_err.size(), said.size() + 1) << m_err;
    EXPECT_EQ(std::count(m_err.begin(), m_err.end(), '\n'), 1) << m_err;  // said once
  }
}

namespace {

// The fake clock, and a SIGINT as a person would send it once the board has
// been asked for the real part.
class InterruptingClock final : public IClock {
 public:
  InterruptingClock(FakeClock& inner, ScriptedBoard& board) : m_inner(inner), m_board(board) {}
  void Sleep(int ms) override { m_inner.Sleep(ms); }
  std::int64_t NowMs() override { return m_inner.NowMs(); }
  bool WaitForInput(CComPort& port, int ms) override {
    if (!m_raised && m_board.Wire().find('r') != std::string::npos) {
      m_raised = true;
      ::raise(SIGINT);
    }
    return m_inner.WaitForInput(port, ms);
  }
  bool Cancelled() const override { return m_inner.Cancelled(); }

 private:
  FakeClock& m_inner;
  ScriptedBoard& m_board;
  bool m_raised = false;
};

}  // namespace

// A run that a stop ended before any frame came whole checked nothing: it is
// skipped, never passed, in the JSON report and the JUnit one.
TEST_F(CliRun, RunZeroStoppedBeforeAnyWholeFrameIsSkipped) {
  ProgramArgs args;
  args.json = m_dir.Path() + "/r.json";
  args.report = m_dir.Path() + "/r.xml";
  InterruptingClock clock(m_clock, m_script);
  m_script.StartCounting();
  m_script.Send("TWFFT1024");
  args.ports.ports = {m_board.Path()};
  args.commands = {"run 0"};
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(RunCli(args, clock, out, err), 0) << err.str();
  EXPECT_EQ(out.str(), "frame 1: cut by a stop, not counted\n");
  std::ifstream json(args.json);
  std::stringstream text;
  text << json.rdbuf();
  const QJsonObject command = QJsonDocument::fromJson(QByteArray::fromStdString(text.str()))
                                  .object()["boards"][0]["runs"][0]["commands"][0]
                                  .toObject();
  EXPECT_EQ(command["outcome"].toString(), "skipped");
  EXPECT_TRUE(command["stopped"].toBool());
  EXPECT_EQ(command["message"].toString(), "stopped before any whole frame");
  std::ifstream xml(args.report);
  std::stringstream junit;
  junit << xml.rdbuf();
  EXPECT_NE(junit.str().find("<skipped message=\"stopped before any whole frame\""), std::string::npos) << junit.str();
}

// A limits file that is not one stops the run before the board hears a byte.
TEST_F(CliRun, ALimitsFileThatIsNotOneStopsTheRunBeforeTheBoardHearsAByte) {
  const struct {
    const char* contents;
    std::string error;
  } cases[] = {
      {"{\"name\": \"a\", \"version\": \"1\",\n \"limits\": {\"snr\": {\"low\": 60}}}", "limits.snr: unknown measurement"},
      {"{\"name\": \"a\",\n \"version\": \"1\" \"limits\": {}}", "line 2, column 18: unterminated object"},
      {nullptr, "No such file or directory"},
  };
  for (const auto& c : cases) {
    const std::string path = m_dir.Path() + "/limits.json";
    std::remove(path.c_str());
    if (c.contents != nullptr) m_dir.Write("limits.json", c.contents);
    const std::string wire = m_script.Wire();
    ProgramArgs args;
    args.limits = path;
    args.commands = {"normal-input", "fft", "real", "imag", "abs"};
    args.ports.ports = {m_board.Path()};
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunCli(args, m_clock, out, err), 66) << c.error;
    EXPECT_EQ(err.str(), "quilvane-cli: " + path + ": " + c.error + "\n");
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(m_script.Wire(), wire) << c.error;
  }
}

// Limits judge the magnitude: a figure outside them fails the step (exit 1),
// one in its marginal band passes and says so; the report and the store keep
// the unit, the station, the operator, the limits and each figure's outcome.
TEST_P(CliStore, LimitsJudgeTheMagnitudeAndTheStoreKeepsThem) {
  const std::string where = test::FreshStore(GetParam(), m_dir.Path());
  if (where.empty()) GTEST_SKIP() << "no PostgreSQL server: ctest starts one for these tests";
  const ToneBlocks tone = Tone();
  m_script.On('r', tone.real);
  m_script.On('i', tone.imag);
  const Measurement m = *Measure(tone.spectrum).measurement;
  const std::string snr = Figure(m.snrDb);
  const struct {
    std::string limits;
    int status;
    std::string line;
    std::string outcome;
    std::string message;
  } cases[] = {
      {"\"snr_db\": {\"low\": 200}", 1, "limit: snr_db " + snr + " dB < 200 dB failed", "failed",
       "SNR " + snr + " dB below its low limit 200 dB"},
      {"\"snr_db\": {\"low\": 1, \"marginal_low\": 200}", 0, "limit: snr_db " + snr + " dB < 200 dB marginal", "marginal",
       "SNR " + snr + " dB within its marginal band below 200 dB"},
  };
  for (const auto& c : cases) {
    m_dir.Write("limits.json", "{\"name\": \"line 2\", \"version\": \"7\", \"limits\": {" + c.limits + "}}");
    ProgramArgs args;
    args.db = where;
    args.limits = m_dir.Path() + "/limits.json";
    args.dut = "B-17";
    args.station = "bench 2";
    args.operatorName = "Ann";
    args.json = m_dir.Path() + "/report.json";
    EXPECT_EQ(Run({"normal-input", "fft", "real", "imag", "abs"}, args), c.status) << m_err;
    const auto lines = Lines(m_out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2].rfind("measure: fundamental ", 0), 0u) << m_out;
    EXPECT_EQ(lines.back(), c.line);

    std::ifstream in(args.json);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const QJsonObject board = QJsonDocument::fromJson(QByteArray::fromStdString(text))["boards"][0].toObject();
    EXPECT_EQ(board[QStringLiteral("dut")].toString(), QStringLiteral("B-17"));
    EXPECT_EQ(board[QStringLiteral("station")].toString(), QStringLiteral("bench 2"));
    EXPECT_EQ(board[QStringLiteral("operator")].toString(), QStringLiteral("Ann"));
    EXPECT_EQ(board[QStringLiteral("limits")][QStringLiteral("name")].toString(), QStringLiteral("line 2"));
    const QJsonObject abs = board[QStringLiteral("runs")][0][QStringLiteral("commands")][4].toObject();
    EXPECT_EQ(abs[QStringLiteral("outcome")].toString().toStdString(), c.status == 0 ? "passed" : "failed");
    EXPECT_EQ(abs[QStringLiteral("message")].toString().toStdString(), c.message);
    EXPECT_EQ(abs[QStringLiteral("marginal")].toBool(), c.status == 0);
    EXPECT_EQ(abs[QStringLiteral("measure")][QStringLiteral("limits")][0][QStringLiteral("outcome")].toString().toStdString(),
              c.outcome);
  }
  const auto runs = test::Rows(where, "SELECT dut, station, operator, limits_name, limits_version, length(limits_hash), "
                                      "outcome FROM runs ORDER BY id");
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0], (std::vector<std::string>{"B-17", "bench 2", "Ann", "line 2", "7", "64", "failed"}));
  EXPECT_EQ(runs[1].back(), "passed");
  const auto figures = test::Rows(where, "SELECT m.name, m.low, m.marginal_low, m.outcome FROM measurements m "
                                         "JOIN steps s ON s.id = m.step WHERE m.name IN ('snr_db', 'thd_dbc') "
                                         "ORDER BY s.run, m.name");
  ASSERT_EQ(figures.size(), 4u);
  EXPECT_EQ(figures[0], (std::vector<std::string>{"snr_db", "200", "NULL", "failed"}));
  EXPECT_EQ(figures[1], (std::vector<std::string>{"thd_dbc", "NULL", "NULL", "NULL"}));
  EXPECT_EQ(figures[2], (std::vector<std::string>{"snr_db", "1", "200", "marginal"}));
}
