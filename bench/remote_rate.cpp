// quilvane-cli serve against the simulated board paced at 115200 baud:
//  1. `INIT;*OPC?`, `FETC:REAL?` and `FETC:IMAG?` from a client, next to
//     the same work done by the command-line program (the run of
//     `normal-input fft real imag` less the run of `normal-input`, so that
//     the program's start and search are left out) and to the protocol's
//     own minimum;
//  2. the round trip of `*IDN?`, which no board answers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "Process.h"

using namespace quilvane::test;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// quilvane-cli serve on a port the system chooses, read from its first line.
class Serve {
 public:
  explicit Serve(const std::string& board) {
    int out[2];
    if (::pipe(out) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      const std::string cli = BinDir() + "/cli/quilvane-cli";
      ::execl(cli.c_str(), cli.c_str(), "--port", board.c_str(), "--listen", "127.0.0.1:0", "serve",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    const std::size_t colon = line.rfind(':');
    if (line.rfind("listening on ", 0) == 0 && colon != std::string::npos) m_port = std::stoi(line.substr(colon + 1));
  }
  ~Serve() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
  }
  Serve(const Serve&) = delete;
  Serve& operator=(const Serve&) = delete;
  int Port() const { return m_port; }

 private:
  pid_t m_pid = -1;
  int m_port = 0;
};

// A blocking client: a line out, a line back.
class Client {
 public:
  explicit Client(int port) : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    m_ok = ::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Client() { ::close(m_fd); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  bool Ok() const { return m_ok; }

  std::string Query(const std::string& command) {
    const std::string line = command + "\n";
    if (::write(m_fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return {};
    for (;;) {
      const std::size_t end = m_buffer.find('\n');
      if (end != std::string::npos) {
        std::string answer = m_buffer.substr(0, end);
        m_buffer.erase(0, end + 1);
        return answer;
      }
      char chunk[8192];
      const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
      if (n <= 0) return {};
      m_buffer.append(chunk, static_cast<std::size_t>(n));
    }
  }

 private:
  int m_fd;
  bool m_ok = false;
  std::string m_buffer;
};

double CliSeconds(const std::string& board, std::vector<std::string> commands) {
  std::vector<std::string> argv = {BinDir() + "/cli/quilvane-cli", "--port", board};
  argv.insert(argv.end(), commands.begin(), commands.end());
  const RunResult r = Run(argv);
  if (r.status != 0) std::fprintf(stderr, "quilvane-cli exit %d: %s\n", r.status, r.err.c_str());
  return r.seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::stoi(argv[1]) : 5;
  SimProcess board({"--paced"});
  // "f" and its pause, each block at the wire rate (10 bits a byte), which
  // the pause after "r" and "i" overlaps.
  const double minimum = 0.200 + 2 * std::max(0.200, 5120.0 / 11520.0);

  std::vector<double> cli;
  for (int k = 0; k < runs; ++k) {
    const double whole = CliSeconds(board.Path(), {"normal-input", "fft", "real", "imag"});
    const double start = CliSeconds(board.Path(), {"normal-input"});
    cli.push_back(whole - start);
  }

  std::vector<double> served;
  std::vector<double> idn;
  {
    Serve serve(board.Path());
    Client client(serve.Port());
    if (serve.Port() == 0 || !client.Ok() || client.Query("INP:SOUR ADC;*OPC?") != "1") {
      std::fprintf(stderr, "serve did not answer\n");
      return 1;
    }
    for (int k = 0; k < runs; ++k) {
      const Clock::time_point t = Clock::now();
      const bool whole = client.Query("INIT;*OPC?") == "1" && !client.Query("FETC:REAL?").empty() &&
                         !client.Query("FETC:IMAG?").empty();
      served.push_back(Seconds(t));
      if (!whole) {
        std::fprintf(stderr, "a fetch did not answer: %s\n", client.Query("SYST:ERR?").c_str());
        return 1;
      }
    }
    for (int k = 0; k < 2000; ++k) {
      const Clock::time_point t = Clock::now();
      client.Query("*IDN?");
      idn.push_back(Seconds(t));
    }
  }
  const double c = Median(cli);
  const double s = Median(served);
  std::printf("protocol minimum of fft, real, imag     %.3f s\n", minimum);
  std::printf("quilvane-cli fft real imag              median %.3f s over %d runs (%.3f x the minimum)\n", c, runs,
              c / minimum);
  std::printf("serve INIT;*OPC?, FETC:REAL?, FETC:IMAG? median %.3f s over %d runs (%.3f x the CLI, %.3f x the minimum)\n",
              s, runs, s / c, s / minimum);
  std::printf("*IDN? round trip                         median %.3f ms, 99th percentile %.3f ms over %zu\n",
              1000 * Median(idn), 1000 * [&] {
                std::sort(idn.begin(), idn.end());
                return idn[idn.size() * 99 / 100];
              }(),
              idn.size());
  return 0;
}
