#pragma once

// What a transformation records of its plan (core/WritePlan.h), into the
// plan of the write that runs it: in its checking phase, before the point,
// the same whether the write is then applied or only previewed. Outside a
// write nothing is recorded.
//
// Locking: under the engine lock, on the thread that performs the operation.

#include <cstdint>

#include "commands/DriveMap.h"
#include "common/SharedPtr.h"
#include "common/String.h"
#include "core/Device.h"

namespace Operations {

// A logical drive the write rewrites, in the order it would send them: its
// level (ATTR_VALUE_RAID_) and strip size in blocks before and after, each
// a change where it differs. `relaid`: the controller writes the drive's
// data again in its new layout, whether or not its level or strip size
// changes (a join or split keeps each half's data where it is).
void RecordPlannedChange(const Common::shared_ptr<Core::Device>& logicalDrive,
                         const Common::string& raidBefore, const Common::string& raidAfter,
                         uint16_t stripeBefore, uint16_t stripeAfter, bool relaid);

// The spare drives of the array (a Schema::Array) whose bits `stays` does
// not hold: the array no longer has them (a role that ends). A drive that
// then stays a spare of no array of the controller becomes unassigned.
void RecordReleasedSpares(const Common::shared_ptr<Core::Device>& array, const DriveMap& stays);

// For a join, the logical drive whose data it keeps and the one it absorbs,
// which goes with its data.
void RecordJoin(const Common::shared_ptr<Core::Device>& kept,
                const Common::shared_ptr<Core::Device>& consumed);

}  // namespace Operations
