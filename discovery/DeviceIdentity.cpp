/*
 * Turns the fixed-width members of a drive status block and a redundant-path block into text
 * attributes. PublishEnclosureDeviceIdentity is the outer step: it publishes port and box, hands
 * the inquiry fields to PublishInquiryIdentity, then asks ActivePath whether there is a path to
 * publish. MultiDomainPaths stands apart from that flow and returns a list for its caller to
 * place. No state is kept between calls.
 */
#include "discovery/DeviceIdentity.h"

#include "discovery/DiscoveryText.h"

namespace Discovery {

Common::string PortValue(const char (&port)[2], const char* unknown, bool blankIsUnknown) {
  const Common::string text = FieldText(port);
  if (text == "??") {
    return unknown;
  }
  if (text.IsEmpty() || text == "  ") {
    return blankIsUnknown ? Common::string(unknown) : Common::string();
  }
  return text;
}

void PublishInquiryIdentity(Core::Device& device, const _PHYSICAL_DRIVE_STATUS& status,
                            ProductIdSource productId) {
  PublishText(device, "ATTR_NAME_VENDOR_ID", FieldText<0, 8>(status.sDriveModel));
  PublishText(device, "ATTR_NAME_PRODUCT_ID",
              productId == ProductIdSource::kModel ? FieldText<8, 16>(status.sDriveModel)
                                                   : FieldText<0, 16>(status.sDriveSerialNumber));
  PublishText(device, "ATTR_NAME_FIRMWARE_REVISION", FieldText(status.sDriveFirmwareRevision));
  PublishText(device, "ATTR_NAME_WWID", HexText<8>(status.bWWID));
}

void PublishEnclosureDeviceIdentity(Core::Device& device, const _PHYSICAL_DRIVE_STATUS& status,
                                    ProductIdSource productId, bool multiPath) {
  PublishText(device, "ATTR_NAME_PORT", PortValue(status.sPhysicalPort, "ATTR_VALUE_PORT_UNKNOWN", false));
  if (status.bPhysicalBox != 0 && status.bPhysicalBox != 0xFF) {
    PublishText(device, "ATTR_NAME_BOX", DecimalText(status.bPhysicalBox));
  }
  PublishInquiryIdentity(device, status, productId);
  uint8_t active = 0;
  // ActivePath runs only for multi-path callers, and its true result is what makes the index fit
  // for the two path arrays below.
  if (multiPath && ActivePath(status.paths, active)) {
    PublishText(device, "ATTR_NAME_ACTIVE_PATH_PORT", FieldText(status.paths.sMultiPathPort[active]));
    PublishText(device, "ATTR_NAME_ACTIVE_PATH_BOX", DecimalText(status.paths.bMultiPathBox[active]));
  }
}

bool ActivePath(const _REDUNDANT_PATHS& paths, uint8_t& active) {
  active = paths.bActivePathNumber;
  // The range test has to come first, since shifting by a large path number is undefined. With a
  // present map of 0x05, path 2 passes (bit 0x04 is set) and path 1 fails. The index is written
  // even when the answer is false, so use it only after a true result.
  return active < 8 && (paths.bRedundantPathPresentMap & (1u << active)) != 0;
}

Core::AttributeList MultiDomainPaths(const _REDUNDANT_PATHS& paths, const uint8_t* bay) {
  Core::AttributeList list;
  const uint8_t present = paths.bRedundantPathPresentMap;
  const uint8_t failed = paths.bRedundantPathFailureMap;
  for (uint8_t i = 0; i < 8; ++i) {
    const uint8_t bit = uint8_t(1u << i);
    // With present 0x01 and failed 0x02, paths 0 and 1 are listed and the other six are skipped.
    if (((present | failed) & bit) == 0) {
      continue;
    }
    Core::AttributeMap path;
    path.Insert(Core::Attribute("ATTR_NAME_PORT", FieldText(paths.sMultiPathPort[i])));
    path.Insert(Core::Attribute("ATTR_NAME_BOX", DecimalText(paths.bMultiPathBox[i])));
    // A pointer lets bay 0 be told from no bay at all.
    if (bay != nullptr) {
      path.Insert(Core::Attribute("ATTR_NAME_BAY", DecimalText(*bay)));
    }
    // The failed bit decides alone: a path marked both present and failed is shown as failed.
    path.Insert(Core::Attribute("ATTR_NAME_MULTI_DOMAIN_STATUS",
                                (failed & bit) != 0 ? "ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE"
                                                    : "ATTR_VALUE_MULTI_DOMAIN_STATUS_OK"));
    // This compares the index alone, without the present bit that ActivePath asks for, so a listed
    // failed path can be the active one. An active number of 8 or more marks no path active.
    path.Insert(Core::Attribute("ATTR_NAME_IS_PATH_ACTIVE", paths.bActivePathNumber == i
                                                                ? "ATTR_VALUE_IS_PATH_ACTIVE_TRUE"
                                                                : "ATTR_VALUE_IS_PATH_ACTIVE_FALSE"));
    list.PushBack(Core::AttributeValue(path));
  }
  return list;
}

}  // namespace Discovery
