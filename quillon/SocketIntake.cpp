#include "quillon/SocketIntake.h"

#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstddef>

namespace Quillon {
namespace {

// The kernel's numbers of the states in which the client's FIN has come
// (include/net/tcp_states.h).
constexpr uint8_t kTimeWait = 6, kCloseWait = 8, kLastAck = 9, kClosing = 11;

bool BytesIn(int fd, uint64_t& bytes) {
  tcp_info info{};
  socklen_t length = sizeof info;
  if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
      length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
    return false;
  bytes = info.tcpi_bytes_received;
  // The kernel counts the FIN as a byte received, though it is none that
  // can be read.
  const uint8_t state = info.tcpi_state;
  if ((state == kTimeWait || state == kCloseWait || state == kLastAck || state == kClosing) && bytes > 0)
    --bytes;
  return true;
}

}  // namespace

bool BytesTakenFrom(int fd, uint64_t& bytes) {
  // The two counts are read apart; they agree when nothing came in between.
  uint64_t before = 0, after = 0;
  if (!BytesIn(fd, before)) return false;
  for (int attempt = 0; attempt < 4; ++attempt, before = after) {
    int waiting = 0;
    if (ioctl(fd, SIOCINQ, &waiting) != 0 || waiting < 0 || !BytesIn(fd, after)) return false;
    if (after == before && uint64_t(waiting) <= after) {
      bytes = after - uint64_t(waiting);
      return true;
    }
  }
  return false;
}

}  // namespace Quillon
