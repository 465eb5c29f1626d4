/*
 * Serves the firmware table from a file, checking the request and the buffer size before opening
 * it, so a refused request leaves the buffer untouched.
 */
#include "platform/FirmwareTable.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace Platform {

bool HasFirmwareTableInterface() {
  const char* path = std::getenv("ZAVO_FIRMWARE_TABLE");
  return path != nullptr && *path != '\0';
}

uint32_t GetSystemFirmwareTable(uint32_t provider, uint32_t tableId, void* buffer, uint32_t size) {
  if (!HasFirmwareTableInterface() || provider != kFirmwareProvider || tableId != kLegacyBiosTable ||
      buffer == nullptr || size < kLegacyBiosTableSize) {
    return 0;
  }
  const int fd = ::open(std::getenv("ZAVO_FIRMWARE_TABLE"), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  uint32_t placed = 0;
  char* bytes = static_cast<char*>(buffer);
  // A read may deliver less than asked, so reading goes on behind the bytes already placed. An
  // interrupted read is repeated; end of file or another error keeps the count so far.
  while (placed < kLegacyBiosTableSize) {
    const ssize_t got = ::read(fd, bytes + placed, kLegacyBiosTableSize - placed);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    placed += uint32_t(got);
  }
  ::close(fd);
  return placed;
}

}  // namespace Platform
