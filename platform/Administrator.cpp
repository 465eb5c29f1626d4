/*
 * Decides administrator rights by comparing numeric group ids. Both checks accept uid 0 before any
 * lookup, then resolve the configured group afresh on each call, so a changed environment or group
 * database takes effect at once. The calling process is judged by the credentials it holds now,
 * another user by what the user database lists. A failed lookup ends in false.
 */
#include "platform/Administrator.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace Platform {
namespace {

// The id of the group named by ZAVO_ADMIN_GROUP; false when it names none.
bool AdministratorGroup(gid_t& group) {
  const char* name = std::getenv("ZAVO_ADMIN_GROUP");
  if (name == nullptr || *name == '\0') return false;
  struct group entry;
  struct group* found = nullptr;
  std::vector<char> buffer(16384);
  int error;
  // ERANGE means the entry did not fit, so the buffer doubles from 16 KiB up to 1 MiB (six
  // doublings); a still larger entry leaves the loop with the error set and is refused.
  while ((error = ::getgrnam_r(name, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
         buffer.size() < (size_t(1) << 20))
    buffer.resize(buffer.size() * 2);
  if (error != 0 || found == nullptr) return false;
  group = found->gr_gid;
  return true;
}

}  // namespace

bool IsUserAdministrator() {
  if (::geteuid() == 0) return true;
  gid_t admin;
  if (!AdministratorGroup(admin)) return false;
  // POSIX leaves open whether getgroups includes the effective group, so it is compared
  // separately.
  if (::getegid() == admin) return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  const int got = ::getgroups(count, groups.data());
  // A failed second call gives -1, which skips the loop and ends in false.
  for (int i = 0; i < got; ++i) {
    if (groups[static_cast<size_t>(i)] == admin) return true;
  }
  return false;
}

bool IsAdministrator(uid_t user) {
  if (user == 0) return true;
  gid_t admin;
  if (!AdministratorGroup(admin)) return false;
  struct passwd entry;
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  int error;
  while ((error = ::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
         buffer.size() < (size_t(1) << 20))
    buffer.resize(buffer.size() * 2);
  if (error != 0 || found == nullptr) return false;
  if (found->pw_gid == admin) return true;
  // Every group the user belongs to, from every source the system reads.
  std::vector<gid_t> groups(64);
  int count = static_cast<int>(groups.size());
  if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
    // When the array is too small, count comes back as the number needed, say 70 for 64 slots, and
    // one retry follows. A count that still fits means some other failure.
    if (count <= static_cast<int>(groups.size())) return false;
    groups.resize(static_cast<size_t>(count));
    if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) return false;
  }
  for (int i = 0; i < count; ++i) {
    if (groups[static_cast<size_t>(i)] == admin) return true;
  }
  return false;
}

}  // namespace Platform
