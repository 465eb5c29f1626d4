// The engine as quillon serves it, on a clock that the test moves, for tests
// over HTTP of what the engine does after minutes: every request goes to the
// engine's own entry, except "quillon://Zavotek/test-clock?advance=MS",
// which moves the engine's clock on by MS milliseconds (decimal digits
// only) and answers "now=<milliseconds since start>", and
// "quillon://Zavotek/test-drive-fails?drive=N", which fails drive N of the
// first controller as a drive fails by itself (the simulated library's
// control) and answers "failed" once the library's notices of it came, and
// "quillon://Zavotek/test-drive-pulled?drive=N", which takes drive N of the
// first controller out of its bay and answers "pulled" once they came. The
// clock stands still otherwise; the engine's own waits move it as they end.

#include <cstdint>
#include <string>

#include "platform/Clock.h"
#include "selksim/Control.h"
#include "web/Zavocore.h"

namespace {

Platform::VirtualClock engineClock;
// Before the engine's first request reads the time.
const bool installed = [] {
  Platform::SetClock(&engineClock);
  return true;
}();

std::string reply;
std::string replyType = "text/plain";

bool ReadNumber(const char* text, int64_t& value) {
  const std::string digits = text != nullptr ? text : "";
  if (digits.empty() || digits.size() > 12 || digits.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  value = std::stoll(digits);
  return true;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t ClockedEngineProc(const QuillonRequest* request,
                                                                            char** body, uint32_t* bodyLength,
                                                                            char** contentType,
                                                                            uint32_t* contentTypeLength) {
  const std::string url = request != nullptr && request->url != nullptr ? request->url : "";
  if (url != "quillon://Zavotek/test-clock" && url != "quillon://Zavotek/test-drive-fails" &&
      url != "quillon://Zavotek/test-drive-pulled") {
    return QuillonExtensionProc(request, body, bodyLength, contentType, contentTypeLength);
  }
  const std::string query = request->query != nullptr ? request->query : "";
  int64_t number = 0;
  int32_t result = 0;
  if (url == "quillon://Zavotek/test-drive-fails" || url == "quillon://Zavotek/test-drive-pulled") {
    const bool pull = url == "quillon://Zavotek/test-drive-pulled";
    if (query.rfind("drive=", 0) == 0 && ReadNumber(query.c_str() + 6, number) && number <= 0xFFFF &&
        (pull ? SelkSim::Control::RemoveDrive(0, static_cast<uint16_t>(number))
              : SelkSim::Control::FailDrive(0, static_cast<uint16_t>(number)))) {
      SelkSim::Control::WaitForNotices();
      reply = pull ? "pulled" : "failed";
    } else {
      reply = pull ? "expected drive=NUMBER of a drive in its bay" : "expected drive=NUMBER of a drive that has not failed";
      result = 404;
    }
  } else if (installed && query.rfind("advance=", 0) == 0 && ReadNumber(query.c_str() + 8, number)) {
    engineClock.Advance(number);
    reply = "now=" + std::to_string(engineClock.MillisecondsSinceStart());
  } else {
    reply = "expected advance=MILLISECONDS";
    result = 404;
  }
  *body = reply.data();
  *bodyLength = static_cast<uint32_t>(reply.size());
  *contentType = replyType.data();
  *contentTypeLength = static_cast<uint32_t>(replyType.size());
  return result;
}
