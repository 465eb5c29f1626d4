#pragma once
// Messages between quillon and its extension host processes over a stream
// socket: a count of texts, then each text with its length (32-bit, native
// order: both ends are the same program on the same machine).

#include <string>
#include <vector>

namespace Quillon {

// Largest message either end accepts, its texts' bytes together; a reply
// above it is refused.
constexpr size_t kMaxMessageBytes = size_t(512) << 20;

// False, sending nothing, when the message breaks the limit.
bool WriteMessage(int fd, const std::vector<std::string>& texts);
// False at end of stream, on an error, or when the message breaks the limit.
bool ReadMessage(int fd, std::vector<std::string>& texts);

}  // namespace Quillon
