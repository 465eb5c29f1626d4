/*
 * Changes single bits in the redundant controller parameters by reading the block, editing a copy
 * in memory and writing it back. Both Visit methods check their argument first, so a missing or
 * unknown text costs no command. They send the edited block only after Core::Apply answers true.
 * The block goes back at the size it was read, so fields that are not edited return as the
 * controller gave them, apart from the slot-control flag the read helper sets. The capabilities
 * offer the same texts that Visit accepts, and the filters decide which devices qualify.
 */
#include "operations/drive/RedundantPathWrites.h"

#include <cstddef>

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerDriveMaps.h"
#include "commands/ControllerTraits.h"
#include "common/TraceLog.h"
#include "core/DeviceLookup.h"
#include "core/WriteRun.h"
#include "operations/drive/DriveSupport.h"
#include "schema/LogicalDrive.h"
#include "schema/NamedFilters.h"
#include "schema/StorageSystem.h"

namespace {

constexpr char kSlotArgument[] = "ATTR_NAME_IO_SLOT";
constexpr char kSubmodeArgument[] = "ATTR_NAME_ASYMMETRICAL_ACTIVE_ACTIVE_SUBMODE";
constexpr char kExplicit[] = "ATTR_VALUE_ASYMMETRICAL_ACTIVE_ACTIVE_SUBMODE_EXPLICIT";
constexpr char kImplicit[] = "ATTR_VALUE_ASYMMETRICAL_ACTIVE_ACTIVE_SUBMODE_IMPLICIT";
constexpr uint8_t kSlotControlValid = 0x80;

typedef Common::copy_ptr<_REDUNDANT_CONTROLLER_PARAMETERS> RedundantBlock;

class WriteSetPreferredPathFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    // An unavailable status is returned as it is, so its own reason survives; the tests below run
    // only on an available result.
    Core::FilterReturn result = FilterControllerStatus().Apply(device);
    if (!result.IsAvailable()) return result;
    const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(device);
    // The null test has to come first, since both this condition and the redundancy tests below
    // dereference the controlling device.
    if (controlling.Get() == nullptr ||
        !controlling->HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_STORAGE_SYSTEM")) {
      result.SetUnavailable(Core::FilterReturn::ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
      return result;
    }
    const Common::shared_ptr<Core::Device> controller = FindArrayController(device);
    // A missing array controller does not rule the operation out; the chain then goes on to the
    // redundancy mode. A missing mode and a mode other than asymmetrical active-active get
    // different reasons.
    if (controller.Get() != nullptr &&
        controller->HasPrivateAttributeValue("ATTR_NAME_ALTERNATE_KELPIE_PREFERRED_PATH_ALGORITHM",
                                             "ATTR_VALUE_ALTERNATE_KELPIE_PREFERRED_PATH_ALGORITHM_TRUE")) {
      result.SetUnavailable(Core::FilterReturn::ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
    } else if (!controlling->HasAttribute("ATTR_NAME_REDUNDANCY_MODE")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_CONTROLLER_NOT_REDUNDANT");
    } else if (!controlling->HasAttributeValue("ATTR_NAME_REDUNDANCY_MODE",
                                               "ATTR_VALUE_REDUNDANCY_MODE_ASYMMETRICAL_ACTIVE_ACTIVE")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_REDUNDANCY_MODE_NOT_ASYMMETRICAL_ACTIVE_ACTIVE");
    }
    return result;
  }
};

class WriteSetAsymmetricalActiveActiveSubmodeFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result = FilterControllerStatus().Apply(device);
    if (result.IsAvailable()) result = FilterConfiguredController().Apply(device);
    // The presence of the submode attribute on the device stands for the right redundancy mode
    // here; its value does not matter. An earlier unavailable result keeps its reason.
    if (result.IsAvailable() && !device->HasAttribute(kSubmodeArgument)) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_REDUNDANCY_MODE_NOT_ASYMMETRICAL_ACTIVE_ACTIVE");
    }
    return result;
  }
};

void Offer(Core::Capability& argument, const char* value, bool isDefault, bool isCurrent) {
  Core::CapabilityPublisher::Publish(
      argument, Common::shared_ptr<Core::Capability>(new CapabilityInstance(value, isDefault, isCurrent)));
}

// Reads the pair's block into the copy; false (the result holds why) when
// the read failed.
bool ReadRedundantBlock(BMICDevice& bmic, Core::OperationReturn& result, RedundantBlock& block) {
  SenseControllerCommand<SenseRedundantParameterTrait> sense(0, 0);
  if (!PerformBmicCommandAndReport(sense, bmic, result)) return false;
  // The copy outlives the sense command, which ends with this function, and it carries the size
  // that WriteRedundantBlock later passes on.
  block = sense.WholeBlock();
  // Set here, on the copy, so that both operations write the block back with this bit on without
  // setting it themselves.
  block.Get()->bSlotControlFlags |= kSlotControlValid;
  return true;
}

void WriteRedundantBlock(BMICDevice& bmic, const RedundantBlock& block, Core::OperationReturn& result) {
  SetControllerCommand<SetRedundantParameterTrait> set(block.Get(), block.ByteSize(), 0, 0);
  PerformBmicCommandAndReport(set, bmic, result);
}

// With the legacy map in use, an extended map the block also carries (its
// offset field nonzero, the map inside the block) takes the same bit, so the
// two never disagree.
void SetExtendedCopy(BMICDevice& bmic, RedundantBlock& block, size_t offsetField, uint16_t drive,
                     bool value) {
  const size_t length = block.ByteSize();
  uint8_t* bytes = reinterpret_cast<uint8_t*>(block.Get());
  // The offset field is little-endian whatever the host's order: bytes 0x40 0x02 give 0x0240,
  // which is 576.
  const size_t at = size_t(bytes[offsetField]) | (size_t(bytes[offsetField + 1]) << 8);
  // One bit per logical drive, rounded up to whole bytes: 64 drives need 8 bytes, 65 need 9.
  const size_t mapBytes = (size_t(bmic.GetMaxLogicalDrives()) + 7) / 8;
  // Testing at > length before the subtraction keeps length - at from wrapping around to a huge
  // size. With a block of 600 bytes and a map of 8, an offset of 592 still fits and 593 does not.
  // A map that is absent or does not fit is left alone without an error.
  if (at == 0 || at > length || mapBytes > length - at || drive / 8 >= mapBytes) return;
  // Drive 10 lands in byte 1 of the map with mask 0x04; the neighbouring drives' bits in that byte
  // are kept.
  const uint8_t mask = uint8_t(1u << (drive % 8));
  bytes[at + drive / 8] =
      value ? uint8_t(bytes[at + drive / 8] | mask) : uint8_t(bytes[at + drive / 8] & ~mask);
}

// An extended map needs a place inside the block: an offset field of 0, or
// a map running past the block, leaves none.
template <class Map>
bool HasPlace(const Map& map, RedundantBlock& block) {
  if (!map.IsExtended()) return true;
  uint8_t* bytes = reinterpret_cast<uint8_t*>(block.Get());
  const size_t field = map.Offset();
  // The order matters: the size test proves that both offset bytes lie inside the block before
  // they are read, and Locate is asked only for a nonzero offset.
  return field + 2 <= block.ByteSize() && (bytes[field] | bytes[field + 1]) != 0 &&
         map.Locate(bytes, block.ByteSize()) != nullptr;
}

}  // namespace

namespace Operations {

Core::OperationReturn WriteSetPreferredPath::Visit(Schema::LogicalDrive& logicalDrive) {
  Core::OperationReturn result;
  if (!HasArgument(kSlotArgument)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, kSlotArgument, result);
    return result;
  }
  const Common::string slot = GetArgumentString(kSlotArgument);
  // The text is compared whole, so "01" or "1 " is refused rather than read as a number.
  if (slot != "0" && slot != "1") {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kSlotArgument, result);
    return result;
  }
  const bool toSlotOne = slot == "1";
  const uint16_t number = logicalDrive.GetDriveNumber();
  RedundantBlock block;
  if (!ReadRedundantBlock(logicalDrive, result, block)) return result;
  LunOwnershipDriveMap current(logicalDrive, block);
  PreferredLunOwnershipDriveMap preferred(logicalDrive, block);
  // Both maps are checked before either is changed, so a block with only one usable map is never
  // written with half of the change.
  if (!HasPlace(current, block) || !HasPlace(preferred, block)) {
    Common::TraceLine("PREFERRED PATH: the redundant parameters place an ownership map outside the block");
    return Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
  }
  // Slot 1 is stored as a set bit and slot 0 as a cleared one. Current and preferred ownership get
  // the same value, and both maps go out in the same write.
  current.Set(number, toSlotOne);
  preferred.Set(number, toSlotOne);
  current.Store(block);
  preferred.Store(block);
  // Only needed when the legacy map was the one edited; an extended map already received the bit
  // through Set and Store.
  if (!current.IsExtended()) {
    SetExtendedCopy(logicalDrive, block,
                    offsetof(_REDUNDANT_CONTROLLER_PARAMETERS, wOffsetToExtendedCurrentLunOwnership), number,
                    toSlotOne);
    SetExtendedCopy(logicalDrive, block,
                    offsetof(_REDUNDANT_CONTROLLER_PARAMETERS, wOffsetToExtendedPreferedLunOwnership), number,
                    toSlotOne);
  }
  // Up to here the controller has only been read; the changes exist in the local block alone.
  if (!Core::Apply(result)) return result;
  WriteRedundantBlock(logicalDrive, block, result);
  return result;
}

Common::shared_ptr<Core::Capability> WriteSetPreferredPath::GetCapabilities(
    Common::shared_ptr<Core::Device> device) {
  Common::shared_ptr<Core::Capability> root(new Core::Capability());
  Common::shared_ptr<Core::Capability> argument = ClosedArgument(kSlotArgument);
  bool slotOne = false;
  Schema::LogicalDrive* drive = dynamic_cast<Schema::LogicalDrive*>(device.Get());
  Schema::StorageSystem* system = dynamic_cast<Schema::StorageSystem*>(FindControllingDevice(device).Get());
  // If the device is no logical drive or its controlling device is no storage system, slotOne
  // stays false and slot 0 is offered as default and current.
  if (drive != nullptr && system != nullptr)
    slotOne = system->GetPreferredPathMap().Test(drive->GetDriveNumber());
  // The slot now preferred is both the default and the current choice, so taking the default keeps
  // the present path.
  Offer(*argument, "0", !slotOne, !slotOne);
  Offer(*argument, "1", slotOne, slotOne);
  Core::CapabilityPublisher::Publish(*root, argument);
  return root;
}

Common::shared_ptr<Core::Filter> WriteSetPreferredPath::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteSetPreferredPathFilter());
}

Core::OperationReturn WriteSetAsymmetricalActiveActiveSubmode::Visit(Schema::StorageSystem& system) {
  Core::OperationReturn result;
  if (!HasArgument(kSubmodeArgument)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, kSubmodeArgument, result);
    return result;
  }
  const Common::string submode = GetArgumentString(kSubmodeArgument);
  if (submode != kExplicit && submode != kImplicit) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kSubmodeArgument, result);
    return result;
  }
  RedundantBlock block;
  if (!ReadRedundantBlock(system, result, block)) return result;
  // Only bit 0 changes: flags of 0x0005 become 0x0004 for implicit, and 0x0004 becomes 0x0005 for
  // explicit.
  if (submode == kImplicit) {
    block.Get()->wMoreSlotControlFlags &= uint16_t(~0x0001u);
  } else {
    block.Get()->wMoreSlotControlFlags |= 0x0001u;
  }
  if (!Core::Apply(result)) return result;
  WriteRedundantBlock(system, block, result);
  return result;
}

Common::shared_ptr<Core::Capability> WriteSetAsymmetricalActiveActiveSubmode::GetCapabilities(
    Common::shared_ptr<Core::Device> device) {
  Common::shared_ptr<Core::Capability> root(new Core::Capability());
  Common::shared_ptr<Core::Capability> argument = ClosedArgument(kSubmodeArgument);
  // Without the attribute neither choice is marked current. Implicit is the default in either
  // case, even when explicit is the current submode.
  const bool known = device.Get() != nullptr && device->HasAttribute(kSubmodeArgument);
  Offer(*argument, kExplicit, false, known && device->HasAttributeValue(kSubmodeArgument, kExplicit));
  Offer(*argument, kImplicit, true, known && device->HasAttributeValue(kSubmodeArgument, kImplicit));
  Core::CapabilityPublisher::Publish(*root, argument);
  return root;
}

Common::shared_ptr<Core::Filter> WriteSetAsymmetricalActiveActiveSubmode::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteSetAsymmetricalActiveActiveSubmodeFilter());
}

}  // namespace Operations
