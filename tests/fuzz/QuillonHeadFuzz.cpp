// Fuzz target: the check of a request head as a connection brings it. The
// first two bytes set the limits, the rest is what came in. A complete head
// ends with its empty line within the limit and checks the same on its
// own; a refusal stands whatever comes after; only a head within the limit
// waits for more.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "quillon/RequestHead.h"

using Quillon::CheckRequestHead;
using Quillon::HeadCheck;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t maxBytes = 1 + data[0], maxFields = data[1] % 16, maxBody = 1000;
  const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  const HeadCheck check = CheckRequestHead(bytes, maxBytes, maxFields, maxBody);
  switch (check.verdict) {
    case HeadCheck::Verdict::kIncomplete:
      if (bytes.size() > maxBytes) std::abort();
      break;
    case HeadCheck::Verdict::kComplete: {
      if (check.length == 0 || check.length > maxBytes || check.length > bytes.size()) std::abort();
      if (bytes[check.length - 1] != '\n') std::abort();
      const std::string head = bytes.substr(0, check.length);
      const HeadCheck alone = CheckRequestHead(head, maxBytes, maxFields, maxBody);
      if (alone.verdict != HeadCheck::Verdict::kComplete || alone.length != check.length) std::abort();
      if (CheckRequestHead(head.substr(0, head.size() - 1), maxBytes, maxFields, maxBody).verdict !=
          HeadCheck::Verdict::kIncomplete)
        std::abort();
      if (head.find('\0') != std::string::npos) std::abort();
      break;
    }
    case HeadCheck::Verdict::kRefused: {
      const int status = check.status;
      if (status != 400 && status != 413 && status != 414 && status != 431 && status != 501 && status != 505)
        std::abort();
      if (check.why.empty()) std::abort();
      if (CheckRequestHead(bytes + "\r\n\r\n", maxBytes, maxFields, maxBody).verdict !=
          HeadCheck::Verdict::kRefused)
        std::abort();
      break;
    }
  }
  return 0;
}
