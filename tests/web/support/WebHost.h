#pragma once
// A host of the engine as tests use it: calls ProcessRequest with its own
// reply objects, keeps the log, and reads the session parts of replies.

#include <string>

#include "common/SharedPtr.h"
#include "common/Stream.h"
#include "tests/web/support/Replies.h"
#include "web/RequestItems.h"
#include "web/Zavocore.h"

namespace WebTest {

struct Reply {
  std::string contentType;
  std::string body;
  bool refused = false;  // as written: the body says why (web/RequestItems.h)
};

class WebHost {
 public:
  // Registers a log stream (once per process) and starts a new engine
  // (web/Exports.h StartNewEngine): nothing of an engine before it stays.
  WebHost();
  Reply Request(const std::string& path, const std::string& query = std::string(),
                const std::string& language = "en", const std::string& method = "GET",
                const std::string& contentType = std::string());
  // The log lines written since the last call.
  std::string TakeLog();

 private:
  Common::shared_ptr<Common::OutputStreamToBuffer> m_log;
  size_t m_logSeen = 0;
};

// The items of an "action.js" query, as the request reads them, for a
// handler run directly.
ZAVOWEBCORE::RequestItems ActionItems(const std::string& query);

// A small estate: one controller with two drives in one array holding one
// logical drive, and a third drive free; loaded into the simulator before
// the tree is made.
extern const char kSmallEstate[];
void LoadSmallEstate();

}  // namespace WebTest
