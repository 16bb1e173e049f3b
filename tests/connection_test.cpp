// The window and a board that comes and goes: lost in each phase, found
// again by itself, cancelled handlers. Offscreen, with the simulated board
// in the process.
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QAction>
#include <QRegularExpression>
#include <QTimer>

#include "AnalysisPanel.h"
#include "BoardLink.h"
#include "ConnectionDialogs.h"
#include "MainWindow.h"
#include "PtyBoard.h"
#include "Reference.h"
#include "TestSupport.h"
#include "WindowSupport.h"
#include "Translate.h"

using namespace quilvane;
using namespace quilvane::test;

namespace {

const std::string kId = "TWFFT1024";

// An upload's worth of samples in the working directory.
void WriteSamples(const TempDir& dir) {
  std::string samples;
  for (int i = 0; i < 1024; ++i) samples += sim::BinaryDigits(static_cast<std::int16_t>(i)) + "\n";
  dir.Write("FixedIn.txt", samples);
}

// A shown window on the simulated board, every warning kept and dismissed.
struct Session {
  Session() {
    std::string error;
    EXPECT_TRUE(link.Prepare(PortChoice{{}, true}, kId, &error)) << error;
    window = std::make_unique<QuilvaneWindow>(link, kId);
    dismisser = std::make_unique<WarningDismisser>(*window);
    bool ready = false;
    QObject::connect(window.get(), &QuilvaneWindow::Ready, window.get(), [&] { ready = true; });
    window->Start();
    EXPECT_TRUE(WaitFor([&] { return ready && window->Connected(); }, 5000));
    window->show();
  }
  sim::PtyBoard& Board() { return *link.Simulator(); }
  QString Status() const { return window->StatusText(); }

  // Pulls the cable; true when the window has closed the port, named it with
  // the time in the status line and the notes and turned every button off,
  // Run too, within a second and a half.
  bool Unplug() {
    const QString port = QString::fromStdString(Board().DevicePath());
    Board().Unplug();
    const QRegularExpression said("^\\d\\d:\\d\\d:\\d\\d board lost on " + QRegularExpression::escape(port));
    return WaitFor([&] { return !window->Connected() && window->Watching(); }, 1500) &&
           said.match(Status()).hasMatch() && LastNote().endsWith("  board lost on " + port) &&
           States(*window) == Row(ButtonRow::NoBoard) && !window->RunAction()->isEnabled() &&
           !window->Panel()->RunButton()->isEnabled();
  }
  QString LastNote() const {
    QListWidget* notes = window->Panel()->Notes();
    return notes->count() == 0 ? QString() : notes->item(notes->count() - 1)->text();
  }
  // Puts it back; the time until the window is connected again, in ms.
  qint64 Replug() {
    std::string error;
    EXPECT_TRUE(Board().Replug(&error)) << error;
    QElapsedTimer t;
    t.start();
    if (!WaitFor([&] { return window->Connected(); }, 5000)) return -1;
    return t.elapsed();
  }

  const QStringList& Warnings() const { return dismisser->texts; }

  BoardLink link;
  std::unique_ptr<QuilvaneWindow> window;
  std::unique_ptr<WarningDismisser> dismisser;
};

}  // namespace

TEST(Connection, LostWhileIdleFoundAgainOnItsReturn) {
  Session s;
  ASSERT_TRUE(s.Unplug()) << s.Status().toStdString();
  EXPECT_TRUE(s.Status().endsWith("; waiting for the board")) << s.Status().toStdString();
  const qint64 back = s.Replug();
  EXPECT_GE(back, 0);
  EXPECT_LE(back, 2500);
  const QString port = QString::fromStdString(s.Board().DevicePath());
  EXPECT_TRUE(s.Status().startsWith("Board: " + port + ", back at ")) << s.Status().toStdString();
  EXPECT_TRUE(s.LastNote().endsWith("  board back on " + port)) << s.LastNote().toStdString();
  EXPECT_EQ(States(*s.window), Row(ButtonRow::Startup));
  EXPECT_TRUE(s.window->RunAction()->isEnabled());
  EXPECT_TRUE(s.window->Panel()->RunButton()->isEnabled());
  EXPECT_TRUE(s.Warnings().isEmpty());
  // It works again: a fetch through the buttons.
  s.window->Button(IDC_NORMAL_INPUT)->click();
  ASSERT_TRUE(WaitFor([&] { return s.window->Button(IDC_FFT_EXEC)->isEnabled(); }, 3000));
  s.window->Button(IDC_FFT_EXEC)->click();
  ASSERT_TRUE(WaitFor([&] { return s.window->Button(IDC_SPECTRUM_REAL)->isEnabled(); }, 3000));
  s.window->Button(IDC_SPECTRUM_REAL)->click();
  EXPECT_TRUE(WaitFor([&] { return s.window->Button(IDC_SPECTRUM_IMAG)->isEnabled(); }, 3000));
  EXPECT_EQ(s.window->LastSpectrum().re.arrived, 1024);
}

TEST(Connection, LostDuringTheUploadEndsItAtOnce) {
  TempDir dir;
  ScopedChdir cd(dir.Path());
  WriteSamples(dir);
  Session s;
  s.window->Button(IDC_TEST_INPUT)->click();
  ASSERT_TRUE(WaitFor([&] { return s.window->Progress()->isVisible() && s.window->Progress()->value() > 3; }, 3000));
  ASSERT_TRUE(s.Unplug()) << s.Status().toStdString();
  EXPECT_FALSE(s.window->Progress()->isVisible());
  EXPECT_TRUE(s.Warnings().isEmpty());
  const qint64 back = s.Replug();
  EXPECT_GE(back, 0);
  EXPECT_LE(back, 2500);
}

// The loss is said in the status line and the notes, not in a box.
TEST(Connection, LostDuringALiveRunStopsItWithoutABox) {
  Session s;
  s.window->RunOrStop();
  ASSERT_TRUE(WaitFor([&] { return s.window->Panel()->LiveFigures()->text().startsWith("Live: frame 1,"); }, 5000));
  ASSERT_TRUE(s.Unplug()) << s.Status().toStdString();
  EXPECT_FALSE(s.window->LiveRunning());
  EXPECT_TRUE(s.Warnings().isEmpty()) << s.Warnings().join("|").toStdString();
  const qint64 back = s.Replug();
  EXPECT_GE(back, 0);
  EXPECT_LE(back, 2500);
  EXPECT_TRUE(s.window->RunAction()->isEnabled());
  EXPECT_TRUE(s.window->Panel()->RunButton()->isEnabled());
}

// A board that hangs up in the middle of a block: the fetch's end is the
// loss, said as one, with no box about the block it cut.
TEST(Connection, LostDuringAFetchIsSaidWithoutABox) {
  sim::FirmwareOptions options;
  options.boardId = kId;
  options.blockFault = sim::BlockFault::Hangup;
  options.faultBytes = 1000;
  sim::PtyBoard board(options, false);
  std::string error;
  ASSERT_TRUE(board.Start(&error)) << error;
  const QString port = QString::fromStdString(board.DevicePath());
  BoardLink link;
  ASSERT_TRUE(link.Prepare(PortChoice{{board.DevicePath()}, false}, kId, &error)) << error;
  QuilvaneWindow w(link, kId);
  WarningDismisser dismisser(w);
  w.Start();
  ASSERT_TRUE(WaitFor([&] { return w.Connected(); }, 5000));
  w.show();
  for (const int id : {IDC_NORMAL_INPUT, IDC_FFT_EXEC, IDC_SPECTRUM_REAL}) {
    ASSERT_TRUE(WaitFor([&] { return w.Button(id)->isEnabled(); }, 5000)) << id;
    w.Button(id)->click();
  }
  ASSERT_TRUE(WaitFor([&] { return !w.Connected() && w.JobsPending() == 0; }, 5000));
  EXPECT_TRUE(w.StatusText().contains(" board lost on " + port)) << w.StatusText().toStdString();
  EXPECT_EQ(States(w), Row(ButtonRow::NoBoard));
  EXPECT_TRUE(dismisser.texts.isEmpty()) << dismisser.texts.join("|").toStdString();
}

TEST(Connection, CancelAndEscapeStopTheUploadAndTheSecondEscapeCloses) {
  TempDir dir;
  ScopedChdir cd(dir.Path());
  WriteSamples(dir);
  Session s;
  QuilvaneWindow& w = *s.window;
  for (int way = 0; way < 2; ++way) {
    w.Button(IDC_TEST_INPUT)->click();
    ASSERT_TRUE(WaitFor([&] { return w.Progress()->isVisible() && w.Progress()->value() > 3; }, 3000));
    EXPECT_TRUE(w.CancelButton()->isVisible());
    // Run waits for nothing behind a long step: it says why it does not start.
    w.RunAction()->trigger();
    EXPECT_FALSE(w.LiveRunning());
    EXPECT_EQ(w.Panel()->LiveFigures()->text(),
              QString("Run refused: Test Input is under way; cancel it or wait for it to end"));
    if (way == 0) {
      w.CancelButton()->click();
    } else {
      QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(w.Button(IDC_NORMAL_INPUT), &esc);
    }
    ASSERT_TRUE(WaitFor([&] { return !w.Progress()->isVisible(); }, 1000)) << way;
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.StatusText().startsWith("Test Input cancelled: ")) << w.StatusText().toStdString();
    EXPECT_TRUE(w.StatusText().endsWith(" of 1024 samples sent"));
    EXPECT_TRUE(WaitFor([&] { return States(w) == Row(ButtonRow::Startup); }, 1000));
  }
  // With nothing running Escape closes, as it always did.
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(w.Button(IDC_NORMAL_INPUT), &esc);
  EXPECT_TRUE(WaitFor([&] { return !w.isVisible(); }, 2000));
}

// A port where no board answers is a problem: named in the notes and held in
// the status line while the board is found again, then the line moves on.
TEST(Connection, ConnectToProbesTheChosenPort) {
  Session s;
  PtyPeer stranger;
  s.window->ConnectTo(QString::fromStdString(stranger.Path()));
  const QString problem = QString::fromStdString(stranger.Path() + ": no board answered");
  ASSERT_TRUE(WaitFor([&] { return s.Status() == problem; }, 3000)) << s.Status().toStdString();
  EXPECT_EQ(stranger.ReceivedAtLeast(1), "p");
  QListWidget* notes = s.window->Panel()->Notes();
  ASSERT_GE(notes->count(), 1);
  EXPECT_TRUE(notes->item(notes->count() - 1)->text().endsWith(problem)) << notes->item(notes->count() - 1)->text().toStdString();
  s.window->ConnectTo(QString::fromStdString(s.Board().DevicePath()));
  ASSERT_TRUE(WaitFor([&] { return s.window->Connected(); }, 3000));
  EXPECT_EQ(s.Status(), problem);
  EXPECT_TRUE(WaitFor([&] { return s.Status() == QString::fromStdString("Board: " + s.Board().DevicePath()); }, 20000))
      << s.Status().toStdString();
  EXPECT_EQ(States(*s.window), Row(ButtonRow::Startup));
}

// Pulling and putting back the cable again and again leaves the window with
// the descriptors and threads it had (the port layer alone goes through 50
// cycles in the core's tests).
TEST(Connection, UnplugReplugCyclesLeaveNoDescriptorsOrThreads) {
  const auto count = [](const char* dir) {
    WaitFor([] { return false; }, 200);  // lets what a cycle started settle
    return std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator());
  };
  Session s;
  long fds = 0;
  long threads = 0;
  for (int cycle = 0; cycle < 20; ++cycle) {
    ASSERT_TRUE(s.Unplug()) << cycle;
    ASSERT_GE(s.Replug(), 0) << cycle;
    if (cycle == 1) {
      fds = count("/proc/self/fd");
      threads = count("/proc/self/task");
    }
  }
  EXPECT_EQ(count("/proc/self/fd"), fds);
  EXPECT_EQ(count("/proc/self/task"), threads);
  EXPECT_TRUE(s.Warnings().isEmpty());
}

TEST(Connection, PortListNamesProductSerialAndTheBoard) {
  const SerialPortEntry usb{"/dev/ttyACM0", kEntryTypeText, "COM1", "FFT Analyser", "TW-0042"};
  const SerialPortEntry plain{"/dev/ttyS0", kEntryTypeText, "COM2", "", ""};
  EXPECT_EQ(PortLine(usb, "/dev/ttyACM0"),
            QString::fromUtf8("/dev/ttyACM0  —  FFT Analyser  —  serial TW-0042  (the board)"));
  EXPECT_EQ(PortLine(plain, "/dev/ttyACM0"), QString("/dev/ttyS0"));
  // One text in the reader's language, the names as the system gives them.
  ASSERT_TRUE(SetLanguage("ja"));
  EXPECT_EQ(PortLine(usb, "/dev/ttyACM0"),
            QString::fromUtf8("/dev/ttyACM0  —  FFT Analyser  —  シリアル番号 TW-0042  (ボード)"));
  SetLanguage("");
}
