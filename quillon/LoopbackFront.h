#pragma once
// The HTTP front on 127.0.0.1: GET, HEAD and POST of "/NAME/PATH?QUERY" go
// to the worker of extension NAME as "quillon://NAME/PATH" (see
// RequestMapping.h). Every request gets a reply with a status and a line of
// text when no extension reply can be given.
//
// Who may ask (see FrontAccess.h): only the local user who started the
// front, root and members of the group ZAVO_ADMIN_GROUP names; a connection
// of any other user is refused as soon as it is taken. A browser of theirs
// that opened the address the front prints, which holds its key, gets a
// cookie for it and then uses the cookie from connections of the same local
// user; every other request is refused, and so is any request that a
// browser marks as coming from a page of another origin, or that names this
// server by another host than 127.0.0.1 or localhost (a page of another site
// reaching it through a name that resolves here).
//
// Each connection carries one request. Its head is checked (RequestHead.h)
// before the HTTP library reads any of it, so that every head is either
// served or refused with one reply of the front's own. One thread serves
// every connection, so clients that send slowly or not at all hold no
// thread: they are bounded per local user and closed when their deadlines
// pass. A body is read only up to its limit, chunked or not, and what a
// chunked body carries besides its data only up to the head's. A request is
// handed to its extension's worker once it is all in, and its connection
// waits without holding the thread.

#include <netinet/in.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "quillon/ExtensionWorker.h"
#include "tables/RequestLimits.h"

namespace Quillon {

struct FrontLimits {
  // The query and the body of one request together; a longer one is
  // answered 413 as soon as it is seen to be longer.
  size_t maxRequestBytes = RequestLimits::kMaxRequestBytes;
  // The request line and header fields with the empty line that ends them,
  // and how many header fields and cookies they may hold; a longer head is
  // answered 414 or 431. A chunked body's chunk lines and trailer count
  // with its head.
  size_t maxHeadBytes = 64 * 1024;
  size_t maxHeadFields = 1000;
  // The bodies held at once for the connections of one local user; past it
  // a body is answered 503.
  size_t bodyBytesPerClient = size_t(16) << 20;
  // A connection must bring a whole request head within headSeconds of its
  // start (so an idle connection is closed then), and then the whole body
  // within bodySeconds. A refused one is given headSeconds from its refusal
  // to take the reply in, what it still sends read and dropped.
  int headSeconds = 20;
  int bodySeconds = 30;
  // A reply the client stops taking in is dropped after this long.
  int replySeconds = 60;
  // Connections of one local user at once, of all the users who may not get
  // in together, and of everyone: a new one makes the oldest of them that
  // has no request in hand give way, or is closed.
  int connectionsPerClient = 256;
  int connectionsOfOthers = 64;
  int maxConnections = 4096;
  // The listen backlog, so that a browser's burst of connections is taken.
  int backlog = 1024;
};

// The local user at the client end of a connection to serverPort; false,
// with one line in `problem`, when it cannot be told. LoopbackPeerUser
// (PeerUser.h) unless a test gives another.
using PeerUserSource =
    std::function<bool(const sockaddr_in& client, uint16_t serverPort, uid_t& user, std::string& problem)>;

class LoopbackFront {
 public:
  // The workers by extension name; they must outlive the front. `secret`
  // is the key of the printed address (see MakeSecret).
  LoopbackFront(const std::map<std::string, ExtensionWorker*>& workers, std::string secret,
                FrontLimits limits = {}, PeerUserSource peers = nullptr);
  ~LoopbackFront();
  LoopbackFront(const LoopbackFront&) = delete;
  LoopbackFront& operator=(const LoopbackFront&) = delete;

  // Binds 127.0.0.1:port (0: a free port). False with one line in
  // `problem`, saying so when the port is taken.
  bool Listen(int port, std::string& problem);
  int Port() const;
  // "http://127.0.0.1:PORT/NAME/?quillon-key=SECRET": opened in a browser,
  // it lets that browser in.
  std::string Address(const std::string& extension) const;
  // Serves on the calling thread until Stop; returns once the requests in
  // hand are answered. Deadlines are read from Platform::GetClock().
  void Serve();
  // Thread-safe; may be called before Serve.
  void Stop();

 private:
  struct Server;
  std::unique_ptr<Server> m_server;
};

}  // namespace Quillon
