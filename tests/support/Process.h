#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quilvane::test {

struct RunResult {
  int status = -1;  // exit status, or -1 when the process did not exit normally
  int signal = 0;   // the signal that ended it, if one did
  std::string out;
  std::string err;
  double seconds = 0;
};

// Runs a program to its end in cwd (empty: the current directory). With
// signalAfterLines, the program gets `signal` once it has written that many
// lines to standard output.
RunResult Run(const std::vector<std::string>& argv, const std::string& cwd = "", int signalAfterLines = 0,
              int signal = 2);
// Runs a program to its end with its standard output on outPath, opened for
// writing (/dev/full, say), or with outPath empty on a pipe that nobody
// reads any more; only standard error is gathered.
RunResult RunWithOutput(const std::vector<std::string>& argv, const std::string& outPath);

// Runs a program to its end; watch sees the program and what it has written
// so far after every read of its output, and may act on it (send it a
// signal, unplug a simulated board).
RunResult RunWatched(const std::vector<std::string>& argv,
                     const std::function<void(pid_t program, const RunResult& sofar)>& watch,
                     const std::string& cwd = "");

// quilvane-board-sim in the background, with the path of its line.
class SimProcess {
 public:
  explicit SimProcess(const std::vector<std::string>& options);
  ~SimProcess();
  const std::string& Path() const { return m_path; }
  // Sends SIGTERM and returns the exit status.
  int Stop();
  // SIGUSR1 pulls the cable, SIGUSR2 puts it back.
  void Signal(int signal) const;

 private:
  pid_t m_pid = -1;
  std::string m_path;
};

std::string BinDir();

// What xmllint says of a JUnit report held against the Jenkins JUnit schema
// (tests/junit/junit-10.xsd); empty when the report is valid.
std::string ValidateJUnit(const std::string& path);

// The CPU time, user and system, of the children waited for so far.
double ChildCpuSeconds();

}  // namespace quilvane::test
