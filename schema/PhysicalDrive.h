#pragma once

#include <cstdint>

#include "commands/ControllerStructures.h"
#include "common/Allocator.h"
#include "common/CloneableInherit.h"
#include "common/CopyPtr.h"
#include "common/String.h"
#include "core/DeviceComposite.h"
#include "core/OperationRegistry.h"
#include "schema/Visitors.h"
#include "selk/Transports.h"

namespace Schema {

// One disk drive of an array controller, by the controller's drive index (its
// device number). A found-again drive shows exactly the new instance's
// attributes and private attributes; it keeps its own library handle.
class PhysicalDrive
    : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>, PhysicalDrive>,
      public BMICForwardDevice,
      public ConcreteSCSIDevice,
      public DeviceOperationRegistry<PhysicalDrive>,
      public Common::LocalStaticAllocator<PhysicalDrive, 129, 8> {
 public:
  // driveTypeCode: 0 data, 1 spare, 2 unassigned; any other code publishes no
  // "ATTR_NAME_DRIVE_TYPE". handle may be null.
  PhysicalDrive(SELK_HANDLE handle, uint16_t deviceNumber, uint32_t driveTypeCode);
  PhysicalDrive(const PhysicalDrive& other);
  ~PhysicalDrive() override;

  uint16_t GetDeviceNumber() const { return m_deviceNumber; }

  // Another physical drive with the same device number.
  bool IsSameDevice(const Core::Device& other) const override;
  // Found again, its attributes and private attributes are those found, in
  // place of the ones it had.
  FoundAgain AttributesFoundAgain() const override { return FoundAgain::kReplaceAll; }
  Core::OperationReturn Accept(Core::VisitorDevice& visitor) override;

 private:
  Common::string pUniqueIdImpl() override;

  uint16_t m_deviceNumber;
};

}  // namespace Schema

// The interface value name of a device type code.
Common::string InterfaceName(const uint8_t& code);
// The drive's interface, with the SATA and SAS names turned into their
// solid-state forms when the drive reports non-rotating media (dwRPM 1) or bit
// 0x20 of wExtraDeviceFlags.
Common::string PhysicalDriveInterfaceName(const Common::copy_ptr<_PHYSICAL_DRIVE_STATUS>& status);
Common::string LastFailureReasonName(const uint8_t& code);
Common::string NegotiatedLinkRateName(const uint8_t& code);

// Reads the status block of the device that the controller numbers by `index`
// (drives, tape drives, enclosure processors, expanders, external
// controllers), through `bmic`. device: at or above the array controller that
// numbers it. The index goes out plus 128 (16-bit) unless the first array
// controller at or below `device` supports SAS features. The block is copied
// out whether the command succeeded or not; a failure is reported in the
// result.
Core::OperationReturn IdentifyPhysicalDrive(Common::shared_ptr<Core::Device> device, BMICDevice& bmic,
                                            const uint16_t& index,
                                            Common::copy_ptr<_PHYSICAL_DRIVE_STATUS>& status);
