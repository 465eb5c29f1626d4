/*
 * Keeps a process-wide map from request name to handler factory, which registration fills and
 * MakeRequestHandler looks up for each request.
 */
#include "web/RequestHandler.h"

#include <map>

namespace ZAVOWEBCORE {

namespace {

std::map<std::string, RequestHandlerFactory>& Factories() {
  // Never freed, so it stays usable during static destruction at exit.
  static auto* factories = new std::map<std::string, RequestHandlerFactory>();
  return *factories;
}

}  // namespace

void RegisterRequestHandler(const std::string& name, RequestHandlerFactory factory) {
  if (factory) {
    Factories()[name] = std::move(factory);
  } else {
    Factories().erase(name);
  }
}

std::unique_ptr<CRequestHandler> MakeRequestHandler(const std::string& name, HandlerRequest& request) {
  const auto found = Factories().find(name);
  return found != Factories().end() ? found->second(request) : nullptr;
}

}  // namespace ZAVOWEBCORE
