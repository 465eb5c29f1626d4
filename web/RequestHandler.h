#pragma once
// The request handlers of "device.js", "action.js" and "persist.js" register
// here by request name; the dispatcher makes one handler per request, after
// the arbitration allowed it, and destroys it after Handle.

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/SharedPtr.h"
#include "web/LanguageMapper.h"
#include "web/SessionArbitration.h"

namespace ZAVOWEBCORE {

class CRequestHandler {
 public:
  virtual ~CRequestHandler() = default;
  // Parses, runs and writes the reply script into out.
  virtual void Handle(std::ostream& out) = 0;
  // The reply's content type when the handler sets one (persist.js); empty
  // keeps the dispatcher's.
  virtual std::string GetContentType() { return std::string(); }
};

// What a handler is made from.
struct HandlerRequest {
  std::vector<std::string> parameters;  // undecoded "name=value" items
  Common::shared_ptr<LanguageMapper> mapper;
  std::string contentType;  // the request's
  // The session: handlers that change saved settings require its own key.
  const SessionKeyInfo* session = nullptr;
};

using RequestHandlerFactory = std::function<std::unique_ptr<CRequestHandler>(const HandlerRequest&)>;

// Replaces the factory of the request name; an empty factory removes it.
void RegisterRequestHandler(const std::string& name, RequestHandlerFactory factory);
// Null when no factory is registered for the name.
std::unique_ptr<CRequestHandler> MakeRequestHandler(const std::string& name, const HandlerRequest& request);

}  // namespace ZAVOWEBCORE
