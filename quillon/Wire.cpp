/*
 * Frames a list of texts as 32-bit words and raw bytes on a stream socket, and parses the same
 * layout back. WriteMessage gathers words and texts into one list of parts that sendmsg drains;
 * ReadMessage goes through ReadAll for every field, since a stream may deliver any field in
 * pieces.
 */
#include "quillon/Wire.h"

#include <limits.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace Quillon {
namespace {

bool ReadAll(int fd, char* data, size_t size) {
  while (size > 0) {
    ssize_t n = read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    // Zero is end of stream: with bytes still owed, it fails like an error.
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

size_t MessageBytes(const std::vector<std::string>& texts) {
  size_t total = 0;
  for (const auto& text : texts) total += text.size();
  return total;
}

}  // namespace

bool WriteMessage(int fd, const std::vector<std::string>& texts) {
  // Lengths apart, texts sent from where they are: replies can be large.
  // The limit is the reader's: every text together.
  if (MessageBytes(texts) > kMaxMessageBytes) return false;
  // Filled completely before a pointer into it is taken: a later push_back could move the words
  // and leave the parts dangling.
  std::vector<uint32_t> lengths;
  lengths.push_back(static_cast<uint32_t>(texts.size()));
  for (const auto& text : texts) lengths.push_back(static_cast<uint32_t>(text.size()));
  std::vector<iovec> parts;
  parts.push_back({&lengths[0], sizeof(uint32_t)});
  for (size_t i = 0; i < texts.size(); ++i) {
    parts.push_back({&lengths[i + 1], sizeof(uint32_t)});
    if (!texts[i].empty()) parts.push_back({const_cast<char*>(texts[i].data()), texts[i].size()});
  }
  size_t next = 0;
  while (next < parts.size()) {
    msghdr message{};
    message.msg_iov = &parts[next];
    message.msg_iovlen = std::min<size_t>(parts.size() - next, IOV_MAX);
    ssize_t n = sendmsg(fd, &message, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // Skip what was sent, possibly ending inside a part.
    size_t sent = static_cast<size_t>(n);
    while (next < parts.size() && sent >= parts[next].iov_len) sent -= parts[next++].iov_len;
    // With parts of 4, 4 and 10 bytes and 11 sent, two parts are skipped and the third resumes at
    // byte 3 with 7 left.
    if (next < parts.size()) {
      parts[next].iov_base = static_cast<char*>(parts[next].iov_base) + sent;
      parts[next].iov_len -= sent;
    }
  }
  return true;
}

bool ReadMessage(int fd, std::vector<std::string>& texts) {
  texts.clear();
  uint32_t count = 0;
  if (!ReadAll(fd, reinterpret_cast<char*>(&count), sizeof count) || count > 16) return false;
  size_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t length = 0;
    if (!ReadAll(fd, reinterpret_cast<char*>(&length), sizeof length)) return false;
    total += length;
    // Tested before the text is allocated, so a length word can't demand more memory than the
    // limit.
    if (total > kMaxMessageBytes) return false;
    std::string text(length, '\0');
    if (!ReadAll(fd, text.data(), length)) return false;
    texts.push_back(std::move(text));
  }
  return true;
}

}  // namespace Quillon
