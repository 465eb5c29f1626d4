#pragma once

#include <cstdint>

#include "common/Allocator.h"
#include "common/CloneableInherit.h"
#include "core/Device.h"
#include "core/OperationRegistry.h"
#include "schema/Visitors.h"
#include "selk/Transports.h"

namespace Schema {

// A controller of an external array that an array controller sees among its
// units. SCSI commands go to the unit by its LUN address; controller commands
// to the parent controller. Its identity is the LUN address.
class ExternalArrayController
    : public Common::CloneableInherit<Core::Device, Common::shared_ptr<Core::Device>,
                                      ExternalArrayController>,
      public BMICForwardDevice,
      public ConcretePassThruDevice,
      public DeviceOperationRegistry<ExternalArrayController>,
      public Common::LocalStaticAllocator<ExternalArrayController, 3, 8> {
 public:
  explicit ExternalArrayController(const PassThruTarget& target);
  ExternalArrayController(const ExternalArrayController& other);
  ~ExternalArrayController() override;

  // The first byte of the LUN address.
  uint16_t GetDeviceNumber() const;

  // Another external controller with the same LUN address (handles not
  // compared).
  bool IsSameDevice(const Core::Device& other) const override;
  Core::OperationReturn Accept(Core::VisitorDevice& visitor) override;

 private:
  Common::string pUniqueIdImpl() override;
};

}  // namespace Schema
