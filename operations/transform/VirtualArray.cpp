/*
 * Models an array as it is and as it is planned to be, then writes the plan into controller
 * blocks. Constructing a VirtualArray copies the tree's attributes into one model per logical
 * drive, sorted by data offset, whose current and planned layouts start equal. Changes then go to
 * the planned side, and Refuse records why a plan cannot be made. IsValid has to pass before
 * WriteConfiguration, which needs a known geometry; RefusalReason puts a name to some of the
 * failures. Offsets are counted in blocks, alignments in bytes.
 */
#include "operations/transform/VirtualArray.h"

#include "commands/ControllerDriveMaps.h"
#include "common/Convert.h"
#include "common/TraceLog.h"
#include "core/Capability.h"
#include "core/DeviceLookup.h"
#include "operations/create/CreateLogicalDrive.h"
#include "operations/create/CreateLogicalDriveSupport.h"
#include "operations/transform/VirtualArraySupport.h"
#include "schema/Array.h"
#include "schema/LogicalDriveConfiguration.h"

namespace {

// The blocks that 65,535 cylinders hold at 255 heads and 32 or 63 sectors per track.
// WholeCylinderBlocks rounds only sizes below them.
constexpr uint64_t kLargest32Sectors = 534765600ull;   // 255 x 32 x 65,535
constexpr uint64_t kLargest63Sectors = 1052819775ull;  // 255 x 63 x 65,535
constexpr uint64_t kMaxCylinders = 65535;

// Callers narrow the result with a cast, so each passes the largest value its target field can
// hold.
uint64_t Number(Core::Device& device, const char* name, uint64_t maximum) {
  return CreateSupport::DecimalAttribute(device, name, maximum);
}

Common::string Text(Core::Device& device, const char* name) {
  return device.HasAttribute(name) ? device.GetValueString(name) : Common::string();
}

BMICDevice* TransportOf(const Common::shared_ptr<Core::Device>& device) {
  return dynamic_cast<BMICDevice*>(device.Get());
}

// A map sized for the controller behind the device, or 128 drives.
PhysicalDriveMap MapFor(const Common::shared_ptr<Core::Device>& device) {
  BMICDevice* transport = TransportOf(device);
  return transport != nullptr ? PhysicalDriveMap(*transport) : PhysicalDriveMap(size_t(128));
}

// The default stripe size the controller offers for the level; 0 when it
// does not offer the level.
bool DefaultStripe(const Common::shared_ptr<Core::Capability>& raidTable, const char* raid,
                   uint16_t& stripe) {
  // The return value tells whether the level is offered. The stripe size goes to the out
  // parameter, which keeps the caller's value when the level has no stripe class or no default in
  // it.
  const Common::shared_ptr<Core::Capability> level = CreateSupport::OfferedLevel(raidTable, raid);
  if (level.Get() == nullptr) return false;
  const Common::shared_ptr<Core::Capability> stripes = CreateSupport::StripeClass(level);
  if (stripes.Get() == nullptr) return true;
  Core::CapabilityFinder finder(stripes);
  finder.AddAttribute(Core::Attribute(Core::Capability::ATTR_NAME_DEFAULT_VALUE,
                                      Core::Capability::ATTR_VALUE_DEFAULT_VALUE_TRUE));
  const Common::shared_ptr<Core::Capability> chosen = finder.FindFirst();
  if (chosen.Get() != nullptr) {
    stripe = uint16_t(CreateSupport::ParseDecimal(chosen->GetValueString("ATTR_NAME_STRIPE_SIZE"), 0xFFFF));
  }
  return true;
}

// Log2 of the alignment in bytes, counted by halving, less 9 (512 bytes).
uint8_t AlignmentCode(uint32_t alignment) {
  // 4,096 is halved 12 times and gives 3; 262,144 is halved 18 times and gives 9. The alignment
  // must be at least 512, because the subtraction would wrap for a smaller one.
  uint32_t exponent = 0;
  while (alignment > 1) {
    alignment /= 2;
    ++exponent;
  }
  return uint8_t(exponent - 9);
}

struct FaultToleranceCode {
  const char* raid;
  uint16_t mode;
};
// Some levels share a mode, as RAID 1 and 1+0 share 2. For grouped parity WriteConfiguration also
// sets the data distribution mode and the parity group count, so the mode alone does not identify
// a level.
const FaultToleranceCode kFaultToleranceCodes[] = {
    {"ATTR_VALUE_RAID_60", 5},   {"ATTR_VALUE_RAID_6", 5},  {"ATTR_VALUE_RAID_50", 3},
    {"ATTR_VALUE_RAID_5", 3},    {"ATTR_VALUE_RAID_4", 1},  {"ATTR_VALUE_RAID_1", 2},
    {"ATTR_VALUE_RAID_1TMZ", 6}, {"ATTR_VALUE_RAID_10", 2}, {"ATTR_VALUE_RAID_10TMZ", 6},
    {"ATTR_VALUE_RAID_0", 0},
};

}  // namespace

uint16_t DataDriveCountOf(const Common::string& raid, uint16_t drives, uint8_t parityGroups) {
  // Starts at 0 so that callers get a defined count even if the computation sets none.
  uint16_t dataDrives = 0;
  ComputeDataDriveCount(raid, drives, parityGroups, dataDrives);
  return dataDrives;
}

uint64_t StripedBlocksPerDrive(uint64_t usableBlocks, uint16_t stripe, uint16_t dataDrives) {
  return LogicalDrivePlan::StripedBlocksPerDrive(usableBlocks, stripe, dataDrives);
}

bool TransformationCacheHolds(uint32_t cacheBlocks, uint16_t stripeBefore, uint16_t dataDrivesBefore,
                              uint16_t stripeAfter, uint16_t dataDrivesAfter) {
  // The cache must hold a run of blocks that ends on a full stripe in both layouts. Going from 128
  // x 3 = 384 to 256 x 4 = 1,024 blocks, the least common multiple is 3,072, so a smaller cache is
  // refused. The casts make the products unsigned 32-bit, which two 16-bit factors cannot
  // overflow.
  const uint32_t before = uint32_t(stripeBefore) * dataDrivesBefore;
  const uint32_t after = uint32_t(stripeAfter) * dataDrivesAfter;
  return cacheBlocks >= Common::LeastCommonMultiple(before, after);
}

uint64_t WholeCylinderBlocks(uint64_t blocks, uint8_t sectorsPerTrack) {
  // Rounds down to whole cylinders of 255 heads: at 63 sectors a cylinder has 16,065 blocks, so
  // 1,000,000 blocks become 62 x 16,065 = 996,030. Sizes at or past the limit, and other sector
  // counts, come back unchanged.
  if ((sectorsPerTrack == 32 && blocks < kLargest32Sectors) ||
      (sectorsPerTrack == 63 && blocks < kLargest63Sectors)) {
    return 255 * (blocks / (255 * uint64_t(sectorsPerTrack))) * sectorsPerTrack;
  }
  return blocks;
}

// ---- VirtualLogicalDrive ----------------------------------------------------

VirtualLogicalDrive::VirtualLogicalDrive() {}

VirtualLogicalDrive::VirtualLogicalDrive(const Common::shared_ptr<Core::Device>& logicalDrive)
    : device(logicalDrive) {
  // Sized here but not filled: the drives come from VirtualArray's constructor or from
  // MergeDriveMap.
  current.dataDrives = MapFor(logicalDrive);
  if (logicalDrive.Get() == nullptr) {
    planned = current;
    return;
  }
  Core::Device& d = *logicalDrive;
  const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(logicalDrive);
  predictiveSpareRebuild = controlling.Get() != nullptr && controlling->HasPrivateAttributeValue(
                                                               "ATTR_NAME_PREDICTIVE_SPARE_REBUILD",
                                                               "ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED");
  const Common::shared_ptr<Core::Device> controller = CreateSupport::FirstArrayController(controlling);
  if (controller.Get() != nullptr)
    transformationCacheSize =
        uint32_t(Number(*controller, "ATTR_NAME_TRANSFORMATION_CACHE_SIZE", UINT32_MAX));
  number = uint16_t(Number(d, "ATTR_NAME_DRIVE_NUMBER", 0xFFFF));
  sectorsPerTrack = uint8_t(Number(d, "ATTR_NAME_SECTORS", 0xFF));
  // Read only while the engine handles alignment; IsChanged and WriteConfiguration ask the same
  // switch before they compare it.
  if (GetCapabilityMaskLDAlignment())
    current.alignment = uint32_t(Number(d, "ATTR_NAME_ALIGNMENT_SIZE", UINT32_MAX));
  current.parityGroups = uint8_t(Number(d, "ATTR_NAME_PARITY_GROUP_COUNT", 0xFF));
  current.blockSize = uint16_t(Number(d, "ATTR_NAME_BLOCK_SIZE", 0xFFFF));
  current.blocksPerDrive = Number(d, "ATTR_NAME_BLOCKS_PER_DRIVE", UINT64_MAX);
  current.dataOffset = Number(d, "ATTR_NAME_DATA_OFFSET", UINT64_MAX);
  current.drivesForFaultTolerance = uint8_t(Number(d, "ATTR_NAME_DRIVES_FOR_FAULT_TOLERANCE", 0xFF));
  current.stripe = uint16_t(Number(d, "ATTR_NAME_STRIPE_SIZE", 0xFFFF));
  current.usableBlocks = Number(d, "ATTR_NAME_USEABLE_BLOCKS", UINT64_MAX);
  current.parityDistribution = Text(d, "ATTR_NAME_PARITY_DISTRIBUTION");
  current.parityShift = Text(d, "ATTR_NAME_PARITY_SHIFT");
  current.raid = Text(d, "ATTR_NAME_RAID");
  current.ioBypass = d.HasAttributeValue("ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR",
                                         "ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_IO_BYPASS");
  // Must stay last: a current field read after this copy would differ from the plan and make an
  // untouched drive look changed.
  planned = current;
}

void VirtualLogicalDrive::MergeDriveMap(const DriveMap& drives, uint16_t count) {
  // Both sides take the same drives, so maps that were equal stay equal and merging alone does not
  // count as a change. Drives are added, not removed.
  planned.dataDrives |= drives;
  current.dataDrives |= drives;
  physicalDriveCount = count;
}

void VirtualLogicalDrive::AlignOffset(uint64_t& position, uint32_t alignment) {
  uint32_t unit;
  // The plan's alignment is only ever raised here. With 4,096 now and 262,144 asked for, the unit
  // is 262,144 / 512 = 512 blocks, and position 1,000 moves up to 1,024. A smaller request leaves
  // the plan alone and uses the current alignment.
  if (current.alignment < alignment) {
    planned.alignment = alignment;
    unit = alignment / 512;
  } else {
    unit = current.alignment / 512;
  }
  RaiseToMultiple(position, unit);
}

bool VirtualLogicalDrive::OverlapsOriginalExtent() const {
  // An empty extent has no last block, and the subtractions below would name a block before its
  // start.
  if (planned.blocksPerDrive == 0 || current.blocksPerDrive == 0) return false;
  const uint64_t first = planned.dataOffset;
  const uint64_t last = planned.dataOffset + planned.blocksPerDrive - 1;
  const uint64_t currentFirst = current.dataOffset;
  const uint64_t currentLast = current.dataOffset + current.blocksPerDrive - 1;
  const bool firstInside = first >= currentFirst && first <= currentLast;
  const bool lastInside = last >= currentFirst && last <= currentLast;
  // Needed when both ends lie outside the old extent: a plan over blocks 500 to 2,499 surrounds a
  // current extent of 1,000 to 1,999, and neither end test sees it.
  const bool covers = first <= currentFirst && last >= currentLast;
  return firstInside || lastInside || covers;
}

bool VirtualLogicalDrive::IsOffsetIncreaseValid() const {
  const uint16_t currentData =
      DataDriveCountOf(current.raid, uint16_t(current.dataDrives.Count()), current.parityGroups);
  const uint16_t plannedData =
      DataDriveCountOf(planned.raid, uint16_t(planned.dataDrives.Count()), planned.parityGroups);
  // Refused only when all three hold. Moving up from block 1,000 to 1,500 over its own old extent
  // fails when data drives go from 3 to 4, but passes when they stay at 3 or when the extents do
  // not touch.
  return !(current.dataOffset < planned.dataOffset && OverlapsOriginalExtent() && currentData < plannedData);
}

bool VirtualLogicalDrive::HasGeometry() const { return heads != 0 && sectorsPerTrack != 0; }

bool VirtualLogicalDrive::IsValid() const {
  // An unchanged drive may lack a geometry; a changed one may not, because WriteConfiguration
  // divides its size by the blocks of a cylinder.
  if (!HasGeometry() && IsChanged()) {
    Common::Trace("The geometry of logical drive %u is not known", unsigned(number));
    return false;
  }
  const uint16_t n = uint16_t(planned.dataDrives.Count());
  if (IsGroupedParity(planned.raid)) {
    uint16_t dataDrives = 0;
    // Zero groups are refused before the count is computed; otherwise the drives must divide into
    // groups in a way ComputeDataDriveCount accepts.
    if (planned.parityGroups == 0 ||
        !ComputeDataDriveCount(planned.raid, n, planned.parityGroups, dataDrives)) {
      Common::Trace("The parity group count is not valid for this volume");
      return false;
    }
  }
  if (!FitsTransformationCache()) {
    Common::Trace("Stripe size migration not possible due to cache size");
    return false;
  }
  if (!IsOffsetIncreaseValid()) {
    Common::Trace("Not a valid increase in offset");
    return false;
  }
  return true;
}

bool VirtualLogicalDrive::FitsTransformationCache() const {
  const uint16_t currentData =
      DataDriveCountOf(current.raid, uint16_t(current.dataDrives.Count()), current.parityGroups);
  const uint16_t plannedData =
      DataDriveCountOf(planned.raid, uint16_t(planned.dataDrives.Count()), planned.parityGroups);
  // With the same stripe size and number of data drives the full stripe keeps its size, so the
  // cache is not asked about, even if its size is unknown and reads as 0. RAID 5 on 4 drives to
  // RAID 6 on 5 is such a case, with 3 data drives on both sides.
  if (planned.stripe == current.stripe && plannedData == currentData) return true;
  return TransformationCacheHolds(transformationCacheSize, current.stripe, currentData, planned.stripe,
                                  plannedData);
}

bool VirtualLogicalDrive::IsChanged() const {
  // A new layout field has to be compared here too, or a plan that changes only that field passes
  // the geometry tests in IsValid and RefusalReason as unchanged.
  if (planned.parityGroups != current.parityGroups || planned.blockSize != current.blockSize ||
      planned.blocksPerDrive != current.blocksPerDrive || planned.dataOffset != current.dataOffset ||
      planned.drivesForFaultTolerance != current.drivesForFaultTolerance ||
      planned.stripe != current.stripe || planned.usableBlocks != current.usableBlocks ||
      planned.raid != current.raid || planned.dataDrives != current.dataDrives ||
      planned.parityDistribution != current.parityDistribution ||
      planned.parityShift != current.parityShift || planned.ioBypass != current.ioBypass) {
    return true;
  }
  return GetCapabilityMaskLDAlignment() && planned.alignment != current.alignment;
}

bool VirtualLogicalDrive::WriteConfiguration(BMICDevice& controller,
                                             Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& block,
                                             const DriveMap& spares, bool gapsPresent) const {
  PhysicalDriveMap spareMap(controller);
  // RAID 0 has no redundancy to rebuild a failed drive from, so it gets spares only where
  // predictive spare rebuild is enabled.
  if (planned.raid != "ATTR_VALUE_RAID_0" || predictiveSpareRebuild) spareMap |= spares;
  DataDriveMap data(controller);
  data |= planned.dataDrives;
  data.Store(block);
  SpareDriveMap spareStore(controller);
  spareStore |= spareMap;
  spareStore.Store(block);

  _LOGICAL_DRIVE_CONFIG& config = *block.Get();
  config.wAssignedDrives = uint16_t(planned.dataDrives.Count());
  config.wDistribution = planned.stripe;
  // By now the block holds the new drive maps and stripe size, so after a false return it is half
  // written and must not be sent.
  if (!SetDataOffset(device, block, planned.dataOffset)) return false;
  if (GetCapabilityMaskLDAlignment() && planned.alignment != current.alignment)
    config.bLogicalDriveAlignment = AlignmentCode(planned.alignment);
  config.wPhysicalDrives = physicalDriveCount;
  config.wDrivesConsumedForFaultTolerance = planned.drivesForFaultTolerance;
  // These two are the values for levels without grouped parity. Setting them first keeps a group
  // count from staying behind when a drive leaves RAID 50 or 60; the loop below replaces them for
  // grouped levels.
  config.bNumberOfParityGroups = 0;
  config.bDataDistributionMode = 2;
  if (clearDriveTypeMix) reinterpret_cast<uint8_t*>(&config)[131] = 0;
  for (const FaultToleranceCode& code : kFaultToleranceCodes) {
    if (planned.raid != code.raid) continue;
    config.wFaultToleranceMode = code.mode;
    if (IsGroupedParity(planned.raid)) {
      config.bDataDistributionMode = 7;
      config.bNumberOfParityGroups = planned.parityGroups;
    }
    break;
  }
  if (IsGroupedParity(planned.raid) &&
      (planned.raid != current.raid || planned.parityGroups != current.parityGroups)) {
    reinterpret_cast<uint8_t*>(&config)[254] = 0;
    reinterpret_cast<uint8_t*>(&config)[255] = 0;
  }
  // Empty text means the device reported none, and the block keeps its own mode. Text that matches
  // none of the three names gives 0. The shift factor below works the same way, with 4 as its
  // fallback.
  if (!planned.parityDistribution.IsEmpty()) {
    const Common::string& d = planned.parityDistribution;
    config.bParityDistributionMode = d == "ATTR_VALUE_PARITY_DISTRIBUTION_RIGHT_ASYMMETRIC"  ? 1
                                     : d == "ATTR_VALUE_PARITY_DISTRIBUTION_LEFT_SYMMETRIC"  ? 2
                                     : d == "ATTR_VALUE_PARITY_DISTRIBUTION_RIGHT_SYMMETRIC" ? 3
                                                                                             : 0;
  }
  if (!planned.parityShift.IsEmpty()) {
    const Common::string& s = planned.parityShift;
    config.bParityShiftFactor = s == "ATTR_VALUE_PARITY_SHIFT_EVERY_STRIPE" ? 0
                                : s == "ATTR_VALUE_PARITY_SHIFT_NEVER"      ? 64
                                                                            : 4;
  }
  // The table holds whole cylinders only: a size past its reach, or one that
  // is not a whole number of cylinders (made by another tool), is kept
  // exactly in the 64-bit size behind 65,535 cylinders. A model without a
  // geometry never gets here (IsValid refuses it).
  const uint64_t perCylinder = uint64_t(heads) * sectorsPerTrack;
  if (perCylinder == 0) return false;
  const uint64_t cylinders = planned.usableBlocks / perCylinder;
  // At 255 heads and 63 sectors a cylinder has 16,065 blocks: 1,606,500 blocks are exactly 100
  // cylinders and go into the table, while 1,606,600 leave 100 blocks over and need the 64-bit
  // size.
  if (cylinders > kMaxCylinders || planned.usableBlocks % perCylinder != 0) {
    config.qwBigBlocksInLogicalDrive = planned.usableBlocks;
    config.logicalDriveParamTable.wMaxCylinders = uint16_t(kMaxCylinders);
    config.logicalDriveParamTable.wLandingZone = uint16_t(kMaxCylinders);
  } else {
    // Cleared so that a large size from the sensed block does not stay beside the table.
    config.qwBigBlocksInLogicalDrive = 0;
    BuildDriveParameterTable(config.logicalDriveParamTable, heads, sectorsPerTrack, uint16_t(cylinders));
  }
  // Sets or clears this one flag and keeps the others the sensed block had.
  if (planned.ioBypass) {
    config.bMoreUnitFlags |= kIOBypass;
  } else {
    config.bMoreUnitFlags &= uint8_t(~kIOBypass);
  }
  // Stamped after the other fields are filled in, so the block is complete when it is handed over.
  StampConfigurationVersion(controller, block, gapsPresent);
  return true;
}

// ---- VirtualArray -------------------------------------------------------------

VirtualArray::VirtualArray()
    : plannedDrives(size_t(128)), currentDrives(size_t(128)), spareDrives(size_t(128)) {}

VirtualArray::VirtualArray(const Common::shared_ptr<Core::Device>& array)
    : arrayDevice(array),
      plannedDrives(MapFor(array)),
      currentDrives(MapFor(array)),
      spareDrives(MapFor(array)) {
  Schema::Array* schemaArray = dynamic_cast<Schema::Array*>(array.Get());
  // For null or anything but an array the model stays without logical drives, and the attributes
  // below are not read.
  if (schemaArray == nullptr) return;
  plannedDrives |= schemaArray->GetDataDriveMap();
  currentDrives |= schemaArray->GetDataDriveMap();
  spareDrives |= schemaArray->GetSpareDriveMap();

  const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(array);
  const Common::shared_ptr<Core::Capability> raidTable = ControllerRaidTable(controlling);
  raid6Offered = DefaultStripe(raidTable, "ATTR_VALUE_RAID_6", raid6DefaultStripe);
  raid5Offered = DefaultStripe(raidTable, "ATTR_VALUE_RAID_5", raid5DefaultStripe);
  Core::Device& a = *array;
  if (GetCapabilityMaskLDAlignment()) alignment = uint32_t(Number(a, "ATTR_NAME_ALIGNMENT_SIZE", UINT32_MAX));
  physicalDriveBlockSize = uint16_t(Number(a, "ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE", 0xFFFF));
  reservedBlocksPerPhysicalDrive = uint32_t(Number(a, "ATTR_NAME_RIS_BLOCKS_PER_PHYSICAL_DRIVE", UINT32_MAX));
  totalBlocksPerPhysicalDrive = Number(a, "ATTR_NAME_TOTAL_BLOCKS_PER_PHYSICAL_DRIVE", UINT64_MAX);
  // The planned drive size starts as the present one, so the fit checks measure against today's
  // drives until a plan changes it.
  plannedPhysicalDriveBlockSize = physicalDriveBlockSize;
  plannedTotalBlocksPerPhysicalDrive = totalBlocksPerPhysicalDrive;
  currentAcceleratedIOPath =
      a.HasAttributeValue("ATTR_NAME_ACCELERATION_MODE", "ATTR_VALUE_ACCELERATION_MODE_ACCELERATED_IO_PATH");
  plannedAcceleratedIOPath = currentAcceleratedIOPath;

  Core::DeviceList drives = FindLogicalDrives(array);
  // Puts the models in the order in which they lie on the drives, since the tree's order need not
  // follow the offsets.
  Common::Sort(drives.Begin(), drives.End(), DeviceAttributeLess("ATTR_NAME_DATA_OFFSET", 0));
  const uint16_t physicalDrives =
      controlling.Get() != nullptr ? uint16_t(Number(*controlling, "ATTR_NAME_PHYSICAL_DRIVE_COUNT", 0xFFFF))
                                   : 0;
  for (Core::DeviceList::iterator it = drives.Begin(); it != drives.End(); ++it) {
    VirtualLogicalDrive model(*it);
    // Each logical drive spans all the array's data drives, and both sides get them so that the
    // model starts out unchanged.
    model.planned.dataDrives |= schemaArray->GetDataDriveMap();
    model.current.dataDrives |= schemaArray->GetDataDriveMap();
    model.physicalDriveCount = physicalDrives;
    logicalDrives.PushBack(model);
  }
}

Common::string VirtualArray::CacheKey() const {
  // The key is the device object's address, so it identifies the array only while that object
  // lives; models of the same object share it.
  return Common::ToString(uint64_t(uintptr_t(arrayDevice.Get())));
}

uint64_t VirtualArray::Capacity() const {
  // Unsigned, so it wraps when the reserved blocks exceed the total; IsValid and Fits test for
  // that before they use it. A total of 1,000,000 with 4,096 reserved leaves 995,904.
  return plannedTotalBlocksPerPhysicalDrive - reservedBlocksPerPhysicalDrive;
}

bool VirtualArray::IsValid(bool skipFitCheck) const {
  // A recorded refusal settles the answer before any drive is examined, and even when the fit
  // check is skipped.
  if (!refusal.IsEmpty()) {
    Common::Trace("The planned layout was refused: %s", refusal.CStr());
    return false;
  }
  bool valid = true;
  uint64_t highest = 0;
  uint64_t end = 0;
  for (LogicalDriveList::const_iterator it = logicalDrives.Begin(); it != logicalDrives.End() && valid;
       ++it) {
    if (!it->IsValid()) {
      Common::Trace("Logical drive is not valid");
      valid = false;
    }
    // The end is taken from the drive with the highest offset, not from a sum, so gaps count as
    // used: 1,000 blocks at 0 and 500 at 2,000 end at 2,500.
    if (it->planned.dataOffset >= highest) {
      highest = it->planned.dataOffset;
      end = it->planned.dataOffset + it->planned.blocksPerDrive;
    }
  }
  if (valid && !skipFitCheck &&
      (plannedTotalBlocksPerPhysicalDrive < reservedBlocksPerPhysicalDrive || Capacity() < end)) {
    Common::Trace("Logical drives do not fit on array");
    return false;
  }
  return valid;
}

// Repeats the space test of IsValid without its other checks, so RefusalReason can tell lack of
// space from the rest. An array without logical drives ends at 0.
bool VirtualArray::Fits() const {
  uint64_t highest = 0;
  uint64_t end = 0;
  for (LogicalDriveList::const_iterator it = logicalDrives.Begin(); it != logicalDrives.End(); ++it) {
    if (it->planned.dataOffset >= highest) {
      highest = it->planned.dataOffset;
      end = it->planned.dataOffset + it->planned.blocksPerDrive;
    }
  }
  return plannedTotalBlocksPerPhysicalDrive >= reservedBlocksPerPhysicalDrive && Capacity() >= end;
}

// Null does not mean the plan is valid: a recorded refusal, a bad parity group count or an invalid
// offset increase also ends in null. Ask IsValid for the verdict and this only for the reason.
const char* VirtualArray::RefusalReason(bool skipFitCheck) const {
  for (LogicalDriveList::const_iterator it = logicalDrives.Begin(); it != logicalDrives.End(); ++it) {
    if (!it->HasGeometry() && it->IsChanged())
      return "ATTR_VALUE_OPERATION_FAILURE_REASON_LOGICAL_DRIVE_GEOMETRY_UNKNOWN";
    if (!it->FitsTransformationCache())
      return "ATTR_VALUE_OPERATION_FAILURE_REASON_TRANSFORMATION_CACHE_TOO_SMALL";
  }
  // Space is blamed only when no refusal was recorded, since a plan given up early may not have
  // its final offsets.
  if (refusal.IsEmpty() && !skipFitCheck && !Fits())
    return "ATTR_VALUE_OPERATION_FAILURE_REASON_NOT_ENOUGH_SPACE_ON_PHYSICAL_DRIVE";
  return nullptr;
}

void VirtualArray::Refuse(const char* why) {
  // The first reason is kept, so later calls cannot hide what stopped the plan.
  if (refusal.IsEmpty()) refusal = why;
}
