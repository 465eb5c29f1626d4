// Which local users count as administrators, read from the system's user
// and group database.

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/Administrator.h"

namespace {

// ZAVO_ADMIN_GROUP for the life of a scope; nullopt unsets it.
class AdminGroup {
 public:
  explicit AdminGroup(const std::optional<std::string>& name) {
    // The old value is copied into a string before the variable changes, because setenv and
    // unsetenv may invalidate the pointer that getenv returned.
    if (const char* previous = std::getenv("ZAVO_ADMIN_GROUP")) m_previous = previous;
    if (name)
      setenv("ZAVO_ADMIN_GROUP", name->c_str(), 1);
    else
      unsetenv("ZAVO_ADMIN_GROUP");
  }
  ~AdminGroup() {
    if (m_previous)
      setenv("ZAVO_ADMIN_GROUP", m_previous->c_str(), 1);
    else
      unsetenv("ZAVO_ADMIN_GROUP");
  }

 private:
  // Empty when the variable was not set at all, which differs from set to an empty text; the
  // destructor restores either state exactly.
  std::optional<std::string> m_previous;
};

struct Member {
  uid_t user;
  std::string group;
};

// A user that the group database lists as a member of a group other than
// its own entry's.
std::optional<Member> ListedMember() {
  // Rewinds the database so that the search starts at its first entry.
  setgrent();
  std::optional<Member> found;
  while (const group* entry = getgrent()) {
    for (char** name = entry->gr_mem; !found && name != nullptr && *name != nullptr; ++name) {
      const passwd* user = getpwnam(*name);
      // Users whose own entry names this group are passed over, since they would qualify without
      // being listed. Root is passed over because it counts as an administrator whatever the
      // group. The id and the name are copied, as later database calls may reuse the storage
      // behind the pointers.
      if (user != nullptr && user->pw_gid != entry->gr_gid && user->pw_uid != 0)
        found = Member{user->pw_uid, entry->gr_name};
    }
    if (found) break;
  }
  endgrent();
  return found;
}

TEST(AdministratorTest, RootAndTheMembersOfTheNamedGroupAreAdministrators) {
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  // Copied out now, because the getpwuid call below may overwrite the entry that nobody points to.
  const uid_t nobodyUser = nobody->pw_uid;
  const group* own = getgrgid(nobody->pw_gid);
  ASSERT_NE(own, nullptr);
  const std::string nobodyGroup = own->gr_name;
  constexpr uid_t kUnknown = 4242;
  // The unknown-user case only means something if no account has this id, so the test stops here
  // when one does.
  ASSERT_EQ(getpwuid(kUnknown), nullptr);

  const struct {
    const char* what;
    std::optional<std::string> group;
    uid_t user;
    bool administrator;
  } cases[] = {
      {"root without a group named", std::nullopt, 0, true},
      {"root with a group named", nobodyGroup, 0, true},
      {"no group named", std::nullopt, nobodyUser, false},
      {"an empty group name", std::string(), nobodyUser, false},
      {"a group that does not exist", std::string("no-such-group-here"), nobodyUser, false},
      {"a member by its entry's group", nobodyGroup, nobodyUser, true},
      {"a user the system does not know", nobodyGroup, kUnknown, false},
      {"a user of another group", std::string("root"), nobodyUser, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Lives for one pass of the loop, so the variable is restored before the next case sets its
    // own.
    AdminGroup named(c.group);
    EXPECT_EQ(Platform::IsAdministrator(c.user), c.administrator);
  }
  // A system whose groups list no suitable member skips this check, and the test can still pass.
  if (const std::optional<Member> listed = ListedMember()) {
    AdminGroup named(listed->group);
    EXPECT_TRUE(Platform::IsAdministrator(listed->user)) << "a listed member of " << listed->group;
  }
}

}  // namespace
