#pragma once

#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

namespace quilvane {

// An output stream whose whole lines go to a shared stream, each behind a
// prefix, one line at a time: boards that run at once never mix their lines.
class LineStream : public std::ostream {
 public:
  LineStream(std::ostream& target, std::mutex& mutex, std::string prefix);
  ~LineStream() override;
  LineStream(const LineStream&) = delete;
  LineStream& operator=(const LineStream&) = delete;

 private:
  class Buffer : public std::streambuf {
   public:
    Buffer(std::ostream& target, std::mutex& mutex, std::string prefix)
        : m_target(target), m_mutex(mutex), m_prefix(std::move(prefix)) {}
    void FlushPartial();

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

   private:
    // False once the shared stream has failed, so that this one fails too.
    bool Put(char c);

    std::ostream& m_target;
    std::mutex& m_mutex;
    std::string m_prefix;
    std::string m_line;
  };
  Buffer m_buffer;
};

}  // namespace quilvane
