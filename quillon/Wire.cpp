#include "quillon/Wire.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace Quillon {
namespace {

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, char* data, size_t size) {
  while (size > 0) {
    ssize_t n = read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool WriteMessage(int fd, const std::vector<std::string>& texts) {
  std::string frame;
  uint32_t count = static_cast<uint32_t>(texts.size());
  frame.append(reinterpret_cast<const char*>(&count), sizeof count);
  for (const auto& text : texts) {
    if (text.size() > kMaxMessageBytes) return false;
    uint32_t length = static_cast<uint32_t>(text.size());
    frame.append(reinterpret_cast<const char*>(&length), sizeof length);
    frame += text;
  }
  return WriteAll(fd, frame.data(), frame.size());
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
    if (total > kMaxMessageBytes) return false;
    std::string text(length, '\0');
    if (!ReadAll(fd, text.data(), length)) return false;
    texts.push_back(std::move(text));
  }
  return true;
}

}  // namespace Quillon
