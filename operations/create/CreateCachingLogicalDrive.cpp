// The SSD cache drive: its argument tree, its filter and its two visits.

#include "common/Convert.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "operations/create/CacheRamTable.h"
#include "operations/create/CreateLogicalDrive.h"
#include "operations/create/CreateLogicalDriveSupport.h"
#include "schema/Array.h"
#include "schema/ArrayController.h"
#include "schema/LogicalDrive.h"
#include "schema/LogicalDriveConfiguration.h"
#include "schema/NamedFilters.h"

using namespace CreateSupport;

namespace {

typedef Common::shared_ptr<Core::Capability> CapabilityPtr;

// Searches downward from the root for a device whose array type is cache and gives back the first
// match. A null root is returned as it is, so the result of a failed lookup can be passed straight
// in. Callers test the returned pointer before they use the array.
Common::shared_ptr<Core::Device> CachingArrayBelow(const Common::shared_ptr<Core::Device>& root) {
  if (root.Get() == nullptr) return root;
  Core::DeviceFinder finder(root);
  finder.AddAttribute(Core::Attribute("ATTR_NAME_ARRAY_TYPE", "ATTR_VALUE_ARRAY_TYPE_CACHE"));
  return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

// A data drive qualifies when it has no caching association yet, has status OK, holds data, does
// not use I/O bypass, and has a size from the minimum up to `largest`, both ends included. The
// caller supplies the upper limit, because the filter and the argument tree take theirs from
// different functions.
bool CacheableDataDrive(Core::Device& drive, uint64_t largest) {
  const uint64_t blocks = DecimalAttribute(drive, "ATTR_NAME_USEABLE_BLOCKS");
  return drive.HasAttributeValue("ATTR_NAME_CACHING_ASSOCIATION", "ATTR_VALUE_CACHING_ASSOCIATION_NONE") &&
         drive.HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK") &&
         drive.HasAttributeValue("ATTR_NAME_LOGICAL_DRIVE_TYPE", "ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA") &&
         !drive.HasAttributeValue("ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR",
                                  "ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_IO_BYPASS") &&
         blocks >= MinCacheableVolumeSize() && blocks <= largest;
}

// The RAID 0 choice of a cache drive for one data drive, with the size class
// when the caching array has room.
void AddCachingDriveArguments(const CapabilityPtr& raidTable,
                              const Common::shared_ptr<Core::Device>& controller,
                              const Common::shared_ptr<Core::Device>& cachingArray,
                              const Common::shared_ptr<Core::Device>& dataDrive,
                              const CapabilityPtr& parent) {
  // A dynamic cast of a null pointer gives null, so a missing caching array and a device of
  // another class both end here with nothing added to the parent. GetCapabilities relies on an
  // untouched parent to recognise a drive that has nothing to offer.
  Schema::Array* array = dynamic_cast<Schema::Array*>(cachingArray.Get());
  if (array == nullptr || raidTable.Get() == nullptr) return;
  uint64_t freeBlocks = DecimalAttribute(*array, "ATTR_NAME_FREE_BLOCKS");
  // The free space goes through the same alignment step as in ComputeMaximumLogicalDriveBlocks, so
  // the size offered here and the limit used at creation start from the same figure.
  if (GetCapabilityMaskLDAlignment())
    freeBlocks = LogicalDrivePlan::UsableFreeBlocks(
        freeBlocks, DecimalAttribute(*array, "ATTR_NAME_TOTAL_BLOCKS_FOR_ALIGNMENT"));
  const uint16_t n = uint16_t(array->GetDataDriveMap().Count());
  CapabilityPtr raidClass(new CapabilityClass("ATTR_NAME_RAID", "ATTR_VALUE_INSTANCE_TYPE_STRING",
                                              "ATTR_VALUE_CARDINALITY_SINGLE", "ATTR_VALUE_ACTION_ABSOLUTE",
                                              "ATTR_VALUE_INSTANCE_RANGE_CLOSED"));
  const CapabilityPtr level = OfferedLevel(raidTable, "ATTR_VALUE_RAID_0");
  uint16_t d = 0;
  // The RAID class reaches the parent only when the controller offers RAID 0 and the array's drive
  // count fits it. The call also fills `d`, the data drive count that the rounding below needs.
  if (level.Get() != nullptr && ComputeDataDriveCount("ATTR_VALUE_RAID_0", n, 0, d)) {
    CapabilityPtr raid0(new CapabilityInstance("ATTR_VALUE_RAID_0", false, false));
    if (OffersStripeSize(level, "128")) {
      const uint16_t limit = GetMaximumParityStripeSize(controller, 128);
      Schema::ArrayController* arrayController = dynamic_cast<Schema::ArrayController*>(controller.Get());
      const bool large = arrayController != nullptr && arrayController->SupportsLargeLogicalDrives();
      uint64_t rounded = 0;
      RoundLogicalDriveBlocks(large, true, true, freeBlocks, 32, limit, n, d, rounded, false);
      // With fewer than 32640 blocks left after rounding no size class is made, but RAID 0 itself
      // is still published below. A nearly full caching array therefore shows the level without a
      // size to choose.
      if (rounded >= 32640) {
        const uint64_t useable = DecimalAttribute(*dataDrive, "ATTR_NAME_USEABLE_BLOCKS");
        // The maximum is the smallest of three figures: the rounded room in the array, the cache
        // volume limit and the data drive's own size. With 900000000, 800000000 and 500000000
        // blocks the maximum is 500000000.
        uint64_t maximum = rounded;
        if (MaxCacheVolumeSize(1) < maximum) maximum = MaxCacheVolumeSize(1);
        if (useable < maximum) maximum = useable;
        // The suggestion is a tenth of the data drive, so 500000000 blocks suggest 50000000. It is
        // raised to the minimum first and capped last; in this order it cannot exceed the maximum
        // published below.
        uint64_t suggested = useable / 10;
        if (suggested < MinCacheableVolumeSize()) suggested = MinCacheableVolumeSize();
        if (suggested > maximum) suggested = maximum;
        CapabilityPtr blocks(new CapabilityClass(
            "ATTR_NAME_USEABLE_BLOCKS", "ATTR_VALUE_INSTANCE_TYPE_BLOCK", "ATTR_VALUE_CARDINALITY_SINGLE",
            "ATTR_VALUE_ACTION_ABSOLUTE", "ATTR_VALUE_INSTANCE_RANGE_OPEN"));
        Core::AttributePublisher::Publish(
            *blocks, Core::Attribute(Core::Capability::ATTR_NAME_MAXIMUM_VALUE, Common::ToString(maximum)));
        Core::AttributePublisher::Publish(*blocks,
                                          Core::Attribute(Core::Capability::ATTR_NAME_MINIMUM_VALUE,
                                                          Common::ToString(MinCacheableVolumeSize())));
        blocks->AddInstance(Common::ToString(suggested), true, false);
        Core::CapabilityPublisher::Publish(*raid0, blocks);
      }
    }
    Core::CapabilityPublisher::Publish(*raidClass, raid0);
    Core::AttributePublisher::Publish(*raid0,
                                      Core::Attribute(Core::Capability::ATTR_NAME_DEFAULT_VALUE,
                                                      Core::Capability::ATTR_VALUE_DEFAULT_VALUE_TRUE));
    Core::CapabilityPublisher::Publish(*parent, raidClass);
  }
}

// Accepts either the caching array or the data drive to be cached. Both paths end up applying the
// plain creation filter to the caching array, and each adds its own tests on the data drives. The
// base is built with true as its first flag, where the plain write passes false.
class WriteCreateCachingLogicalDriveFilter : public FilterCreateLogicalDrive {
 public:
  WriteCreateCachingLogicalDriveFilter() : FilterCreateLogicalDrive(true, false) {}

 private:
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result;
    const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(device);
    // Only an explicit "not supported" value refuses the device here. A controller that does not
    // publish the attribute goes on to the later tests.
    if (controlling.Get() == nullptr ||
        controlling->HasPrivateAttributeValue("ATTR_NAME_SSD_CACHING_SUPPORTED",
                                              "ATTR_VALUE_SSD_CACHING_SUPPORTED_FALSE")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED");
      return result;
    }
    result = FilterCacheStatus().Apply(device);
    if (!result.IsAvailable()) return result;
    const bool isArray = device->HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY");
    if (isArray && !device->HasAttributeValue("ATTR_NAME_ARRAY_TYPE", "ATTR_VALUE_ARRAY_TYPE_CACHE")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NOT_A_CACHING_ARRAY");
      return result;
    }
    // For a data drive the room and state of the caching array are tested first, through the base
    // filter, and then the drive itself. The first failing test in the chain gives the reason, and
    // this branch returns without reaching the array case.
    if (device->HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE")) {
      const Common::shared_ptr<Core::Device> cachingArray = CachingArrayBelow(controlling);
      if (cachingArray.Get() == nullptr) {
        result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NO_CACHING_ARRAY");
        return result;
      }
      result = FilterCreateLogicalDrive::pApplyImpl(cachingArray);
      if (!result.IsAvailable()) return result;
      if (!device->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK")) {
        result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_STATUS_NOT_OK");
      } else if (!device->HasAttributeValue("ATTR_NAME_CACHING_ASSOCIATION",
                                            "ATTR_VALUE_CACHING_ASSOCIATION_NONE")) {
        result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ALREADY_CACHED");
      } else if (!device->HasAttributeValue("ATTR_NAME_LOGICAL_DRIVE_TYPE",
                                            "ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA")) {
        result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NOT_A_PRIMARY_VOLUME");
      } else if (device->HasAttributeValue("ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR",
                                           "ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_IO_BYPASS")) {
        result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED_WITH_IO_BYPASS");
      } else {
        // The cache RAM information is read before the size limit is asked for, here and in the
        // array case below. Keep this order when moving either call.
        ReadLUCacheRamInfo(controlling);
        const uint64_t blocks = DecimalAttribute(*device, "ATTR_NAME_USEABLE_BLOCKS");
        if (MaxCacheableVolumeSize() < blocks)
          result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_SIZE_TOO_BIG");
        if (blocks < MinCacheableVolumeSize())
          result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_SIZE_TOO_SMALL");
      }
      return result;
    }
    // A caching array is of use only if some data drive can still be cached, so the loop stops at
    // the first one that qualifies. The general creation tests run after that, on the array
    // itself.
    if (isArray) {
      ReadLUCacheRamInfo(controlling);
      const uint64_t largest = MaxCacheableVolumeSize();
      Core::DeviceList drives = FindLogicalDrives(controlling);
      bool cacheable = false;
      for (Core::DeviceList::iterator it = drives.Begin(); it != drives.End() && !cacheable; ++it)
        cacheable = CacheableDataDrive(**it, largest);
      if (!cacheable) {
        result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NO_CACHEABLE_VOLUMES");
        return result;
      }
      result = FilterCreateLogicalDrive::pApplyImpl(device);
    }
    return result;
  }
};

}  // namespace

namespace Operations {

// The request names the data drive in an argument here, so the base visit must resolve it. Both
// visits set this flag before they hand over, so a value from an earlier visit does not carry
// over.
Core::OperationReturn WriteCreateCachingLogicalDrive::Visit(Schema::Array& array) {
  m_primaryLunFromArgument = true;
  return WriteCreateLogicalDrive::Visit(array);
}

// Here the visited drive is the data drive, so its number is stored and the argument is not
// consulted. The base visit works on an array, which is why the caching array is looked up and
// passed on in place of the drive.
Core::OperationReturn WriteCreateCachingLogicalDrive::Visit(Schema::LogicalDrive& drive) {
  m_primaryLunFromArgument = false;
  m_primaryLun = drive.GetDriveNumber();
  const Common::shared_ptr<Core::Device> cachingArray =
      CachingArrayBelow(FindControllingDevice(drive.GetSelf()));
  Schema::Array* array = dynamic_cast<Schema::Array*>(cachingArray.Get());
  if (array == nullptr) {
    Core::OperationReturn result(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
    Core::AttributePublisher::Publish(
        result, Core::Attribute("ATTR_NAME_OPERATION_FAILURE_REASON",
                                "ATTR_VALUE_OPERATION_FAILURE_REASON_NO_CACHING_ARRAY"));
    return result;
  }
  return WriteCreateLogicalDrive::Visit(*array);
}

// Builds one of two trees. For a data drive the RAID choice hangs directly below the root; for the
// caching array the root holds a list of data drives, each with its own RAID choice, because the
// size limits depend on the drive. Without an array controller or a caching array the root comes
// back empty.
Common::shared_ptr<Core::Capability> WriteCreateCachingLogicalDrive::GetCapabilities(
    Common::shared_ptr<Core::Device> device) {
  CapabilityPtr root(new Core::Capability());
  ReadLUCacheRamInfo(device);
  const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(device);
  const Common::shared_ptr<Core::Device> controller = FindArrayController(device);
  if (controller.Get() == nullptr) return root;
  const bool isArray = device->HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY");
  const Common::shared_ptr<Core::Device> cachingArray = isArray ? device : CachingArrayBelow(controller);
  if (cachingArray.Get() == nullptr) return root;
  const CapabilityPtr raidTable = ControllerRaidTable(controlling);
  if (device->HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE")) {
    AddCachingDriveArguments(raidTable, controller, cachingArray, device, root);
  } else if (isArray) {
    CapabilityPtr primaries(new CapabilityClass(
        "ATTR_NAME_PRIMARY_LUN_TO_CACHE", "ATTR_VALUE_INSTANCE_TYPE_STRING", "ATTR_VALUE_CARDINALITY_SINGLE",
        "ATTR_VALUE_ACTION_ABSOLUTE", "ATTR_VALUE_INSTANCE_RANGE_CLOSED"));
    const uint64_t largest = MaxDataVolumeSize(1);
    Core::DeviceList drives = FindLogicalDrives(controller);
    bool first = true;
    for (Core::DeviceList::iterator it = drives.Begin(); it != drives.End(); ++it) {
      if (!CacheableDataDrive(**it, largest)) continue;
      CapabilityPtr instance(
          new CapabilityInstance((*it)->GetValueString("ATTR_NAME_UNIQUE_ID"), first, false));
      AddCachingDriveArguments(raidTable, controller, cachingArray, *it, instance);
      // A drive that got no RAID choice is left out of the list. `first` changes only after an
      // instance has been published, so skipped drives do not use up the flag given to the first
      // entry.
      if (instance->CapabilitiesBegin() == instance->CapabilitiesEnd()) continue;
      Core::CapabilityPublisher::Publish(*primaries, instance);
      first = false;
    }
    // `first` still being true means that no data drive was published, and then the empty class is
    // not offered.
    if (!first) Core::CapabilityPublisher::Publish(*root, primaries);
  }
  return root;
}

Common::shared_ptr<Core::Filter> WriteCreateCachingLogicalDrive::pFilterImpl() const {
  BuildCachingAlgorithmTypeList();
  return Common::shared_ptr<Core::Filter>(new WriteCreateCachingLogicalDriveFilter());
}

}  // namespace Operations
