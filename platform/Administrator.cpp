#include "platform/Administrator.h"

#include <grp.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace Platform {

bool IsUserAdministrator() {
  if (::geteuid() == 0) return true;
  const char* name = std::getenv("ZAVO_ADMIN_GROUP");
  if (name == nullptr || *name == '\0') return false;
  struct group entry;
  struct group* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getgrnam_r(name, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return false;
  const gid_t admin = found->gr_gid;
  if (::getegid() == admin) return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  const int got = ::getgroups(count, groups.data());
  for (int i = 0; i < got; ++i) {
    if (groups[static_cast<size_t>(i)] == admin) return true;
  }
  return false;
}

}  // namespace Platform
