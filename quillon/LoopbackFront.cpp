#include "quillon/LoopbackFront.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/eventfd.h>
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
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "quillon/FrontAccess.h"
#include "quillon/PeerUser.h"
#include "quillon/RequestMapping.h"

namespace Quillon {
namespace {

const char kHost[] = "127.0.0.1";
const char kText[] = "text/plain; charset=utf-8";

int64_t Now() { return Platform::GetClock().MillisecondsSinceStart(); }

// Why 127.0.0.1:port cannot be bound.
std::string BindProblem(int port, int error) {
  if (error == EADDRINUSE)
    return "port " + std::to_string(port) + " on " + kHost + " is already in use; choose another with --port";
  return "cannot listen on " + std::string(kHost) + ":" + std::to_string(port) + ": " + std::strerror(error);
}

int ClientPort(const sockaddr* address) {
  if (address == nullptr || address->sa_family != AF_INET) return -1;
  return ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port);
}

const char* Header(MHD_Connection* connection, const char* name) {
  return MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
}

MHD_Result Queue(MHD_Connection* connection, int status, MHD_Response* response) {
  MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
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

}  // namespace

struct LoopbackFront::Server {
  // Where a connection is: waiting for a whole request head, reading a body,
  // or with its request in hand (at its extension, or its reply going out).
  enum class Phase { kHead, kBody, kInHand };

  struct Connection {
    MHD_Connection* mhd = nullptr;
    int fd = -1;
    int clientPort = -1;
    uid_t user = 0;
    Phase phase = Phase::kHead;
    int64_t since = 0;     // when the phase began
    int64_t deadline = 0;  // for kHead and kBody
    bool closing = false;  // shut down by the front; its close is under way
    bool counted = true;   // in its user's count
  };

  struct Request {
    MHD_Connection* connection = nullptr;
    std::string target;  // as sent, from the request line
    bool started = false, submitted = false, replied = false;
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

  std::map<std::string, ExtensionWorker*> workers;
  FrontLimits limits;
  std::string secret;
  std::unique_ptr<FrontAccess> access;
  PeerUserSource peers;
  int port = 0;
  int listenFd = -1;
  int wakeFd = -1;
  MHD_Daemon* daemon = nullptr;
  std::atomic<bool> stopping{false};

  // Owned by the serving thread (and Listen before it).
  std::list<Connection> connections;
  std::map<uid_t, Usage> users;
  std::map<int, uid_t> accepted;  // client port -> user, from accept to start
  int inService = 0;              // suspended at their extensions
  int64_t nextSweep = 0;
  bool toldNoUser = false;

  // Replies from the workers' threads.
  std::mutex repliedLock;
  std::vector<std::pair<Request*, Reply>> replied;

  void Wake() {
    uint64_t one = 1;
    if (write(wakeFd, &one, sizeof one) < 0) {
      // Already awake: the counter is full only when nobody reads it.
    }
  }

  // Shuts a connection the front gives up on; the library then closes it.
  // The descriptor is checked to be still this client's.
  void Shut(Connection& connection) {
    if (connection.closing) return;
    connection.closing = true;
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (getpeername(connection.fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
        ClientPort(reinterpret_cast<sockaddr*>(&peer)) == connection.clientPort)
      shutdown(connection.fd, SHUT_RDWR);
  }

  // A refusal written straight to the socket, for a request whose body is
  // coming in: the library queues replies only before or after a body.
  // Answers MHD_NO, so that the connection is closed after it.
  MHD_Result RefuseDuringBody(Connection& connection, int status, const char* reason,
                              const std::string& text) {
    const std::string body = text + "\n";
    const std::string reply =
        "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: " + kText +
        "\r\nX-Content-Type-Options: nosniff\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nConnection: close\r\n\r\n" + body;
    if (send(connection.fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT) > 0)
      shutdown(connection.fd, SHUT_WR);
    connection.closing = true;
    return MHD_NO;
  }

  std::string TooLarge() const {
    return "The request's query and body together are larger than " + std::to_string(limits.maxRequestBytes) +
           " bytes.";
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

  Connection& Of(MHD_Connection* mhd) {
    return *static_cast<Connection*>(
        MHD_get_connection_info(mhd, MHD_CONNECTION_INFO_SOCKET_CONTEXT)->socket_context);
  }

  // ---- the library's callbacks ------------------------------------------

  // A new connection: its user from the kernel's socket table, within the
  // user's bound.
  MHD_Result Accept(const sockaddr* address) {
    if (address == nullptr || address->sa_family != AF_INET) return MHD_NO;
    uid_t user = 0;
    std::string problem;
    if (!peers(*reinterpret_cast<const sockaddr_in*>(address), static_cast<uint16_t>(port), user, problem)) {
      if (!toldNoUser)
        std::fprintf(stderr, "quillon: a connection is refused: its user is not known (%s)\n",
                     problem.c_str());
      toldNoUser = true;
      return MHD_NO;
    }
    Usage& usage = users[user];
    if (usage.connections >= limits.connectionsPerClient) {
      Connection* oldest = nullptr;
      for (Connection& connection : connections) {
        if (connection.user != user || connection.phase == Phase::kInHand || connection.closing) continue;
        if (oldest == nullptr || connection.since < oldest->since) oldest = &connection;
      }
      if (oldest == nullptr) return MHD_NO;
      Shut(*oldest);
      oldest->counted = false;
      --usage.connections;
    }
    accepted[ClientPort(address)] = user;
    return MHD_YES;
  }

  void Started(MHD_Connection* mhd, void** context) {
    const MHD_ConnectionInfo* fd = MHD_get_connection_info(mhd, MHD_CONNECTION_INFO_CONNECTION_FD);
    const MHD_ConnectionInfo* address = MHD_get_connection_info(mhd, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    Connection& connection = connections.emplace_back();
    connection.mhd = mhd;
    connection.fd = fd != nullptr ? fd->connect_fd : -1;
    connection.clientPort = address != nullptr ? ClientPort(address->client_addr) : -1;
    connection.since = Now();
    connection.deadline = connection.since + limits.headSeconds * int64_t(1000);
    auto found = accepted.find(connection.clientPort);
    if (found == accepted.end()) {
      connection.counted = false;
      Shut(connection);
    } else {
      connection.user = found->second;
      accepted.erase(found);
      ++users[connection.user].connections;
    }
    *context = &connection;
  }

  void Closed(void** context) {
    auto* gone = static_cast<Connection*>(*context);
    if (gone == nullptr) return;
    if (gone->counted) --users[gone->user].connections;
    connections.remove_if([gone](const Connection& connection) { return &connection == gone; });
    *context = nullptr;
  }

  void Completed(MHD_Connection* mhd, void** context) {
    auto* request = static_cast<Request*>(*context);
    if (request == nullptr) return;
    const MHD_ConnectionInfo* info = MHD_get_connection_info(mhd, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    if (info != nullptr && info->socket_context != nullptr) {
      Connection& connection = *static_cast<Connection*>(info->socket_context);
      users[connection.user].bodyBytes -= request->bodyHeld;
      connection.phase = Phase::kHead;
      connection.since = Now();
      connection.deadline = connection.since + limits.headSeconds * int64_t(1000);
    }
    delete request;
    *context = nullptr;
  }

  MHD_Result Handle(MHD_Connection* mhd, const char* method, const char* upload, size_t* uploadSize,
                    void** context) {
    auto* request = static_cast<Request*>(*context);
    if (request == nullptr) return MHD_NO;  // every request gets one when its line is read
    Connection& connection = Of(mhd);
    if (!request->started) {
      request->started = true;
      connection.phase = Phase::kBody;
      connection.since = Now();
      connection.deadline = connection.since + limits.bodySeconds * int64_t(1000);
      return Begin(mhd, connection, *request, method);
    }
    if (*uploadSize != 0) {
      const size_t size = *uploadSize;
      *uploadSize = 0;
      if (request->queryBytes + request->body.size() + size > limits.maxRequestBytes)
        return RefuseDuringBody(connection, 413, "Content Too Large", TooLarge());
      Usage& usage = users[connection.user];
      if (usage.bodyBytes + size > limits.bodyBytesPerClient)
        return RefuseDuringBody(connection, 503, "Service Unavailable",
                                "Too many request bodies of this user are coming in at once; try again.");
      usage.bodyBytes += size;
      request->bodyHeld += size;
      request->body.append(upload, size);
      return MHD_YES;
    }
    if (request->replied) return SendReply(mhd, *request);
    if (!request->submitted) Submit(mhd, connection, *request);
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
    const bool keyed = mark != std::string::npos && TakeKey(query, key);
    if (keyed) target = target.substr(0, mark) + (query.empty() ? "" : "?" + query);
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
    const char* cookie = MHD_lookup_connection_value(mhd, MHD_COOKIE_KIND, access->CookieName().c_str());
    if (cookie == nullptr || !access->Admits(cookie, connection.user))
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
    if (found == workers.end())
      return Text(mhd, 404, "No extension is registered under the name " + request.mapped.extension + ".");
    request.worker = found->second;
    const char* type = Header(mhd, "Content-Type");
    request.contentType = type != nullptr ? type : "";
    // The extension reads form bodies; a multipart body would reach it empty.
    if (strncasecmp(request.contentType.c_str(), "multipart/form-data", 19) == 0)
      return Text(mhd, 415, "Multipart bodies are not accepted; post a form-encoded body.");
    // HEAD is answered as GET without the body.
    request.method = post ? "POST" : "GET";
    request.queryBytes = request.mapped.query.empty() ? 0 : request.mapped.query.size() + 1;
    const char* length = Header(mhd, "Content-Length");
    if (request.queryBytes > limits.maxRequestBytes ||
        (length != nullptr &&
         std::strtoull(length, nullptr, 10) > limits.maxRequestBytes - request.queryBytes))
      return Text(mhd, 413, TooLarge());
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
    for (Connection& connection : connections) {
      if (connection.phase != Phase::kInHand && !connection.closing && connection.deadline <= now)
        Shut(connection);
    }
  }

  bool NothingInHand() const {
    if (inService > 0) return false;
    for (const Connection& connection : connections) {
      if (connection.phase == Phase::kInHand && !connection.closing) return false;
    }
    return true;
  }

  // ---- the library's entry points ------------------------------------------

  static MHD_Result OnAccept(void* server, const sockaddr* address, socklen_t) {
    return static_cast<Server*>(server)->Accept(address);
  }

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
  m_server->peers = peers ? std::move(peers) : PeerUserSource([](const sockaddr_in& client, uint16_t serverPort,
                                                                  uid_t& user, std::string& problem) {
    return LoopbackPeerUser(client, serverPort, user, problem);
  });
  m_server->limits = limits;
  m_server->secret = std::move(secret);
  m_server->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

LoopbackFront::~LoopbackFront() {
  if (m_server->daemon != nullptr) MHD_stop_daemon(m_server->daemon);
  if (m_server->listenFd >= 0) close(m_server->listenFd);
  if (m_server->wakeFd >= 0) close(m_server->wakeFd);
}

bool LoopbackFront::Listen(int port, std::string& problem) {
  Server& server = *m_server;
  if (port < 0 || port > 65535) {
    problem = "the port must be a number from 0 to 65535";
    return false;
  }
  if (server.wakeFd < 0) {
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
  server.listenFd = fd;  // until the daemon takes it
  server.port = ntohs(address.sin_port);
  server.access = std::make_unique<FrontAccess>(server.secret, server.port);
  const FrontLimits& limits = server.limits;
  server.daemon = MHD_start_daemon(
      MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME, 0, Server::OnAccept, &server, Server::OnRequest, &server,
      MHD_OPTION_LISTEN_SOCKET, fd, MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(limits.maxConnections),
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits.maxHeadBytes, MHD_OPTION_CONNECTION_TIMEOUT,
      static_cast<unsigned>(limits.replySeconds), MHD_OPTION_NOTIFY_CONNECTION, Server::OnConnection, &server,
      MHD_OPTION_NOTIFY_COMPLETED, Server::OnCompleted, &server, MHD_OPTION_URI_LOG_CALLBACK,
      Server::OnRequestLine, &server, MHD_OPTION_SIGPIPE_HANDLED_BY_APP, 1, MHD_OPTION_END);
  if (server.daemon == nullptr) {
    problem = "the HTTP server cannot be started on 127.0.0.1:" + std::to_string(server.port);
    return false;
  }
  server.listenFd = -1;  // the daemon's now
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
  pollfd watch[2] = {{epoll != nullptr ? epoll->epoll_fd : -1, POLLIN, 0}, {server.wakeFd, POLLIN, 0}};
  bool quiesced = false;
  for (;;) {
    if (server.stopping && !quiesced) {
      // No new connections; those without a request in hand are closed,
      // the others end once their replies are out.
      quiesced = true;
      const int fd = MHD_quiesce_daemon(server.daemon);
      if (fd >= 0) close(fd);
      for (Server::Connection& connection : server.connections) {
        if (connection.phase != Server::Phase::kInHand) server.Shut(connection);
      }
    }
    MHD_run(server.daemon);
    server.accepted.clear();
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
    watch[0].revents = watch[1].revents = 0;
    if (poll(watch, 2, wait) > 0 && watch[1].revents != 0) {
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
