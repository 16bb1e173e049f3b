// quilvane-cli: the monitor without a window, for scripts and test benches.
#include <unistd.h>

#include <QGuiApplication>
#include <cstdlib>
#include <iostream>

#include "BoardId.h"
#include "CliRunner.h"
#include "Translate.h"

using namespace quilvane;

namespace {

// Standard error carries the program's warnings for scripts to read; Qt's
// note about a missing runtime directory (usual without a desktop session)
// is not one of them.
void FilterQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR"))) return;
  std::cerr << message.toStdString() << "\n";
  if (type == QtFatalMsg) std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  // Labels are drawn with Qt's fonts, which need a GUI application but no
  // display; the application also carries the translation of every message.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(FilterQtMessages);
  QGuiApplication app(argc, argv);
  SetLanguage(LanguageFromEnvironment());

  std::vector<std::string> args(argv + 1, argv + argc);
  ProgramArgs parsed;
  std::string error;
  if (!ParseProgramArgs(args, Program::Cli, parsed, &error)) {
    std::cerr << "quilvane-cli: " << error << "\n" << CliUsage();
    return kExitUsage;
  }
  if (parsed.help) {
    std::cout << CliUsage();
    return kExitOk;
  }
  if (parsed.version) {
    std::cout << VersionText("quilvane-cli");
    return kExitOk;
  }
  parsed.terminalProgress = ::isatty(STDERR_FILENO) == 1;
  SystemClock clock;
  return RunCli(parsed, clock, std::cout, std::cerr);
}
