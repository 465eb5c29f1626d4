#include "quillon/LoopbackFront.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Administrator.h"
#include "platform/Clock.h"
#include "quillon/ChunkSizes.h"
#include "quillon/FrontAccess.h"
#include "quillon/PeerUser.h"
#include "quillon/RequestHead.h"
#include "quillon/RequestMapping.h"
#include "quillon/SocketIntake.h"

namespace Quillon {
namespace {

const char kHost[] = "127.0.0.1";
const char kText[] = "text/plain; charset=utf-8";
// The key goes no further than its item in the address, in no spelling:
// what carries it elsewhere would be quoted back or logged.
const char kCarriesKey[] =
    "The request carries quillon's key elsewhere than in the address quillon printed; nothing was done.";

int64_t Now() { return Platform::GetClock().MillisecondsSinceStart(); }

// Why 127.0.0.1:port cannot be bound.
std::string BindProblem(int port, int error) {
  if (error == EADDRINUSE)
    return "port " + std::to_string(port) + " on " + kHost + " is already in use; choose another with --port";
  return "cannot listen on " + std::string(kHost) + ":" + std::to_string(port) + ": " + std::strerror(error);
}

const char* Header(MHD_Connection* connection, const char* name) {
  return MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
}

// A connection carries one request: the next head on it would reach the
// library unchecked.
MHD_Result Queue(MHD_Connection* connection, int status, MHD_Response* response) {
  MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
  MHD_add_response_header(response, "Connection", "close");
  MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(status), response);
  MHD_destroy_response(response);
  return queued;
}

MHD_Response* TextResponse(const std::string& text) {
  const std::string line = text + "\n";
  MHD_Response* response =
      MHD_create_response_from_buffer(line.size(), const_cast<char*>(line.data()), MHD_RESPMEM_MUST_COPY);
  MHD_add_response_header(response, "Content-Type", kText);
  MHD_add_response_header(response, "Cache-Control", "no-store");
  return response;
}

MHD_Result Text(MHD_Connection* connection, int status, const std::string& text) {
  return Queue(connection, status, TextResponse(text));
}

void FreeBody(void* body) { delete static_cast<std::string*>(body); }

// A cookie as the library read the request's cookies.
struct GivenCookie {
  std::optional<std::string_view> value;  // none: not given
  bool twice = false;                     // given again with another value
};

// The cookie `name`, its name compared without case as the library's
// look-up compares it.
GivenCookie CookieOf(MHD_Connection* connection, const std::string& name) {
  struct Search {
    const std::string& name;
    GivenCookie found;
  } search{name, {}};
  MHD_get_connection_values_n(
      connection, MHD_COOKIE_KIND,
      [](void* into, MHD_ValueKind, const char* key, size_t keySize, const char* value, size_t valueSize) {
        auto& search = *static_cast<Search*>(into);
        if (key == nullptr || keySize != search.name.size() ||
            strncasecmp(key, search.name.c_str(), keySize) != 0)
          return MHD_YES;
        const std::string_view given = value != nullptr ? std::string_view(value, valueSize) : "";
        if (!search.found.value)
          search.found.value = given;
        else if (*search.found.value != given)
          search.found.twice = true;
        return MHD_YES;
      },
      &search);
  return search.found;
}

const char* ReasonPhrase(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 413:
      return "Content Too Large";
    case 414:
      return "URI Too Long";
    case 431:
      return "Request Header Fields Too Large";
    case 501:
      return "Not Implemented";
    case 503:
      return "Service Unavailable";
    case 505:
      return "HTTP Version Not Supported";
    default:
      return "Error";
  }
}

// A whole reply with a line of text, for the front to write itself.
std::string RawReply(int status, const std::string& text) {
  const std::string body = text + "\n";
  return "HTTP/1.1 " + std::to_string(status) + " " + ReasonPhrase(status) + "\r\nContent-Type: " + kText +
         "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// The library's memory for one connection: its read buffer, a record of
// 64 bytes for each header field and cookie, a copy of the cookies and the
// reply's head (whose Location may repeat the target). Twice what the
// largest heads were found to take; more costs time, as the library touches
// about half of it for each connection.
size_t LibraryPoolBytes(const FrontLimits& limits) {
  return 4 * limits.maxHeadBytes + 128 * limits.maxHeadFields;
}

constexpr int kAcceptsPerTurn = 64;
constexpr int kEventsPerTurn = 64;
// How long a user's standing, from the user database, is taken as known.
constexpr int64_t kStandingMilliseconds = 60 * 1000;

}  // namespace

struct LoopbackFront::Server {
  // Where a connection is. The front's own until its head is in: waiting
  // for it (kHead), or refused (kRefused: the reply written, what still
  // comes read and dropped until the client closes). Then the library's:
  // reading the request (kBody), or with it in hand (at its extension, or
  // its reply going out).
  enum class Phase { kHead, kRefused, kBody, kInHand };

  struct Connection {
    MHD_Connection* mhd = nullptr;  // once the library started it
    int fd = -1;
    sockaddr_in address{};
    uid_t user = 0;
    bool other = false;  // a user who may not get in
    Phase phase = Phase::kHead;
    int64_t since = 0;     // when the phase began
    int64_t deadline = 0;  // for every phase but kInHand
    size_t dropped = 0;    // kRefused: bytes read and dropped
    size_t headBytes = 0;  // from kBody: its head's, and its header fields and cookies
    size_t headFields = 0;
    // A chunked body's sizes, followed from its bytes as they wait to be
    // read (`chunksSeen` of the connection's bytes, its head included, were
    // followed), and the data they may announce.
    std::optional<ChunkSizes> chunks;
    uint64_t chunksSeen = 0;
    uint64_t chunkBudget = 0;
    bool closing = false;  // the library's, shut down by the front; its close is under way
    bool counted = true;   // in the counts of connections
  };
  using Connections = std::list<Connection>;

  struct Request {
    MHD_Connection* connection = nullptr;
    std::string target;  // as sent, from the request line
    bool started = false, submitted = false, replied = false;
    bool refused = false;  // by the front while the library still holds it
    bool chunked = false;
    uint64_t begunIn = 0;   // the library's turn that read its head
    size_t queryBytes = 0;  // of the query the extension gets, with its "&"
    std::string body;
    size_t bodyHeld = 0;  // counted against the user's body bytes
    std::string method, contentType;
    MappedTarget mapped;
    ExtensionWorker* worker = nullptr;
    Reply reply;
  };

  struct Usage {
    int connections = 0;
    size_t bodyBytes = 0;
  };

  struct Standing {
    bool mayEnter = false;
    int64_t until = 0;
  };

  std::map<std::string, ExtensionWorker*> workers;
  FrontLimits limits;
  std::string secret;
  std::unique_ptr<FrontAccess> access;
  PeerUserSource peers;
  int port = 0;
  int listenFd = -1;
  int gateFd = -1;  // the listening socket and the front's own connections
  int wakeFd = -1;
  MHD_Daemon* daemon = nullptr;
  std::atomic<bool> stopping{false};

  // Owned by the serving thread (and Listen before it).
  Connections connections;
  std::map<int, Connections::iterator> byFd;
  std::map<uid_t, Usage> users;
  std::map<uid_t, Standing> standings;
  int counted = 0, others = 0;
  int inService = 0;   // suspended at their extensions
  uint64_t turns = 0;  // of the library
  // Chunked bodies coming in, whose chunk lines and trailer the library
  // reads without telling (see ChunkedFraming).
  std::set<Request*> chunkedBodies;
  // The connections whose chunk sizes are followed (FollowChunks).
  std::set<int> followedChunks;
  int64_t nextSweep = 0;
  bool toldNoUser = false, acceptPaused = false;
  std::vector<char> scratch;  // a head peeked at, or bytes dropped

  // Replies from the workers' threads.
  std::mutex repliedLock;
  std::vector<std::pair<Request*, Reply>> replied;

  void Wake() {
    uint64_t one = 1;
    if (write(wakeFd, &one, sizeof one) < 0) {
      // Already awake: the counter is full only when nobody reads it.
    }
  }

  static bool Ours(const Connection& connection) {
    return connection.phase == Phase::kHead || connection.phase == Phase::kRefused;
  }

  // ---- who may get in, and room for them ----------------------------------

  bool MayEnter(uid_t user) {
    const int64_t now = Now();
    Standing& standing = standings[user];
    if (standing.until <= now) {
      standing.mayEnter = user == geteuid() || Platform::IsAdministrator(user);
      standing.until = now + kStandingMilliseconds;
    }
    return standing.mayEnter;
  }

  void Count(Connection& connection) {
    ++counted;
    if (connection.other)
      ++others;
    else
      ++users[connection.user].connections;
  }

  void Uncount(Connection& connection) {
    if (!connection.counted) return;
    connection.counted = false;
    --counted;
    if (connection.other)
      --others;
    else
      --users[connection.user].connections;
  }

  // Makes the oldest connection that `matches` and has no request in hand
  // give way; false when there is none.
  template <typename Matches>
  bool GiveWay(Matches matches) {
    Connection* oldest = nullptr;
    for (Connection& connection : connections) {
      if (!connection.counted || connection.phase == Phase::kInHand || !matches(connection)) continue;
      if (oldest == nullptr || connection.since < oldest->since) oldest = &connection;
    }
    if (oldest == nullptr) return false;
    Uncount(*oldest);
    if (Ours(*oldest))
      Drop(*oldest);
    else
      Shut(*oldest);
    return true;
  }

  // Room for a new connection of `user` within its share and the whole.
  bool MakeRoom(uid_t user, bool other) {
    if (other) {
      if (others >= limits.connectionsOfOthers && !GiveWay([](const Connection& c) { return c.other; }))
        return false;
    } else if (users[user].connections >= limits.connectionsPerClient &&
               !GiveWay([user](const Connection& c) { return !c.other && c.user == user; })) {
      return false;
    }
    return counted < limits.maxConnections || GiveWay([](const Connection& c) { return c.other; }) ||
           GiveWay([](const Connection&) { return true; });
  }

  // ---- the front's own connections ------------------------------------------

  void PauseAccepting(bool paused) {
    if (listenFd < 0 || acceptPaused == paused) return;
    acceptPaused = paused;
    epoll_event event{};
    event.events = paused ? 0 : EPOLLIN;
    event.data.fd = listenFd;
    epoll_ctl(gateFd, EPOLL_CTL_MOD, listenFd, &event);
  }

  void AcceptAll() {
    for (int i = 0; i < kAcceptsPerTurn; ++i) {
      sockaddr_in address{};
      socklen_t length = sizeof address;
      const int fd =
          accept4(listenFd, reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd >= 0) {
        Take(fd, address);
        continue;
      }
      // Out of descriptors: taken again once a connection ends.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) PauseAccepting(true);
      return;
    }
  }

  // A new connection: its user from the kernel's socket table, within the
  // user's share. One of a user who may not get in is refused at once.
  void Take(int fd, const sockaddr_in& address) {
    uid_t user = 0;
    std::string problem;
    if (address.sin_family != AF_INET || !peers(address, static_cast<uint16_t>(port), user, problem)) {
      if (!toldNoUser)
        std::fprintf(stderr, "quillon: a connection is refused: its user is not known (%s)\n",
                     problem.c_str());
      toldNoUser = true;
      close(fd);
      return;
    }
    const bool other = !MayEnter(user);
    if (!MakeRoom(user, other)) {
      close(fd);
      return;
    }
    Connection& connection = connections.emplace_back();
    connection.fd = fd;
    connection.address = address;
    connection.user = user;
    connection.other = other;
    connection.since = Now();
    connection.deadline = connection.since + limits.headSeconds * int64_t(1000);
    Count(connection);
    byFd[fd] = std::prev(connections.end());
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
    event.data.fd = fd;
    if (epoll_ctl(gateFd, EPOLL_CTL_ADD, fd, &event) != 0) {
      Drop(connection);
      return;
    }
    if (other)
      Refuse(connection, 403,
             "Only the user who started quillon, root and members of the group that ZAVO_ADMIN_GROUP names "
             "may use it.");
    else
      Look(connection, false);
  }

  // Closes one of the front's own connections. What came in is taken
  // first, so that the client sees the connection end, not reset.
  void Drop(Connection& connection) {
    Uncount(connection);
    const int fd = connection.fd;
    ssize_t got = 1;
    for (size_t taken = 0; got > 0 && taken < 4 * scratch.size(); taken += size_t(got))
      got = recv(fd, scratch.data(), scratch.size(), MSG_DONTWAIT);
    close(fd);
    auto found = byFd.find(fd);
    if (found != byFd.end()) {
      connections.erase(found->second);
      byFd.erase(found);
    }
    PauseAccepting(false);
  }

  // Looks at what came in so far without taking it: a whole head that
  // passes goes to the library, which then reads it from the start.
  void Look(Connection& connection, bool hungUp) {
    const ssize_t got = recv(connection.fd, scratch.data(), scratch.size(), MSG_PEEK | MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return Drop(connection);
    if (got < 0) return;
    const HeadCheck check =
        CheckRequestHead(std::string_view(scratch.data(), size_t(got)), limits.maxHeadBytes,
                         limits.maxHeadFields, limits.maxRequestBytes);
    switch (check.verdict) {
      case HeadCheck::Verdict::kRefused:
        return Refuse(connection, check.status, check.why);
      case HeadCheck::Verdict::kComplete:
        connection.headBytes = check.length;
        connection.headFields = check.fields;
        if (check.chunked) {
          connection.chunks.emplace();
          connection.chunkBudget = limits.maxRequestBytes;
          connection.chunks->Take(
              std::string_view(scratch.data() + check.length, size_t(got) - check.length));
          connection.chunksSeen = uint64_t(got);
          if (connection.chunks->Announced() > connection.chunkBudget)
            return Refuse(connection, 413, BodyTooLarge(limits.maxRequestBytes));
        }
        return HandOver(connection);
      case HeadCheck::Verdict::kIncomplete:
        if (hungUp) Drop(connection);  // the rest will never come
        return;
    }
  }

  // Answers one of the front's own connections and ends its side; what the
  // client still sends is read and dropped, so that closing the connection
  // does not reset it before the client has read the reply.
  void Refuse(Connection& connection, int status, const std::string& text) {
    const std::string reply = RawReply(status, text);
    if (send(connection.fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT) <= 0)
      return Drop(connection);
    shutdown(connection.fd, SHUT_WR);
    connection.phase = Phase::kRefused;
    connection.deadline = Now() + limits.headSeconds * int64_t(1000);
    DropInput(connection);
  }

  void DropInput(Connection& connection) {
    for (;;) {
      const ssize_t got = recv(connection.fd, scratch.data(), scratch.size(), MSG_DONTWAIT);
      if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
      if (got <= 0) return Drop(connection);
      connection.dropped += size_t(got);
      if (connection.dropped > limits.maxHeadBytes + limits.maxRequestBytes) return Drop(connection);
    }
  }

  void HandOver(Connection& connection) {
    const int fd = connection.fd;
    epoll_ctl(gateFd, EPOLL_CTL_DEL, fd, nullptr);
    connection.phase = Phase::kBody;
    connection.since = Now();
    connection.deadline = connection.since + limits.bodySeconds * int64_t(1000);
    sockaddr_in address = connection.address;
    if (MHD_add_connection(daemon, fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == MHD_YES) {
      if (connection.chunks && connection.chunks->Following()) followedChunks.insert(fd);
      return;
    }
    // The library closed it; it may have told of its start and end.
    auto found = byFd.find(fd);
    if (found != byFd.end() && found->second->mhd == nullptr) {
      Uncount(*found->second);
      connections.erase(found->second);
      byFd.erase(found);
    }
  }

  void Gate() {
    epoll_event events[kEventsPerTurn];
    const int count = epoll_wait(gateFd, events, kEventsPerTurn, 0);
    for (int i = 0; i < count; ++i) {
      if (events[i].data.fd == listenFd) {
        AcceptAll();
        continue;
      }
      auto found = byFd.find(events[i].data.fd);
      if (found == byFd.end()) continue;
      Connection& connection = *found->second;
      if (connection.phase == Phase::kHead)
        Look(connection, (events[i].events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0);
      else if (connection.phase == Phase::kRefused)
        DropInput(connection);
    }
  }

  // ---- the library's connections -------------------------------------------

  // Shuts a connection of the library's that the front gives up on; the
  // library then closes it. The descriptor is checked to be still this
  // client's.
  void Shut(Connection& connection) {
    if (connection.closing) return;
    connection.closing = true;
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (getpeername(connection.fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
        peer.sin_port == connection.address.sin_port)
      shutdown(connection.fd, SHUT_RDWR);
  }

  // A refusal written straight to the socket, for a request whose body is
  // coming in: the library queues replies only before or after a body.
  // Answers MHD_NO, so that the connection is closed after it.
  MHD_Result RefuseDuringBody(Connection& connection, int status, const std::string& text) {
    RefuseInBody(connection, status, text);
    return MHD_NO;
  }

  // The same between the library's turns: nothing more goes out after it.
  void RefuseInBody(Connection& connection, int status, const std::string& text) {
    const std::string reply = RawReply(status, text);
    if (send(connection.fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT) > 0)
      shutdown(connection.fd, SHUT_WR);
    connection.closing = true;
  }

  // What a chunked body carries besides its data (chunk lines with their
  // extensions, line ends, the trailer) counts with the head against its
  // limits. The library reads it unseen; the count of the bytes it took
  // past the head and did not hand on as data tells its size. Once the
  // body is `whole`, the trailer fields it read are checked too.
  HeadCheck ChunkedFraming(MHD_Connection* mhd, const Connection& connection, const Request& request,
                           bool whole) const {
    HeadCheck check;
    check.verdict = HeadCheck::Verdict::kComplete;
    uint64_t taken = 0;
    if (!BytesTakenFrom(connection.fd, taken)) {
      // Between turns, looked at again after the next one.
      if (!whole) return check;
      check.verdict = HeadCheck::Verdict::kRefused;
      check.status = 503;
      check.why = "The bytes of this chunked body cannot be counted; send it again.";
      return check;
    }
    const uint64_t data = connection.headBytes + request.bodyHeld;
    if (taken > data && taken - data > limits.maxHeadBytes - connection.headBytes) {
      check.verdict = HeadCheck::Verdict::kRefused;
      check.status = 431;
      check.why =
          "The request's line and header fields, with its chunk lines and trailer fields, are larger "
          "than " +
          std::to_string(limits.maxHeadBytes) + " bytes.";
      return check;
    }
    if (!whole) return check;
    std::vector<HeadField> fields[2];
    for (int trailer = 0; trailer < 2; ++trailer)
      MHD_get_connection_values_n(
          mhd, trailer == 1 ? MHD_FOOTER_KIND : MHD_HEADER_KIND,
          [](void* into, MHD_ValueKind, const char* name, size_t nameSize, const char* value,
             size_t valueSize) {
            static_cast<std::vector<HeadField>*>(into)->push_back(
                {std::string_view(name, nameSize), std::string_view(value, valueSize)});
            return MHD_YES;
          },
          &fields[trailer]);
    // When a trailer's first line comes in pieces, the library lists the
    // head's last field among the trailer's again: the same record, which
    // the client sent once, in its head.
    std::erase_if(fields[1], [&](const HeadField& field) {
      return std::any_of(fields[0].begin(), fields[0].end(),
                         [&](const HeadField& given) { return given.name.data() == field.name.data(); });
    });
    return CheckTrailer(fields[1], fields[0], connection.headFields, limits.maxHeadFields);
  }

  // After a turn of the library: a chunked body whose chunk lines and
  // trailer grew past the limit is refused as soon as it is seen, so the
  // library never holds more of it than a turn reads. The turn that read a
  // head may leave body bytes unread in the library (a request that waits
  // for 100 Continue), so a body is counted from the turn after.
  void WatchChunkedBodies() {
    for (auto it = chunkedBodies.begin(); it != chunkedBodies.end();) {
      Request& request = **it;
      Connection* connection = Of(request.connection);
      if (request.begunIn == turns || connection == nullptr || connection->closing ||
          MHD_get_connection_info(request.connection, MHD_CONNECTION_INFO_HTTP_STATUS) != nullptr) {
        ++it;
        continue;
      }
      const HeadCheck framing = ChunkedFraming(request.connection, *connection, request, false);
      if (framing.verdict != HeadCheck::Verdict::kRefused) {
        ++it;
        continue;
      }
      it = chunkedBodies.erase(it);
      request.refused = true;
      RefuseInBody(*connection, framing.status, framing.why);
      // The library closes it once it sees it shut.
      shutdown(connection->fd, SHUT_RDWR);
    }
  }

  // Before a turn of the library: the chunk sizes of the chunked bodies
  // coming in, from their bytes that wait to be read, so that a chunk
  // whose data cannot fit the limit is refused as soon as its size is in,
  // not once its data passed the limit, or never when it does not come.
  // Bytes the library took unseen (that came after they were looked at)
  // are followed only inside a chunk's data: past that its sizes are lost,
  // and the body is held to the limit as its data comes.
  void FollowChunks() {
    for (auto it = followedChunks.begin(); it != followedChunks.end();) {
      const auto found = byFd.find(*it);
      Connection* connection = found != byFd.end() ? &*found->second : nullptr;
      if (connection == nullptr || connection->phase != Phase::kBody || connection->closing ||
          !connection->chunks || !FollowChunksOf(*connection)) {
        it = followedChunks.erase(it);
        continue;
      }
      ++it;
    }
  }

  // False once the connection's chunks need no more following.
  bool FollowChunksOf(Connection& connection) {
    ChunkSizes& chunks = *connection.chunks;
    uint64_t taken = 0;
    int waiting = 0;
    if (!BytesTakenFrom(connection.fd, taken) || ioctl(connection.fd, SIOCINQ, &waiting) != 0 || waiting < 0)
      return true;
    if (taken > connection.chunksSeen) {
      chunks.Skip(taken - connection.chunksSeen);
      connection.chunksSeen = taken;
    }
    if (chunks.Following() && taken + uint64_t(waiting) > connection.chunksSeen) {
      const ssize_t got = recv(connection.fd, scratch.data(), scratch.size(), MSG_PEEK | MSG_DONTWAIT);
      if (got > 0 && taken + uint64_t(got) > connection.chunksSeen) {
        const size_t from = size_t(connection.chunksSeen - taken);
        chunks.Take(std::string_view(scratch.data() + from, size_t(got) - from));
        connection.chunksSeen = taken + uint64_t(got);
      }
    }
    if (chunks.Announced() > connection.chunkBudget) {
      for (Request* request : chunkedBodies) {
        if (request->connection == connection.mhd) request->refused = true;
      }
      RefuseInBody(connection, 413, BodyTooLarge(limits.maxRequestBytes));
      // The library closes it once it sees it shut.
      shutdown(connection.fd, SHUT_RDWR);
      return false;
    }
    return chunks.Following();
  }

  bool HostAllowed(const char* host) const {
    if (host == nullptr) return false;
    const std::string text = host;
    const std::string suffix = ":" + std::to_string(port);
    if (text.size() <= suffix.size() || text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0)
      return false;
    const std::string name = text.substr(0, text.size() - suffix.size());
    return name == kHost || strcasecmp(name.c_str(), "localhost") == 0;
  }

  static Connection* Of(MHD_Connection* mhd) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(mhd, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info != nullptr ? static_cast<Connection*>(info->socket_context) : nullptr;
  }

  // ---- the library's callbacks ------------------------------------------

  void Started(MHD_Connection* mhd, void** context) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(mhd, MHD_CONNECTION_INFO_CONNECTION_FD);
    auto found = info != nullptr ? byFd.find(info->connect_fd) : byFd.end();
    if (found == byFd.end() || found->second->mhd != nullptr || Ours(*found->second)) {
      // Not a connection the front handed over.
      if (info != nullptr) shutdown(info->connect_fd, SHUT_RDWR);
      *context = nullptr;
      return;
    }
    found->second->mhd = mhd;
    *context = &*found->second;
  }

  void Closed(void** context) {
    auto* gone = static_cast<Connection*>(*context);
    *context = nullptr;
    if (gone == nullptr) return;
    Uncount(*gone);
    auto found = byFd.find(gone->fd);
    if (found != byFd.end() && &*found->second == gone) {
      connections.erase(found->second);
      byFd.erase(found);
    }
    PauseAccepting(false);
  }

  void Completed(MHD_Connection* mhd, void** context) {
    auto* request = static_cast<Request*>(*context);
    if (request == nullptr) return;
    if (Connection* connection = Of(mhd)) users[connection->user].bodyBytes -= request->bodyHeld;
    chunkedBodies.erase(request);
    delete request;
    *context = nullptr;
  }

  MHD_Result Handle(MHD_Connection* mhd, const char* method, const char* upload, size_t* uploadSize,
                    void** context) {
    auto* request = static_cast<Request*>(*context);
    Connection* connection = Of(mhd);
    if (request == nullptr || connection == nullptr || request->refused) return MHD_NO;
    if (!request->started) {
      request->started = true;
      connection->phase = Phase::kBody;
      connection->since = Now();
      connection->deadline = connection->since + limits.bodySeconds * int64_t(1000);
      return Begin(mhd, *connection, *request, method);
    }
    if (*uploadSize != 0) {
      const size_t size = *uploadSize;
      *uploadSize = 0;
      if (request->queryBytes + request->body.size() + size > limits.maxRequestBytes)
        return RefuseDuringBody(*connection, 413, BodyTooLarge(limits.maxRequestBytes));
      Usage& usage = users[connection->user];
      if (usage.bodyBytes + size > limits.bodyBytesPerClient)
        return RefuseDuringBody(*connection, 503,
                                "Too many request bodies of this user are coming in at once; try again.");
      usage.bodyBytes += size;
      request->bodyHeld += size;
      request->body.append(upload, size);
      return MHD_YES;
    }
    if (request->replied) return SendReply(mhd, *request);
    if (request->submitted) return MHD_YES;
    if (request->chunked) {
      chunkedBodies.erase(request);
      const HeadCheck framing = ChunkedFraming(mhd, *connection, *request, true);
      if (framing.verdict == HeadCheck::Verdict::kRefused) return Text(mhd, framing.status, framing.why);
    }
    // An extension is handed the query and the body as one text that ends
    // at its first NUL: what follows one would be dropped unseen.
    if (request->body.find('\0') != std::string::npos)
      return Text(mhd, 400,
                  "The request body holds a NUL byte, which no form-encoded body holds; nothing was done.");
    if (access->Carries(request->body)) return Text(mhd, 400, kCarriesKey);
    Submit(mhd, *connection, *request);
    return MHD_YES;
  }

  // The request's head is in: refuse it now, or let its body come.
  MHD_Result Begin(MHD_Connection* mhd, Connection& connection, Request& request, const char* method) {
    if (!HostAllowed(Header(mhd, "Host")))
      return Text(mhd, 403,
                  "Address this server as 127.0.0.1:" + std::to_string(port) +
                      " or localhost:" + std::to_string(port) + ".");
    if (FromOtherOrigin(Header(mhd, "Origin"), Header(mhd, "Sec-Fetch-Site"), port))
      return Text(mhd, 403, "Requests from pages of another web origin are refused.");
    const bool get = std::strcmp(method, "GET") == 0 || std::strcmp(method, "HEAD") == 0;
    const bool post = std::strcmp(method, "POST") == 0;

    // The key never goes further than here.
    std::string target = request.target, key;
    const size_t mark = target.find('?');
    std::string query = mark == std::string::npos ? std::string() : target.substr(mark + 1);
    bool keyTwice = false;
    const bool keyed = mark != std::string::npos && TakeKey(query, key, keyTwice);
    if (keyTwice)
      return Text(mhd, 400,
                  "The address gives quillon's key twice, with two values: open the address quillon printed "
                  "when it started.");
    if (keyed) target = target.substr(0, mark) + (query.empty() ? "" : "?" + query);
    const char* type = Header(mhd, "Content-Type");
    request.contentType = type != nullptr ? type : "";
    if (access->Carries(target) || access->Carries(request.contentType)) return Text(mhd, 400, kCarriesKey);
    std::string why;
    const TargetStatus mapped = MapTarget(target, request.mapped, why);
    if (keyed && get) {
      if (mapped != TargetStatus::Mapped)
        return Text(mhd, mapped == TargetStatus::BadRequest ? 400 : 404, why);
      if (!access->KeyMatches(key))
        return Text(
            mhd, 403,
            "This is not the address quillon printed: open the address quillon printed when it started.");
      const std::string cookie = access->Issue(connection.user);
      if (cookie.empty()) return Text(mhd, 503, "No cookie can be made: the system gives no random bytes.");
      MHD_Response* response = TextResponse("Opened; this page continues at " + target + ".");
      MHD_add_response_header(response, "Location", target.c_str());
      MHD_add_response_header(response, "Set-Cookie", access->SetCookie(cookie).c_str());
      MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
      return Queue(mhd, 303, response);
    }
    const GivenCookie cookie = CookieOf(mhd, access->CookieName());
    if (cookie.twice)
      return Text(mhd, 400,
                  "The request gives the cookie " + access->CookieName() +
                      " twice, with two values: remove this site's cookies from the browser and open the "
                      "address quillon printed when it started.");
    if (!cookie.value || !access->Admits(*cookie.value, connection.user))
      return Text(mhd, 403,
                  "This browser has not opened quillon's address: open the address quillon printed when it "
                  "started (http://127.0.0.1:" +
                      std::to_string(port) + "/NAME/?" + kKeyItem + "=...).");

    if (!get && !post) {
      MHD_Response* response = TextResponse("Only GET and POST are served.");
      MHD_add_response_header(response, "Allow", "GET, HEAD, POST");
      return Queue(mhd, 405, response);
    }
    if (mapped == TargetStatus::BadRequest) return Text(mhd, 400, why);
    if (mapped == TargetStatus::NotFound) return Text(mhd, 404, why);
    auto found = workers.find(request.mapped.extension);
    // Named by nothing of the request: an unknown name may be anything.
    if (found == workers.end()) return Text(mhd, 404, "No extension is registered under the name given.");
    request.worker = found->second;
    // The extension reads form bodies; a multipart body would reach it empty.
    if (strncasecmp(request.contentType.c_str(), "multipart/form-data", 19) == 0)
      return Text(mhd, 415, "Multipart bodies are not accepted; post a form-encoded body.");
    // HEAD is answered as GET without the body.
    request.method = post ? "POST" : "GET";
    request.queryBytes = request.mapped.query.empty() ? 0 : request.mapped.query.size() + 1;
    // The length is digits, within the limit (RequestHead.h).
    const char* length = Header(mhd, "Content-Length");
    if (request.queryBytes > limits.maxRequestBytes ||
        (length != nullptr &&
         std::strtoull(length, nullptr, 10) > limits.maxRequestBytes - request.queryBytes))
      return Text(mhd, 413, BodyTooLarge(limits.maxRequestBytes));
    // The coding is chunked (RequestHead.h); what its sizes announced so
    // far must fit beside the query.
    if (connection.chunks) {
      connection.chunkBudget = limits.maxRequestBytes - request.queryBytes;
      if (connection.chunks->Announced() > connection.chunkBudget)
        return Text(mhd, 413, BodyTooLarge(limits.maxRequestBytes));
    }
    if (Header(mhd, "Transfer-Encoding") != nullptr) {
      request.chunked = true;
      request.connection = mhd;
      request.begunIn = turns;
      chunkedBodies.insert(&request);
    }
    return MHD_YES;
  }

  // The request is all in: to its extension, the connection suspended
  // until the reply comes back.
  void Submit(MHD_Connection* mhd, Connection& connection, Request& request) {
    request.submitted = true;
    request.connection = mhd;
    connection.phase = Phase::kInHand;
    RequestFields fields = BuildRequestFields(request.worker->Info(), request.mapped, request.method,
                                              request.body, request.contentType);
    request.body = std::string();
    MHD_suspend_connection(mhd);
    ++inService;
    Request* waiting = &request;
    request.worker->Submit(std::move(fields), [this, waiting](Reply reply) {
      {
        std::lock_guard<std::mutex> guard(repliedLock);
        replied.emplace_back(waiting, std::move(reply));
      }
      Wake();
    });
  }

  MHD_Result SendReply(MHD_Connection* mhd, Request& request) {
    auto* body = new std::string(std::move(request.reply.body));
    MHD_Response* response =
        MHD_create_response_from_buffer_with_free_callback_cls(body->size(), body->data(), FreeBody, body);
    MHD_add_response_header(response, "Content-Type", request.reply.contentType.c_str());
    return Queue(mhd, request.reply.status, response);
  }

  // ---- the serving thread -------------------------------------------------

  // Hands the replies that came back to their connections; false when none.
  bool DeliverReplies() {
    std::vector<std::pair<Request*, Reply>> ready;
    {
      std::lock_guard<std::mutex> guard(repliedLock);
      ready.swap(replied);
    }
    for (auto& [request, reply] : ready) {
      request->reply = std::move(reply);
      request->replied = true;
      --inService;
      // The library keeps a suspended connection, its request included.
      MHD_resume_connection(request->connection);
    }
    return !ready.empty();
  }

  void Sweep(int64_t now) {
    std::vector<int> expired;
    for (Connection& connection : connections) {
      if (connection.phase == Phase::kInHand || connection.closing || connection.deadline > now) continue;
      if (Ours(connection))
        expired.push_back(connection.fd);
      else
        Shut(connection);
    }
    for (int fd : expired) Drop(*byFd.at(fd));
  }

  // No new connections; the front's own are closed, and so are the
  // library's without a request in hand.
  void Quiesce() {
    if (listenFd >= 0) {
      epoll_ctl(gateFd, EPOLL_CTL_DEL, listenFd, nullptr);
      close(listenFd);
      listenFd = -1;
    }
    std::vector<int> ours;
    for (Connection& connection : connections) {
      if (Ours(connection))
        ours.push_back(connection.fd);
      else if (connection.phase != Phase::kInHand)
        Shut(connection);
    }
    for (int fd : ours) Drop(*byFd.at(fd));
  }

  bool NothingInHand() const {
    if (inService > 0) return false;
    for (const Connection& connection : connections) {
      if (connection.phase == Phase::kInHand && !connection.closing) return false;
    }
    return true;
  }

  // ---- the library's entry points ------------------------------------------

  static void OnConnection(void* server, MHD_Connection* connection, void** context,
                           MHD_ConnectionNotificationCode code) {
    if (code == MHD_CONNECTION_NOTIFY_STARTED)
      static_cast<Server*>(server)->Started(connection, context);
    else
      static_cast<Server*>(server)->Closed(context);
  }

  // Each request's own record, made as its line is read, before anything of
  // the target is decoded.
  static void* OnRequestLine(void*, const char* target, MHD_Connection*) {
    auto* request = new Request();
    request->target = target != nullptr ? target : "";
    return request;
  }

  static void OnCompleted(void* server, MHD_Connection* connection, void** context,
                          MHD_RequestTerminationCode) {
    static_cast<Server*>(server)->Completed(connection, context);
  }

  static MHD_Result OnRequest(void* server, MHD_Connection* connection, const char*, const char* method,
                              const char*, const char* upload, size_t* uploadSize, void** context) {
    return static_cast<Server*>(server)->Handle(connection, method, upload, uploadSize, context);
  }
};

LoopbackFront::LoopbackFront(const std::map<std::string, ExtensionWorker*>& workers, std::string secret,
                             FrontLimits limits, PeerUserSource peers)
    : m_server(std::make_unique<Server>()) {
  m_server->workers = workers;
  m_server->peers = peers ? std::move(peers)
                          : PeerUserSource([](const sockaddr_in& client, uint16_t serverPort, uid_t& user,
                                              std::string& problem) {
                              return LoopbackPeerUser(client, serverPort, user, problem);
                            });
  m_server->limits = limits;
  m_server->secret = std::move(secret);
  m_server->scratch.resize(limits.maxHeadBytes + 1);
  m_server->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  m_server->gateFd = epoll_create1(EPOLL_CLOEXEC);
}

LoopbackFront::~LoopbackFront() {
  Server& server = *m_server;
  if (server.daemon != nullptr) MHD_stop_daemon(server.daemon);
  for (Server::Connection& connection : server.connections) {
    if (Server::Ours(connection)) close(connection.fd);
  }
  if (server.listenFd >= 0) close(server.listenFd);
  if (server.gateFd >= 0) close(server.gateFd);
  if (server.wakeFd >= 0) close(server.wakeFd);
}

bool LoopbackFront::Listen(int port, std::string& problem) {
  Server& server = *m_server;
  if (port < 0 || port > 65535) {
    problem = "the port must be a number from 0 to 65535";
    return false;
  }
  if (server.wakeFd < 0 || server.gateFd < 0) {
    problem = std::string("no event descriptor: ") + std::strerror(errno);
    return false;
  }
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    problem = BindProblem(port, errno);
    return false;
  }
  int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  // A head is looked at where the system holds it, so the whole of the
  // largest must fit there before anything is read.
  int receive = static_cast<int>(4 * (server.limits.maxHeadBytes + 1));
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive, sizeof receive);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, kHost, &address.sin_addr);
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, server.limits.backlog) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    problem = port == 0 ? "cannot listen on any port of 127.0.0.1" : BindProblem(port, errno);
    close(fd);
    return false;
  }
  server.listenFd = fd;
  server.port = ntohs(address.sin_port);
  server.access = std::make_unique<FrontAccess>(server.secret, server.port);
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = fd;
  if (epoll_ctl(server.gateFd, EPOLL_CTL_ADD, fd, &event) != 0) {
    problem = std::string("cannot watch the listening socket: ") + std::strerror(errno);
    return false;
  }
  // The front's own count bounds the connections; the library's bound only
  // leaves room for those it has yet to close after they gave way.
  const FrontLimits& limits = server.limits;
  server.daemon = MHD_start_daemon(
      MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_NO_LISTEN_SOCKET, 0, nullptr, nullptr,
      Server::OnRequest, &server, MHD_OPTION_CONNECTION_LIMIT,
      static_cast<unsigned>(2 * limits.maxConnections), MHD_OPTION_CONNECTION_MEMORY_LIMIT,
      LibraryPoolBytes(limits), MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(limits.replySeconds),
      MHD_OPTION_NOTIFY_CONNECTION, Server::OnConnection, &server, MHD_OPTION_NOTIFY_COMPLETED,
      Server::OnCompleted, &server, MHD_OPTION_URI_LOG_CALLBACK, Server::OnRequestLine, &server,
      MHD_OPTION_SIGPIPE_HANDLED_BY_APP, 1, MHD_OPTION_END);
  if (server.daemon == nullptr) {
    problem = "the HTTP server cannot be started on 127.0.0.1:" + std::to_string(server.port);
    return false;
  }
  return true;
}

int LoopbackFront::Port() const { return m_server->port; }

std::string LoopbackFront::Address(const std::string& extension) const {
  return "http://" + std::string(kHost) + ":" + std::to_string(m_server->port) + "/" + extension + "/?" +
         kKeyItem + "=" + m_server->secret;
}

void LoopbackFront::Serve() {
  Server& server = *m_server;
  if (server.daemon == nullptr) return;
  const MHD_DaemonInfo* epoll = MHD_get_daemon_info(server.daemon, MHD_DAEMON_INFO_EPOLL_FD);
  pollfd watch[3] = {{epoll != nullptr ? epoll->epoll_fd : -1, POLLIN, 0},
                     {server.wakeFd, POLLIN, 0},
                     {server.gateFd, POLLIN, 0}};
  bool quiesced = false;
  for (;;) {
    if (server.stopping && !quiesced) {
      quiesced = true;
      server.Quiesce();
    }
    server.Gate();
    if (!server.followedChunks.empty()) server.FollowChunks();
    ++server.turns;
    MHD_run(server.daemon);
    if (!server.chunkedBodies.empty()) server.WatchChunkedBodies();
    if (server.DeliverReplies()) continue;
    if (quiesced && server.NothingInHand()) break;
    const int64_t now = Now();
    if (now >= server.nextSweep) {
      server.Sweep(now);
      server.nextSweep = now + 1000;
    }
    int wait = static_cast<int>(std::clamp<int64_t>(server.nextSweep - now, 0, 1000));
    MHD_UNSIGNED_LONG_LONG timeout = 0;
    if (MHD_get_timeout(server.daemon, &timeout) == MHD_YES)
      wait = static_cast<int>(
          std::min<MHD_UNSIGNED_LONG_LONG>(static_cast<MHD_UNSIGNED_LONG_LONG>(wait), timeout));
    for (pollfd& one : watch) one.revents = 0;
    if (poll(watch, 3, wait) > 0 && watch[1].revents != 0) {
      uint64_t count;
      if (read(server.wakeFd, &count, sizeof count) < 0) {
        // Another wake took it.
      }
    }
  }
  MHD_stop_daemon(server.daemon);
  server.daemon = nullptr;
}

void LoopbackFront::Stop() {
  m_server->stopping = true;
  m_server->Wake();
}

}  // namespace Quillon
