#pragma once
// Whether the calling user, or another local user, may administer the
// controllers.

#include <sys/types.h>

namespace Platform {

// True for effective uid 0, or when the process belongs (as effective or
// supplementary group) to the group named by ZAVO_ADMIN_GROUP; unset or an
// unknown group means root only. False on any failure.
bool IsUserAdministrator();

// The same for the local user `user`: uid 0, or a user that belongs (by
// its own entry's group or as a member) to the group named by
// ZAVO_ADMIN_GROUP. A user the system has no entry for is not one. False on
// any failure.
bool IsAdministrator(uid_t user);

}  // namespace Platform
