/*
 * Fills the caller's buffer by repeating getrandom, which may be interrupted by a signal or
 * deliver fewer bytes than asked.
 */
#include "platform/Random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>

namespace Platform {

bool RandomBytes(void* buffer, size_t length) {
  uint8_t* at = static_cast<uint8_t*>(buffer);
  while (length > 0) {
    const ssize_t got = ::getrandom(at, length, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    at += got;
    length -= static_cast<size_t>(got);
  }
  return true;
}

}  // namespace Platform
