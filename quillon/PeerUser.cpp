#include "quillon/PeerUser.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace Quillon {
namespace {

uint32_t Loopback() { return htonl(INADDR_LOOPBACK); }

// One exact lookup: no dump, so the kernel answers with the one socket.
bool FromSocketDiag(const sockaddr_in& client, uint16_t serverPort, uid_t& user, std::string& problem) {
  int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) {
    problem = std::string("no socket-diagnostics socket: ") + std::strerror(errno);
    return false;
  }
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST;
  message.request.sdiag_family = AF_INET;
  message.request.sdiag_protocol = IPPROTO_TCP;
  message.request.idiag_states = ~0u;
  // The client's side goes in as the source because the socket wanted is the client's own;
  // swapped, the query would describe the server's end. The sockaddr already holds network order,
  // so only serverPort is converted.
  message.request.id.idiag_sport = client.sin_port;
  message.request.id.idiag_dport = htons(serverPort);
  message.request.id.idiag_src[0] = client.sin_addr.s_addr;
  message.request.id.idiag_dst[0] = Loopback();
  message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  bool found = false;
  if (sendto(fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
    problem = std::string("the socket-diagnostics query failed: ") + std::strerror(errno);
  } else {
    alignas(nlmsghdr) char reply[1024];
    ssize_t length;
    do {
      length = recv(fd, reply, sizeof reply, 0);
    } while (length < 0 && errno == EINTR);
    // Set ahead of the loop for a reply with no usable message. A failed recv leaves length at -1,
    // which NLMSG_OK rejects, so the buffer is then not read.
    problem = "no answer to the socket-diagnostics query";
    for (auto* header = reinterpret_cast<nlmsghdr*>(reply); NLMSG_OK(header, length);
         header = NLMSG_NEXT(header, length)) {
      if (header->nlmsg_type == NLMSG_ERROR) {
        const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
        problem = std::string("the socket-diagnostics query failed: ") + std::strerror(-error->error);
        break;
      }
      if (header->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
          header->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
        user = static_cast<const inet_diag_msg*>(NLMSG_DATA(header))->idiag_uid;
        found = true;
        break;
      }
    }
  }
  close(fd);
  return found;
}

// The table's addresses are the 32-bit value as the kernel holds it, in
// hexadecimal, and the port in host order.
bool FromProcFile(const sockaddr_in& client, uint16_t serverPort, uid_t& user, std::string& problem) {
  std::ifstream table("/proc/net/tcp");
  if (!table) {
    problem = "/proc/net/tcp cannot be read";
    return false;
  }
  char local[32], remote[32];
  std::snprintf(local, sizeof local, "%08X:%04X", client.sin_addr.s_addr, ntohs(client.sin_port));
  std::snprintf(remote, sizeof remote, "%08X:%04X", Loopback(), serverPort);
  std::string line;
  std::getline(table, line);  // the column names
  while (std::getline(table, line)) {
    char from[64], to[64];
    unsigned long owner = 0;
    if (std::sscanf(line.c_str(), "%*s %63s %63s %*s %*s %*s %*s %lu", from, to, &owner) != 3) continue;
    if (std::strcmp(from, local) == 0 && std::strcmp(to, remote) == 0) {
      user = static_cast<uid_t>(owner);
      return true;
    }
  }
  problem = "/proc/net/tcp holds no such connection";
  return false;
}

}  // namespace

bool LoopbackPeerUser(const sockaddr_in& client, uint16_t serverPort, uid_t& user, std::string& problem,
                      SocketTable table) {
  // With kAny a failed query falls through to the table, whose text replaces `problem` if that
  // fails too. With kSocketDiag the && stops before the table and the query's text stays.
  if (table != SocketTable::kProcFile && FromSocketDiag(client, serverPort, user, problem)) return true;
  return table != SocketTable::kSocketDiag && FromProcFile(client, serverPort, user, problem);
}

}  // namespace Quillon
