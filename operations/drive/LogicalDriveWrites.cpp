/*
 * Re-enables, names and renumbers logical drives through controller commands. The filters decide
 * availability from attributes. The Visit methods check their arguments and build what is to be
 * sent before Core::Apply, and send their writes after it. Naming and renumbering also read from
 * the controller ahead of Apply, because their blocks carry over data the controller holds.
 * Renumbering is the longest path: it swaps two entries in a number table, swaps the matching
 * cache settings, records the plan, and then sends the table followed by the settings.
 */
#include "operations/drive/LogicalDriveWrites.h"

#include <algorithm>
#include <cstring>

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerDriveMaps.h"
#include "commands/ControllerTraits.h"
#include "common/Convert.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "core/WritePlan.h"
#include "core/WriteRun.h"
#include "operations/create/CreateLogicalDriveSupport.h"
#include "operations/create/PlanRecords.h"
#include "operations/drive/DriveFilters.h"
#include "operations/drive/DriveSupport.h"
#include "operations/read/OperationArguments.h"
#include "schema/LogicalDrive.h"
#include "schema/NamedFilters.h"

namespace {

constexpr char kNameArgument[] = "ATTR_NAME_LOGICAL_DRIVE_NAME";
// The label field's 64 bytes, ASCII.
constexpr OperationArguments::TextRule kLabelRule{OperationArguments::TextCharacters::kPrintable, 0, 64};

class WriteReenableLogicalDriveFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    // Runs first and ends the checks if it refuses, so a backup device keeps that reason whatever
    // its array's status.
    Core::FilterReturn result = FilterIsNotBackupLogicalDevice().Apply(device);
    if (!result.IsAvailable()) return result;
    const Common::shared_ptr<Core::Device> array = ArrayAbove(device);
    const Common::string status =
        array.Get() != nullptr ? array->GetValueString("ATTR_NAME_STATUS") : Common::string();
    // Both tests run; the later reason replaces the earlier.
    if (array.Get() == nullptr || !array->HasAttribute("ATTR_NAME_STATUS") ||
        (status != "ATTR_VALUE_STATUS_OK" && status != "ATTR_VALUE_STATUS_SPARE_DRIVE_SIZE_TOO_SMALL")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK");
    }
    // This status is not one of the two accepted above, so the device is already refused; the test
    // only gives a more exact reason.
    if (status == "ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE") {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_INITIALIZING_LOGICAL_DRIVE");
    }
    if (!result.IsAvailable()) return result;
    // Either attribute being true counts as disabled. If neither is, there is nothing to
    // re-enable.
    if (!device->HasAttributeValue("ATTR_NAME_EXPAND_FAILURE", "ATTR_VALUE_EXPAND_FAILURE_TRUE") &&
        !device->HasAttributeValue("ATTR_NAME_MEDIA_EXCHANGE_READY",
                                   "ATTR_VALUE_MEDIA_EXCHANGE_READY_TRUE")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_NOT_DISABLED");
    }
    return result;
  }
};

// The controller's status comes first; the two drive states are looked at only when it passes.
// They are values of one attribute, so at most one of them applies.
class WriteSetLogicalDriveNameFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result = FilterControllerStatus().Apply(device);
    if (!result.IsAvailable()) return result;
    if (device->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_NOT_CONFIGURED")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_NOT_CONFIGURED");
    } else if (device->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_RPI_IN_PROGRESS")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_STATUS_INITIALIZING");
    }
    return result;
  }
};

constexpr char kNumberArgument[] = "ATTR_NAME_DRIVE_NUMBER";
// Bytes before the word table in the extended reorder block, and so also the table's offset.
constexpr size_t kReorderFixed = 44;
constexpr size_t kReorderBlock = 512;

class WriteRenumberLogicalDriveFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    // Each filter runs only while the result is still available, so the first refusal is the
    // reason reported and later filters cannot overwrite it.
    Core::FilterReturn result = FilterIsDataLogicalDevice(false).Apply(device);
    if (result.IsAvailable()) result = FilterIsNotCaching().Apply(device);
    if (result.IsAvailable()) result = FilterIsVirtualStateCacheEmpty().Apply(device);
    if (result.IsAvailable()) result = FilterControllerStatus().Apply(device);
    if (result.IsAvailable()) result = FilterConfiguredController().Apply(device);
    if (!result.IsAvailable()) return result;
    Core::DeviceFinder finder(FindControllingDevice(device));
    finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"));
    const Common::shared_ptr<Core::Device> controller = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    // A missing controller, or one without the private attribute, is treated the same as firmware
    // that cannot reorder.
    if (controller.Get() == nullptr ||
        !controller->HasPrivateAttributeValue("ATTR_NAME_FIRMWARE_SUPPORTS_REORDER_COMMAND",
                                              "ATTR_VALUE_FIRMWARE_SUPPORTS_REORDER_COMMAND_TRUE")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_REQUIRE_CONTROLLER_FIRMWARE_UPGRADE");
    } else if (device->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_NOT_CONFIGURED")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_NOT_CONFIGURED");
    } else if (device->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_RPI_IN_PROGRESS")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_STATUS_INITIALIZING");
    }
    return result;
  }
};

// Low byte first whatever the host's byte order: 0x0123 is stored as 23 01. Bits above the low 16
// are dropped.
void PutWord(uint8_t* at, uint32_t value) {
  at[0] = uint8_t(value);
  at[1] = uint8_t(value >> 8);
}

// Low byte first like PutWord, with all four bytes kept.
void PutDWord(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}

}  // namespace

namespace Operations {

Core::OperationReturn WriteReenableLogicalDrive::Visit(Schema::LogicalDrive& logicalDrive) {
  Core::OperationReturn result;
  // Raised before Apply, so the warning is already registered when Apply decides whether to go on.
  Core::PlanAsk("STR_WARNING_REENABLE_LDRIVE", &logicalDrive);
  if (!Core::Apply(result)) return result;
  // At most one command is sent, and the expand failure wins when both attributes are present.
  // With neither, the result is returned as Apply left it.
  if (logicalDrive.HasAttribute("ATTR_NAME_EXPAND_FAILURE")) {
    NoTransferLogicalDriveCommand<BypassVolumeStateTrait> bypass(logicalDrive.GetDriveNumber(), 0, 0);
    PerformBmicCommandAndReport(bypass, logicalDrive, result);
  } else if (logicalDrive.HasAttribute("ATTR_NAME_MEDIA_EXCHANGE_READY")) {
    NoTransferLogicalDriveCommand<AcceptMediaExchangeTrait> accept(logicalDrive.GetDriveNumber(), 0, 0);
    PerformBmicCommandAndReport(accept, logicalDrive, result);
  }
  return result;
}

Common::shared_ptr<Core::Filter> WriteReenableLogicalDrive::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteReenableLogicalDriveFilter());
}

Core::OperationReturn WriteSetLogicalDriveName::Visit(Schema::LogicalDrive& logicalDrive) {
  Core::OperationReturn result;
  if (!HasArgument(kNameArgument)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, kNameArgument, result);
    return result;
  }
  // A label the field cannot hold as typed is refused, never cut or changed.
  Common::string name;
  if (!OperationArguments::ReadText(*this, kNameArgument, kLabelRule, name, result)) return result;
  ControllerBlock<512> label{};
  // The label block must carry the drive's volume identifier, so the drive is identified first. A
  // failed read ends the operation before anything is written.
  SenseLogicalDriveCommand<IdentifyLogicalDriveTrait> identify(logicalDrive.GetDriveNumber(), 0, 0);
  if (!PerformBmicCommandAndReport(identify, logicalDrive, result)) return result;
  // dwVolumeIdentifier (offset 26) to dwLogicalDriveIdentifier (offset 0).
  std::memcpy(label.bytes, identify.GetData() + 26, 4);
  // Zero after the name; a name of 64 characters fills the field.
  std::memcpy(label.bytes + 4, name.CStr(), name.Length());
  if (!Core::Apply(result)) return result;
  SetLogicalDriveCommand<LabelLogicalDriveTrait> write(logicalDrive.GetDriveNumber(), label, 0, 0);
  PerformBmicCommandAndReport(write, logicalDrive, result);
  return result;
}

Common::shared_ptr<Core::Capability> WriteSetLogicalDriveName::GetCapabilities(
    Common::shared_ptr<Core::Device> device) {
  Common::shared_ptr<Core::Capability> root(new Core::Capability());
  Common::shared_ptr<Core::Capability> argument(new CapabilityClass(
      kNameArgument, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
      Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE, Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE,
      Core::Capability::ATTR_VALUE_INSTANCE_RANGE_OPEN));
  // The same rule that Visit checks the name with, so the limits described are the limits
  // enforced.
  OperationArguments::DescribeText(*argument, kLabelRule);
  const Common::string current =
      device.Get() != nullptr ? device->GetValueString(kNameArgument) : Common::string();
  // The present name is both default and current, so a form sent back untouched writes the same
  // name again.
  argument->AddInstance(current, true, true);
  Core::CapabilityPublisher::Publish(*root, argument);
  return root;
}

Common::shared_ptr<Core::Filter> WriteSetLogicalDriveName::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteSetLogicalDriveNameFilter());
}

Core::OperationReturn WriteRenumberLogicalDrive::Visit(Schema::LogicalDrive& logicalDrive) {
  Core::OperationReturn result;
  const uint32_t count = logicalDrive.GetMaxLogicalDrives();
  if (!HasArgument(kNumberArgument)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, kNumberArgument, result);
    return result;
  }
  uint32_t wanted = 0;
  const uint16_t current = logicalDrive.GetDriveNumber();
  // Guards the table, which has entries for numbers below count alone. It also catches a count of
  // 0, for which count - 1 in the next check would wrap.
  if (current >= count) {
    OperationArguments::Refuse(kNumberArgument, result);
    return result;
  }
  if (!OperationArguments::ReadNumber(*this, kNumberArgument, 0u, count - 1, wanted, result)) return result;
  // The identity with the two numbers swapped (the drive's own number leaves
  // the identity, which is sent all the same): bytes at 0 for up to 32
  // logical drives, else words after the 44-byte header; a controller of
  // more than 234 logical drives gets a block long enough for its table.
  const bool extended = count > 32;
  // For 64 drives the table needs 44 + 128 = 172 bytes and the block stays at 512. For 234 it
  // needs exactly 512, and for 256 it grows to 44 + 512 = 556.
  const size_t size = extended ? std::max(kReorderBlock, kReorderFixed + 2 * size_t(count)) : kReorderBlock;
  // The parentheses zero the block, so bytes that neither the table nor the header fills are sent
  // as 0.
  Common::copy_ptr<uint8_t> block(new uint8_t[size](), size);
  uint8_t* bytes = block.Get();
  for (uint32_t i = 0; i < count; ++i) {
    // With four drives, current 1 and wanted 3, the entries are 0, 3, 2, 1. When both numbers are
    // equal the table is the plain identity.
    const uint32_t entry = i == current ? wanted : i == wanted ? current : i;
    if (extended) {
      PutWord(bytes + kReorderFixed + 2 * i, entry);
    } else {
      bytes[i] = uint8_t(entry);
    }
  }
  // Header of the extended form, after 32 bytes left at zero. For 64 drives it holds the table
  // offset 44, the count 64, the end of the table 172, and 44 again.
  if (extended) {
    PutWord(bytes + 32, kReorderFixed);
    PutWord(bytes + 34, count);
    PutDWord(bytes + 36, uint32_t(kReorderFixed + 2 * count));
    PutDWord(bytes + 40, kReorderFixed);
  }
  // The controller keeps each logical drive's cache setting by number, and
  // reports those of the numbers in use alone: the settings as reported
  // trade places with the drives and are written back whole, so that no
  // drive's caching changes with its number (a number not in use may hold
  // a setting no report shows). A number kept moves nothing.
  SenseControllerCommand<SenseControllerCacheConfigStatusTrait> cache(0, 0);
  Common::copy_ptr<_CACHE_CONFIG_STATUS> cacheBlock;
  // A number kept skips the read. A failed read is not added to the result: the renumbering goes
  // on and the cache settings are left alone.
  bool moveCache = wanted != current && cache.Perform(logicalDrive);
  if (moveCache) cacheBlock = cache.WholeBlock();
  // A controller without a cache module keeps no settings to move.
  moveCache = moveCache && cacheBlock.Get() != nullptr && cacheBlock.Get()->wTotalMemorySize != 0;
  if (moveCache) {
    CacheDisabledDriveMap disabled(logicalDrive, cacheBlock);
    // Saved first because the next line overwrites it. If caching is disabled for 1 and enabled
    // for 3, the swap leaves it enabled for 1 and disabled for 3.
    const bool mine = disabled.Test(current);
    disabled.Set(current, disabled.Test(wanted));
    disabled.Set(wanted, mine);
    // Puts the changed map back into the block, which is what gets sent; without it the old
    // settings would be written again.
    disabled.Store(cacheBlock);
  }
  // The plan: the two logical drives trade their numbers.
  const Common::shared_ptr<Core::Device> self = logicalDrive.GetSelf();
  Core::DeviceList drives = FindLogicalDrives(FindControllingDevice(self));
  // The drive that now holds the wanted number is recorded with this drive's number. If no drive
  // holds it, the loop records nothing and this drive simply moves.
  for (Core::DeviceList::iterator it = drives.Begin(); it != drives.End(); ++it)
    if ((*it)->HasAttributeValue(kNumberArgument, Common::ToString(wanted))) RecordLogicalDriveNumber(*it, current);
  RecordLogicalDriveNumber(self, uint16_t(wanted));
  // The table, the settings and the plan are complete by now; up to here the controller has only
  // been read.
  if (!Core::Apply(result)) return result;
  SetControllerCommand<ReorderLogicalDriveTrait> reorder(bytes, size, 0, 0);
  // The settings follow only after a successful reorder. Sent after a failed one, they would give
  // the two drives each other's caching while the numbers stayed as they were.
  if (!PerformBmicCommandAndReport(reorder, logicalDrive, result) || !moveCache) return result;
  CreateSupport::SetWholeControllerCacheStatus set(cacheBlock);
  // A failure here is reported in the result although the new numbers have already been accepted.
  PerformBmicCommandAndReport(set, logicalDrive, result);
  return result;
}

Common::shared_ptr<Core::Capability> WriteRenumberLogicalDrive::GetCapabilities(
    Common::shared_ptr<Core::Device> device) {
  Common::shared_ptr<Core::Capability> root(new Core::Capability());
  Schema::LogicalDrive* drive = dynamic_cast<Schema::LogicalDrive*>(device.Get());
  // A null device also ends here, since its cast gives null. A drive without a number gets an
  // empty root and so no argument to fill in.
  if (drive == nullptr || !drive->HasAttribute(kNumberArgument)) return root;
  Common::shared_ptr<Core::Capability> argument(new CapabilityClass(
      kNumberArgument, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_NUMERIC,
      Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE, Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE,
      Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED));
  const Common::string current = drive->GetValueString(kNumberArgument);
  const uint32_t count = drive->GetMaxLogicalDrives();
  // Numbers in use are offered as well, because choosing one swaps the two drives. The upper end
  // matches the range Visit accepts, 0 to count - 1.
  for (uint32_t i = 0; i < count; ++i) {
    const Common::string text = Common::ToString(i);
    const bool mine = text == current;
    argument->AddInstance(text, mine, mine);
  }
  Core::CapabilityPublisher::Publish(*root, argument);
  return root;
}

Common::shared_ptr<Core::Filter> WriteRenumberLogicalDrive::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteRenumberLogicalDriveFilter());
}

}  // namespace Operations
