#pragma once

// The locate LEDs of the drives that belong to a device: blink them for a
// time, add drives to a running blink, or stop them, through the
// controller's maintenance block (Sense Maintenance 0x17, Set Maintenance
// 0x16).

#include <cstdint>

#include "common/String.h"
#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

inline constexpr char kBlinkOperation[] = "OPERATION_WRITE_DEVICE_BLINK";
inline constexpr char kBlinkInterval[] = "ATTR_NAME_BLINK_INTERVAL";

// The interval's text as the blink reads it: whole seconds in decimal digits
// (OperationArguments::ParseNumber), 0 to 86400; false for a text the blink
// refuses. A blink whose interval reads 0 stops, whatever its spelling, so
// whoever must know what a request will do reads it here.
bool ReadBlinkInterval(const Common::string& text, uint32_t& seconds);

// "ATTR_NAME_BLINK_INTERVAL": seconds, 0 to 86400 (0 stops); anything else is
// refused. "ATTR_NAME_CONCATENATE" TRUE adds the drives to the running blink
// (or, with 0, stops only them); otherwise the blink is replaced.
class WriteDeviceBlink : public Schema::VisitorArrayController,
                         public Schema::VisitorArray,
                         public Schema::VisitorDriveCage,
                         public Schema::VisitorLogicalDrive,
                         public Schema::VisitorPhysicalDrive,
                         public Schema::VisitorStorageEnclosure,
                         public Schema::VisitorStorageSystem,
                         public Core::DeviceOperation,
                         public Core::CapabilityPublisher {
 public:
  WriteDeviceBlink() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::ArrayController& controller) override;
  Core::OperationReturn Visit(Schema::Array& array) override;
  Core::OperationReturn Visit(Schema::DriveCage& cage) override;
  Core::OperationReturn Visit(Schema::LogicalDrive& drive) override;
  Core::OperationReturn Visit(Schema::PhysicalDrive& drive) override;
  Core::OperationReturn Visit(Schema::StorageEnclosure& enclosure) override;
  Core::OperationReturn Visit(Schema::StorageSystem& system) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Common::string pNameImpl() const override { return kBlinkOperation; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Reread RereadAfter(const Common::shared_ptr<Core::Device>&) const override {
    return Reread{Reread::kNothing};
  }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
