#pragma once

// The mirror groups (RAID 1, 10 and their three-way forms 1TMZ, 10TMZ, also
// named 1ADM, 10ADM) and parity groups (RAID 50, 60) of a logical drive, from
// the controller's MIRROR DRIVE PAIR INFO reply: one 16-bit entry per physical
// drive, the partner's number for two-way mirrors, the number of the drive's
// three-drive set for three-way mirrors, the parity group in its low byte for
// RAID 50/60.

#include <cstdint>

#include "common/List.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

// One data drive of a logical drive's array and its entry in the reply.
struct MirrorPairEntry {
  unsigned short drive;
  uint16_t entry;
};

// Three-way mirrors: entries are set numbers; the drives of set j, in entry
// order, go to groups 2, 1 and 0. False, with the groups untouched, when a set
// number is 96 or more, the count of drives is 0 or not a multiple of three,
// or a set below count / 3 does not hold exactly three drives.
bool SplitThreeWayMirror(const Common::list<MirrorPairEntry>& entries,
                         Common::list<unsigned short> groups[3]);

namespace Operations {

// Always succeeds. A missing or other RAID level, a controller without the
// pair information, a failed command or a reply that cannot be read whole
// publishes no group. The reply's table has entries for drives 0-255 only: a
// logical drive with a data drive beyond them gets no group. A three-way reply
// is used only when its sets 0 to count/3 - 1 each hold exactly three drives.
class DiscoverMirrorGroup : public Core::DeviceOperation, public Schema::VisitorLogicalDrive {
 public:
  DiscoverMirrorGroup() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::LogicalDrive& logicalDrive) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_DISCOVER_MIRROR_GROUPS"; }
  int32_t pTypeImpl() const override { return TYPE_DISCOVER; }
};

// The same reply split by parity group, groups in ascending number.
class DiscoverParityGroup : public Core::DeviceOperation, public Schema::VisitorLogicalDrive {
 public:
  DiscoverParityGroup() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::LogicalDrive& logicalDrive) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_DISCOVER_PARITY_GROUPS"; }
  int32_t pTypeImpl() const override { return TYPE_DISCOVER; }
};

}  // namespace Operations
