/*
 * Creates one or more logical drives on an array and, in the caching variant, pairs the new drive
 * with the data drive it accelerates. Visit checks the arguments, reads the configuration block of
 * a free drive number, fills and sizes that block, and records the expected changes as a plan
 * before it writes. It then writes the same block once for each drive, adjusting the data offset
 * in between from what the controller reads back. If a step fails, the drives already written are
 * deleted, last first. After success come the follow-up settings and the refresh of the device
 * tree.
 */
#include "operations/create/CreateLogicalDrive.h"

#include <cstring>
#include <vector>

#include "commands/CacheCommands.h"
#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerDriveMaps.h"
#include "common/Any.h"
#include "common/Convert.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "core/WritePlan.h"
#include "core/WriteRun.h"
#include "discovery/DeviceTree.h"
#include "discovery/Predicates.h"
#include "operations/create/ControllerFollowUps.h"
#include "operations/create/CreateLogicalDriveSupport.h"
#include "operations/create/PlanRecords.h"
#include "operations/read/LogicalDriveRead.h"
#include "operations/read/OperationArguments.h"
#include "schema/Array.h"
#include "schema/ArrayController.h"
#include "schema/BusRescanSwitch.h"
#include "schema/LogicalDrive.h"
#include "schema/LogicalDriveConfiguration.h"
#include "schema/LogicalDriveDeletion.h"
#include "selk/HandleIterators.h"
#include "selk/Transports.h"

using namespace CreateSupport;

namespace {

const char kFailure[] = "ATTR_VALUE_STATUS_FAILURE";
const char kReason[] = "ATTR_NAME_OPERATION_FAILURE_REASON";
// The number of the logical drive the write makes, in its answer.
const char kMadeNumber[] = "ATTR_NAME_DRIVE_NUMBER";

// Replaces the whole result, so attributes published earlier, such as the number of the drive to
// be made, are gone afterwards. A null reason leaves a bare failure status.
void Fail(Core::OperationReturn& result, const char* reason) {
  result = Core::OperationReturn(kFailure);
  if (reason != nullptr) Core::AttributePublisher::Publish(result, Core::Attribute(kReason, reason));
}

// Deletes the drive again: its block read back with no assigned drives.
// What a cache drive numbered `number` on the caching array changes: the
// data drive it accelerates takes it as its cache, and the controller counts
// it (its caching array is counted since it was made).
void PlanCacheDrive(const Common::shared_ptr<Core::Device>& controller, Schema::Array& array, uint16_t primary,
                    uint16_t number) {
  // Without a controller there is nothing to plan. The drives are searched from the controlling
  // device, as in Visit, because logical drives may hang beside the controller and not below it.
  if (controller.Get() == nullptr) return;
  Core::DeviceList drives = FindLogicalDrives(FindControllingDevice(controller));
  for (Core::DeviceList::iterator it = drives.Begin(); it != drives.End(); ++it) {
    if (!(*it)->HasAttributeValue("ATTR_NAME_DRIVE_NUMBER", Common::ToString(primary))) continue;
    // The cache is made write-through (CreateSsdCacheLun).
    Core::PlanChangeTo(**it, "ATTR_NAME_CACHE_WRITE_POLICY", "ATTR_VALUE_CACHE_WRITE_POLICY_WRITETHROUGH");
    Core::PlanAssume(**it, "ATTR_NAME_CACHING_ASSOCIATION", "ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN");
    Core::PlanAssume(**it, "ATTR_NAME_CACHE_LUN", Common::ToString(number));
    Core::PlanChangeTo(**it, "ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR",
                       LogicalDriveAccelerator(false, true, (*it)->HasAttribute("ATTR_NAME_ARRAY_ACCELERATOR"), true));
  }
  // Raises a counter by one in the plan, so a count of 2 is planned as 3. A controller that does
  // not publish the counter is skipped and gains no new attribute.
  const auto counted = [&](const char* name, bool counts) {
    if (!counts || !controller->HasAttribute(name)) return;
    Core::PlanChangeTo(*controller, name,
                       Common::ToString(uint64_t(ParseDecimal(controller->GetValueString(name), 0)) + 1));
  };
  counted("ATTR_NAME_CACHE_LOGICAL_DRIVE_COUNT", true);
  // The cache takes the controller's whole cache for writing
  // (CreateSsdCacheLun): the ratio is no attribute of the tree, so the plan
  // notes it with the ratio it has now.
  SenseControllerCommand<SenseControllerCacheConfigStatusTrait> sense(0, 0);
  // The outcome of this read stays in a local result. If the command fails or the ratio cannot be
  // worked out, only the note on the ratio is dropped and the write itself is not affected.
  Core::OperationReturn read;
  uint32_t readPercent = 0;
  if (!PerformBmicCommandAndReport(sense, array, read) ||
      !CacheReadPercent(std::vector<uint8_t>(sense.GetData(), sense.GetData() + sense.GetDataSize()), readPercent))
    return;
  const Common::string before = CacheRatioValue(readPercent);
  // The new ratio has a read share of 0, matching CreateSsdCacheLun, which gives the whole cache
  // memory to writing. When the ratio is already that, the message without a previous value is
  // used.
  const Common::string after = CacheRatioValue(0);
  Core::PlanNoteValues(before == after ? "STR_WARNING_CACHE_RATIO_SET" : "STR_WARNING_CACHE_RATIO_SET_FROM",
                       *controller, "ATTR_NAME_CACHE_RATIO", before, after);
}

// Clears a drive by reading its block, setting the assigned drive count to 0 and writing it back;
// Visit takes the same 0 as the mark of an unused number. Errors go to a local result, so the
// caller's original failure reason survives the undo. Returns false when the read or the write
// fails.
bool DeleteConfiguration(BMICDevice& array, uint16_t number) {
  Core::OperationReturn scratch;
  SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> sense(number, 0, 0);
  if (!PerformBmicCommandAndReport(sense, array, scratch)) return false;
  Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> block = sense.WholeBlock();
  block.Get()->wAssignedDrives = 0;
  return WriteConfiguration(array, number, block, scratch);
}

// The cache configuration block's members the engine's structure keeps as
// reserved bytes.
void PutWord(uint8_t* block, size_t offset, uint16_t value) {
  // Stores the low byte first, so 0x1234 becomes 0x34 followed by 0x12. Writing byte by byte also
  // allows odd offsets, such as 5 in CreateSsdCacheLun. The caller must make sure that both bytes
  // lie inside the block.
  block[offset] = uint8_t(value);
  block[offset + 1] = uint8_t(value >> 8);
}
// Returns a reference, so the caller can both test the byte and clear it in place.
uint8_t& DisableFlag(uint8_t* block) { return block[8]; }

// A pending array's spares go back to the unassigned drives once it holds a
// logical drive that cannot carry them.
void ReleasePendingSpares(Schema::Array& array) {
  // The drives are relabelled while the association still lists them, and the association is
  // removed last. An array without spares is left untouched.
  if (!array.HasAssociation("ASSOCIATION_SPARE_DRIVE")) return;
  const Common::shared_ptr<Core::DeviceAssociation> spares = array.GetAssociation("ASSOCIATION_SPARE_DRIVE");
  for (Core::DeviceList::iterator it = spares->DevicesBegin(); it != spares->DevicesEnd(); ++it) {
    Core::AttributePublisher::Publish(
        **it, Core::Attribute("ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED"));
  }
  // The emptied map starts as a copy of the array's own map, and only its entries are cleared.
  PhysicalDriveMap empty(array.GetSpareDriveMap());
  empty.ClearAll();
  array.SetSpareDriveMap(empty);
  array.RemoveNamedAssociation("ASSOCIATION_SPARE_DRIVE");
}

}  // namespace

// Only the low byte of the fault tolerance mode counts, so a mode of 0x0100 is treated like 0. Any
// other low byte carries spares; with 0 they are carried only if the controller has predictive
// spare rebuild enabled. A null controller is allowed and counts as not enabled.
bool CarriesSpareDrives(const Common::shared_ptr<Core::Device>& controller,
                        const _LOGICAL_DRIVE_CONFIG& block) {
  if ((block.wFaultToleranceMode & 0xFF) != 0) return true;
  return controller.Get() != nullptr &&
         controller->HasPrivateAttributeValue("ATTR_NAME_PREDICTIVE_SPARE_REBUILD",
                                              "ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED");
}

bool IsAcceleratedIoPath(Core::Device& array) {
  return array.HasAttributeValue("ATTR_NAME_ACCELERATION_MODE",
                                 "ATTR_VALUE_ACCELERATION_MODE_ACCELERATED_IO_PATH");
}

// Any nonzero value counts, not just the 0x01 bit that PrepareBlock sets, because the block starts
// out as the one read from the controller.
bool HasRapidParityInitialization(const _LOGICAL_DRIVE_CONFIG& block) {
  return block.bFastParityInitialization != 0;
}

namespace Operations {

Common::shared_ptr<Core::Filter> WriteCreateLogicalDrive::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new FilterCreateLogicalDrive(false, false));
}

// Checks in stages: required arguments, number ranges, closed lists, and last the values that
// depend on the controller and the array. The first failure stores a status naming the argument
// and ends the check. Later steps parse the same arguments again without testing them, so they
// depend on this having passed.
bool WriteCreateLogicalDrive::CheckArguments(Schema::Array& array,
                                             const Common::shared_ptr<Core::Device>& controlling,
                                             Core::OperationReturn& result) {
  const char* required[] = {"ATTR_NAME_RAID", "ATTR_NAME_STRIPE_SIZE", "ATTR_NAME_SECTORS"};
  // A cache drive needs only the RAID level, the first entry of the list. Its stripe size is fixed
  // at 128 and its sector count defaults to 32 where the size limit is computed.
  for (size_t i = 0; i < (m_caching ? 1u : 3u); ++i) {
    if (!HasArgument(required[i])) {
      SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, required[i], result);
      return false;
    }
  }
  // Numbers are whole numbers in range and closed lists hold their values,
  // or the request is refused before anything is sent.
  const struct {
    const char* name;
    // The upper limits match the types the values are later cast to: 255 for uint8_t and 0xFFFF
    // for uint16_t. Without them a parity group count of 256 would turn into 0 in the cast. Raise
    // a limit only together with the type that receives the value.
    uint64_t minimum, maximum;
  } numbers[] = {{"ATTR_NAME_PARITY_GROUP_COUNT", 0, 255},
                 {"ATTR_NAME_STRIPE_SIZE", 1, 0xFFFF},
                 {"ATTR_NAME_USEABLE_BLOCKS", 0, UINT64_MAX},
                 {"ATTR_NAME_VOLUMES_TO_CREATE", 0, 0xFFFF}};
  for (const auto& number : numbers) {
    uint64_t value = 0;
    // A stripe size given for a cache drive is ignored, so it is not checked either. The value
    // read here serves only the check and is not kept.
    if (HasArgument(number.name) && !(m_caching && Common::string(number.name) == "ATTR_NAME_STRIPE_SIZE") &&
        !OperationArguments::ReadNumber(*this, number.name, number.minimum, number.maximum, value, result)) {
      return false;
    }
  }
  const struct {
    const char* name;
    std::initializer_list<const char*> values;
  } choices[] = {
      {"ATTR_NAME_PARITY_DISTRIBUTION",
       {"ATTR_VALUE_PARITY_DISTRIBUTION_LEFT_ASYMMETRIC", "ATTR_VALUE_PARITY_DISTRIBUTION_RIGHT_ASYMMETRIC",
        "ATTR_VALUE_PARITY_DISTRIBUTION_LEFT_SYMMETRIC", "ATTR_VALUE_PARITY_DISTRIBUTION_RIGHT_SYMMETRIC"}},
      {"ATTR_NAME_PARITY_SHIFT",
       {"ATTR_VALUE_PARITY_SHIFT_EVERY_STRIPE", "ATTR_VALUE_PARITY_SHIFT_EVERY_16_STRIPES",
        "ATTR_VALUE_PARITY_SHIFT_NEVER"}},
      {"ATTR_NAME_PARITY_INITIALIZATION_METHOD",
       {"ATTR_VALUE_PARITY_INITIALIZATION_METHOD_DEFAULT", "ATTR_VALUE_PARITY_INITIALIZATION_METHOD_RAPID"}},
      {"ATTR_NAME_VOLUME_VISIBLE", {"ATTR_VALUE_VOLUME_VISIBLE_TRUE", "ATTR_VALUE_VOLUME_VISIBLE_FALSE"}},
      {"ATTR_NAME_ARRAY_ACCELERATOR",
       {"ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED", "ATTR_VALUE_ARRAY_ACCELERATOR_DISABLED"}},
      {"ATTR_NAME_USEABLE_BLOCKS_MODIFIER",
       {"ATTR_VALUE_USEABLE_BLOCKS_MODIFIER_TOTAL", "ATTR_VALUE_USEABLE_BLOCKS_MODIFIER_PER_VOLUME"}},
  };
  for (const auto& choice : choices) {
    if (HasArgument(choice.name) &&
        !OperationArguments::CheckChoice(*this, choice.name, choice.values, result))
      return false;
  }
  // The level must be one the controller offers and fit the array's drives;
  // the stripe size one the controller offers for that level.
  const Common::string raid = GetArgumentString("ATTR_NAME_RAID");
  // One parity group is assumed when the argument is absent. PrepareBlock and
  // ComputeMaximumLogicalDriveBlocks use the same default, and the three must agree, or the level
  // checked here would differ from the one written.
  uint8_t groups = 1;
  if (HasArgument("ATTR_NAME_PARITY_GROUP_COUNT"))
    groups = uint8_t(ParseDecimal(GetArgumentString("ATTR_NAME_PARITY_GROUP_COUNT"), 255));
  uint16_t dataDrives = 0;
  const Common::shared_ptr<Core::Capability> level = OfferedLevel(ControllerRaidTable(controlling), raid);
  // Three cases refuse the level: the controller does not offer it, a cache drive asks for
  // something other than RAID 0, or the array's drive count does not suit it. The computed data
  // drive count is used for this test alone.
  if (level.Get() == nullptr || (m_caching && raid != "ATTR_VALUE_RAID_0") ||
      !ComputeDataDriveCount(raid, uint16_t(array.GetDataDriveMap().Count()), groups, dataDrives)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, "ATTR_NAME_RAID", result);
    return false;
  }
  const Common::string stripe =
      m_caching ? Common::string("128") : GetArgumentString("ATTR_NAME_STRIPE_SIZE");
  // The fixed 128 of a cache drive is tested too, so a controller that does not offer this stripe
  // size for RAID 0 refuses the request here.
  if (!OffersStripeSize(level, stripe)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, "ATTR_NAME_STRIPE_SIZE",
                      result);
    return false;
  }
  if (!m_caching && !HasArgumentValue("ATTR_NAME_SECTORS", "32") &&
      !HasArgumentValue("ATTR_NAME_SECTORS", "63")) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, "ATTR_NAME_SECTORS", result);
    return false;
  }
  return true;
}

// Finds the number of the data drive to be cached. When the operation was started on that drive
// the stored number is used; otherwise the argument's unique ID is searched for below the
// controller. On failure `primary` keeps the caller's value and the result names the argument.
bool WriteCreateLogicalDrive::ResolvePrimary(const Common::shared_ptr<Core::Device>& controller,
                                             uint16_t& primary, Core::OperationReturn& result) {
  if (!m_primaryLunFromArgument) {
    primary = m_primaryLun;
    return true;
  }
  Common::shared_ptr<Core::Device> drive;
  if (HasArgument("ATTR_NAME_PRIMARY_LUN_TO_CACHE")) {
    Core::DeviceFinder finder(controller);
    finder.AddAttribute(
        Core::Attribute("ATTR_NAME_UNIQUE_ID", GetArgumentString("ATTR_NAME_PRIMARY_LUN_TO_CACHE")));
    drive = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
  }
  // A missing argument leaves the pointer null and is reported like an unknown ID. The device
  // found must be a logical drive that holds data and is not already the data drive of a cache
  // pair.
  if (drive.Get() == nullptr ||
      !drive->HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE") ||
      !drive->HasAttributeValue("ATTR_NAME_LOGICAL_DRIVE_TYPE", "ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA") ||
      drive->HasAttributeValue("ATTR_NAME_CACHING_ASSOCIATION",
                               "ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN")) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID,
                      "ATTR_NAME_PRIMARY_LUN_TO_CACHE", result);
    return false;
  }
  primary = uint16_t(ParseDecimal(drive->GetValueString("ATTR_NAME_DRIVE_NUMBER"), 0xFFFF));
  return true;
}

// Fills everything in the block except the size and the data offset. The offset is only handed
// back, and Visit stores it with SetDataOffset; `raid`, `alignment` and `offsetMoved` are also
// outputs that Visit needs later. CheckArguments must have passed, since the arguments are parsed
// here without error handling.
void WriteCreateLogicalDrive::PrepareBlock(Schema::Array& array,
                                           const Common::shared_ptr<Core::Device>& controlling,
                                           const Common::shared_ptr<Core::Device>& controller,
                                           Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& block,
                                           Common::string& raid, uint64_t& offset, uint32_t& alignment,
                                           bool& offsetMoved) {
  _LOGICAL_DRIVE_CONFIG& config = *block.Get();
  config.wCPCPort = 2;
  config.bDataDistributionMode = 2;
  config.bParityShiftFactor = 4;
  config.bParityDistributionMode = 0;
  reinterpret_cast<uint8_t*>(block.Get())[131] = 0;  // bDriveTypeMixFlag
  // A cache drive has the 0x02 bit set whatever the request says. For other drives the argument
  // sets or clears it, and without the argument the bit stays as the controller returned it.
  if (m_caching) {
    config.bBIOSDisableFlag |= 0x02;
  } else if (HasArgumentValue("ATTR_NAME_VOLUME_VISIBLE", "ATTR_VALUE_VOLUME_VISIBLE_TRUE")) {
    config.bBIOSDisableFlag &= uint8_t(~0x02);
  } else if (HasArgumentValue("ATTR_NAME_VOLUME_VISIBLE", "ATTR_VALUE_VOLUME_VISIBLE_FALSE")) {
    config.bBIOSDisableFlag |= 0x02;
  }
  config.dwSignature = MakeConfigurationSignature();
  // Without this attribute the count already in the block is kept.
  if (controlling->HasAttribute("ATTR_NAME_PHYSICAL_DRIVE_COUNT"))
    config.wPhysicalDrives =
        uint16_t(ParseDecimal(controlling->GetValueString("ATTR_NAME_PHYSICAL_DRIVE_COUNT"), 0xFFFF));
  config.wBlockSize = 512;
  config.wDistribution =
      m_caching ? uint16_t(128) : uint16_t(ParseDecimal(GetArgumentString("ATTR_NAME_STRIPE_SIZE"), 0xFFFF));

  raid = GetArgumentString("ATTR_NAME_RAID");
  uint8_t groups = 1;
  if (HasArgument("ATTR_NAME_PARITY_GROUP_COUNT"))
    groups = uint8_t(ParseDecimal(GetArgumentString("ATTR_NAME_PARITY_GROUP_COUNT"), 255));
  LogicalDrivePlan::ApplyRaidLevel(config, raid, uint16_t(array.GetDataDriveMap().Count()), groups);

  // Despite its name this also covers RAID 0. It marks the levels for which the parity arguments
  // below are ignored, so the defaults set at the top stay in place.
  const bool mirrored = raid == "ATTR_VALUE_RAID_0" || raid == "ATTR_VALUE_RAID_1" ||
                        raid == "ATTR_VALUE_RAID_10" || raid == "ATTR_VALUE_RAID_1E" ||
                        raid == "ATTR_VALUE_RAID_1TMZ" || raid == "ATTR_VALUE_RAID_10TMZ";
  if (GetCapabilityMaskExperimental() && !mirrored) {
    if (HasArgument("ATTR_NAME_PARITY_DISTRIBUTION")) {
      const Common::string value = GetArgumentString("ATTR_NAME_PARITY_DISTRIBUTION");
      // CheckArguments admits four values, so the final 0 stands for left asymmetric, which is
      // also the default.
      config.bParityDistributionMode = value == "ATTR_VALUE_PARITY_DISTRIBUTION_RIGHT_ASYMMETRIC"  ? 1
                                       : value == "ATTR_VALUE_PARITY_DISTRIBUTION_LEFT_SYMMETRIC"  ? 2
                                       : value == "ATTR_VALUE_PARITY_DISTRIBUTION_RIGHT_SYMMETRIC" ? 3
                                                                                                   : 0;
    }
    if (HasArgument("ATTR_NAME_PARITY_SHIFT")) {
      const Common::string value = GetArgumentString("ATTR_NAME_PARITY_SHIFT");
      // Every stripe gives 0 and never gives 64. The remaining permitted value, every 16 stripes,
      // gives the default 4.
      config.bParityShiftFactor = value == "ATTR_VALUE_PARITY_SHIFT_EVERY_STRIPE" ? 0
                                  : value == "ATTR_VALUE_PARITY_SHIFT_NEVER"      ? 64
                                                                                  : 4;
    }
  }
  if (HasArgumentValue("ATTR_NAME_PARITY_INITIALIZATION_METHOD",
                       "ATTR_VALUE_PARITY_INITIALIZATION_METHOD_RAPID"))
    config.bFastParityInitialization |= 0x01;

  const Common::shared_ptr<Core::Device> self = array.GetSelf();
  // From here on the block is reached through `block` again and not through the earlier reference,
  // because Store is handed the holder itself. Keep it so, unless Store is known to leave the
  // structure in place.
  DataDriveMap data(array, array.GetDataDriveMap());
  data.Store(block);
  Schema::ArrayController* arrayController = dynamic_cast<Schema::ArrayController*>(controller.Get());
  if (arrayController != nullptr && arrayController->SupportsExtendedDriveMap())
    PutWord(reinterpret_cast<uint8_t*>(block.Get()), 254, 0);  // wOffsetToExtendedPhysicalDriveOrderList
  // A nonzero count is what marks the number as configured. Visit refuses a block that already has
  // one, and DeleteConfiguration sets it back to 0.
  block.Get()->wAssignedDrives = uint16_t(array.GetDataDriveMap().Count());
  // This reads the fault tolerance mode from the block, so it has to come after ApplyRaidLevel.
  if (CarriesSpareDrives(controller, *block.Get())) {
    SpareDriveMap spares(array, array.GetSpareDriveMap());
    spares.Store(block);
    if (controller->HasPrivateAttributeValue("ATTR_NAME_ROAMING_SPARES_SUPPORTED",
                                             "ATTR_VALUE_ROAMING_SPARES_SUPPORTED_TRUE"))
      block.Get()->bMoreUnitFlags |= uint8_t(array.GetSpareRebuildMode() & 1);
  }

  offset = ParseDecimal(array.GetValueString("ATTR_NAME_NEXT_DATA_OFFSET"), UINT64_MAX);
  alignment = 512;
  offsetMoved = false;
  if (GetCapabilityMaskLDAlignment()) {
    // With the alignment capability on, the array's own alignment is used but is never less than
    // 512. A value of 0 would thus become 512. With the capability off, the caller gets 512 and
    // the exponent in the block is not touched.
    alignment = uint32_t(ParseDecimal(array.GetValueString("ATTR_NAME_ALIGNMENT_SIZE"), UINT32_MAX));
    if (alignment < 512) alignment = 512;
    block.Get()->bLogicalDriveAlignment = LogicalDrivePlan::AlignmentExponent(alignment);
    // True when the array has space between adjacent drives or its next offset is not aligned to
    // the end of the array. Visit passes it to StampConfigurationVersion before each write.
    offsetMoved = array.HasPrivateAttributeValue("ATTR_NAME_ARRAY_HAS_SPACE_BETWEEN_ADJACENT_DRIVES",
                                                 "ATTR_VALUE_ARRAY_HAS_SPACE_BETWEEN_ADJACENT_DRIVES_TRUE") ||
                  array.HasPrivateAttributeValue("ATTR_NAME_NEXT_DATA_OFFSET_ALIGNED_TO_END_OF_ARRAY",
                                                 "ATTR_VALUE_NEXT_DATA_OFFSET_ALIGNED_TO_END_OF_ARRAY_FALSE");
  }
}

// Gives the largest size a new drive may have, which Visit hands to PlanVolumes as the limit. The
// free space is adjusted for alignment when that capability is on, then rounded for the stripe
// size, sectors and drive counts. A level that does not fit the array's drives gives 0.
uint64_t WriteCreateLogicalDrive::ComputeMaximumLogicalDriveBlocks(
    Schema::Array& array, const Common::shared_ptr<Core::Device>& controller, const Common::string& raid) {
  const uint16_t n = uint16_t(array.GetDataDriveMap().Count());
  uint8_t groups = 1;
  if (HasArgument("ATTR_NAME_PARITY_GROUP_COUNT"))
    groups = uint8_t(ParseDecimal(GetArgumentString("ATTR_NAME_PARITY_GROUP_COUNT"), 255));
  uint16_t d = 0;
  if (!ComputeDataDriveCount(raid, n, groups, d)) return 0;
  uint64_t freeBlocks = ParseDecimal(array.GetValueString("ATTR_NAME_FREE_BLOCKS"), UINT64_MAX);
  if (GetCapabilityMaskLDAlignment()) {
    freeBlocks = LogicalDrivePlan::UsableFreeBlocks(
        freeBlocks, ParseDecimal(array.GetValueString("ATTR_NAME_TOTAL_BLOCKS_FOR_ALIGNMENT"), UINT64_MAX));
  }
  // These values stand for a cache drive, whose request need not name sectors or a stripe size.
  // Other drives replace them with their arguments.
  uint8_t sectors = 32;
  uint16_t stripe = 128;
  if (!m_caching) {
    sectors = uint8_t(ParseDecimal(GetArgumentString("ATTR_NAME_SECTORS"), 255));
    stripe = uint16_t(ParseDecimal(GetArgumentString("ATTR_NAME_STRIPE_SIZE"), 0xFFFF));
  }
  Schema::ArrayController* arrayController = dynamic_cast<Schema::ArrayController*>(controller.Get());
  const bool large = arrayController != nullptr && arrayController->SupportsLargeLogicalDrives();
  uint64_t maximum = 0;
  RoundLogicalDriveBlocks(large, true, m_caching, freeBlocks, sectors, stripe, n, d, maximum, false);
  return maximum;
}

void WriteCreateLogicalDrive::SetLogicalDriveAccelerator(Schema::Array& array, uint16_t number,
                                                         Core::OperationReturn& result) {
  // A cache drive never uses the controller cache.
  const bool enable =
      !m_caching && HasArgument("ATTR_NAME_ARRAY_ACCELERATOR") &&
      !HasArgumentValue("ATTR_NAME_ARRAY_ACCELERATOR", "ATTR_VALUE_ARRAY_ACCELERATOR_DISABLED");
  // The command that follows writes the settings of the whole controller, so the current block is
  // read first and only this drive's entry is changed. Writing a fresh block would lose the
  // settings of the other drives. If the read fails, nothing is written and the result holds the
  // reason.
  SenseControllerCommand<SenseControllerCacheConfigStatusTrait> sense(0, 0);
  if (!PerformBmicCommandAndReport(sense, array, result)) return;
  Common::copy_ptr<_CACHE_CONFIG_STATUS> block = sense.WholeBlock();
  SetCacheEnabled(array, block, number, enable);
  SetWholeControllerCacheStatus set(block);
  PerformBmicCommandAndReport(set, array, result);
}

// Finds the device with the given drive number and returns it as a command interface, or null if
// there is none or it has no such interface. The pointer is not owned: it is valid only while the
// device tree keeps the device, so do not store it.
BMICDevice* WriteCreateLogicalDrive::PrimaryInterface(Schema::Array& array, uint16_t primary) {
  const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(array.GetSelf());
  if (controlling.Get() == nullptr) return nullptr;
  Core::DeviceFinder finder(controlling);
  finder.AddAttribute(Core::Attribute("ATTR_NAME_DRIVE_NUMBER", Common::ToString(primary)));
  return dynamic_cast<BMICDevice*>(finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN).Get());
}

// Prepares the controller cache and then joins the cache drive to its data drive. The cache drive
// must already be written when this runs, so Visit calls it after its write loop.
bool WriteCreateLogicalDrive::CreateSsdCacheLun(Schema::Array& array, BMICDevice& primaryInterface,
                                                uint16_t primary, uint16_t cacheLun,
                                                Core::OperationReturn& result) {
  LogicalDriveBlock create;
  // Clearing the block first gives every field not named below the value 0.
  std::memset(create.bytes, 0, sizeof(create.bytes));
  uint8_t* bytes = create.bytes;
  // The pair starts with these settings; its own operation changes them.
  bytes[3] = 1;  // bCachingAlgorithm: hashing
  bytes[4] = 2;  // bWritePolicy: write-through
  PutWord(bytes, 5, primary);
  // Only the low byte of this four-byte field is written. The others are 0 from the clearing
  // above, so in little-endian order the field reads as 128.
  bytes[7] = 128;  // dwCacheLineSizeBlocks
  bytes[75] = 3;   // bWarmDepth
  SenseControllerCommand<SenseControllerCacheConfigStatusTrait> sense(0, 0);
  if (PerformBmicCommandAndReport(sense, array, result)) {
    Common::copy_ptr<_CACHE_CONFIG_STATUS> block = sense.WholeBlock();
    // This turns on the controller cache for the data drive. The cache drive itself had it turned
    // off by SetLogicalDriveAccelerator.
    SetCacheEnabled(array, block, primary, true);
    uint8_t* raw = reinterpret_cast<uint8_t*>(block.Get());
    // All cache memory goes to writing and none to reading. PlanCacheDrive announces the same
    // change as a ratio with a read share of 0, so change both together.
    PutWord(raw, 6, block.Get()->wTotalMemorySize);  // wWriteCacheSize
    PutWord(raw, 4, 0);                              // wReadCacheSize
    SetWholeControllerCacheStatus set(block);
    PerformBmicCommandAndReport(set, array, result);
  }
  // The settings are read again after the write above, so the test works on what the controller
  // now reports. The second write is sent only when the flag is set.
  SenseControllerCommand<SenseControllerCacheConfigStatusTrait> again(0, 0);
  if (PerformBmicCommandAndReport(again, array, result)) {
    Common::copy_ptr<_CACHE_CONFIG_STATUS> block = again.WholeBlock();
    uint8_t* raw = reinterpret_cast<uint8_t*>(block.Get());
    if (DisableFlag(raw) != 0) {
      DisableFlag(raw) = 0;
      SetWholeControllerCacheStatus set(block);
      PerformBmicCommandAndReport(set, array, result);
    }
  }
  // The pairing goes through the data drive's interface, while the cache settings above went
  // through the array.
  SetSSDCacheConfigCreate pair(create, cacheLun);
  PerformBmicCommandAndReport(pair, primaryInterface, result);
  return result.IsSuccess();
}

Core::DeviceOperation::Reread WriteCreateLogicalDrive::RereadAfter(
    const Common::shared_ptr<Core::Device>& device) const {
  // The first logical drive of a controller: the write reads the controller
  // itself, around the settings that follow it.
  const Common::shared_ptr<Core::Device> top = FindTopLevelDevice(device);
  // A device that publishes no logical drive count is treated like one whose count is 0.
  const bool empty = top.Get() != nullptr && (!top->HasAttribute("ATTR_NAME_LOGICAL_DRIVE_COUNT") ||
                                              top->HasAttributeValue("ATTR_NAME_LOGICAL_DRIVE_COUNT", "0"));
  return Reread{Reread::kLogical, empty, true};
}

// Adds the drives in `made` to the device tree without enumerating the whole controller again.
// Each volume the system reports is matched by its number, and its new device is placed below the
// array. The array's logical drives and its parent are refreshed at the end even when no volume
// was matched.
void WriteCreateLogicalDrive::ReenumerateNewLogicalDrives(Schema::Array& array, const DriveMap& made) {
  size_t remaining = made.Count();
  const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(array.GetParent());
  ConcreteBMICDevice* bmic = dynamic_cast<ConcreteBMICDevice*>(controlling.Get());
  if (bmic != nullptr) {
    // The iterator is given the address of this local handle, so the handle must be declared first
    // and live as long as the iterator.
    SELK_HANDLE handle = bmic->GetHandle();
    LocalLogicalDriveIterator volumes(&handle);
    for (SelkHandleIterator::const_iterator it = volumes.Begin(); it != volumes.End() && remaining > 0;
         ++it) {
      const uint16_t number = volumes.GetVolumeNumber(*it);
      if (!made.Test(number)) continue;
      // Counting down lets the loop stop once the last new drive has been found, without looking
      // at the remaining volumes.
      --remaining;
      const Common::shared_ptr<Core::Device> drive(new Schema::LogicalDrive(
          number, volumes.GetBusId(*it), volumes.GetTargetId(*it), volumes.GetLunId(*it),
          volumes.GetDiskId(*it), *it, volumes.GetInUse(*it), volumes.GetAccessName(*it)));
      // The drive joins the array before it is enumerated, so it already has its place in the tree
      // when its details are read.
      Core::DevicePublisher::Publish(array, drive);
      Core::Device::ReenumeratePredicate everything;
      drive->Reenumerate(everything);
      array.AddLogicalDrive(number);
      array.Refresh();
    }
  }
  for (Core::DeviceList::iterator it = array.ChildrenBegin(); it != array.ChildrenEnd(); ++it) {
    if ((*it)->HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE")) (*it)->Refresh();
  }
  const Common::shared_ptr<Core::Device> parent = array.GetParent();
  if (parent.Get() != nullptr) parent->Refresh();
}

// Runs in three phases: checks and planning that write nothing, the writes themselves, and either
// undo or follow-up work. For a cache drive the caching class has already set where the data
// drive's number comes from. New checks belong before the plan is applied, since from there on a
// failure has to be undone.
Core::OperationReturn WriteCreateLogicalDrive::Visit(Schema::Array& array) {
  Core::OperationReturn result;
  const Common::shared_ptr<Core::Device> self = array.GetSelf();
  const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(self);
  const Common::shared_ptr<Core::Device> controller = FirstArrayController(controlling);
  if (controller.Get() == nullptr) {
    Fail(result, nullptr);
    return result;
  }
  if (!CheckArguments(array, controlling, result)) return result;
  // A cache drive's data drive is checked before anything is written.
  uint16_t primary = 0;
  if (m_caching && !ResolvePrimary(controller, primary, result)) return result;
  BMICDevice* const primaryInterface = m_caching ? PrimaryInterface(array, primary) : nullptr;
  if (m_caching && primaryInterface == nullptr) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID,
                      "ATTR_NAME_PRIMARY_LUN_TO_CACHE", result);
    return result;
  }

  // A storage system's logical drives hang below the system, beside its
  // controllers: the numbers in use are those of the controlling device.
  Common::list<uint16_t> used = DriveNumbers(FindLogicalDrives(controlling));
  // The first free number is needed early, because its empty block is the starting point for the
  // configuration. The same list of used numbers later supplies the full set once the volume count
  // is known.
  const uint16_t number = *LogicalDrivePlan::FreeNumbers(used, 1).Begin();
  LogicalDriveMap made(array.GetLogicalDriveMap());
  made.ClearAll();
  made.Set(number, true);

  SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> sense(number, 0, 0);
  if (!PerformBmicCommandAndReport(sense, array, result)) return result;
  Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> block = sense.WholeBlock();
  // A free number should have no drives assigned. If the controller reports some, the tree and the
  // controller disagree, and the request stops here before it can overwrite a configuration.
  if (block.Get()->wAssignedDrives != 0) {
    Fail(result, "ATTR_VALUE_OPERATION_FAILURE_REASON_NO_DRIVES");
    return result;
  }
  Common::string raid;
  uint64_t offset = 0;
  uint32_t alignment = 512;
  bool offsetMoved = false;
  PrepareBlock(array, controlling, controller, block, raid, offset, alignment, offsetMoved);
  // Worked out before any write, while the array's map still shows whether this is its first
  // logical drive. The answer is needed again after the writes, when that map may have changed.
  const bool dropsSpares =
      array.GetLogicalDriveMap().Count() == 0 && !CarriesSpareDrives(controller, *block.Get());
  if (!SetDataOffset(self, block, offset)) {
    Fail(result, "ATTR_VALUE_OPERATION_FAILURE_REASON_SIZE_TOO_BIG");
    return result;
  }

  SenseControllerCommand<IdentifyControllerTrait> identify(0, 0);
  if (!PerformBmicCommandAndReport(identify, array, result)) return result;
  // The count comes from the controller and not from the device tree. A count of 0 brings in the
  // follow-up settings below.
  const uint16_t configured = ConfiguredLogicalDriveCount(*identify.Data());
  const bool firstOnController = configured == 0;

  // Fields whose argument is absent keep the defaults of the request type.
  LogicalDrivePlan::VolumeRequest request;
  if (HasArgument("ATTR_NAME_SECTORS"))
    request.sectors = uint8_t(ParseDecimal(GetArgumentString("ATTR_NAME_SECTORS"), 255));
  if (HasArgument("ATTR_NAME_USEABLE_BLOCKS"))
    request.blocks = ParseDecimal(GetArgumentString("ATTR_NAME_USEABLE_BLOCKS"), UINT64_MAX);
  request.perVolume =
      HasArgumentValue("ATTR_NAME_USEABLE_BLOCKS_MODIFIER", "ATTR_VALUE_USEABLE_BLOCKS_MODIFIER_PER_VOLUME");
  if (HasArgument("ATTR_NAME_VOLUMES_TO_CREATE"))
    request.count = uint16_t(ParseDecimal(GetArgumentString("ATTR_NAME_VOLUMES_TO_CREATE"), 0xFFFF));
  if (controller->HasPrivateAttribute("ATTR_NAME_MAX_LOGICAL_VOLUMES"))
    request.maxVolumes = PrivateUInt16(controller, "ATTR_NAME_MAX_LOGICAL_VOLUMES");
  request.configured = configured;
  // The maximum needs the RAID level that PrepareBlock handed back, so this cannot move above that
  // call.
  request.maximum = ComputeMaximumLogicalDriveBlocks(array, controller, raid);
  uint16_t count = 1;
  const char* reason = nullptr;
  if (!LogicalDrivePlan::PlanVolumes(*block.Get(), request, count, reason)) {
    Fail(result, reason);
    return result;
  }
  if (m_caching) block.Get()->bLogicalDriveProperty |= 0x04;
  if (IsAcceleratedIoPath(array)) block.Get()->bMoreUnitFlags |= kIOBypass;
  Common::list<uint16_t> numbers = LogicalDrivePlan::FreeNumbers(used, count);
  // Rapid parity initialization is kept only for a single drive. Clearing it before the plan is
  // recorded means that its question is not asked, and the boot record step in the loop is no
  // longer skipped on its account.
  if (count > 1 && HasRapidParityInitialization(*block.Get())) block.Get()->bFastParityInitialization = 0;

  const bool storageSystem =
      controlling->HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_STORAGE_SYSTEM");
  // The first offset and the free space are kept as fixed reference values for
  // AlignNextDataOffset, while the offset of the following drive changes with each pass.
  const uint64_t start = offset;
  const uint64_t freeBlocks = LogicalDrivePlan::UsableFreeBlocks(
      ParseDecimal(array.GetValueString("ATTR_NAME_FREE_BLOCKS"), UINT64_MAX),
      ParseDecimal(array.GetValueString("ATTR_NAME_TOTAL_BLOCKS_FOR_ALIGNMENT"), UINT64_MAX));
  // The number the write answers with (the last it takes, of several) is
  // part of its plan: its preview names it too, decided above by the one
  // rule that picks the numbers the write takes.
  uint16_t last = number;
  // With the numbers 4, 5 and 7 the answer names 7.
  for (Common::list<uint16_t>::iterator it = numbers.Begin(); it != numbers.End(); ++it) last = *it;
  Core::AttributePublisher::Publish(result, Core::Attribute(kMadeNumber, Common::ToString(last)));
  // The plan: each logical drive it makes and where the first goes, the
  // spares an array whose first logical drive takes none leaves, the data
  // drive a cache drive accelerates, the controller's settings that follow
  // its first logical drive, and the question rapid parity initialisation
  // asks.
  if (result.IsSuccess()) {
    for (Common::list<uint16_t>::iterator it = numbers.Begin(); it != numbers.End(); ++it)
      RecordLogicalDriveComes(controlling, array.GetUniqueId(), int(*it));
    if (count == 1) {
      // Inside this block the name hides the outer drive map `made`, which is a different thing.
      PlannedExtent made;
      made.number = int(number);
      made.dataOffset = offset;
      uint16_t dataDrives = 0;
      // The group count is taken from the finished block and not from the argument, so the planned
      // extent matches what will be written.
      ComputeDataDriveCount(raid, uint16_t(array.GetDataDriveMap().Count()), block.Get()->bNumberOfParityGroups,
                            dataDrives);
      made.blocksPerDrive = LogicalDrivePlan::StripedBlocksPerDrive(LogicalDrivePlan::VolumeBlocks(request, count),
                                                                   block.Get()->wDistribution, dataDrives);
      std::vector<PlannedExtent> extents = ExtentsNow(self);
      extents.push_back(made);
      RecordArrayLayout(controlling, array.GetUniqueId(), array.GetDataDriveMap(), extents);
    }
    if (dropsSpares) {
      PhysicalDriveMap none(array.GetSpareDriveMap());
      none.ClearAll();
      RecordReleasedSpares(self, none);
    }
    if (m_caching) PlanCacheDrive(controller, array, primary, number);
    if (firstOnController) PlanControllerFollowUps(controlling);
    if (HasRapidParityInitialization(*block.Get())) Core::PlanAsk("STR_WARNING_PARITY_INITIALIZING");
  }
  // Several logical drives at once: the second and later go where the
  // controller placed the first.
  if (count > 1 ? !Core::ApplyInSteps(result) : !Core::Apply(result)) {
    // A preview that cannot plan names no drive.
    if (!result.IsSuccess()) result.RemoveAttribute(kMadeNumber);
    // A preview ends here with its plan and the drive number, and nothing has been written. A
    // refused plan ends here too, with the number removed.
    return result;
  }
  std::vector<uint16_t> written;
  Common::list<uint16_t>::iterator next = numbers.Begin();
  uint16_t current = number;
  for (uint16_t left = count; left > 0 && result.IsSuccess(); --left) {
    current = *next;
    // The iterator moves on at once, so later in this pass it points to the number of the
    // following drive. It may be read only while `left` is above 1.
    ++next;
    StampConfigurationVersion(array, block, offsetMoved);
    // A refused write or read-back leaves the command's own outcome in the
    // result (a configuration store that failed says so).
    if (!WriteConfiguration(array, current, block, result)) break;
    // Recorded right after the write and before the steps that can still fail, so that the undo
    // below includes this drive.
    written.push_back(current);
    SetLogicalDriveAccelerator(array, current, result);
    if (!result.IsSuccess()) break;
    SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> readBack(current, 0, 0);
    if (!PerformBmicCommandAndReport(readBack, array, result)) break;
    const Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> back = readBack.WholeBlock();
    // The signature step uses the block just read back. It is skipped for cache drives and for
    // drives with rapid parity initialization.
    if (!HasRapidParityInitialization(*block.Get()) && !m_caching)
      StampBootRecordDiskSignature(array, current, storageSystem, back);
    if (left > 1) {
      uint64_t placed = 0;
      uint64_t perDrive = 0;
      GetDataOffsetAndBlocksPerDrive(self, back, placed, perDrive);
      // The next drive starts where the controller really placed this one, plus its length on each
      // drive. With a placement at 2048 and 1000000 blocks per drive the next offset is 1002048,
      // before alignment.
      uint64_t following = placed + perDrive;
      made.Set(*next, true);
      bool fits = true;
      if (GetCapabilityMaskLDAlignment()) {
        const uint64_t before = following;
        fits = LogicalDrivePlan::AlignNextDataOffset(
            following, start, freeBlocks, uint16_t(array.GetDataDriveMap().Count()), perDrive, alignment);
        // Once an offset has been moved by alignment, the flag stays true for the remaining
        // drives.
        offsetMoved = offsetMoved || following != before;
      }
      if (!fits || !SetDataOffset(self, block, following)) {
        // Drives written so far do not stay: the loop ends with a failure, and the undo below
        // removes them as well.
        Fail(result, "ATTR_VALUE_OPERATION_FAILURE_REASON_NOT_ALL_VOLUMES_CREATED");
        break;
      }
    }
  }

  // On failure the result says why (an argument or a command).
  if (result.IsSuccess() && m_caching) CreateSsdCacheLun(array, *primaryInterface, primary, current, result);
  if (!result.IsSuccess()) {
    // No drive was made to name.
    result.RemoveAttribute(kMadeNumber);
    // What this call wrote is taken back, the last drive first.
    bool undone = true;
    // The undo goes from the last drive to the first. A drive leaves the array's map only when its
    // deletion succeeded, and a failed deletion does not keep the others from being tried.
    while (!written.empty()) {
      const uint16_t drive = written.back();
      written.pop_back();
      if (DeleteConfiguration(array, drive))
        array.RemoveLogicalDrive(drive);
      else
        undone = false;
    }
    // The original failure reason stays in the result, and this adds that some of the written
    // drives could not be removed.
    if (!undone) {
      Core::AttributePublisher::Publish(result,
                                        Core::Attribute("ATTR_NAME_OPERATION_EXTENDED_INFO",
                                                        "ATTR_VALUE_OPERATION_EXTENDED_INFO_UNDO_FAILED"));
    }
    return result;
  }

  // The spares are released only now, since a failed request must leave the pending array with its
  // spares.
  if (dropsSpares) ReleasePendingSpares(array);
  bool followUpsRun = false;
  if (firstOnController) {
    followUpsRun = true;
    LogicalReenumeratePredicate predicate;
    // The order depends on predictive spare rebuild. With it enabled, the controller is refreshed
    // and the follow-up settings are applied before the tree is enumerated again; otherwise the
    // enumeration comes first. Either way both steps run once.
    if (controlling->HasPrivateAttributeValue("ATTR_NAME_PREDICTIVE_SPARE_REBUILD",
                                              "ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED")) {
      controlling->Refresh();
      ApplyControllerFollowUps(controlling);
      controlling->Reenumerate(predicate);
    } else {
      controlling->Reenumerate(predicate);
      ApplyControllerFollowUps(controlling);
    }
  }
  // The bus is rescanned only if the switch is on and the first-drive branch above did not run. A
  // controlling device without a SCSI interface is passed over, and this does not count as a
  // failure.
  if (Schema::IsBusRescanEnabled() && !followUpsRun) {
    SCSIDevice* scsi = dynamic_cast<SCSIDevice*>(controlling.Get());
    if (scsi != nullptr) scsi->Rescan();
  }
  // For the first logical drive the controlling device has been enumerated again above, so adding
  // the new drives one by one is left to the other case, and then only when the request asks for
  // it.
  if (!firstOnController && HasArgumentValue("ATTR_NAME_AUTO_REENUMERATE", "YES"))
    ReenumerateNewLogicalDrives(array, made);
  return result;
}

}  // namespace Operations
