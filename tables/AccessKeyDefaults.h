#pragma once

// The default access keys of access-control commands (8 upper-case letters
// each): the probe key, whose acceptance shows that a storage system does not
// enforce its access list, and the management key under which the lists are
// read and written. Plain constants, shared with the simulated library; the
// engine reads the keys through AccessKeys.h, where they are settings.

namespace AccessKeyDefaults {

inline constexpr char kProbeKey[] = "ZAVOPROB";
inline constexpr char kManagementKey[] = "ZAVOMGMT";

}  // namespace AccessKeyDefaults
