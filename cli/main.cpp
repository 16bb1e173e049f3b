// quilvane-cli: the monitor without a window, for scripts and test benches.
#include <unistd.h>

#include <QCoreApplication>
#include <QApplication>
#include <QGuiApplication>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <streambuf>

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

// std::cout while it lives: whole lines through write(2), keeping the reason
// of the first write that failed. The results are the program's work, and a
// script must learn when they went nowhere (a full disk, a reader gone).
class StandardOutput final : public std::streambuf {
 public:
  StandardOutput() : m_previous(std::cout.rdbuf(this)) {}
  ~StandardOutput() override { std::cout.rdbuf(m_previous); }
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;
  // The errno of the first write that failed; 0 while every byte went out.
  int Error() {
    std::lock_guard lock(m_mutex);
    return m_error;
  }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
  }
  // The boards' threads of --all write their lines under a lock of their
  // own; Qt's messages and the end of the program come from elsewhere.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::lock_guard lock(m_mutex);
    m_pending.append(s, static_cast<std::size_t>(n));
    const bool line = std::memchr(s, '\n', static_cast<std::size_t>(n)) != nullptr;
    return !line || Drain() ? n : 0;
  }
  int sync() override {
    std::lock_guard lock(m_mutex);
    return Drain() ? 0 : -1;
  }

 private:
  bool Drain() {
    std::size_t done = 0;
    while (m_error == 0 && done < m_pending.size()) {
      const ssize_t n = ::write(STDOUT_FILENO, m_pending.data() + done, m_pending.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n == 0 || errno != EINTR) {
        m_error = n == 0 ? EIO : errno;
      }
    }
    m_pending.clear();
    return m_error == 0;
  }

  std::streambuf* m_previous;
  std::mutex m_mutex;
  std::string m_pending;
  int m_error = 0;
};

// Only the plot and the trend draw, and their labels need Qt's fonts, which
// come with a GUI application; every other command starts without loading
// them. Qt Charts draws with widgets, which want a widget application.
enum class Drawing { None, Plot, Chart };
Drawing Draws(const std::vector<std::string>& args) {
  ProgramArgs parsed;
  if (!ParseProgramArgs(args, Program::Cli, parsed, nullptr)) return Drawing::None;
  if (parsed.query == "trend") return Drawing::Chart;
  return parsed.png.empty() ? Drawing::None : Drawing::Plot;
}

int Run(const std::vector<std::string>& args) {
  ProgramArgs parsed;
  std::string error;
  if (!ParseProgramArgs(args, Program::Cli, parsed, &error)) {
    std::cerr << UsageError("quilvane-cli", error);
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
  parsed.commandLine = "quilvane-cli";
  for (const std::string& a : args) parsed.commandLine += " " + a;
  SystemClock clock;
  return RunCli(parsed, clock, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that went away, or a limit on the size of files, shows as a
  // write that failed and is reported, not as a signal that ends the
  // program unheard.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  StandardOutput standardOutput;
  // Standard error is written from any thread; flushing standard output
  // first each time would only make the two race.
  std::cerr.tie(nullptr);
  qInstallMessageHandler(FilterQtMessages);
  const std::vector<std::string> args(argv + 1, argv + argc);
  // The application carries the translation of every message; a drawing one
  // needs no display.
  std::unique_ptr<QCoreApplication> app;
  if (const Drawing drawing = Draws(args); drawing != Drawing::None) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (drawing == Drawing::Chart) {
      app = std::make_unique<QApplication>(argc, argv);
    } else {
      app = std::make_unique<QGuiApplication>(argc, argv);
    }
  } else {
    app = std::make_unique<QCoreApplication>(argc, argv);
  }
  SetLanguage(LanguageFromEnvironment());

  int status = Run(args);
  std::cout.flush();
  if (standardOutput.Error() != 0) {
    std::cerr << "quilvane-cli: "
              << Fill(Tr("Quilvane", "cannot write %1: %2"),
                      {Tr("Quilvane", "standard output"), std::strerror(standardOutput.Error())})
              << "\n";
    status = WorseStatus(status, kExitIoError);
  }
  return status;
}
