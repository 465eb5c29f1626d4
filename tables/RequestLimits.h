#pragma once

// The largest web request the system takes, the same in quillon's front, the
// engine and zavopipe: the query and the posted form together, joined by
// "&" as the engine reads them. A longer request is refused whole, saying
// this limit; nothing of it is done.
//
// It is sized for the largest legal form, a Create Array that names every
// drive of the largest controller: one item per drive,
//   "&ATTR_NAME_UNIQUE_ID=" <drive id, escaped> "=GUI_VALUE_OP_TYPE_SET",
// where a drive id is its controlling device's id, ",PD:" and the drive
// number. The longest controlling id is an array controller keyed by its full
// location ("AC:slot_" and six 16-bit numbers joined by "_", then "b"), and
// the pages escape a character of an id as three at most.

#include <cstddef>

namespace RequestLimits {

// The most physical drives of any controller family the system serves, so
// the most drives one array can name.
inline constexpr size_t kMaxDrivesPerArray = 4096;
// "AC:" + "slot_" + six numbers of up to 5 digits + five "_" + "b".
inline constexpr size_t kMaxControllingIdBytes = 3 + 5 + 6 * 5 + 5 + 1;
// The controlling id, ",PD:" and a 16-bit drive number.
inline constexpr size_t kMaxDriveIdBytes = kMaxControllingIdBytes + 4 + 5;
inline constexpr size_t kMaxDriveItemBytes =
    sizeof "&ATTR_NAME_UNIQUE_ID=" - 1 + 3 * kMaxDriveIdBytes + sizeof "=GUI_VALUE_OP_TYPE_SET" - 1;
// Room for the rest of the form: language, session key, working device,
// operation and its other arguments.
inline constexpr size_t kFormOverheadBytes = 16 * 1024;

inline constexpr size_t kMaxRequestBytes = size_t(1) << 20;
static_assert(kMaxDrivesPerArray * kMaxDriveItemBytes + kFormOverheadBytes <= kMaxRequestBytes,
              "the largest Create Array form must fit in a request");

}  // namespace RequestLimits
