#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace quilvane::test {

// The ways a board can answer wrongly or not at all, once it has answered
// the probe (an echoing line answers even that with the probe itself).
enum class Hostility {
  Short,    // each block stops after 3000 bytes
  Late,     // the real block comes only when SendLate() is called
  Silent,   // no block at all
  Stalled,  // stops reading: the line takes no more input
  Flood,    // sends without end
  Echo,     // a loopback: every byte comes back, nothing else
  Reopen,   // hangs up 1000 bytes into the real block and comes back on the same path
  Trickle,  // each block a byte at a time, slower than any wait allows
  Answers,  // answers each block as given, for blocks that are themselves wrong
  EchoCommands,  // echoes each command byte before its answer
  JunkAfter,     // sends junk after the real block and nothing for the imaginary part
};

// Plays a board on a pseudo-terminal, on its own thread, reached through a
// link that stays the same when the board comes back on a new terminal.
// Answers "p" with the identification, "r" with realBlock, "i" with
// imagBlock, except as its hostility says.
class HostileBoard {
 public:
  HostileBoard(Hostility how, std::string realBlock, std::string imagBlock);
  ~HostileBoard();
  HostileBoard(const HostileBoard&) = delete;
  HostileBoard& operator=(const HostileBoard&) = delete;

  const std::string& Path() const { return m_link; }
  // Late: sends the real block that was asked for and not yet sent.
  void SendLate();

 private:
  void Open();
  void Serve();
  void Answer(char command);
  // Until the program has read everything sent so far.
  void WaitUntilTaken();
  // Writes all of bytes, a byte at a time with pauses when trickling; false
  // once the board is stopped.
  bool Write(const std::string& bytes, bool trickle = false);

  Hostility m_how;
  std::string m_real;
  std::string m_imag;
  std::string m_dir;
  std::string m_link;
  std::mutex m_writeMutex;  // the master as written by the thread and SendLate
  int m_master = -1;
  // The program's side of the line, opened before the program opens it
  // (exclusive use keeps out later opens): to fill it when stalled, and to
  // see what the program has not read yet.
  int m_line = -1;
  bool m_filled = false;
  std::atomic<bool> m_realOwed{false};
  bool m_reopened = false;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

}  // namespace quilvane::test
