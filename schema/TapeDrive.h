#pragma once

#include <cstdint>

#include "common/Allocator.h"
#include "common/CloneableInherit.h"
#include "core/Device.h"
#include "core/OperationRegistry.h"
#include "schema/Visitors.h"
#include "selk/Transports.h"

namespace Schema {

// One tape drive of an array controller, numbered like the physical drives.
class TapeDrive : public Common::CloneableInherit<Core::Device, Common::shared_ptr<Core::Device>, TapeDrive>,
                  public BMICForwardDevice,
                  public ConcreteSCSIDevice,
                  public DeviceOperationRegistry<TapeDrive>,
                  public Common::LocalStaticAllocator<TapeDrive, 129, 8> {
 public:
  // handle may be null.
  TapeDrive(SELK_HANDLE handle, uint16_t deviceNumber);
  TapeDrive(const TapeDrive& other);
  ~TapeDrive() override;

  uint16_t GetDeviceNumber() const { return m_deviceNumber; }

  // Another tape drive with the same device number.
  bool IsSameDevice(const Core::Device& other) const override;
  Core::OperationReturn Accept(Core::VisitorDevice& visitor) override;

 private:
  Common::string pUniqueIdImpl() override;

  uint16_t m_deviceNumber;
};

}  // namespace Schema
