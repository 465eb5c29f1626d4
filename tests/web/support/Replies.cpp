/*
 * Cuts the session parts out of a reply by plain text search, with no script engine. A reply may
 * start with "SIG" and a two-letter status, five characters in all, with the key statement
 * directly after them.
 */
#include "tests/web/support/Replies.h"

#include <cctype>

namespace WebTest {

std::string SessionKeyOf(const std::string& body) {
  const std::string marker = "g_userSessionKey=\"";
  const size_t at = body.find(marker);
  if (at == std::string::npos) return std::string();
  const size_t end = body.find('"', at + marker.size());
  return body.substr(at + marker.size(), end - at - marker.size());
}

std::string StatusOf(const std::string& body) {
  return body.compare(0, 3, "SIG") == 0 && body.size() >= 5 ? body.substr(3, 2) : std::string();
}

std::string AnswerOf(const std::string& body) {
  if (StatusOf(body).empty()) return body;
  const size_t key = body.find("g_userSessionKey=\"");
  // Only a key statement right behind the prefix is dropped; 18 is the length of the marker up to
  // its opening quote.
  if (key != 5) return body.substr(5);
  return body.substr(body.find("\";", key + 18) + 2);
}

std::string VarOf(const std::string& body, const std::string& name) {
  const std::string start = "var " + name + "=\"";
  const size_t at = body.find(start);
  if (at == std::string::npos) return "?";
  const size_t from = at + start.size();
  return body.substr(from, body.find('"', from) - from);
}

std::string FormEncoded(const std::string& text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, because isalnum takes no negative values. A ':' (0x3A) becomes "%3A" and a space
  // "%20".
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '_' || c == '-' || c == '.') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace WebTest
