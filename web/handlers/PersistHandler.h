#pragma once
// "persist.js": one settings text of the interface, kept in the running
// engine's memory (core/EngineState.h).
// "OP=Write" stores the request's other items (raw, as sent) joined by ";",
// replacing the earlier text, with the charset of the request's content
// type; "OP=Read" answers the stored text; without "OP" nothing is done (the
// request's reading takes "OP" once, Read or Write: web/RequestItems.h). The
// reply assigns d1 the text through the script escaper.
//
// A write is taken only from a request that carried a session key this
// process issued; any other write stores nothing and answers "". A charset
// is taken only as a token of letters, digits and "._:-" of at most 40
// characters; otherwise the stored charset is "UTF-8".
//
// Runs under the engine lock; the stored text lives until the engine ends.

#include <string>
#include <vector>

#include "web/RequestHandler.h"
#include "web/SessionArbitration.h"

namespace ZAVOWEBCORE {

// The items joined with the separator between each two.
std::string JoinStrings(const std::vector<std::string>& items, const std::string& separator);

// The text after the content type's first "charset=" when all of it is a
// token as above; empty otherwise.
std::string AcceptedCharset(const std::string& contentType);

class CPersistHandler : public CRequestHandler {
 public:
  // fileName: kept for the interface; only an empty name (memory) is used.
  // session: the request's; null counts as not the process's own key.
  CPersistHandler(const std::string& fileName, RequestParameterList parameters,
                  const std::string& contentType, const SessionKeyInfo* session = nullptr);
  ~CPersistHandler() override;

  // "application/x-javascript", then "; charset=NAME" when the reply has one.
  std::string GetContentType() override;

 protected:
  void ParseParameters() override;
  void WriteResponse(std::ostream& out) override;

 private:
  void ReadSettings();
  void WriteSettings(const std::vector<std::string>& kept);

  std::string m_requestContentType;
  std::string m_replyText;
  std::string m_replyCharset;  // the bare name, or empty
  bool m_ownSession;
};

}  // namespace ZAVOWEBCORE
