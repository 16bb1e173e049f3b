// window_tour OUTDIR DATADIR: the window as a user meets it, scene by scene,
// each scene a PNG of the whole screen (menus and dialogs included). Run it
// under Xvfb with a screen of the size wanted (scripts/window-tour does);
// the language comes from the environment as in the program.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <string>

#include "AnalysisPanel.h"
#include "BoardId.h"
#include "BoardLink.h"
#include "ButtonStates.h"
#include "HistoryDialog.h"
#include "MainWindow.h"
#include "MeasurementsView.h"
#include "PtyBoard.h"
#include "Translate.h"
#include "WaterfallView.h"

using namespace quilvane;

namespace {

QString g_out;
int g_failed = 0;

// Lets the window work until `done` holds; false, with a line, when it
// never does.
bool Until(const std::function<bool()>& done, const char* what, int seconds = 120) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > seconds * 1000) {
      std::fprintf(stderr, "window_tour: gave up waiting for %s\n", what);
      ++g_failed;
      return false;
    }
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

void Shot(const char* name) {
  for (int k = 0; k < 5; ++k) QApplication::processEvents(QEventLoop::AllEvents, 20);
  const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
  const QString path = QDir(g_out).filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
  if (!screen.save(path)) {
    std::fprintf(stderr, "window_tour: cannot write %s\n", qPrintable(path));
    ++g_failed;
    return;
  }
  std::printf("%s\n", qPrintable(path));
}

void Press(QuilvaneWindow& w, int id) {
  Until([&] { return w.Button(id)->isEnabled() && w.JobsPending() == 0; }, "a button");
  w.Button(id)->click();
  Until([&] { return w.JobsPending() == 0; }, "the step's end");
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  SetLanguage(LanguageFromEnvironment());
  if (argc < 3) {
    std::fprintf(stderr, "usage: window_tour OUTDIR DATADIR\n");
    return 2;
  }
  g_out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(g_out);
  QTemporaryDir lines;

  // The board, one bin of its real part wrong, so that test mode fails
  // there and passes the rest; a line that answers nothing searched first.
  sim::FirmwareOptions options;
  options.boardId = std::string(kBoardId);
  options.corrupt = {{37, true, false}};
  sim::PtyBoard board(options, false);
  const std::string link = lines.filePath(QStringLiteral("board")).toStdString();
  board.SetLink(link);
  sim::FirmwareOptions quiet;
  quiet.silent = true;
  sim::PtyBoard silent(quiet, false);
  // A sound board for the live run, whose measurements the wrong bin
  // would spoil.
  sim::FirmwareOptions sound;
  sound.boardId = std::string(kBoardId);
  sim::PtyBoard clean(sound, false);
  std::string error;
  BoardLink ports;
  if (!board.Start(&error) || !silent.Start(&error) || !clean.Start(&error) ||
      !ports.Prepare(PortChoice{{silent.DevicePath(), link, clean.DevicePath()}, false}, std::string(kBoardId),
                     &error)) {
    std::fprintf(stderr, "window_tour: %s\n", error.c_str());
    return 1;
  }
  QuilvaneWindow w(ports, std::string(kBoardId));
  w.UseDataFolder(QString::fromLocal8Bit(argv[2]), false);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  bool ready = false;
  QObject::connect(&w, &QuilvaneWindow::Ready, &w, [&] { ready = true; });
  w.Open();
  w.setGeometry(screen);
  Until([&] { return w.isVisible(); }, "the window");
  Shot("01-searching");
  Until([&] { return ready && w.Connected(); }, "the board");
  Shot("02-board-found");

  // An upload cancelled part way, then one that goes through.
  w.Button(IDC_TEST_INPUT)->click();
  Until([&] { return w.Progress()->value() >= 300; }, "300 samples");
  w.CancelButton()->click();
  Until([&] { return w.JobsPending() == 0; }, "the cancel");
  Shot("03-upload-cancelled");
  w.Button(IDC_TEST_INPUT)->click();
  Until([&] { return w.Progress()->value() >= 600; }, "600 samples");
  Shot("04-upload-again");
  Until([&] { return w.JobsPending() == 0; }, "the upload", 180);
  Press(w, IDC_FFT_EXEC);
  Press(w, IDC_SPECTRUM_REAL);
  Shot("05-real-failed");
  Press(w, IDC_SPECTRUM_IMAG);
  Shot("06-imag-passed");

  // The cable pulled, then put back.
  board.Unplug();
  Until([&] { return !w.Connected(); }, "the loss");
  Shot("07-board-lost");
  if (!board.Replug(&error)) std::fprintf(stderr, "window_tour: %s\n", error.c_str());
  Until([&] { return w.Connected(); }, "the return");
  Shot("08-board-back");

  // A live run on the A/D input, its measurements and its waterfall.
  w.ConnectTo(QString::fromStdString(clean.DevicePath()));
  Until([&] { return w.JobsPending() == 0 && w.Connected(); }, "the sound board");
  Press(w, IDC_NORMAL_INPUT);
  w.RunOrStop();
  AnalysisPanel& panel = *w.Panel();
  panel.Tabs()->setCurrentWidget(panel.Measurements());
  QElapsedTimer live;
  live.start();
  Until([&] { return live.elapsed() > 8000; }, "frames");
  Shot("09-live-measurements");
  panel.Tabs()->setCurrentWidget(panel.Waterfall());
  Until([&] { return live.elapsed() > 12000; }, "frames");
  Shot("10-live-waterfall");
  w.RunOrStop();
  Until([&] { return !w.LiveRunning(); }, "the stop");

  // The menu bar, its first menu open.
  if (auto* bar = w.findChild<QMenuBar*>()) {
    if (!bar->actions().isEmpty()) bar->setActiveAction(bar->actions().constFirst());
    Shot("11-menu-bar");
    if (QMenu* open = bar->activeAction() != nullptr ? bar->activeAction()->menu() : nullptr) open->close();
  }

  // What the store kept, a stored spectrum opened in the panel.
  HistoryDialog* h = w.OpenHistory();
  h->show();
  Until([&] {
        if (h->Reading()) return false;
        if (h->Runs()->rowCount() > 0) return true;
        h->Refresh();
        return false;
      },
      "the history");
  h->Runs()->selectRow(0);
  Until([&] { return !h->Reading() && h->Steps()->rowCount() > 0; }, "the steps");
  h->Steps()->selectRow(h->Steps()->rowCount() - 1);
  Until([&] { return !h->Reading(); }, "the step");
  Shot("12-history");
  h->ReplayButton()->click();
  Until([&] { return !h->Reading(); }, "the stored spectrum");
  Shot("13-history-stored-spectrum");
  h->close();

  // Limits on the magnitude: a figure that fails, one marginal, the rest within.
  QFile limits(lines.filePath(QStringLiteral("limits.json")));
  if (limits.open(QIODevice::WriteOnly)) {
    limits.write(R"({"name": "line 2", "version": "3", "limits": {"snr_db": {"low": 80},
      "thd_dbc": {"high": -60, "marginal_high": -80}, "enob_bits": {"low": 10}, "fundamental_hz": {"low": 1000, "high": 1100}}})");
    limits.close();
  }
  w.UseLimits(limits.fileName(), false);
  Press(w, IDC_NORMAL_INPUT);
  Press(w, IDC_FFT_EXEC);
  Press(w, IDC_SPECTRUM_REAL);
  Press(w, IDC_SPECTRUM_IMAG);
  Press(w, IDC_SPECTRUM_ABS);
  panel.Tabs()->setCurrentWidget(panel.Measurements());
  Shot("14-limits");

  // The yield of what the tour kept, its causes and the trend of the SNR.
  h->show();
  h->Tabs()->setCurrentWidget(h->YieldTab());
  h->RefreshYield();
  Until([&] { return !h->Reading(); }, "the yield");
  Shot("15-yield");
  h->close();
  w.Shutdown();
  return g_failed == 0 ? 0 : 1;
}
