/*
 * Finds SAS expanders by walking the physical LUN entries of a controller and identifying each
 * expander entry through it. The filter decides whether a device qualifies; the two visits differ
 * in how they obtain the transports and the box index, and both end in FindExpanders. That
 * function reads the entries, picks out the expanders, compares each one's box index with the
 * wanted one and publishes the matches under the visited device.
 */
#include "discovery/ExpanderDiscovery.h"

#include "commands/ScsiCommands.h"
#include "common/Any.h"
#include "common/Convert.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "discovery/CodeNames.h"
#include "discovery/DeviceIdentity.h"
#include "discovery/DiscoveryText.h"
#include "schema/ArrayController.h"
#include "schema/ControllerFeatureFilters.h"
#include "schema/PhysicalDrive.h"
#include "schema/SEP.h"
#include "schema/StorageEnclosure.h"
#include "schema/TypeNames.h"
#include "selk/Transports.h"

namespace {

constexpr uint8_t kExpanderType = 5;
constexpr uint8_t kOutsideAnyEnclosure = 0xFF;

// Refuses a null device, a controller that is not local or lacks the SAS features, and an
// enclosure without a box index; a device of another type gets the untouched result.
class DiscoverExpanderFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result;
    if (device.Get() == nullptr) {
      result.SetUnavailable(Core::FilterReturn::ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
    } else if (device->HasAttributeValue(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
      if (!device->HasAttributeValue("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_LOCAL")) {
        result.SetUnavailable(Core::FilterReturn::ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
      } else if (!FilterSASControllerFeatures().Apply(device).IsAvailable()) {
        result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_SAS_FEATURES_NOT_SUPPORTED");
      }
    } else if (device->HasAttributeValue(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_STORAGE_ENCLOSURE) &&
               !device->HasPrivateAttribute("ATTR_NAME_BOX_INDEX")) {
      result.SetUnavailable(Core::FilterReturn::ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
    }
    return result;
  }
};

}  // namespace

namespace Operations {

Core::OperationReturn DiscoverExpander::Visit(Schema::ArrayController& controller) {
  ConcreteSCSIDevice& scsi = controller;
  return FindExpanders(controller, static_cast<ConcreteBMICDevice&>(controller), scsi, scsi.GetHandle(),
                       kOutsideAnyEnclosure);
}

Core::OperationReturn DiscoverExpander::Visit(Schema::StorageEnclosure& enclosure) {
  Common::shared_ptr<Core::Device> controlling = FindControllingDevice(enclosure.GetParent());
  // The casts yield null both when no controlling device was found and when it lacks the
  // transport, so one test covers both cases.
  ConcreteBMICDevice* bmic = dynamic_cast<ConcreteBMICDevice*>(controlling.Get());
  ConcreteSCSIDevice* scsi = dynamic_cast<ConcreteSCSIDevice*>(controlling.Get());
  if (bmic == nullptr || scsi == nullptr) {
    return Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
  }
  Common::Any box = enclosure.GetPrivateAttribute("ATTR_NAME_BOX_INDEX");
  const uint8_t* index = Common::AnyCast<uint8_t>(box);
  // Box index 0 is searched for when the attribute does not hold a uint8_t.
  return FindExpanders(enclosure, *bmic, *scsi, scsi->GetHandle(), index != nullptr ? *index : 0);
}

Common::shared_ptr<Core::Filter> DiscoverExpander::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new DiscoverExpanderFilter());
}

Core::OperationReturn DiscoverExpander::FindExpanders(Core::Device& device, BMICDevice& bmic,
                                                      SCSIDevice& scsi, SELK_HANDLE handle,
                                                      uint8_t boxIndex) {
  Core::OperationReturn result;
  Common::shared_ptr<Core::Device> controlling = FindControllingDevice(device.GetSelf());
  std::vector<std::array<uint8_t, 24>> entries;
  if (!Discovery::PhysicalLunEntries(scsi, handle, entries)) {
    return result;
  }
  for (auto entry = entries.begin(); entry != entries.end() && result.IsSuccess(); ++entry) {
    // Byte 16 of an entry has to hold the expander type and the low six bits of byte 3 have to be
    // zero: 0x40 in byte 3 passes, 0x41 is skipped.
    if ((*entry)[16] != kExpanderType || ((*entry)[3] & 0x3F) != 0) {
      continue;
    }
    const PassThruTarget target = Discovery::LunTarget(handle, entry->data());
    Schema::Expander* expander = new Schema::Expander(target);
    // The shared pointer takes the expander at once, so the skip and the failure exit below free
    // it without further code.
    Common::shared_ptr<Core::Device> owned(expander);
    Common::copy_ptr<_PHYSICAL_DRIVE_STATUS> status;
    result = IdentifyPhysicalDrive(controlling, bmic, expander->GetDeviceNumber(), status);
    if (!result.IsSuccess()) {
      break;
    }
    // Each visit keeps its own share: with boxIndex 1, an expander reporting 0xFF is left to the
    // controller visit and one reporting 2 to the enclosure with that index.
    if (status.Get()->bBoxIndex != boxIndex) {
      continue;
    }
    Discovery::PublishEnclosureDeviceIdentity(*expander, *status.Get(),
                                              Discovery::ProductIdSource::kSerialNumber,
                                              Discovery::MultiPathSupported(controlling));
    Core::DevicePublisher::Publish(device, owned);
  }
  return result;
}

}  // namespace Operations
