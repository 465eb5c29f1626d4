#pragma once

// The array controller's information read and the derivations it shares
// with the storage-system read: every controller attribute taken from the
// IDENTIFY CONTROLLER, CONTROLLER PARAMETERS and CACHE CONFIGURATION STATUS
// replies is derived here, in one place each. Not locked (the re-enumeration
// runs it under the device's lock).

#include <cstddef>
#include <cstdint>

#include "commands/ControllerStructures.h"
#include "common/CopyPtr.h"
#include "common/String.h"
#include "core/Capability.h"
#include "core/Device.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

class BMICDevice;

namespace ControllerInfo {

// The private controller switches, counts and limits of an IDENTIFY
// CONTROLLER reply, published on the device as private attributes, with the
// firmware family (empty: not published). The three SSD-caching level pairs
// only for a controller with SSD caching; they read TRUE only while the
// capability-mask switch "ATTR_NAME_CAPABILITY_MASK_QUENBY_DEBUG" is on.
void PublishSwitches(Core::Device& device, const _IDENTIFY_CONTROLLER& identify, const Common::string& family,
                     uint16_t maxPhysicalDrives);
// "ATTR_NAME_LOGICAL_DRIVE_COUNT", "ATTR_NAME_PHYSICAL_DRIVE_COUNT" (disks:
// present drives less non-disk devices, by the maps' layout for the
// controller behind bmic), "ATTR_NAME_HBA_MODE_SUPPORTED",
// "ATTR_NAME_ENCRYPTION_CONFIG_LOCKOUT" and
// "ATTR_NAME_CONTROLLER_HAS_UNSUPPORTED_SAS_DRIVES". identify: the whole
// reply (BlockCommand::WholeBlock).
void PublishCounts(Core::Device& device, BMICDevice& bmic,
                   const Common::copy_ptr<_IDENTIFY_CONTROLLER>& identify);
// The private "ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE" (512-byte blocks, a
// 64-bit number) when the reply's size is not 0; otherwise removed.
void PublishMaxSafeFullStripeSize(Core::Device& device, const _IDENTIFY_CONTROLLER& identify);
// The controller uses the alternate preferred-path algorithm.
bool UsesAlternatePreferredPath(const _IDENTIFY_CONTROLLER& identify);

// The controller's firmware family: of its code name, else of the product
// id of a storage system's controller; empty when unknown.
Common::string FamilyOfDevice(Core::Device& device);
// The RAID capability table of the controller behind the transport (one
// IDENTIFY CONTROLLER read); an empty root when that read fails.
Common::shared_ptr<Core::Capability> RaidCapabilityRoot(BMICDevice& transport, const Common::string& family);

}  // namespace ControllerInfo

namespace Operations {

// Publishes the switches, counts and limits above, the settings of the
// parameter block, the cache attributes (sizes in 512-byte blocks), the
// count of caching logical drives (from their configuration) and of caching
// arrays (the controller's arrays of the caching type in the tree, a pending
// one included); "ATTR_NAME_STATUS" is OK unless the cache
// puts the controller in a failed state. Fails with the identify command's
// failure (the controller is then marked
// "ATTR_VALUE_CONTROLLER_STATE_CONTROLLER_COMMUNICATION_ERROR"); a later
// command's failure removes that command's attributes and is the result, the
// others are still published.
class ReadArrayControllerInfo : public Core::DeviceOperation, public Schema::VisitorArrayController {
 public:
  ReadArrayControllerInfo() : Core::DeviceOperation(15) {}
  Core::OperationReturn Visit(Schema::ArrayController& controller) override;
  // The RAID table when the device's controlling device is an array
  // controller; otherwise an empty root.
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_READ_ARRAY_CONTROLLER_INFO"; }
  int32_t pTypeImpl() const override { return TYPE_READ; }
};

}  // namespace Operations
