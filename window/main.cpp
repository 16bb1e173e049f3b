// quilvane: the desktop monitor for the FFT analyser board.
#include <QApplication>
#include <iostream>

#include "BoardId.h"
#include "BoardLink.h"
#include "CommandLine.h"
#include "MainWindow.h"
#include "Translate.h"

using namespace quilvane;

namespace {

// Where Qt would find no screen and abort: no X or Wayland display, no
// platform chosen in the environment or on the command line.
bool DisplayAvailable(int argc, char** argv) {
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    if (!qEnvironmentVariableIsEmpty(variable)) return true;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-platform" || a == "--platform") return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Help and version need no display: answer them before Qt looks for one.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      const QCoreApplication translated(argc, argv);
      SetLanguage(LanguageFromEnvironment());
      std::cout << GuiUsage();
      return 0;
    }
    if (a == "--version") {
      std::cout << VersionText("quilvane");
      return 0;
    }
  }
  if (!DisplayAvailable(argc, argv)) {
    // A usage error is still worth its own line; then why no window opens.
    const QCoreApplication translated(argc, argv);
    SetLanguage(LanguageFromEnvironment());
    ProgramArgs parsed;
    std::string error;
    if (!ParseProgramArgs(std::vector<std::string>(argv + 1, argv + argc), Program::Window, parsed, &error)) {
      std::cerr << UsageError("quilvane", error);
      return kExitUsage;
    }
    std::cerr << "quilvane: "
              << Tr("Quilvane",
                    "no display (DISPLAY and WAYLAND_DISPLAY are not set): run quilvane-cli instead, or "
                    "QT_QPA_PLATFORM=offscreen quilvane for a window no one sees")
              << "\n";
    return 1;
  }
  QApplication app(argc, argv);
  app.setApplicationName(FromUtf8(kAppTitle));
  app.setDesktopFileName(QStringLiteral("org.quilvane.Quilvane"));
  SetLanguage(LanguageFromEnvironment());
  // The start-up warning can be the only window for a while; closing it must
  // not end the program. The main window's close does.
  app.setQuitOnLastWindowClosed(false);

  std::vector<std::string> args(argv + 1, argv + argc);
  ProgramArgs parsed;
  std::string error;
  if (!ParseProgramArgs(args, Program::Window, parsed, &error)) {
    std::cerr << UsageError("quilvane", error);
    return kExitUsage;
  }
  BoardLink link;
  if (!link.Prepare(parsed.ports, std::string(kBoardId), &error)) {
    std::cerr << "quilvane: simulated board: " << error << "\n";
    return 1;
  }
  QuilvaneWindow window(link, std::string(kBoardId), parsed.classic);
  if (!parsed.dataDir.empty()) window.UseDataFolder(QString::fromStdString(parsed.dataDir), false);
  QObject::connect(&window, &QuilvaneWindow::Closed, &app, &QApplication::quit);
  window.Open();
  const int rc = app.exec();
  window.Shutdown();
  return rc;
}
