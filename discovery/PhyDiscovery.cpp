#include "discovery/PhyDiscovery.h"

#include "common/Any.h"
#include "discovery/DiscoveryText.h"
#include "operations/create/DeviceLookup.h"
#include "operations/host/ControllerFeatureFilters.h"
#include "schema/ArrayController.h"
#include "schema/Phy.h"
#include "schema/PhysicalDrive.h"
#include "schema/SEP.h"
#include "schema/TypeNames.h"

namespace {

// The reply's phy tables have room for this many phys.
constexpr uint16_t kMaxPhys = 256;
constexpr size_t kPhyCount = 194;
constexpr size_t kConnectedDeviceType = 196;
constexpr size_t kAttachedDeviceIndex = 708;
constexpr size_t kNegotiatedLinkRate = 1224;
constexpr uint8_t kNothingAttached = 0xFF;

class DiscoverPhyFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result;
    if (device.Get() == nullptr ||
        !device->HasAttributeValue(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_PHYSICAL_DRIVE)) {
      return result;
    }
    Common::shared_ptr<Core::Device> controlling = FindControllingDevice(device);
    if (controlling.Get() == nullptr ||
        !controlling->HasAttributeValue("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_LOCAL")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE");
    } else if (!FilterSASControllerFeatures().Apply(controlling).IsAvailable()) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_SAS_FEATURES_NOT_SUPPORTED");
    }
    return result;
  }
};

}  // namespace

namespace Operations {

Core::OperationReturn DiscoverPhy::Visit(Schema::Expander& expander) {
  return AddPhys(expander, expander, expander.GetDeviceNumber());
}

Core::OperationReturn DiscoverPhy::Visit(Schema::PhysicalDrive& drive) {
  return AddPhys(drive, drive, drive.GetDeviceNumber());
}

Core::OperationReturn DiscoverPhy::Visit(Schema::SEP& sep) {
  return AddPhys(sep, sep, sep.GetDeviceNumber());
}

Core::OperationReturn DiscoverPhy::AddPhys(Core::Device& device, BMICDevice& bmic, uint16_t deviceNumber) {
  Common::shared_ptr<Core::Device> controlling = FindControllingDevice(device.GetParent());
  Common::copy_ptr<_PHYSICAL_DRIVE_STATUS> status;
  Core::OperationReturn result = IdentifyPhysicalDrive(controlling, bmic, deviceNumber, status);
  if (!result.IsSuccess()) {
    return result;
  }
  const uint8_t* block = reinterpret_cast<const uint8_t*>(status.Get());
  const size_t size = sizeof(_PHYSICAL_DRIVE_STATUS);
  uint16_t count = uint16_t(Discovery::ReadLittleEndian(block, size, kPhyCount, 2));
  if (count > kMaxPhys) {
    count = kMaxPhys;
  }
  for (uint16_t i = 0; i < count; ++i) {
    Schema::Phy* phy = new Schema::Phy(i);
    const uint8_t type = block[kConnectedDeviceType + i];
    if (type == kNothingAttached) {
      Discovery::PublishText(*phy, "ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_DEVICE_NOT_ATTACHED");
    } else {
      Discovery::PublishText(*phy, "ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK");
      Discovery::PublishText(*phy, "ATTR_NAME_NEGOTIATED_LINK_RATE",
                             NegotiatedLinkRateName(block[kNegotiatedLinkRate + i]));
      phy->SetPrivateAttribute(Core::PrivateAttribute("ATTR_NAME_ATTACHED_DEVICE_TYPE", Common::Any(type)));
      const uint16_t index =
          uint16_t(Discovery::ReadLittleEndian(block, size, kAttachedDeviceIndex + 2 * size_t(i), 2));
      phy->SetPrivateAttribute(Core::PrivateAttribute("ATTR_NAME_ATTACHED_BMIC_INDEX", Common::Any(index)));
    }
    Discovery::PublishChild(device, phy);
  }
  return result;
}

Common::shared_ptr<Core::Filter> DiscoverPhy::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new DiscoverPhyFilter());
}

}  // namespace Operations
