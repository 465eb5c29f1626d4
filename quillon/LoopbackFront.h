#pragma once
// The HTTP front on 127.0.0.1: GET and POST of "/NAME/PATH?QUERY" go to
// the worker of extension NAME as "quillon://NAME/PATH" (see
// RequestMapping.h). Every request gets a reply with a status and a line
// of text when no extension reply can be given; requests that name this
// server by any other host than 127.0.0.1 or localhost are refused, so that
// a page of another site cannot reach it through a name that resolves here.

#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "quillon/ExtensionWorker.h"

namespace Quillon {

struct FrontLimits {
  size_t maxBodyBytes = size_t(4) << 20;  // a larger post body is answered 413
  int readTimeoutSeconds = 10;            // a client that stops sending is dropped
};

class LoopbackFront {
 public:
  // The workers by extension name; they must outlive the front.
  LoopbackFront(const std::map<std::string, ExtensionWorker*>& workers, FrontLimits limits = {});
  ~LoopbackFront();
  LoopbackFront(const LoopbackFront&) = delete;
  LoopbackFront& operator=(const LoopbackFront&) = delete;

  // Binds 127.0.0.1:port (0: a free port). False with one line in
  // `problem`, saying so when the port is taken.
  bool Listen(int port, std::string& problem);
  int Port() const { return m_port; }
  // Serves until Stop; returns after the connections in hand are answered.
  void Serve();
  // Thread-safe; may be called before Serve.
  void Stop();

 private:
  struct Server;
  std::unique_ptr<Server> m_server;
  int m_port = 0;
};

}  // namespace Quillon
