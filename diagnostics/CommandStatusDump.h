#pragma once

// The record of a failed diagnostic command: in place of the structure the
// command was to read, an "ATTR_NAME_STRUCTURE" node ("ATTR_NAME_NAME", and
// "ATTR_NAME_VARIATION" when given; never "ATTR_NAME_SIZE") whose children
// are "ATTR_NAME_ERROR" nodes ("ATTR_NAME_TYPE", "ATTR_NAME_NAME",
// "ATTR_NAME_VALUE") holding the command's completion status:
// "i32LowLevelStatus" alone when the low-level status is not 0, else
// "wCommandStatus", "bScsiStatus", "bSenseKey", "bASC" and "bASCQ", in that
// order, as hex texts.
//
// Runs on the caller's thread without a lock; the caller owns the tree.

#include "commands/ScsiStatus.h"
#include "common/SharedPtr.h"
#include "core/AttributeComposite.h"

// structure and variation (null: none) must live as long as the tree.
void DumpCommandStatus(const SCSIStatus& command, const char* structure,
                       Common::shared_ptr<Core::AttributeComposite> parent, const char* variation = nullptr);
