/*
 * Starts child programs with posix_spawn, gathers what they write through pipes and reports how
 * they ended. Run passes a line-counting callback to RunWatched; that and RunWithOutput spawn the
 * child, drop their own copies of its write ends and hand the read ends to Gather, which reads to
 * the end before reaping. SimProcess instead leaves its child running: the constructor takes the
 * path from the first line printed, and Stop ends and reaps it. Failure to make a pipe or start a
 * program is thrown as std::runtime_error.
 */
#include "Process.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quilvane::test {

namespace {

// The pipes are opened close-on-exec, so the child keeps only the copies made here as 1 and 2. A
// negative errFd leaves it the caller's standard error. argv must not be empty, and its first
// entry is taken as a path, with no search of PATH.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& cwd, int outFd, int errFd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  if (errFd >= 0) posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

void Wait(pid_t pid, RunResult& r) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A program that exits with 3 gives status 3 and signal 0; one killed by SIGTERM gives status -1
  // and signal 15.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

using Watch = std::function<void(pid_t program, const RunResult& sofar)>;

// Reads the program's standard output (outFd; -1: not gathered) and error
// until both close, then waits for it; watch sees what came after each read.
RunResult Gather(pid_t pid, int outFd, int errFd, std::chrono::steady_clock::time_point start, const Watch& watch) {
  RunResult r;
  // poll skips entries with a negative descriptor, so an output that is not gathered, or has
  // closed, can stay in the array as -1. Watching both pipes together keeps the child from
  // blocking on one while the other is being read.
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  int open = outFd < 0 ? 1 : 2;
  while (open > 0) {
    ::poll(fds, 2, -1);
    for (int k = 0; k < 2; ++k) {
      // POLLHUP can come without POLLIN; the read must still happen, since its 0 is what closes
      // the entry and lowers the count.
      if (fds[k].fd < 0 || (fds[k].revents & (POLLIN | POLLHUP)) == 0) continue;
      char buf[4096];
      const ssize_t n = ::read(fds[k].fd, buf, sizeof buf);
      if (n > 0) {
        (k == 0 ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
        if (watch) watch(pid, r);
      } else {
        ::close(fds[k].fd);
        fds[k].fd = -1;
        --open;
      }
    }
  }
  Wait(pid, r);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return r;
}

}  // namespace

std::string BinDir() { return QUILVANE_BIN_DIR; }

std::string ValidateJUnit(const std::string& path) {
  const RunResult r = Run({QUILVANE_XMLLINT, "--noout", "--schema", QUILVANE_JUNIT_SCHEMA, path});
  // The exit status is added so that a failure that printed nothing still gives a non-empty
  // answer.
  return r.status == 0 ? std::string() : r.err + "(xmllint exit status " + std::to_string(r.status) + ")";
}

double ChildCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

RunResult RunWatched(const std::vector<std::string>& argv, const Watch& watch, const std::string& cwd) {
  int out[2];
  int err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = Spawn(argv, cwd, out[1], err[1]);
  ::close(out[1]);
  ::close(err[1]);
  // With the write ends closed here, the child's side holds the last ones, and Gather's reads can
  // reach end of file.
  return Gather(pid, out[0], err[0], start, watch);
}

RunResult Run(const std::vector<std::string>& argv, const std::string& cwd, int signalAfterLines, int signal) {
  return RunWatched(
      argv,
      [&](pid_t program, const RunResult& sofar) {
        // Only finished lines count: with a limit of 2, "a\nb" does not trigger yet, "a\nb\n"
        // does. Setting the limit to 0 afterwards keeps the signal from being sent again on later
        // reads.
        if (signalAfterLines > 0 && std::count(sofar.out.begin(), sofar.out.end(), '\n') >= signalAfterLines) {
          ::kill(program, signal);
          signalAfterLines = 0;
        }
      },
      cwd);
}

RunResult RunWithOutput(const std::vector<std::string>& argv, const std::string& outPath) {
  int out = -1;
  // The read end is closed before the program starts, so even its first write finds a broken pipe.
  if (outPath.empty()) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    ::close(ends[0]);
    out = ends[1];
  } else {
    out = ::open(outPath.c_str(), O_WRONLY | O_CLOEXEC);
    if (out < 0) throw std::runtime_error("cannot open " + outPath);
  }
  int err[2];
  if (::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = Spawn(argv, "", out, err[1]);
  ::close(out);
  ::close(err[1]);
  return Gather(pid, -1, err[0], start, nullptr);
}

SimProcess::SimProcess(const std::vector<std::string>& options) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  std::vector<std::string> argv = {BinDir() + "/sim/quilvane-board-sim"};
  argv.insert(argv.end(), options.begin(), options.end());
  m_pid = Spawn(argv, "", out[1], -1);
  ::close(out[1]);
  // Read a byte at a time, blocking until the newline, which arrives once the simulator has
  // announced its path.
  char c;
  while (::read(out[0], &c, 1) == 1 && c != '\n') m_path += c;
  ::close(out[0]);
  if (m_path.empty()) throw std::runtime_error("the simulator printed no path");
}

SimProcess::~SimProcess() { Stop(); }

void SimProcess::Signal(int signal) const {
  // The check matters after Stop: kill with -1 would signal every process the user may signal.
  if (m_pid > 0) ::kill(m_pid, signal);
}

int SimProcess::Stop() {
  if (m_pid < 0) return -1;
  ::kill(m_pid, SIGTERM);
  RunResult r;
  Wait(m_pid, r);
  // Forgetting the pid makes a second Stop, such as the destructor's, return -1 without touching a
  // process that was already reaped.
  m_pid = -1;
  return r.status;
}

}  // namespace quilvane::test
