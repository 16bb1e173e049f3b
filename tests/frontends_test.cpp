// The same work asked for by the command line, by the window's board thread
// and by a SCPI client is judged once and kept in the results store as the
// same rows, each step at the time it began.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QThread>
#include <atomic>
#include <sstream>

#include "BoardController.h"
#include "BoardId.h"
#include "CliRunner.h"
#include "Instrument.h"
#include "Resources.h"
#include "Store.h"
#include "TestSupport.h"
#include "WindowRecorder.h"

using namespace quilvane;
using namespace quilvane::test;

namespace {

constexpr int kChangedBin = 10;
constexpr int kShortImag = 3000;  // bytes of the imaginary block the board sends

std::vector<int> Ramp() {
  std::vector<int> v(kBinCount);
  for (int b = 0; b < kBinCount; ++b) v[static_cast<std::size_t>(b)] = b - 512;
  return v;
}

std::int64_t Ms(const std::string& iso) {
  return QDateTime::fromString(QString::fromStdString(iso), Qt::ISODateWithMs).toMSecsSinceEpoch();
}

struct Row {
  std::string command;
  std::string outcome;
  std::string verdict;
  std::optional<int> bytes;
  bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Row& r) {
  return out << r.command << " " << r.outcome << " '" << r.verdict << "' " << (r.bytes ? *r.bytes : -1);
}

class FrontEnds : public ::testing::Test {
 protected:
  FrontEnds() : m_cd(m_dir.Path()), m_script(m_board) {
    m_clock.m_board = &m_script;
    m_script.On('r', SpectrumBlock(Ramp()));
    m_script.On('i', SpectrumBlock(Ramp()).substr(0, kShortImag));
  }

  // The golden board's spectrum, kept as run 1: one real bin differs from
  // what the board sends.
  void KeepGolden() {
    std::string why;
    const auto store = ResultStore::Open(m_store, &why);
    ASSERT_TRUE(store) << why;
    BoardRecord board;
    board.port = "golden";
    board.start = NowIso8601();
    const auto run = store->BeginRun(board, "bench", "golden", &why);
    ASSERT_TRUE(run) << why;
    m_golden.re.fetched = m_golden.im.fetched = true;
    m_golden.re.arrived = m_golden.im.arrived = kBinCount;
    for (int b = 0; b < kBinCount; ++b) {
      m_golden.re.values[static_cast<std::size_t>(b)] = m_golden.im.values[static_cast<std::size_t>(b)] = b - 512;
    }
    m_golden.re.values[kChangedBin] += 3;
    CommandRecord step;
    step.command = "imag";
    step.start = board.start;
    ASSERT_TRUE(store->AddStep(*run, 1, step, &m_golden, &why)) << why;
    ASSERT_TRUE(store->EndRun(*run, 0, &why)) << why;
  }

  // The rows of a run, and that each step was kept at the time it began:
  // within [asked, done] of the test's clock, its end no later than done.
  std::vector<Row> Rows(std::int64_t run, const std::vector<std::pair<std::int64_t, std::int64_t>>& times = {}) {
    std::string why;
    const auto store = ResultStore::Open(m_store, &why);
    EXPECT_TRUE(store) << why;
    std::vector<Row> rows;
    const std::vector<StoredStep> steps = store->Steps(run, &why);
    for (std::size_t k = 0; k < steps.size(); ++k) {
      const StoredStep& s = steps[k];
      rows.push_back({s.command, s.outcome, s.verdict, s.bytes});
      if (k < times.size()) {
        const auto [asked, done] = times[k];
        EXPECT_GE(Ms(s.started), asked) << s.command;
        EXPECT_LE(Ms(s.started) + s.durationMs, done) << s.command;
      }
    }
    return rows;
  }

  TempDir m_dir;
  ScopedChdir m_cd;
  PtyPeer m_board;
  ScriptedBoard m_script;
  FakeClock m_clock;
  std::string m_store = m_dir.Path() + "/results.sqlite";
  Spectrum m_golden;
};

}  // namespace

TEST_F(FrontEnds, TheSameWorkIsKeptAsTheSameRows) {
  KeepGolden();
  const std::string differs = "golden: real differs from run 1 step 1 in 1 of 1024 bins (tolerance 0 LSB)";
  const std::vector<Row> expected = {{"normal-input", "passed", "", std::nullopt},
                                     {"fft", "passed", "", std::nullopt},
                                     {"real", "failed", differs, kBlockSize},
                                     {"imag", "error", "", kShortImag}};

  // The command line.
  ProgramArgs args;
  args.ports.ports = {m_board.Path()};
  args.commands = {"normal-input", "fft", "real", "imag"};
  args.db = m_store;
  args.goldenRun = 1;
  args.fetchIdleMs = 200;
  args.fetchTimeoutMs = 2000;
  m_script.Send(std::string(kBoardId));
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(RunCli(args, m_clock, out, err), kExitShortFetch) << err.str();
  EXPECT_EQ(Rows(2), expected);

  // The window's board thread, with the same golden spectrum held.
  {
    NamedPorts ports({m_board.Path()});
    RecordingView view;
    std::vector<std::string> problems;
    auto recorder = std::make_unique<WindowRecorder>(m_store, ports, [&](const std::string& why) { problems.push_back(why); });
    QThread thread;
    auto* controller = new BoardController(view, ports, std::string(kBoardId), {}, {}, {}, std::move(recorder));
    controller->SetGolden(m_golden, "run 1 step 1");
    controller->moveToThread(&thread);
    std::atomic<int> done{0};
    QObject::connect(controller, &BoardController::Done, controller, [&] { ++done; }, Qt::DirectConnection);
    thread.start();
    m_script.Send(std::string(kBoardId));
    QMetaObject::invokeMethod(controller, [controller] { controller->SetFetchBounds(200, 2000); });
    QMetaObject::invokeMethod(controller, &BoardController::Init);
    ASSERT_TRUE(WaitFor([&] { return done.load() == 1; }, 20000));
    std::vector<std::pair<std::int64_t, std::int64_t>> times;
    for (const int id : {IDC_NORMAL_INPUT, IDC_FFT_EXEC, IDC_SPECTRUM_REAL, IDC_SPECTRUM_IMAG}) {
      const int before = done.load();
      const std::int64_t asked = QDateTime::currentMSecsSinceEpoch();
      QMetaObject::invokeMethod(controller, [controller, id] { controller->Click(id); });
      ASSERT_TRUE(WaitFor([&] { return done.load() == before + 1; }, 20000));
      times.emplace_back(asked, QDateTime::currentMSecsSinceEpoch());
    }
    controller->Close();
    thread.quit();
    thread.wait();
    delete controller;  // its recorder ends the run and writes what it queued
    EXPECT_EQ(problems, std::vector<std::string>{});
    EXPECT_EQ(Rows(3, times), expected);
  }

  // A SCPI client, which holds no golden spectrum: the same rows but for the
  // golden's verdict on the real part.
  {
    NamedPorts ports({m_board.Path()});
    RecordingView view;
    CQuilvaneDlg dlg(view, m_clock, ports.Ports(), std::string(kBoardId));
    dlg.SetFetchBounds({200, 2000});
    // The port is new: what the board sent counts from its opening.
    m_script.StartCounting();
    m_script.Send(std::string(kBoardId));
    dlg.InitMainWindow();
    ASSERT_TRUE(dlg.Connected());
    std::vector<std::string> problems;
    {
      remote::Instrument instrument("");
      instrument.SetRecorder(std::make_unique<WindowRecorder>(
          m_store, ports, [&](const std::string& why) { problems.push_back(why); }, "scpi 127.0.0.1:5025"));
      instrument.Execute({"INP:SOUR ADC;INIT;FETC:REAL?;FETC:IMAG?", remote::kNoError}, dlg, ports, true);
    }
    EXPECT_EQ(problems, std::vector<std::string>{});
    std::vector<Row> scpi = expected;
    scpi[2] = {"real", "passed", "", kBlockSize};
    EXPECT_EQ(Rows(4), scpi);
    std::string why;
    const auto store = ResultStore::Open(m_store, &why);
    ASSERT_TRUE(store) << why;
    HistoryFilter filter;
    filter.run = 4;
    const std::vector<StoredRun> runs = store->History(filter, &why);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].commandLine, "scpi 127.0.0.1:5025");
    EXPECT_EQ(runs[0].outcome, "error");
  }
}
