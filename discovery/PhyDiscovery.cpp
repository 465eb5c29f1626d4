/*
 * Turns one identify reply into a Phy child for each phy of a device. The three visits pass their
 * device twice to AddPhys, as the parent of the new children and as the transport for the command.
 * AddPhys finds the controlling device, runs the identify and then reads several tables of the
 * reply in step, with the phy number as the common index. The filter puts conditions on physical
 * drives alone.
 */
#include "discovery/PhyDiscovery.h"

#include <algorithm>
#include <iterator>

#include "common/Any.h"
#include "core/DeviceLookup.h"
#include "discovery/DiscoveryText.h"
#include "schema/ArrayController.h"
#include "schema/ControllerFeatureFilters.h"
#include "schema/Phy.h"
#include "schema/PhysicalDrive.h"
#include "schema/SEP.h"
#include "schema/TypeNames.h"

namespace {

constexpr uint8_t kNothingAttached = 0xFF;

class DiscoverPhyFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result;
    // Expanders and enclosure processors leave here as available, without a look at their
    // controller. So does a null device.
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
  const _PHYSICAL_DRIVE_STATUS& block = *status.Get();
  // The phy tables have room for 256 phys; a larger count reads no further.
  const size_t count = std::min<size_t>(block.wPHYCount, std::size(block.bPHYConnectedDeviceType));
  for (size_t i = 0; i < count; ++i) {
    Schema::Phy* phy = new Schema::Phy(uint16_t(i));
    const uint8_t type = block.bPHYConnectedDeviceType[i];
    // An empty phy is still published, with its status alone, so the numbering has no gaps. With a
    // count of 4 and 0xFF in entry 2, phys 0 to 3 all appear, and phy 2 has no link rate and no
    // attached device.
    if (type == kNothingAttached) {
      Discovery::PublishText(*phy, "ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_DEVICE_NOT_ATTACHED");
    } else {
      Discovery::PublishText(*phy, "ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK");
      Discovery::PublishText(*phy, "ATTR_NAME_NEGOTIATED_LINK_RATE",
                             NegotiatedLinkRateName(block.bNegotiatedLinkRate[i]));
      // The attached device's type and index are kept as raw integers in private attributes, apart
      // from the published texts.
      phy->SetPrivateAttribute(Core::PrivateAttribute("ATTR_NAME_ATTACHED_DEVICE_TYPE", Common::Any(type)));
      const uint16_t index = block.wPHYToAttachedDeviceIndex[i];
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
