#pragma once

// What a transformation records of its plan, into the plan of the write
// that runs it (core/WriteRun.h): in its checking phase, before the point,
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

// A logical drive the write rewrites, in the order it would send them; the
// strip size in blocks. `relaid`: the controller writes the drive's data
// again in its new layout, whether or not its level or strip size changes
// (a join or split keeps each half's data where it is).
void RecordPlannedChange(const Common::shared_ptr<Core::Device>& logicalDrive,
                         const Common::string& raidBefore, const Common::string& raidAfter,
                         uint16_t stripeBefore, uint16_t stripeAfter, bool relaid);

// The spare drives of the array (a Schema::Array) whose bits `stays` does
// not hold: the array no longer has them. Each drive once per array,
// however often the write would release it.
void RecordReleasedSpares(const Common::shared_ptr<Core::Device>& array, const DriveMap& stays);

// For a join, the logical drive whose data it keeps and the one it absorbs.
void RecordJoin(const Common::shared_ptr<Core::Device>& kept,
                const Common::shared_ptr<Core::Device>& consumed);

}  // namespace Operations
