/*
 * Derives an array's attributes from its logical drives and physical drives. Visit collects a
 * report for each logical drive and identifies the data and spare drives, then reduces the reports
 * to extents and flags. ComputeArraySpace turns the extents into free space, alignment and gap
 * figures without touching any device. Visit finally publishes these and picks a single status by
 * priority. Attributes that no longer apply are removed, so a repeated read leaves no stale values
 * behind.
 */
#include "operations/read/ArrayRead.h"

#include <algorithm>
#include <vector>

#include "commands/ControllerDriveMaps.h"
#include "common/Any.h"
#include "common/Convert.h"
#include "core/DeviceLookup.h"
#include "operations/read/EraseState.h"
#include "operations/read/LogicalDriveRead.h"
#include "operations/read/ReadSupport.h"
#include "schema/Array.h"
#include "schema/LogicalDriveConfiguration.h"
#include "schema/PhysicalDrive.h"

namespace {

// A false flag is expressed by the attribute's absence, so code that reads it should test for the
// true value and not look for a false one.
void SetFlag(Core::Device& device, const char* name, bool set, const char* trueValue) {
  if (set) {
    Set(device, name, trueValue);
  } else {
    device.RemoveAttribute(name);
  }
}

void SetPrivate(Core::Device& device, const char* name, const char* value) {
  device.SetPrivateAttribute(Core::PrivateAttribute(name, Common::Any(Common::string(value))));
}

// Blocks of a drive that logical drives may use: the drive's size less the
// blocks the controller keeps for itself at its end.
uint64_t TotalBlocks(const _PHYSICAL_DRIVE_STATUS& status) {
  // The wider count takes precedence; zero there means the drive's size has to come from
  // dwTotalBlocks.
  return status.qwBIGTotalBlockCount != 0 ? status.qwBIGTotalBlockCount : status.dwTotalBlocks;
}

uint64_t UsableBlocks(const _PHYSICAL_DRIVE_STATUS& status) {
  const uint64_t total = TotalBlocks(status);
  // The comparison keeps the unsigned subtraction from wrapping: 1000 blocks with 1200 reserved
  // give 0, not a huge size.
  return total > status.dwReservedBlocks ? total - status.dwReservedBlocks : 0;
}

struct DriveFacts {
  uint64_t smallestUsable = 0;
  uint64_t smallestTotal = 0;
  uint32_t reservedBlocks = 0;  // the most any drive keeps
  uint16_t blockSize = 0;       // of the first drive that answers
  Common::string interfaceName;
  // Includes drives that did not answer, since it is increased before the identify command is
  // sent.
  uint16_t count = 0;
};

// Identifies every drive of the map: the smallest usable size (0 for a drive
// that does not answer) and the interface of the first drive that answers.
DriveFacts IdentifyDrives(Schema::Array& array, const DriveMap& map) {
  DriveFacts facts;
  const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(array.GetSelf());
  bool first = true;
  const size_t end = map.BitCount();
  for (size_t drive = map.NextSet(0); drive < end; drive = map.NextSet(drive + 1)) {
    ++facts.count;
    Common::copy_ptr<_PHYSICAL_DRIVE_STATUS> status;
    const bool answered = IdentifyPhysicalDrive(controlling, array, uint16_t(drive), status).IsSuccess();
    const uint64_t usable = answered ? UsableBlocks(*status.Get()) : 0;
    const uint64_t total = answered ? TotalBlocks(*status.Get()) : 0;
    // Zero is a genuine result here, so the first flag, not a zero value, marks the start. Usable
    // sizes 900 and 800 give 800; a silent drive among them brings the minimum to 0, and it stays
    // there.
    facts.smallestUsable = first ? usable : std::min(facts.smallestUsable, usable);
    facts.smallestTotal = first ? total : std::min(facts.smallestTotal, total);
    if (answered) facts.reservedBlocks = std::max(facts.reservedBlocks, status.Get()->dwReservedBlocks);
    if (answered && facts.blockSize == 0) facts.blockSize = status.Get()->wBlockSize;
    first = false;
    if (answered && facts.interfaceName.IsEmpty()) facts.interfaceName = PhysicalDriveInterfaceName(status);
  }
  return facts;
}

}  // namespace

// Treats each extent as the same range on every data drive and scales to the array at the end. For
// example, 4 drives with 1000 usable blocks, extents 0 to 300 and 400 to 500, and alignment 64
// give next offset 500, a gap, an unaligned drive (400 % 64 is 16), 2000 free blocks and 48 blocks
// for alignment.
ArraySpace ComputeArraySpace(const ArraySpaceInput& input) {
  ArraySpace space;
  // Zero means no alignment; using 1 instead avoids a remainder by zero below and makes every
  // offset count as aligned.
  const uint64_t alignment = input.alignmentBlocks == 0 ? 1 : input.alignmentBlocks;
  std::vector<ArraySpaceInput::Extent> extents;
  for (Common::list<ArraySpaceInput::Extent>::const_iterator it = input.extents.Begin();
       it != input.extents.End(); ++it) {
    extents.push_back(*it);
  }
  // Gap detection compares each extent with the furthest end before it, which works only in
  // ascending order of offset.
  std::sort(extents.begin(), extents.end(),
            [](const ArraySpaceInput::Extent& a, const ArraySpaceInput::Extent& b) {
              return a.dataOffset < b.dataOffset;
            });
  for (size_t i = 0; i < extents.size(); ++i) {
    const uint64_t end = extents[i].dataOffset + extents[i].blocksPerDrive;
    // Space in front of the first extent does not count as a gap. This test must precede the
    // update of nextDataOffset, which would otherwise already include the current extent.
    if (i > 0 && extents[i].dataOffset > space.nextDataOffset) space.spaceBetweenDrives = true;
    // Taking the maximum keeps the end from moving backwards when an extent lies inside an earlier
    // one.
    space.nextDataOffset = std::max(space.nextDataOffset, end);
    if (extents[i].dataOffset % alignment != 0) space.unalignedLogicalDrives = true;
  }
  const uint64_t n = input.dataDrives;
  // Guards the unsigned subtraction when the extents reach or pass the usable size, as happens
  // when a silent data drive has brought that size to 0.
  if (input.usableBlocksPerDrive > space.nextDataOffset) {
    space.freeBlocks = (input.usableBlocksPerDrive - space.nextDataOffset) * n;
  }
  // The outer remainder turns a full step into zero: with alignment 256, offset 512 gives 256 %
  // 256, which is 0, while offset 500 gives 12.
  const uint64_t slack = (alignment - space.nextDataOffset % alignment) % alignment;
  space.nextOffsetAligned = slack == 0;
  space.blocksForAlignment = slack * n;
  return space;
}

namespace Operations {

Core::OperationReturn ReadArrayInfo::Visit(Schema::Array& array) {
  Core::OperationReturn result;
  const Common::shared_ptr<Core::Device> self = array.GetSelf();

  std::vector<LogicalDriveReport> reports;
  // Runs parallel to reports: the entry at an index is the logical drive number of the report at
  // that index. Numbers can have holes, so the index cannot replace them.
  std::vector<uint16_t> numbers;
  const LogicalDriveMap& logicalDrives = array.GetLogicalDriveMap();
  for (size_t number = 0; number < logicalDrives.BitCount(); ++number) {
    if (!logicalDrives.Test(number)) continue;
    LogicalDriveReport report;
    // One unreadable logical drive ends the operation before any of the attributes below are set.
    // A physical drive that does not answer is tolerated instead and counted with size 0.
    if (!ReadLogicalDriveReport(self, array, uint16_t(number), false, report, result)) return result;
    reports.push_back(report);
    numbers.push_back(uint16_t(number));
  }
  const DriveFacts data = IdentifyDrives(array, array.GetDataDriveMap());
  // Spares are identified separately so that a small spare does not reduce the array's free space;
  // it affects the status alone.
  const DriveFacts spares = IdentifyDrives(array, array.GetSpareDriveMap());

  ArraySpaceInput input;
  input.usableBlocksPerDrive = data.smallestUsable;
  input.dataDrives = data.count;
  uint32_t alignmentBytes = kDefaultAlignmentBytes;
  bool cacheArray = false;
  // An array without logical drives starts as not failed; otherwise the loop would leave it true
  // with nothing to disprove it.
  bool allFailed = !reports.empty();
  bool failedDrive = array.GetFailedDriveMap().Count() != 0;
  bool erasing = false;
  bool initializing = false;
  bool transforming = false;
  bool faultTolerant = false;
  for (size_t index = 0; index < reports.size(); ++index) {
    const LogicalDriveReport& report = reports[index];
    input.extents.PushBack(ArraySpaceInput::Extent{report.dataOffset, report.blocksPerDrive});
    const _LOGICAL_DRIVE_CONFIG& config = *report.Config().Get();
    const _LOGICAL_DRIVE_STATUS& status = *report.Status().Get();
    // bLogicalDriveAlignment k: boundaries of 512 << k bytes.
    if (config.bLogicalDriveAlignment < 22) {
      // The largest alignment of any logical drive wins, with the default as the lower bound. A
      // value of 8 gives 131072 bytes. The limit keeps the shift inside 32 bits: 21 gives 2^30,
      // whereas 23 would already overflow.
      alignmentBytes = std::max(alignmentBytes, uint32_t(512) << config.bLogicalDriveAlignment);
    }
    cacheArray = cacheArray || (config.bLUCacheBits & 0x01) != 0;
    // Only the low byte of the mode is tested, so bits set in the high byte alone do not make the
    // drive fault tolerant.
    faultTolerant = faultTolerant || (config.wFaultToleranceMode & 0xFF) != 0;
    // An erase that ended is over for the array as for the logical drive:
    // its status is refined by its erase state by the same rule.
    Common::string name = LogicalDriveStatusName(status);
    // The erase state is read just for drives that report an erase, and this must precede the
    // tests on name below.
    if (name == "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS")
      name = DriveEraseStatusName(name, EraseStatusName(ReadDriveEraseState(array, numbers[index], true)));
    allFailed = allFailed && name == "ATTR_VALUE_STATUS_FAILED";
    failedDrive = failedDrive || FailedDriveMap(array, report.Status()).Count() != 0;
    erasing = erasing || name == "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS";
    initializing =
        initializing || status.bUnitStatus == kParityInitRunning || status.bUnitStatus == kParityInitQueued;
    transforming =
        transforming || status.bUnitStatus == kExpanding || status.bUnitStatus == kQueuedForExpansion;
  }
  // A pending caching array (no logical drive yet) keeps the type its
  // creation gave it.
  cacheArray = cacheArray || (reports.empty() &&
                              array.HasAttributeValue("ATTR_NAME_ARRAY_TYPE", "ATTR_VALUE_ARRAY_TYPE_CACHE"));
  // Extents are counted in blocks of 512 bytes here, so 131072 bytes become 256 blocks.
  input.alignmentBlocks = alignmentBytes / 512;
  const ArraySpace space = ComputeArraySpace(input);

  Set(array, "ATTR_NAME_FREE_BLOCKS", Common::ToString(space.freeBlocks));
  Set(array, "ATTR_NAME_NEXT_DATA_OFFSET", Common::ToString(space.nextDataOffset));
  Set(array, "ATTR_NAME_TOTAL_BLOCKS_FOR_ALIGNMENT", Common::ToString(space.blocksForAlignment));
  Set(array, "ATTR_NAME_ALIGNMENT_SIZE", Common::ToString(alignmentBytes));
  // The smallest data drive bounds the array: its blocks, the blocks the
  // controller keeps at the end of each drive, and the block size.
  Set(array, "ATTR_NAME_TOTAL_BLOCKS_PER_PHYSICAL_DRIVE", Common::ToString(data.smallestTotal));
  Set(array, "ATTR_NAME_RIS_BLOCKS_PER_PHYSICAL_DRIVE", Common::ToString(data.reservedBlocks));
  Set(array, "ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE", Common::ToString(data.blockSize));
  SetFlag(array, "ATTR_NAME_HAS_FAULT_TOLERANT_DRIVE", faultTolerant,
          "ATTR_VALUE_HAS_FAULT_TOLERANT_DRIVE_TRUE");
  Set(array, "ATTR_NAME_INTERFACE",
      data.interfaceName.IsEmpty() ? Common::string("ATTR_VALUE_INTERFACE_UNKNOWN") : data.interfaceName);
  Set(array, "ATTR_NAME_ARRAY_TYPE",
      cacheArray ? "ATTR_VALUE_ARRAY_TYPE_CACHE" : "ATTR_VALUE_ARRAY_TYPE_DATA");
  SetFlag(array, "ATTR_NAME_IS_ARRAY_TRANSFORMING", transforming, "ATTR_VALUE_IS_ARRAY_TRANSFORMING_TRUE");
  SetFlag(array, "ATTR_NAME_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES", space.unalignedLogicalDrives,
          "ATTR_VALUE_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES_TRUE");
  const Common::shared_ptr<Core::Device> controller = FindArrayController(self);
  if (controller.Get() != nullptr &&
      controller->HasPrivateAttributeValue("ATTR_NAME_IO_BYPASS_SUPPORTED",
                                           "ATTR_VALUE_IO_BYPASS_SUPPORTED_TRUE")) {
    Set(array, "ATTR_NAME_ACCELERATION_MODE",
        array.IsAcceleratedIOPath() ? "ATTR_VALUE_ACCELERATION_MODE_ACCELERATED_IO_PATH"
                                    : "ATTR_VALUE_ACCELERATION_MODE_INDEPENDENT");
  } else {
    // Also reached when no controller is found, so a mode set by an earlier read does not linger.
    array.RemoveAttribute("ATTR_NAME_ACCELERATION_MODE");
  }

  // A spare has to hold what is in use on each data drive, not match the drive's full size: with
  // data up to block 800, a spare with 900 usable blocks is enough. A silent spare counts as 0 and
  // is too small as soon as any space is used.
  const bool spareTooSmall = spares.count != 0 && spares.smallestUsable < space.nextDataOffset;
  const char* status = "ATTR_VALUE_STATUS_OK";
  // The first matching condition wins, so an array with both a failed drive and a running erase
  // reports the failed drive. A transformation does not appear here; it has its own attribute.
  if (allFailed) {
    status = "ATTR_VALUE_STATUS_FAILED";
  } else if (failedDrive) {
    status = "ATTR_VALUE_STATUS_HAS_FAILED_PHYSICAL_DRIVE";
  } else if (erasing) {
    status = "ATTR_VALUE_STATUS_HAS_ERASING_DRIVE";
  } else if (initializing) {
    status = "ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE";
  } else if (spareTooSmall) {
    status = "ATTR_VALUE_STATUS_SPARE_DRIVE_SIZE_TOO_SMALL";
  } else if (space.spaceBetweenDrives) {
    status = "ATTR_VALUE_STATUS_LOGICAL_DRIVES_NOT_CONTIGUOUS";
  }
  Set(array, "ATTR_NAME_STATUS", status);

  // Deleting the logical drive that ends the array leaves no gap: the one
  // with the highest data offset (of equal offsets the later one).
  if (reports.empty()) {
    array.RemoveAttribute("ATTR_NAME_LAST_DELETEABLE_LOGICAL_DRIVE");
  } else {
    size_t last = 0;
    for (size_t i = 1; i < reports.size(); ++i) {
      if (reports[i].dataOffset >= reports[last].dataOffset) last = i;
    }
    // Translates the index back to a drive number: with logical drives 0, 2 and 5 and last equal
    // to 1, the attribute holds 2.
    Set(array, "ATTR_NAME_LAST_DELETEABLE_LOGICAL_DRIVE", Common::ToString(numbers[last]));
  }

  if (space.spaceBetweenDrives) {
    SetPrivate(array, "ATTR_NAME_ARRAY_HAS_SPACE_BETWEEN_ADJACENT_DRIVES",
               "ATTR_VALUE_ARRAY_HAS_SPACE_BETWEEN_ADJACENT_DRIVES_TRUE");
  } else {
    array.RemovePrivateAttribute("ATTR_NAME_ARRAY_HAS_SPACE_BETWEEN_ADJACENT_DRIVES");
  }
  // Unlike the gap attribute above, this one is written in both cases, with an explicit false
  // value.
  SetPrivate(array, "ATTR_NAME_NEXT_DATA_OFFSET_ALIGNED_TO_END_OF_ARRAY",
             space.nextOffsetAligned ? "ATTR_VALUE_NEXT_DATA_OFFSET_ALIGNED_TO_END_OF_ARRAY_TRUE"
                                     : "ATTR_VALUE_NEXT_DATA_OFFSET_ALIGNED_TO_END_OF_ARRAY_FALSE");
  return result;
}

}  // namespace Operations
