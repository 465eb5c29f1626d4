/*
 * Turns one requested RAID level into a series of create operations that use up the free space of
 * a controller. WriteAutoConfigureStorage first performs the operation for unassigned drives on
 * the controller, then the free-space operation on each array that offers it. That second
 * operation, WriteConfigureUnusedSpace, creates one logical drive per pass until the array no
 * longer offers creation. Reenumerate follows each successful step, because the next offer depends
 * on what the controller made of the last one. Arguments are checked before the first step, so a
 * refused level changes nothing.
 */
#include "operations/create/AutoConfiguration.h"

#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "core/WriteRun.h"
#include "operations/create/ConfigurationSteps.h"
#include "operations/create/CreateArray.h"
#include "operations/create/CreateLogicalDrive.h"
#include "operations/create/CreateLogicalDriveSupport.h"
#include "operations/read/OperationArguments.h"
#include "schema/Array.h"
#include "schema/ArrayController.h"
#include "schema/NamedFilters.h"
#include "schema/StorageSystem.h"

namespace {

typedef Common::shared_ptr<Core::Capability> CapabilityPtr;

using ConfigurationSteps::FindClass;
using ConfigurationSteps::Reenumerate;
using ConfigurationSteps::Set;

// Passes a null node through, so it can be wrapped around a FindClass that found nothing. The
// answer is also null when no instance is marked as default, and callers have to test for that.
CapabilityPtr DefaultInstance(const CapabilityPtr& node) {
  if (node.Get() == nullptr) return node;
  Core::CapabilityFinder finder(node);
  finder.AddAttribute(Core::Attribute(Core::Capability::ATTR_NAME_DEFAULT_VALUE,
                                      Core::Capability::ATTR_VALUE_DEFAULT_VALUE_TRUE));
  return finder.FindFirst();
}

}  // namespace

Core::FilterReturn FilterConfigureUnassignedPhysicalDrive::pApplyImpl(
    Common::shared_ptr<Core::Device> device) {
  // Starts as unavailable, so the early returns below carry this reason.
  Core::FilterReturn result("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE");
  if (device->HasAttributeValue("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_REMOTE")) return result;
  const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(device);
  if (controlling.Get() == nullptr) return result;
  // The question is put to the controlling device, not to the drive: the answer is whether an
  // array can be created there at all.
  return FilterCreateArray().Apply(controlling);
}

Core::FilterReturn FilterConfigureUnusedSpace::pApplyImpl(Common::shared_ptr<Core::Device> device) {
  // This reason stands when there are no arrays. Otherwise the search ends at the first array that
  // can take a logical drive, and when none can, the caller sees the reason of the last one tried.
  Core::FilterReturn result("ATTR_VALUE_UNAVAILABLE_REASON_SPACE_FOR_CREATION_NOT_AVAILABLE");
  Core::DeviceList arrays = FindArrays(device);
  for (Core::DeviceList::iterator it = arrays.Begin(); it != arrays.End() && !result.IsAvailable(); ++it)
    result = FilterCreateLogicalDrive(false, false).Apply(*it);
  return result;
}

namespace {

// Cache arrays are turned away first, so that they get a reason of their own instead of one about
// space.
class FilterWriteConfigureUnusedSpace : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result;
    if (device->HasAttributeValue("ATTR_NAME_ARRAY_TYPE", "ATTR_VALUE_ARRAY_TYPE_CACHE")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_FOR_THIS_DRIVE_TYPE");
      return result;
    }
    result = FilterIsDataLogicalDevice(false).Apply(device);
    if (result.IsAvailable()) result = FilterConfigureUnusedSpace().Apply(device);
    return result;
  }
};

// Either kind of free capacity is enough. When both are lacking, the reason given is that of the
// unassigned drives.
class WriteAutoConfigureStorageFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result = FilterConfigureUnusedSpace().Apply(device);
    if (!result.IsAvailable()) result = FilterConfigureUnassignedPhysicalDrive().Apply(device);
    return result;
  }
};

// The level the free-space step is asked for when the unassigned drives are
// left as they are: each array's default.
const char kAnyLevel[] = "Any";
const char kCreate[] = "OPERATION_WRITE_CREATE_LOGICAL_DRIVE";
const char kUnusedSpace[] = "OPERATION_WRITE_CONFIGURE_UNUSED_SPACE";
const char kUnassigned[] = "OPERATION_WRITE_CONFIGURE_UNASSIGNED_PHYSICAL_DRIVE";

}  // namespace

namespace Operations {

Common::shared_ptr<Core::Filter> WriteConfigureUnusedSpace::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new FilterWriteConfigureUnusedSpace());
}

// Offers the RAID levels of the array's create operation as a flat list with the same default. The
// choices nested below a level, such as the stripe size, are left out because Visit settles them
// itself. The root stays empty when the array does not offer creation or that offer has no RAID
// class.
Common::shared_ptr<Core::Capability> WriteConfigureUnusedSpace::GetCapabilities(
    Common::shared_ptr<Core::Device> device) {
  CapabilityPtr root(new Core::Capability());
  if (!device->HasOperation(kCreate)) return root;
  const CapabilityPtr source =
      FindClass(device->GetOperation(kCreate)->GetCapabilities(device), "ATTR_NAME_RAID");
  if (source.Get() == nullptr) return root;
  CapabilityPtr raidClass(new CapabilityClass("ATTR_NAME_RAID", "ATTR_VALUE_INSTANCE_TYPE_STRING",
                                              "ATTR_VALUE_CARDINALITY_SINGLE", "ATTR_VALUE_ACTION_ABSOLUTE",
                                              "ATTR_VALUE_INSTANCE_RANGE_CLOSED"));
  for (Core::CapabilityList::iterator it = source->CapabilitiesBegin(); it != source->CapabilitiesEnd();
       ++it) {
    const bool isDefault = (*it)->HasAttributeValue(Core::Capability::ATTR_NAME_DEFAULT_VALUE,
                                                    Core::Capability::ATTR_VALUE_DEFAULT_VALUE_TRUE);
    raidClass->AddInstance((*it)->GetValueString("ATTR_NAME_RAID"), isDefault, false);
  }
  Core::CapabilityPublisher::Publish(*root, raidClass);
  return root;
}

Core::OperationReturn WriteConfigureUnusedSpace::Visit(Schema::Array& array) {
  Core::OperationReturn result;
  if (!HasArgument("ATTR_NAME_RAID")) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, "ATTR_NAME_RAID", result);
    return result;
  }
  const Common::string raid = GetArgumentString("ATTR_NAME_RAID");
  const Common::shared_ptr<Core::Device> self = array.GetSelf();
  // A level the controller does not know is refused, not replaced; "Any"
  // asks for the default one.
  if (raid != kAnyLevel &&
      CreateSupport::OfferedLevel(ControllerRaidTable(FindControllingDevice(self)), raid).Get() == nullptr) {
    OperationArguments::Refuse("ATTR_NAME_RAID", result);
    return result;
  }
  // Each pass makes one drive; a controller holds at most so many.
  size_t passes = 0;
  // The offer is looked up again on each pass, so the loop ends as soon as the array stops
  // offering creation. The counter is tested last and allows passes 0 to 1023, a limit in case the
  // offer never goes away.
  while (result.IsSuccess() && array.HasOperation(kCreate) && passes++ < 1024) {
    const Common::shared_ptr<Core::DeviceOperation> create = array.GetOperation(kCreate);
    // Asked for anew on each pass, since the drive just made has changed the space and with it the
    // sizes on offer.
    const CapabilityPtr offer = create->GetCapabilities(self);
    const CapabilityPtr raidClass = FindClass(offer, "ATTR_NAME_RAID");
    if (raidClass.Get() == nullptr) break;
    Core::CapabilityFinder byLevel(raidClass);
    byLevel.AddAttribute(Core::Attribute("ATTR_NAME_RAID", raid));
    CapabilityPtr raidInstance = byLevel.FindFirst();
    // Reached for "Any", and also for a level the controller knows but this array does not offer
    // at the moment; both take the array's default.
    if (raidInstance.Get() == nullptr) raidInstance = DefaultInstance(raidClass);
    if (raidInstance.Get() == nullptr) break;
    // RAID 50 and 60 choose their parity groups first: the default count.
    CapabilityPtr below = raidInstance;
    CapabilityPtr groups = FindClass(raidInstance, "ATTR_NAME_PARITY_GROUP_COUNT");
    CapabilityPtr groupInstance;
    if (groups.Get() != nullptr) {
      groupInstance = DefaultInstance(groups);
      // For these levels the stripe sizes hang below the parity group choice, so the search has to
      // go on from there.
      below = groupInstance;
    }
    // Each choice is nested in the one before it: level, parity groups if present, stripe size,
    // sectors, then the block range. The steps cannot be reordered, because the range holds only
    // for the defaults picked above it.
    const CapabilityPtr stripeInstance = DefaultInstance(FindClass(below, "ATTR_NAME_STRIPE_SIZE"));
    const CapabilityPtr sectorsInstance = DefaultInstance(FindClass(stripeInstance, "ATTR_NAME_SECTORS"));
    const CapabilityPtr blocksClass = FindClass(sectorsInstance, "ATTR_NAME_USEABLE_BLOCKS");
    // Without a block range there is no size to ask for, so the loop ends and the result so far is
    // returned.
    if (blocksClass.Get() == nullptr) break;
    // The level comes from the instance and not from the argument, which may be "Any" or a level
    // replaced by the default.
    Set(*create, "ATTR_NAME_RAID", raidInstance->GetValueString("ATTR_NAME_RAID"));
    if (groupInstance.Get() != nullptr)
      Set(*create, "ATTR_NAME_PARITY_GROUP_COUNT",
          groupInstance->GetValueString("ATTR_NAME_PARITY_GROUP_COUNT"));
    Set(*create, "ATTR_NAME_STRIPE_SIZE", stripeInstance->GetValueString("ATTR_NAME_STRIPE_SIZE"));
    Set(*create, "ATTR_NAME_SECTORS", sectorsInstance->GetValueString("ATTR_NAME_SECTORS"));
    // Asks for the largest size on offer; space that one drive cannot take is left for the next
    // pass.
    Set(*create, "ATTR_NAME_USEABLE_BLOCKS",
        blocksClass->GetValueString(Core::Capability::ATTR_NAME_MAXIMUM_VALUE));
    // A controller without a usable cache offers no accelerator choice.
    if (FindClass(offer, "ATTR_NAME_ARRAY_ACCELERATOR").Get() != nullptr)
      Set(*create, "ATTR_NAME_ARRAY_ACCELERATOR", "ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED");
    // Whether another pass follows depends on what the controller made of
    // this one.
    if (!Core::ApplyInSteps(result)) {
      // The create operation will not be performed, so the values set above must not stay behind
      // on it.
      create->ClearArguments();
      return result;
    }
    result = array.Perform(create);
    // The result is passed in and tested again by the loop condition, so another pass starts only
    // if it still shows success.
    if (result.IsSuccess()) Reenumerate(FindControllingDevice(self), result);
  }
  return result;
}

// Does the work for both device types. The order matters: the unassigned drives are used first,
// since that step can add arrays, and only then are the arrays listed and filled.
Core::OperationReturn WriteAutoConfigureStorage::Visit(Core::Device& device) {
  Core::OperationReturn result;
  if (!HasArgument("ATTR_NAME_RAID")) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, "ATTR_NAME_RAID", result);
    return result;
  }
  const Common::string raid = GetArgumentString("ATTR_NAME_RAID");
  const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(device.GetSelf());
  if (controlling.Get() == nullptr) return result;
  // The spare choice is optional, but a wrong text is refused here, before anything has been sent.
  if (HasArgument("ATTR_NAME_ASSIGN_SPARE") &&
      !OperationArguments::CheckChoice(*this, "ATTR_NAME_ASSIGN_SPARE",
                                       {"ATTR_VALUE_ASSIGN_SPARE_TRUE", "ATTR_VALUE_ASSIGN_SPARE_FALSE"},
                                       result)) {
    return result;
  }
  // Unlike the free-space operation, this one makes no exception for "Any"; the level must be one
  // the controller's table offers.
  if (CreateSupport::OfferedLevel(ControllerRaidTable(controlling), raid).Get() == nullptr) {
    OperationArguments::Refuse("ATTR_NAME_RAID", result);
    return result;
  }

  if (controlling->HasOperation(kUnassigned)) {
    const Common::shared_ptr<Core::DeviceOperation> unassigned = controlling->GetOperation(kUnassigned);
    Set(*unassigned, "ATTR_NAME_RAID", raid);
    // Not every level offers a spare; without the choice none is assigned.
    if (HasArgument("ATTR_NAME_ASSIGN_SPARE"))
      Set(*unassigned, "ATTR_NAME_ASSIGN_SPARE", GetArgumentString("ATTR_NAME_ASSIGN_SPARE"));
    // The arrays whose space is filled next are those the controller made.
    if (!Core::ApplyInSteps(result)) {
      unassigned->ClearArguments();
      return result;
    }
    result = controlling->Perform(unassigned);
    if (result.IsSuccess()) Reenumerate(controlling, result);
  }
  if (!result.IsSuccess()) return result;
  // Evaluated after the step above, on the state it left. If an array could still be created, each
  // existing array is asked for "Any" and takes its default level; otherwise the requested level
  // is passed on.
  const bool anyLevel = FilterConfigureUnassignedPhysicalDrive().Apply(controlling).IsAvailable();
  // Listed only now, so that arrays made from the unassigned drives are included.
  Core::DeviceList arrays = FindArrays(controlling);
  for (Core::DeviceList::iterator it = arrays.Begin(); it != arrays.End() && result.IsSuccess(); ++it) {
    // Tested at each array's turn, as the steps before it may have changed what it offers.
    if (!(*it)->HasOperation(kUnusedSpace)) continue;
    const Common::shared_ptr<Core::DeviceOperation> fill = (*it)->GetOperation(kUnusedSpace);
    // Stands before the argument is set, so nothing has to be cleared on this way out.
    if (!Core::ApplyInSteps(result)) return result;
    Set(*fill, "ATTR_NAME_RAID", anyLevel ? Common::string(kAnyLevel) : raid);
    result = (*it)->Perform(fill);
    if (result.IsSuccess()) Reenumerate(controlling, result);
  }
  return result;
}

Core::OperationReturn WriteAutoConfigureStorage::Visit(Schema::StorageSystem& device) {
  // The cast picks the overload that does the work; without it this function would call itself
  // without end.
  return Visit(static_cast<Core::Device&>(device));
}

Core::OperationReturn WriteAutoConfigureStorage::Visit(Schema::ArrayController& device) {
  return Visit(static_cast<Core::Device&>(device));
}

Common::shared_ptr<Core::Capability> WriteAutoConfigureStorage::GetCapabilities(
    Common::shared_ptr<Core::Device> device) {
  // While unassigned drives can be configured, their operation comes first in Visit, so its
  // choices are the ones shown.
  if (device->HasOperation(kUnassigned)) return device->GetOperation(kUnassigned)->GetCapabilities(device);
  // The array with the most data drives among those that offer the
  // free-space operation.
  Core::DeviceList arrays = FindArrays(device);
  Common::shared_ptr<Core::Device> chosen;
  size_t most = 0;
  for (Core::DeviceList::iterator it = arrays.Begin(); it != arrays.End(); ++it) {
    Schema::Array* array = dynamic_cast<Schema::Array*>(it->Get());
    if (array == nullptr || !array->HasOperation(kUnusedSpace)) continue;
    const size_t drives = array->GetDataDriveMap().Count();
    // Only a higher count replaces the choice, so the first of equals wins: counts of 4, 6 and 6
    // choose the second array. An array without data drives is never chosen, since the count
    // starts at 0.
    if (drives > most) {
      most = drives;
      chosen = *it;
    }
  }
  if (chosen.Get() == nullptr) return CapabilityPtr(new Core::Capability());
  // The chosen array is passed on instead of the controller, because the levels on offer are those
  // of that array.
  return chosen->GetOperation(kUnusedSpace)->GetCapabilities(chosen);
}

Common::shared_ptr<Core::Filter> WriteAutoConfigureStorage::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteAutoConfigureStorageFilter());
}

}  // namespace Operations
