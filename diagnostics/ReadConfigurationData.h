#pragma once

// "OPERATION_READ_CONFIGURATION_DATA": reads the configuration data a
// controller keeps on each of its present physical drives (the reserved
// information sectors, READ passed through to the drive) and answers
// "ATTR_NAME_DIAGNOSTIC_DATA": a root with an empty map and one
// "CONFIGURATION_DATA" structure node per distinct content, newest group
// first: "wDeviceNumber" (with an index node per drive), "sRISSignature"
// (when a known signature opens it) and "bBuffer" (the bytes; byte 0 and the
// last two bytes read as 0, as they differ from drive to drive). Drives
// without a device in the tree, whose identify fails or whose area size is
// not known share the group of the empty content; drives whose read fails
// or whose area holds no signature are left out. A failed identify of the
// controller answers its status and no tree.
//
// Areas larger than kMaxConfigurationBlocks are read in their first
// kMaxConfigurationBlocks blocks; a READ whose blocks pass 2^32 is sent as
// READ(16), and a READ whose SCSI status is not GOOD counts as failed.
//
// Read kind, pass flags 0; offered on local storage systems and array
// controllers with physical drives. No per-call state; runs on the caller's
// thread.

#include <cstdint>

#include "commands/ControllerStructures.h"
#include "common/CopyPtr.h"
#include "common/String.h"
#include "core/AttributeComposite.h"
#include "core/DeviceOperation.h"
#include "core/OperationReturn.h"
#include "schema/Visitors.h"

class BMICDevice;

namespace Operations {

class ReadConfigurationData : public Schema::VisitorStorageSystem,
                              public Schema::VisitorArrayController,
                              public Core::DeviceOperation,
                              public Core::AttributeCompositePublisher {
 public:
  static constexpr uint32_t kMaxConfigurationBlocks = 2048;  // 1 MiB

  ReadConfigurationData() : Core::DeviceOperation(0) {}
  Core::OperationReturn Visit(Schema::StorageSystem& device) override;
  Core::OperationReturn Visit(Schema::ArrayController& device) override;
  using Core::DeviceOperation::Visit;

  static Core::OperationReturn ReadDriveConfigurations(Core::Device& device, BMICDevice& transport);

 private:
  Common::string pNameImpl() const override { return "OPERATION_READ_CONFIGURATION_DATA"; }
  int32_t pTypeImpl() const override { return TYPE_READ; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations

// Where a drive keeps its configuration data, from its identify block (at
// least 142 bytes) and the controlling device's names: the drive's own
// report when it gives a size, else the fixed place of the storage system or
// controller family; 0 blocks when none is known.
uint64_t GetRISStartingLBA(const uint8_t* driveStatus, Core::Device* controlling);
uint32_t GetRISBlockCount(const uint8_t* driveStatus, Core::Device* controlling);

// The signature that opens a configuration-data content ("VTSR_RIS",
// "PELION" or "BRAMBLE"); null for none or a content of 20 bytes or less.
const char* ConfigurationDataSignature(const Common::string& content);
