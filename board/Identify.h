#pragma once

#include <string_view>

#include "Protocol.h"

namespace quilvane {

// Checks a reply to the probe. The identification may start at position 0, 1
// or 2 (the first of those holding its first character); with none of them
// holding it, positions 4 to 11 decide alone. Only the `count` bytes that were
// delivered can match.
bool IdentifyReply(const unsigned char* reply, int count, std::string_view boardId);
// Where the identification starts in a reply that IdentifyReply accepts (the
// bytes before it are extra), or -1 for a reply it refuses.
int IdentifyStart(const unsigned char* reply, int count, std::string_view boardId);

}  // namespace quilvane
