#pragma once

// What the writes record of their plan (core/WritePlan.h) about arrays,
// logical and physical drives, into the plan of the write that runs them: in
// its checking phase, before the point, the same whether the write is then
// applied or only previewed. Outside a write nothing is recorded. Each
// recorder also records what follows from its effect by the controller's
// own rules, so that every write states it alike:
// - a drive's role in an array (data, spare, none) sets its drive type: data
//   while it is a data drive of some array, else spare while it is a spare
//   of one, else unassigned;
// - a logical drive that comes or goes sets the controller's count of
//   logical drives (of each controller of a storage system, and of the
//   system);
// - an array that comes or goes, or a logical drive renumbered, sets the
//   arrays' numbers and letters: the controller orders its arrays by their
//   lowest logical drive number, an array without one last.
// Arrays and logical drives are named by their unique id, or by the
// reference ("#N") of one that comes.
//
// Locking: under the engine lock, on the thread that performs the operation.

#include <cstdint>
#include <vector>

#include "commands/DriveMap.h"
#include "common/SharedPtr.h"
#include "common/String.h"
#include "core/Device.h"

namespace Operations {

typedef Common::shared_ptr<Core::Device> PlanDevice;

// A logical drive the write rewrites, in the order it would send them: its
// level (ATTR_VALUE_RAID_) and strip size in blocks before and after, each
// a change where it differs. `relaid`: the controller writes the drive's
// data again in its new layout, whether or not its level or strip size
// changes (a join or split keeps each half's data where it is).
void RecordPlannedChange(const PlanDevice& logicalDrive, const Common::string& raidBefore,
                         const Common::string& raidAfter, uint16_t stripeBefore, uint16_t stripeAfter, bool relaid);

// The spare drives of the array (a Schema::Array) whose bits `stays` does
// not hold: the array no longer has them (a role that ends).
void RecordReleasedSpares(const PlanDevice& array, const DriveMap& stays);

// The array's spare drives become those of `spares`: each that joins it as
// a spare, each that leaves it.
void RecordSpares(const PlanDevice& array, const DriveMap& spares);

// For a join, the logical drive whose data it keeps and the one it absorbs,
// which goes with its data.
void RecordJoin(const PlanDevice& kept, const PlanDevice& consumed);

// The drive's role in the array goes from what the array holds now to
// `after` (ATTR_VALUE_DRIVE_TYPE_DATA or _SPARE, "" for none). `array`: an
// array of the tree, or the reference of one that comes (where the drive
// has no role yet).
void RecordRole(const PlanDevice& drive, const Common::string& array, const char* after);

// The logical drive goes, with its data.
void RecordLogicalDriveGoes(const PlanDevice& logicalDrive);
// The array goes with every logical drive on it (or without them, where
// they move to another array); its drives leave it.
void RecordArrayGoes(const PlanDevice& array, bool logicalDrivesGo = true);
// The array `gone` goes into `kept`: its data drives join `kept` as data
// drives, and it goes without its logical drives (the join says what
// becomes of them).
void RecordArrayJoins(const PlanDevice& gone, const PlanDevice& kept);
// The controller's count of SSD caching arrays after the plan: those in the
// tree that stay, and `coming` more.
void RecordCachingArrayCount(const PlanDevice& controlling, uint64_t coming = 0);
// An array comes below the controller (with its letter after those that
// stay); answers its reference.
Common::string RecordArrayComes(const PlanDevice& controller);
// A logical drive comes below the array (id or reference) of the
// controller, numbered `number` as the tree will show it (its drive
// number), or -1 when the controller chooses; answers its reference.
Common::string RecordLogicalDriveComes(const PlanDevice& controller, const Common::string& array, int number);

// The logical drive takes the number (its drive number as the tree holds
// it); the arrays' letters follow.
void RecordLogicalDriveNumber(const PlanDevice& logicalDrive, uint16_t number);

// The array's unused space ("ATTR_NAME_FREE_BLOCKS", in blocks) afterwards.
void RecordFreeBlocks(const PlanDevice& array, uint64_t after);

// One logical drive's place on each data drive of an array, in blocks, and
// its number (-1 not known).
struct PlannedExtent {
  uint64_t dataOffset = 0;
  uint64_t blocksPerDrive = 0;
  int number = -1;
};

// The extents of the array's logical drives as the tree holds them, but
// those the plan takes away.
std::vector<PlannedExtent> ExtentsNow(const PlanDevice& array);

// The array (id, or the reference of one that comes below `controlling`)
// as a write leaves it: on the data drives of `dataDrives` (each that
// joins it as a data drive, each that leaves it), with the logical drives'
// extents: its unused space as the controller counts it (behind its last
// logical drive, on every data drive; operations/read/ArrayRead.h), its
// drive type (its data drives'), and what of each drive that joins it the
// smallest data drive leaves unused (every drive is used as the smallest);
// with what the tree keeps for itself of its space (where the next logical
// drive starts, what aligning it costs, which logical drive may be deleted
// last), assumed for the tasks held back afterwards.
void RecordArrayLayout(const PlanDevice& controlling, const Common::string& array, const DriveMap& dataDrives,
                       const std::vector<PlannedExtent>& extents);

}  // namespace Operations
