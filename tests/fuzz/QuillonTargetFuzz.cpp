// Fuzz target: the mapping of an HTTP request target to an extension
// request. Whatever the target, it is mapped or refused with a reason, and a
// mapped path never names anything outside the extension's base directory;
// taking the key out of its query leaves no key item and every other item.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "quillon/FrontAccess.h"
#include "quillon/RequestMapping.h"

namespace {

void CheckKeyTaken(const std::string& query) {
  std::string rest = query, key;
  bool twice = true;
  const bool found = Quillon::TakeKey(rest, key, twice);
  if (!found && (rest != query || twice)) std::abort();
  if (rest.size() > query.size()) std::abort();
  const std::string name = Quillon::kKeyItem;
  for (size_t begin = 0; found && begin <= rest.size();) {
    size_t end = rest.find('&', begin);
    if (end == std::string::npos) end = rest.size();
    const std::string item = rest.substr(begin, end - begin);
    if (item == name || item.rfind(name + "=", 0) == 0) std::abort();
    if (query.find(item) == std::string::npos) std::abort();
    begin = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string target(reinterpret_cast<const char*>(data), size);
  CheckKeyTaken(target);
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
