#include "discovery/DriveCageDiscovery.h"

#include <cstring>

#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "core/DeviceFinder.h"
#include "discovery/CodeNames.h"
#include "discovery/DiscoveryText.h"
#include "operations/create/DeviceLookup.h"
#include "operations/create/DriveMap.h"
#include "operations/host/ControllerFeatureFilters.h"
#include "schema/ArrayController.h"
#include "schema/DriveCage.h"
#include "schema/StorageEnclosure.h"
#include "schema/TypeNames.h"

namespace {

typedef Common::copy_ptr<uint8_t> Reply;
typedef PhysicalDriveDriveMapTemplate3<Reply, 200, 4, 232, 16, 407, 2> BayMap;

constexpr size_t kVendorIdOffset = 8;
constexpr size_t kProductIdOffset = 16;
constexpr size_t kProductIdLength = 16;
constexpr size_t kRevisionOffset = 32;
constexpr size_t kPhysicalPortOffset = 214;
constexpr size_t kBayCountOffset = 266;

// Character 11 of the product id read as one hexadecimal digit, by the
// controller's byte arithmetic: any other character gives what that yields.
uint8_t BaysFromProductId(const uint8_t* productId) {
  uint8_t value = uint8_t(productId[11] - '0');
  if (value > 9) {
    value = uint8_t(productId[11] - 55);
  }
  return value;
}

const char* DuplexLocation(const uint8_t* productId) {
  if (productId[14] != 'D') {
    return "";
  }
  if (productId[15] == 'B') {
    return "ATTR_VALUE_DUPLEX_LOCATION_BOTTOM";
  }
  return productId[15] == 'T' ? "ATTR_VALUE_DUPLEX_LOCATION_TOP" : "";
}

}  // namespace

namespace Operations {

Core::OperationReturn DiscoverDriveCage::Visit(Schema::StorageEnclosure& enclosure) {
  Core::OperationReturn result;
  const Common::shared_ptr<Core::Device> parent = enclosure.GetParent();
  const bool sas = FilterSASControllerFeatures().Apply(FindControllingDevice(parent)).IsAvailable();
  BMICDevice& bmic = static_cast<BMICForwardDevice&>(enclosure);
  Common::list<Schema::StorageEnclosure::PortBox>& addresses = enclosure.GetPortBoxList();
  for (Common::list<Schema::StorageEnclosure::PortBox>::iterator it = addresses.Begin();
       it != addresses.End(); ++it) {
    const uint8_t port = it->first;
    const uint8_t box = it->second;
    SenseControllerCommand<SenseBusParametersTrait> bus(uint32_t(box) * 256 + port, 0);
    if (!bus.Perform(bmic)) {
      continue;
    }
    const size_t size = bus.GetDataSize();
    Reply reply(new uint8_t[size == 0 ? 1 : size](), size);
    std::memcpy(reply.Get(), bus.GetData(), size);
    if (size < kBayCountOffset + 1) {
      continue;
    }
    const uint8_t* bytes = reply.Get();
    const BayMap bays(bmic, reply);
    Schema::DriveCage* cage = new Schema::DriveCage(
        port, box, Discovery::ReadField(bytes, size, kPhysicalPortOffset, 2), PhysicalDriveMap(bays));
    Discovery::PublishText(*cage, "ATTR_NAME_PRODUCT_ID",
                           Discovery::ReadField(bytes, size, kProductIdOffset, kProductIdLength));
    Discovery::PublishText(*cage, "ATTR_NAME_VENDOR_ID",
                           Discovery::ReadField(bytes, size, kVendorIdOffset, 8));
    Discovery::PublishText(*cage, "ATTR_NAME_FIRMWARE_REVISION",
                           Discovery::ReadField(bytes, size, kRevisionOffset, 4));
    const uint8_t bayCount = sas ? bytes[kBayCountOffset] : BaysFromProductId(bytes + kProductIdOffset);
    Discovery::PublishText(*cage, "ATTR_NAME_DRIVE_BAYS", Discovery::DecimalText(bayCount));
    if (!sas) {
      Discovery::PublishText(*cage, "ATTR_NAME_DUPLEX_LOCATION", DuplexLocation(bytes + kProductIdOffset));
    }
    Discovery::PublishText(*cage, "ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK");
    Discovery::PublishChild(enclosure, cage);
  }
  return result;
}

}  // namespace Operations
