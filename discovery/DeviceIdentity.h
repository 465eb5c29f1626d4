#pragma once

// What a controller's PHYSICAL_DRIVE_STATUS tells of a device behind it that
// is not a disk (expander, enclosure processor, tape drive, external
// controller): its port, box, inquiry texts and world-wide id, and its
// redundant paths, which the bus parameters of a box report alike.

#include <cstdint>

#include "commands/ControllerStructures.h"
#include "common/String.h"
#include "core/AttributeValue.h"
#include "core/Device.h"

namespace Discovery {

// The value of a port member: "??" gives the unknown key; two blanks or an
// empty text give the empty text (nothing to publish), or the unknown key
// when blankIsUnknown; anything else is the text itself.
Common::string PortValue(const char (&port)[2], const char* unknown, bool blankIsUnknown);

// Where a device's product id lies in its status block: the product part of
// sDriveModel (characters 8 to 23), or the first 16 of sDriveSerialNumber,
// which is where expanders carry it.
enum class ProductIdSource { kModel, kSerialNumber };

// "ATTR_NAME_VENDOR_ID" (first 8 of sDriveModel), "ATTR_NAME_PRODUCT_ID",
// "ATTR_NAME_FIRMWARE_REVISION" and "ATTR_NAME_WWID" (first 8 bytes of bWWID
// in hexadecimal); texts end at their first NUL and are not trimmed.
void PublishInquiryIdentity(Core::Device& device, const _PHYSICAL_DRIVE_STATUS& status,
                            ProductIdSource productId);

// The identity of an expander or enclosure processor: "ATTR_NAME_PORT" (none
// for blanks, unknown for "??"), "ATTR_NAME_BOX" when bPhysicalBox is neither
// 0 nor 0xFF, the inquiry identity, and, when multiPath, the active path's
// "ATTR_NAME_ACTIVE_PATH_PORT" and "ATTR_NAME_ACTIVE_PATH_BOX".
void PublishEnclosureDeviceIdentity(Core::Device& device, const _PHYSICAL_DRIVE_STATUS& status,
                                    ProductIdSource productId, bool multiPath);

// The active path's index: true when bActivePathNumber is below 8 and its
// present bit is set.
bool ActivePath(const _REDUNDANT_PATHS& paths, uint8_t& active);

// Each present or failed path in path order as a map of "ATTR_NAME_PORT",
// "ATTR_NAME_BOX", "ATTR_NAME_MULTI_DOMAIN_STATUS" and
// "ATTR_NAME_IS_PATH_ACTIVE"; with a bay, each map also holds "ATTR_NAME_BAY".
Core::AttributeList MultiDomainPaths(const _REDUNDANT_PATHS& paths, const uint8_t* bay = nullptr);

}  // namespace Discovery
