#pragma once

// The chassis serial number of an enclosure in an external storage system,
// kept in a 32-byte block of the enclosure that is reached through the
// storage system's pass-through to the enclosure's target.

#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

// "ATTR_NAME_SERIAL_NUMBER": 10 to 12 ASCII letters and digits (anything
// else is refused), stored in upper case as the capability says; 11
// characters get the trailing blank of the field's 12-character form.
class WriteSetStorageEnclosureSerialNumber : public Schema::VisitorStorageEnclosure,
                                             public Core::DeviceOperation,
                                             public Core::CapabilityPublisher {
 public:
  WriteSetStorageEnclosureSerialNumber() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::StorageEnclosure& enclosure) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_SET_STORAGE_ENCLOSURE_SERIAL_NUMBER"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
