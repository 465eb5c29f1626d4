/*
 * Builds the drive cages of an enclosure by asking the controller about each of its port and box
 * addresses in turn. One reply supplies the port name, bay map and inquiry texts. The bay count
 * comes from the reply on SAS controllers and is otherwise decoded from the product id, which then
 * also gives the duplex position.
 */
#include "discovery/DriveCageDiscovery.h"

#include "commands/ControllerCommand.h"
#include "commands/ControllerDriveMaps.h"
#include "commands/ControllerTraits.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "discovery/CodeNames.h"
#include "discovery/DiscoveryText.h"
#include "schema/ArrayController.h"
#include "schema/ControllerFeatureFilters.h"
#include "schema/DriveCage.h"
#include "schema/StorageEnclosure.h"
#include "schema/TypeNames.h"

namespace {

// Character 11 of the product id read as one hexadecimal digit, by the
// controller's byte arithmetic: any other character gives what that yields.
uint8_t BaysFromProductId(const char (&productId)[16]) {
  // '8' gives 8. 'A' (65) gives 17, which is above 9, so the second form applies: 65 - 55 = 10.
  // Characters below '0' wrap to large values and take the second form too.
  uint8_t value = uint8_t(productId[11] - '0');
  if (value > 9) {
    value = uint8_t(productId[11] - 55);
  }
  return value;
}

const char* DuplexLocation(const char (&productId)[16]) {
  // Character 14 must be 'D' before character 15 counts as a position. The empty result makes
  // PublishText set no attribute.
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
  // Depends on the controller, not on the address, so it is worked out once before the loop.
  const bool sas = FilterSASControllerFeatures().Apply(FindControllingDevice(parent)).IsAvailable();
  BMICDevice& bmic = static_cast<BMICForwardDevice&>(enclosure);
  Common::list<Schema::StorageEnclosure::PortBox>& addresses = enclosure.GetPortBoxList();
  for (Common::list<Schema::StorageEnclosure::PortBox>::iterator it = addresses.Begin();
       it != addresses.End(); ++it) {
    const uint8_t port = it->first;
    const uint8_t box = it->second;
    // The address packs the box into the high byte and the port into the low byte: port 1 of box 2
    // is 2 * 256 + 1 = 513.
    SenseControllerCommand<SenseBusParametersTrait> bus(uint32_t(box) * 256 + port, 0);
    if (!bus.Perform(bmic)) {
      continue;
    }
    // Both references point into the reply held by bus, so they are valid only within this pass of
    // the loop.
    const _SENSE_BUS_PARAMETERS& reply = *bus.Data();
    const _BOX_INQUIRY_DATA& inquiry = reply.boxInquiryData;
    Schema::DriveCage* cage = new Schema::DriveCage(port, box, Discovery::FieldText(reply.sPhysicalPort),
                                                    PhysicalDriveMap(BayDriveMap(bmic, bus.WholeBlock())));
    Discovery::PublishText(*cage, "ATTR_NAME_PRODUCT_ID", Discovery::FieldText(inquiry.sProductID));
    Discovery::PublishText(*cage, "ATTR_NAME_VENDOR_ID", Discovery::FieldText(inquiry.sVendorID));
    Discovery::PublishText(*cage, "ATTR_NAME_FIRMWARE_REVISION",
                           Discovery::FieldText(inquiry.sProductRevision));
    const uint8_t bayCount = sas ? reply.bBayCount : BaysFromProductId(inquiry.sProductID);
    Discovery::PublishText(*cage, "ATTR_NAME_DRIVE_BAYS", Discovery::DecimalText(bayCount));
    if (!sas) {
      Discovery::PublishText(*cage, "ATTR_NAME_DUPLEX_LOCATION", DuplexLocation(inquiry.sProductID));
    }
    Discovery::PublishText(*cage, "ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK");
    // Comes after the attributes are set, because publishing may merge the cage into a device that
    // is already there.
    Discovery::PublishChild(enclosure, cage);
  }
  return result;
}

}  // namespace Operations
