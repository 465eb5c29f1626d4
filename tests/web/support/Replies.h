#pragma once
// The session parts of the engine's script replies, and the form encoding
// of a request's values: text alone, for tests in the engine's process and
// over HTTP alike.

#include <string>

namespace WebTest {

// The key in g_userSessionKey="...", or "" when the reply has none.
std::string SessionKeyOf(const std::string& body);
// The two-letter status after "SIG", or "" when the reply has no prefix.
std::string StatusOf(const std::string& body);
// The reply after the prefix and its key statement.
std::string AnswerOf(const std::string& body);
// The value of `var NAME="VALUE";` in a reply, or "?" when it has none.
std::string VarOf(const std::string& body, const std::string& name);

// A value encoded as a form encodes it (ids hold ':' and ',').
std::string FormEncoded(const std::string& text);

}  // namespace WebTest
