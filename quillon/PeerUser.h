#pragma once
// The local user at the other end of a loopback TCP connection, from the
// kernel's socket table: the owner of the client's socket, the one whose
// local address and port are the connection's client side.

#include <netinet/in.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace Quillon {

enum class SocketTable {
  kAny,         // the socket-diagnostics netlink query, else /proc/net/tcp
  kSocketDiag,  // the netlink query alone
  kProcFile,    // /proc/net/tcp alone
};

// The owner of the TCP socket bound to `client` and connected to
// 127.0.0.1:serverPort. False, with one line in `problem`, when the table
// cannot be read or holds no such socket.
bool LoopbackPeerUser(const sockaddr_in& client, uint16_t serverPort, uid_t& user, std::string& problem,
                      SocketTable table = SocketTable::kAny);

}  // namespace Quillon
