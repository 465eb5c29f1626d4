/*
 * Turns a request's items into a read or a replacement of one engine-wide settings text, then
 * answers with a script that assigns the outcome to d1. ParseParameters does the work and leaves a
 * reply text and charset in members; GetContentType and WriteResponse only format those, so they
 * must run after it. The charset stored by a write comes back with a later read, where it sets
 * both the content type and the escaping.
 */
#include "web/handlers/PersistHandler.h"

#include <cctype>
#include <utility>
#include <vector>

#include "common/TraceLog.h"
#include "core/EngineState.h"
#include "web/ScriptEscape.h"

namespace ZAVOWEBCORE {

namespace {

constexpr size_t kMaxCharsetLength = 40;

struct PersistedSettings {
  std::string text;
  std::string charset;  // the bare name; empty before the first write
};

const Core::EngineState::PartKind kPersistedSettings;

// Empty from an engine's start until the first write; kept for the life of
// the engine (core/EngineState.h).
PersistedSettings& Settings() { return Core::EngineState::Current().Part<PersistedSettings>(kPersistedSettings); }

bool IsTokenCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '_' || c == ':' || c == '-';
}

}  // namespace

std::string JoinStrings(const std::vector<std::string>& items, const std::string& separator) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i != 0) out += separator;
    out += items[i];
  }
  return out;
}

// "text/plain; charset=utf-8" gives "utf-8", but "charset=utf-8; a=b" gives "": everything after
// the "=" counts as the name, and ';' is not a token character.
std::string AcceptedCharset(const std::string& contentType) {
  const size_t at = contentType.find("charset=");
  if (at == std::string::npos) return std::string();
  const std::string name = contentType.substr(at + 8);
  if (name.empty() || name.size() > kMaxCharsetLength) return std::string();
  for (char c : name) {
    if (!IsTokenCharacter(c)) return std::string();
  }
  return name;
}

CPersistHandler::CPersistHandler(const std::string&, RequestParameterList parameters,
                                 const std::string& contentType, const SessionKeyInfo* session)
    : CRequestHandler(std::move(parameters)),
      m_requestContentType(contentType),
      m_ownSession(session != nullptr && session->ownKey) {}

CPersistHandler::~CPersistHandler() = default;

void CPersistHandler::ParseParameters() {
  m_replyText.clear();
  bool chosen = false;
  bool write = false;
  std::vector<std::string> kept;
  kept.reserve(m_parameters.size());
  for (const RequestItem& item : m_parameters) {
    if (item.name == "OP") {
      chosen = true;
      write = item.value == "Write";
    } else {
      kept.push_back(item.raw);
    }
  }
  // The reply text was cleared above, so a request without "OP" answers an empty d1.
  if (!chosen) return;
  if (write) {
    WriteSettings(kept);
  } else {
    ReadSettings();
  }
}

void CPersistHandler::ReadSettings() {
  m_replyText = Settings().text;
  m_replyCharset = Settings().charset;
}

// A refused write returns before touching the reply, which stays empty instead of "OK"; the stored
// text and charset keep their values.
void CPersistHandler::WriteSettings(const std::vector<std::string>& kept) {
  if (!m_ownSession) {
    Common::TraceLine("ZAVO: persist.js: a write without the session's own key is refused");
    return;
  }
  m_replyText = "OK";
  m_replyCharset.clear();
  Settings().text = JoinStrings(kept, ";");
  const std::string charset = AcceptedCharset(m_requestContentType);
  // The fallback means the stored charset is never empty once a write has been taken.
  Settings().charset = charset.empty() ? "UTF-8" : charset;
}

std::string CPersistHandler::GetContentType() {
  std::string type = "application/x-javascript";
  if (!m_replyCharset.empty()) type += "; charset=" + m_replyCharset;
  return type;
}

void CPersistHandler::WriteResponse(std::ostream& out) {
  std::string reply = "var d1=\"";
  AppendScriptValue(reply, m_replyText, ScriptCharsetOf(m_replyCharset));
  reply += "\";";
  out << reply;
}

}  // namespace ZAVOWEBCORE
