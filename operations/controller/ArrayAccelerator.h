#pragma once

// The array accelerator (the controller cache): on or off per logical drive,
// and the cache options of writing without backup power and of waiting for
// cache room. One read (0xC1) and one write (0xC0) of the cache
// configuration status; the read/write split follows the battery rule.

#include <cstdint>

#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

class BMICDevice;

namespace Operations {

// Arguments: "ATTR_NAME_UNIQUE_ID" entries naming logical drives below the
// device (SET and CLEAR build the accelerated set from empty, ADD and REMOVE
// from the drives accelerated now); "ATTR_NAME_NO_BATTERY_WRITE_CACHE" and
// "ATTR_NAME_WAIT_FOR_CACHE_ROOM" (SET), taken where the controller offers
// them. A unique id that names no logical drive below the device is refused
// ("ATTR_VALUE_STATUS_ARGUMENT_INVALID") before anything is sent. With any
// drive entry, SSD caching drives are forced off, the drives they serve on,
// and drives that bypass the cache off. Without usable backup power or
// write caching without it (a storage system's are its first array
// controller's), all cache memory goes to reading, whatever else the
// request asks.
class WriteManageArrayAccelerator : public Schema::VisitorStorageSystem,
                                    public Schema::VisitorArrayController,
                                    public Core::DeviceOperation,
                                    public Core::CapabilityPublisher {
 public:
  WriteManageArrayAccelerator() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::StorageSystem& device) override;
  Core::OperationReturn Visit(Schema::ArrayController& device) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Core::OperationReturn Manage(Core::Device& device, BMICDevice& transport);
  Common::string pNameImpl() const override { return "OPERATION_WRITE_MANAGE_ARRAY_ACCELERATOR"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
  // Any logical drive below the device may be named, offered or not (the
  // forced drives keep their state): the perform judges the entries.
  bool pListsBindImpl() const override { return false; }
};

// The drive number of the first logical drive at or below the root whose
// attribute has the value; false (number untouched) when none has, or it
// has no "ATTR_NAME_DRIVE_NUMBER".
bool FindLogicalDriveNumber(const Common::shared_ptr<Core::Device>& root, const Core::Attribute& wanted,
                            uint16_t& number);

}  // namespace Operations
