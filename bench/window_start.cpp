// How soon the window is there: from the start of main, on the simulated
// board, the application made, the window shown and painted, and the search
// over; the best and the worst of several starts.
#include <QApplication>
#include <QElapsedTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <string>

#include "BoardId.h"
#include "BoardLink.h"
#include "MainWindow.h"

using namespace quilvane;

namespace {

struct Start {
  double shown = 0;    // Open() returned: the window is on screen, searching
  double painted = 0;  // its first frame drawn
  double ready = 0;    // the search over, the buttons on
};

Start OneStart(const QElapsedTimer& clock, qint64 from) {
  Start s;
  BoardLink link;
  std::string error;
  if (!link.Prepare(PortChoice{{}, true}, std::string(kBoardId), &error)) {
    std::fprintf(stderr, "simulated board: %s\n", error.c_str());
    return s;
  }
  const auto ms = [&] { return static_cast<double>(clock.nsecsElapsed() - from) / 1e6; };
  QuilvaneWindow w(link, std::string(kBoardId));
  bool ready = false;
  QObject::connect(&w, &QuilvaneWindow::Ready, &w, [&] { ready = true; });
  w.Open();
  s.shown = ms();
  while (w.windowHandle() == nullptr || !w.windowHandle()->isExposed()) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  QApplication::processEvents();
  s.painted = ms();
  while (!ready) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  s.ready = ms();
  w.Shutdown();
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  QElapsedTimer clock;
  clock.start();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::printf("application made: %.1f ms after main\n", static_cast<double>(clock.nsecsElapsed()) / 1e6);
  const int starts = argc > 1 ? std::stoi(argv[1]) : 5;
  Start best{1e9, 1e9, 1e9};
  Start worst;
  for (int k = 0; k < starts; ++k) {
    // The first start is the program's own: from main. The later ones are
    // from the making of their window, the application already there.
    const Start s = OneStart(clock, k == 0 ? 0 : clock.nsecsElapsed());
    if (k == 0) {
      std::printf("first start, from main: shown %.1f ms, painted %.1f ms, board found %.1f ms\n", s.shown, s.painted,
                  s.ready);
      continue;
    }
    best = {std::min(best.shown, s.shown), std::min(best.painted, s.painted), std::min(best.ready, s.ready)};
    worst = {std::max(worst.shown, s.shown), std::max(worst.painted, s.painted), std::max(worst.ready, s.ready)};
  }
  if (starts > 1) {
    std::printf("%d more starts, from the window's making: shown %.1f-%.1f ms, painted %.1f-%.1f ms, board found "
                "%.1f-%.1f ms\n",
                starts - 1, best.shown, worst.shown, best.painted, worst.painted, best.ready, worst.ready);
  }
  return 0;
}
