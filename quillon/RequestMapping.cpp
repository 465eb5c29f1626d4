/*
 * Turns a request target into an extension name, a decoded path and a raw query, and then into the
 * texts of the request record. MapTarget checks every percent escape before anything is decoded,
 * splits the path at '/' and tests each decoded segment. BuildRequestFields takes its result as it
 * is and checks nothing again, so it must be given only a target that came back Mapped.
 */
#include "quillon/RequestMapping.h"

#include <algorithm>

namespace Quillon {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Every '%' must start two hex digits.
bool EscapesWellFormed(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    // In "%4" the second digit would lie past the end, so the bounds test has to come before the
    // digits are read.
    if (i + 2 >= text.size() || HexValue(text[i + 1]) < 0 || HexValue(text[i + 2]) < 0) return false;
    i += 2;
  }
  return true;
}

// Needs text that passed EscapesWellFormed, as it reads two characters after each '%' unchecked.
// It decodes once: "%252e" becomes "%2e", not ".".
std::string Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A decoded segment that could name something outside the base directory.
bool UnsafeSegment(const std::string& segment) {
  // '/' is not tested here; both uses in MapTarget add that test.
  return segment.empty() || segment == "." || segment == ".." || segment.find('\\') != std::string::npos ||
         segment.find('\0') != std::string::npos;
}

}  // namespace

TargetStatus MapTarget(std::string_view target, MappedTarget& mapped, std::string& why) {
  mapped = {};
  if (target.empty() || target[0] != '/') {
    why = "The request target must be a path beginning with '/'.";
    return TargetStatus::BadRequest;
  }
  size_t mark = target.find('?');
  // For "/app/x?q=1" the mark is at 6, so 5 characters from index 1 give "app/x". Only the first
  // '?' splits; later ones stay in the query.
  std::string_view rawPath = target.substr(1, mark == std::string_view::npos ? target.npos : mark - 1);
  std::string_view rawQuery = mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
  if (!EscapesWellFormed(rawPath) || !EscapesWellFormed(rawQuery)) {
    why = "The request target holds a '%' that is not followed by two hexadecimal digits.";
    return TargetStatus::BadRequest;
  }
  size_t slash = rawPath.find('/');
  if (slash == std::string_view::npos || slash == 0) {
    why = "The request path must begin with the name of an extension and '/'.";
    return TargetStatus::NotFound;
  }
  mapped.extension = Decode(rawPath.substr(0, slash));
  // Segments are split before decoding, so an escaped '/' stays inside its
  // segment and is refused with the other separators.
  bool safe = !UnsafeSegment(mapped.extension) && mapped.extension.find('/') == std::string::npos;
  std::string_view rest = rawPath.substr(slash + 1);
  // "a/b" runs with begin 0 and 2, then stops at 4. The <= lets "a/" run once more at its end,
  // where the empty segment is refused; an empty `rest` skips the loop and leaves the path empty.
  for (size_t begin = 0; safe && !rest.empty() && begin <= rest.size();) {
    size_t end = std::min(rest.find('/', begin), rest.size());
    std::string segment = Decode(rest.substr(begin, end - begin));
    safe = !UnsafeSegment(segment) && segment.find('/') == std::string::npos;
    if (begin > 0) mapped.path += '/';
    mapped.path += segment;
    begin = end + 1;
  }
  if (!safe) {
    // Clears the segments gathered before the refusal, so no partial path reaches the caller.
    mapped = {};
    why = "The request path is not a path below the extension.";
    return TargetStatus::NotFound;
  }
  mapped.query = std::string(rawQuery);
  return TargetStatus::Mapped;
}

RequestFields BuildRequestFields(const Extension& extension, const MappedTarget& target,
                                 const std::string& method, const std::string& body,
                                 const std::string& contentType) {
  RequestFields fields;
  fields.fullUrl = "quillon://" + extension.name + "/" + target.path;
  fields.urlBase = extension.urlBase;
  bool separated = !extension.urlBase.empty() && extension.urlBase.back() == '/';
  fields.urlPath = extension.urlBase + (separated ? "" : "/") + target.path;
  fields.method = method;
  fields.query = target.query;
  // Query "a=1" with body "b=2" becomes "a=1&b=2"; with an empty query the body stands alone,
  // without '&'.
  if (!body.empty()) fields.query += (fields.query.empty() ? "" : "&") + body;
  fields.contentType = contentType;
  return fields;
}

}  // namespace Quillon
