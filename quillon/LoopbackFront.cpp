#include "quillon/LoopbackFront.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "quillon/RequestMapping.h"

namespace Quillon {
namespace {

const char kHost[] = "127.0.0.1";
const char kText[] = "text/plain; charset=utf-8";

void Text(httplib::Response& response, int status, const std::string& text) {
  response.status = status;
  response.set_content(text + "\n", kText);
}

// Why 127.0.0.1:port cannot be bound, found by trying it once more.
std::string BindProblem(int port) {
  std::string where = std::string(kHost) + ":" + std::to_string(port);
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return "cannot listen on " + where + ": " + std::strerror(errno);
  int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, kHost, &address.sin_addr);
  int error = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 1) != 0)
    error = errno;
  close(fd);
  if (error == EADDRINUSE)
    return "port " + std::to_string(port) + " on " + kHost + " is already in use; choose another with --port";
  if (error != 0) return "cannot listen on " + where + ": " + std::strerror(error);
  return "cannot listen on " + where;
}

}  // namespace

struct LoopbackFront::Server {
  httplib::Server http;
  std::map<std::string, ExtensionWorker*> workers;
  FrontLimits limits;
  int port = 0;
  // Stop may come before Serve has started listening, and httplib's stop
  // does nothing then.
  std::atomic<bool> serving{false}, stopping{false}, served{false};

  bool HostAllowed(const httplib::Request& request) const {
    std::string host = request.get_header_value("Host");
    std::string suffix = std::to_string(port);
    suffix.insert(suffix.begin(), ':');
    if (host.size() <= suffix.size() || host.compare(host.size() - suffix.size(), suffix.size(), suffix) != 0)
      return false;
    std::string name = host.substr(0, host.size() - suffix.size());
    return name == kHost || strcasecmp(name.c_str(), "localhost") == 0;
  }

  void Handle(const httplib::Request& request, httplib::Response& response) {
    if (!HostAllowed(request))
      return Text(response, 403,
                  "Address this server as 127.0.0.1:" + std::to_string(port) +
                      " or localhost:" + std::to_string(port) + ".");
    MappedTarget target;
    std::string why;
    switch (MapTarget(request.target, target, why)) {
      case TargetStatus::BadRequest:
        return Text(response, 400, why);
      case TargetStatus::NotFound:
        return Text(response, 404, why);
      case TargetStatus::Mapped:
        break;
    }
    auto found = workers.find(target.extension);
    if (found == workers.end())
      return Text(response, 404, "No extension is registered under the name " + target.extension + ".");
    // The extension reads form bodies; a multipart body would reach it empty.
    if (request.is_multipart_form_data())
      return Text(response, 415, "Multipart bodies are not accepted; post a form-encoded body.");
    // HEAD is answered as GET without the body.
    std::string method = request.method == "POST" ? "POST" : "GET";
    RequestFields fields = BuildRequestFields(found->second->Info(), target, method, request.body,
                                              request.get_header_value("Content-Type"));
    Reply reply = found->second->Call(std::move(fields));
    response.status = reply.status;
    response.set_content(std::move(reply.body), reply.contentType.c_str());
  }
};

LoopbackFront::LoopbackFront(const std::map<std::string, ExtensionWorker*>& workers, FrontLimits limits)
    : m_server(std::make_unique<Server>()) {
  m_server->workers = workers;
  m_server->limits = limits;
  httplib::Server& http = m_server->http;
  auto handle = [this](const httplib::Request& request, httplib::Response& response) {
    m_server->Handle(request, response);
  };
  const char kAnyPath[] = R"([\s\S]*)";
  http.Get(kAnyPath, handle);
  http.Post(kAnyPath, handle);
  auto refuse = [](const httplib::Request&, httplib::Response& response) {
    response.set_header("Allow", "GET, HEAD, POST");
    Text(response, 405, "Only GET and POST are served.");
  };
  http.Put(kAnyPath, refuse);
  http.Delete(kAnyPath, refuse);
  http.Patch(kAnyPath, refuse);
  http.Options(kAnyPath, refuse);
  http.set_payload_max_length(limits.maxBodyBytes);
  http.set_read_timeout(limits.readTimeoutSeconds, 0);
  http.set_error_handler(
      httplib::Server::HandlerWithResponse([limits](const httplib::Request&, httplib::Response& response) {
        if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        std::string text;
        switch (response.status) {
          case 413:
            text = "The request body is larger than " + std::to_string(limits.maxBodyBytes) + " bytes.";
            break;
          case 414:
            text = "The request target is too long.";
            break;
          case 404:
            text = "Not found.";
            break;
          case 400:
            text = "The request is malformed.";
            break;
          default:
            text = "The request cannot be served (HTTP status " + std::to_string(response.status) + ").";
            break;
        }
        Text(response, response.status, text);
        return httplib::Server::HandlerResponse::Handled;
      }));
  http.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
    Text(response, 500, "The request failed inside quillon.");
  });
}

LoopbackFront::~LoopbackFront() { Stop(); }

bool LoopbackFront::Listen(int port, std::string& problem) {
  if (port < 0 || port > 65535) {
    problem = "the port must be a number from 0 to 65535";
    return false;
  }
  httplib::Server& http = m_server->http;
  if (port == 0) {
    port = http.bind_to_any_port(kHost);
    if (port <= 0) {
      problem = "cannot listen on any port of 127.0.0.1";
      return false;
    }
  } else if (!http.bind_to_port(kHost, port)) {
    problem = BindProblem(port);
    return false;
  }
  m_port = m_server->port = port;
  return true;
}

void LoopbackFront::Serve() {
  m_server->serving = true;
  if (!m_server->stopping) m_server->http.listen_after_bind();
  m_server->served = true;
}

void LoopbackFront::Stop() {
  if (m_server->stopping.exchange(true)) return;
  if (!m_server->serving) return;  // Serve will see the stop
  while (!m_server->http.is_running() && !m_server->served) std::this_thread::yield();
  m_server->http.stop();
}

}  // namespace Quillon
