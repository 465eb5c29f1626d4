#pragma once

// Argument names many operations take, defined once so that the operations of
// one library can share a translation unit.

namespace OperationArguments {

inline constexpr char kUniqueId[] = "ATTR_NAME_UNIQUE_ID";

}  // namespace OperationArguments
