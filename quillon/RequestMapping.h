#pragma once
// How an HTTP request on the loopback front becomes an extension request:
// "/NAME/PATH?QUERY" is "quillon://NAME/PATH" with that query.

#include <string>
#include <string_view>

#include "quillon/ExtensionRegistry.h"

namespace Quillon {

enum class TargetStatus {
  Mapped,
  BadRequest,  // not an origin-form target, or a malformed percent escape
  NotFound,    // no extension segment, or a path that could leave the base:
               // a "." or ".." segment, a backslash, NUL or an empty segment
};

struct MappedTarget {
  std::string extension;  // first segment, decoded
  std::string path;       // the rest after "NAME/", decoded; may be empty
  std::string query;      // as sent (the extension decodes its items)
};

// Maps the request target of an HTTP request line. `why` gets one line for
// the reply when the status is not Mapped.
TargetStatus MapTarget(std::string_view target, MappedTarget& mapped, std::string& why);

// The six texts of the request record, in record order.
struct RequestFields {
  std::string fullUrl, urlPath, urlBase, method, query, contentType;
};

// The record for a mapped request; `body` is the post body (empty for GET).
RequestFields BuildRequestFields(const Extension& extension, const MappedTarget& target,
                                 const std::string& method, const std::string& body,
                                 const std::string& contentType);

}  // namespace Quillon
