// Fuzz target: the mapping of an HTTP request target to an extension
// request. Whatever the target, it is mapped or refused with a reason, and a
// mapped path never names anything outside the extension's base directory.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "quillon/RequestMapping.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string target(reinterpret_cast<const char*>(data), size);
  Quillon::MappedTarget mapped;
  std::string why;
  if (Quillon::MapTarget(target, mapped, why) != Quillon::TargetStatus::Mapped) {
    if (why.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  if (mapped.extension.empty() || mapped.extension.find('/') != std::string::npos) std::abort();
  if (mapped.path.find('\0') != std::string::npos || mapped.path.find('\\') != std::string::npos)
    std::abort();
  // Every segment is a plain name.
  const std::string& path = mapped.path;
  for (size_t begin = 0; !path.empty() && begin <= path.size();) {
    size_t end = path.find('/', begin);
    if (end == std::string::npos) end = path.size();
    std::string segment = path.substr(begin, end - begin);
    if (segment.empty() || segment == "." || segment == "..") std::abort();
    begin = end + 1;
  }
  return 0;
}
