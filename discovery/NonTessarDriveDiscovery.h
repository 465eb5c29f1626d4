#pragma once

// The drives behind a controller of another maker: one
// Schema::NonTessarPhysicalDrive per drive object the library lists under the
// controller, identified by asking the drive itself (SCSI for SAS drives, ATA
// IDENTIFY DEVICE for SATA drives). A drive is keyed by its WWID; a SATA
// drive without one by its serial number, and one with neither by its
// controller and its enumeration position, so such drives never merge.
// Always succeeds, also when the library is not ready; a drive that cannot
// be identified is left out silently.

#include <cstddef>
#include <cstdint>

#include "common/SharedPtr.h"
#include "common/String.h"
#include "core/DeviceOperation.h"
#include "core/Filter.h"
#include "core/PrivateAttributeSource.h"
#include "schema/Visitors.h"
#include "tables/Selk.h"

namespace Operations {

class DiscoverNonTessarPhysicalDrive : public Schema::VisitorNonTessarController,
                                       public Core::DeviceOperation,
                                       public Core::PrivateAttributePublisher {
 public:
  // The drive object record's size and the offset of its interface kind
  // (1 SAS, 2 and 3 SATA).
  static constexpr uint32_t kRecordSize = sizeof(_SELK_OTHER_DRIVE_INFO);
  static constexpr uint32_t kInterfaceKindOffset = offsetof(_SELK_OTHER_DRIVE_INFO, interfaceKind);

  DiscoverNonTessarPhysicalDrive() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::NonTessarController& controller) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_DISCOVER_NON_TESSAR_PHYSICAL_DRIVES"; }
  int32_t pTypeImpl() const override { return TYPE_DISCOVER; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;

  Core::OperationReturn EnumerateDrives(Schema::NonTessarController& controller, SELK_HANDLE handle);
  // Publishes the drive on the controller when it could be identified.
  // position is the drive object's enumeration index.
  void AddDrive(Schema::NonTessarController& controller, const uint8_t* record, SELK_HANDLE handle,
                uint32_t position);
  // True when the drive is to be published (it has its key and attributes).
  bool IdentifySasDrive(const Common::shared_ptr<Core::Device>& drive);
  // positionKey: the key for a drive without WWN and serial number.
  bool IdentifySataDrive(const Common::shared_ptr<Core::Device>& drive, const Common::string& positionKey);
};

}  // namespace Operations
