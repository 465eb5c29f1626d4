#pragma once
// Whether the calling user may administer the controllers.

namespace Platform {

// True for effective uid 0, or when the process belongs (as effective or
// supplementary group) to the group named by ZAVO_ADMIN_GROUP; unset or an
// unknown group means root only. False on any failure.
bool IsUserAdministrator();

}  // namespace Platform
