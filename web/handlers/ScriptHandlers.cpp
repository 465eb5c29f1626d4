/*
 * Binds three script names to factories that each build a new handler from the request given to
 * them.
 */
#include "web/handlers/ScriptHandlers.h"

#include <memory>
#include <utility>

#include "web/StringScripts.h"
#include "web/handlers/JavaScriptHandler.h"
#include "web/handlers/OpHandler.h"
#include "web/handlers/PersistHandler.h"

namespace ZAVOWEBCORE {

void RegisterScriptHandlers() {
  static bool registered = false;
  // A repeated call must stop here, or it would put the standard factories back over one
  // registered in between.
  if (registered) return;
  registered = true;
  RegisterRequestHandler("device.js", [](HandlerRequest& request) -> std::unique_ptr<CRequestHandler> {
    return std::make_unique<CJavaScriptHandler>(std::move(request.parameters), request.mapper, request.session);
  });
  // The parameters are copied here, while the other two factories move them out of the request;
  // without a mapper the charset passed on is empty.
  RegisterRequestHandler("action.js", [](const HandlerRequest& request) -> std::unique_ptr<CRequestHandler> {
    return std::make_unique<COpHandler>(
        request.parameters, request.mapper.Get() != nullptr ? MapperCharset(*request.mapper) : "");
  });
  RegisterRequestHandler("persist.js", [](HandlerRequest& request) -> std::unique_ptr<CRequestHandler> {
    return std::make_unique<CPersistHandler>(std::string(), std::move(request.parameters),
                                             request.contentType, request.session);
  });
}

}  // namespace ZAVOWEBCORE
