/*
 * Settles on one start from the identification's first character, then compares the other eight; a
 * mismatch there refuses the reply without trying a later start.
 */
#include "Identify.h"

namespace quilvane {

bool IdentifyReply(const unsigned char* reply, int count, std::string_view boardId) {
  return IdentifyStart(reply, count, boardId) >= 0;
}

int IdentifyStart(const unsigned char* reply, int count, std::string_view boardId) {
  if (boardId.size() != kBoardIdLength || count <= 0) return -1;
  // Kept when no position matches; the byte at 3 itself is never compared.
  int start = 3;
  for (int pos = 0; pos < 3; ++pos) {
    if (pos < count && reply[pos] == static_cast<unsigned char>(boardId[0])) {
      start = pos;
      break;
    }
  }
  for (int k = 1; k <= 8; ++k) {
    const int pos = start + k;
    if (pos >= count || pos >= kReplyBufferSize) return -1;
    if (reply[pos] != static_cast<unsigned char>(boardId[static_cast<std::size_t>(k)])) return -1;
  }
  return start;
}

}  // namespace quilvane
