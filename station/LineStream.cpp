/*
 * Gathers characters into a private line and passes it on, prefix first and under the shared
 * mutex, once its newline arrives.
 */
#include "LineStream.h"

namespace quilvane {

LineStream::LineStream(std::ostream& target, std::mutex& mutex, std::string prefix)
    : std::ostream(nullptr), m_buffer(target, mutex, std::move(prefix)) {
  // The null buffer given to the base set badbit; installing the constructed member clears it.
  rdbuf(&m_buffer);
}

LineStream::~LineStream() { m_buffer.FlushPartial(); }

bool LineStream::Buffer::Put(char c) {
  m_line += c;
  if (c != '\n') return true;
  std::lock_guard lock(m_mutex);
  m_target << m_prefix << m_line;
  m_target.flush();
  m_line.clear();
  return !m_target.fail();
}

void LineStream::Buffer::FlushPartial() {
  // Ends an unfinished line so its text still goes out.
  if (!m_line.empty()) Put('\n');
}

LineStream::Buffer::int_type LineStream::Buffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  return Put(traits_type::to_char_type(c)) ? c : traits_type::eof();
}

std::streamsize LineStream::Buffer::xsputn(const char* s, std::streamsize n) {
  for (std::streamsize i = 0; i < n; ++i) {
    if (!Put(s[i])) return i;
  }
  return n;
}

}  // namespace quilvane
