#pragma once
// The request handlers of "device.js", "action.js" and "persist.js" register
// here by request name; the dispatcher makes one handler per request, after
// the arbitration allowed it, and destroys it after Handle.

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "common/SharedPtr.h"
#include "web/LanguageMapper.h"
#include "web/RequestItems.h"
#include "web/SessionArbitration.h"

namespace ZAVOWEBCORE {

// The query items a handler gets, as the request was read
// (web/RequestItems.h), in query order, less those the dispatcher and the
// session arbitration read (IsDispatcherName).
typedef RequestItems RequestParameterList;

// One handler per request: the dispatcher builds it after the arbitration
// allowed the request, writes the session prefix, calls Handle and
// destroys it.
class CRequestHandler {
 public:
  CRequestHandler() = default;
  explicit CRequestHandler(const RequestParameterList& parameters) : m_parameters(parameters) {}
  explicit CRequestHandler(RequestParameterList&& parameters) : m_parameters(std::move(parameters)) {}
  virtual ~CRequestHandler() = default;
  // Parses, runs and writes the reply script into out: ParseParameters,
  // Execute, then WriteResponse, unconditionally. Subclasses override the
  // three steps.
  virtual void Handle(std::ostream& out) {
    ParseParameters();
    Execute();
    WriteResponse(out);
  }
  // The reply's content type when the handler sets one (persist.js); empty
  // keeps the dispatcher's.
  virtual std::string GetContentType() { return std::string(); }

 protected:
  virtual void ParseParameters() {}
  virtual void Execute() {}
  virtual void WriteResponse(std::ostream&) {}

  RequestParameterList m_parameters;
};

// What a handler is made from.
struct HandlerRequest {
  RequestParameterList parameters;
  Common::shared_ptr<LanguageMapper> mapper;
  std::string contentType;  // the request's
  // The session: handlers that change saved settings require its own key.
  const SessionKeyInfo* session = nullptr;
};

// A factory may take the request's parameters (move them out).
using RequestHandlerFactory = std::function<std::unique_ptr<CRequestHandler>(HandlerRequest&)>;

// Replaces the factory of the request name; an empty factory removes it.
void RegisterRequestHandler(const std::string& name, RequestHandlerFactory factory);
// Null when no factory is registered for the name.
std::unique_ptr<CRequestHandler> MakeRequestHandler(const std::string& name, HandlerRequest& request);

}  // namespace ZAVOWEBCORE
