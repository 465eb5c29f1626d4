#pragma once
// The request dispatcher: one request of the web interface, start to finish,
// on the caller's thread under the engine lock. Picks the language, splits
// the query, asks the session arbitration, sets the content type and writes
// the reply: a handler's script, a report reply, a built-in script, a file
// under the web root or a rendered page template.

#include <cstddef>
#include <string>

#include "tables/RequestLimits.h"
#include "web/PageTemplate.h"
#include "web/Zavocore.h"

class AppDataRequestProcessor {
 public:
  virtual ~AppDataRequestProcessor() = default;
  virtual void ProcessRequest(const char* method, const char* path, const char* language, const char* query,
                              StringTransporter* contentType, AppDataResponseAcceptor* acceptor) = 0;
};

namespace ZAVOWEBCORE {

// How the last request was answered, beyond its body.
enum class ReplyOutcome {
  kServed,
  kRefused,   // the query could not be read as written, or said two things:
              // nothing was done, and the body is a text saying why
  kNotFound,  // nothing at the path: the body is empty, or for a report
              // archive that was not made, a text saying so
  kTooLarge,  // the query was longer than RequestLimits::kMaxRequestBytes:
              // refused whole, a line of text saying so, nothing changed
  kFailed,    // memory ran out while the request ran: it was stopped there,
              // and the body is a text saying so in place of the reply
};

class OrskWebServer : public AppDataRequestProcessor {
 public:
  // The web root starts as BuildDefaultWebRoot().
  OrskWebServer();
  // Null texts count as empty; a null transporter or acceptor gets nothing.
  void ProcessRequest(const char* method, const char* path, const char* language, const char* query,
                      StringTransporter* contentType, AppDataResponseAcceptor* acceptor) override;
  ReplyOutcome LastOutcome() const { return m_lastOutcome; }
  // The language of the last request (its query's ZAVO_LANG, when it names
  // one): the one its reply is in.
  const std::string& LastLanguage() const { return m_lastLanguage; }
  void SetWebRoot(const std::string& webRoot) { m_webRoot = webRoot; }
  std::string GetWebRoot() const { return m_webRoot; }
  void Stop() {}

 private:
  std::string m_webRoot;
  ReplyOutcome m_lastOutcome = ReplyOutcome::kServed;
  std::string m_lastLanguage = "en";
  bool m_templateOutput = false;
  TemplateTag m_scan;
};

// The reply of a request stopped because memory ran out, in place of its
// own: a line saying so in the language, and its content type.
void WriteOutOfMemoryReply(const std::string& language, StringTransporter& contentType, std::ostream& out);

// The MIME type of a file extension (without its dot, case-sensitive).
void RegisterMimeType(const std::string& extension, const std::string& type);
// The standard table (css, gif, htm, html, jpg, js, png, xml, xsl, zip).
void RegisterStandardMimeTypes();

}  // namespace ZAVOWEBCORE
