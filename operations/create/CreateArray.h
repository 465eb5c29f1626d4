#pragma once

// Creating arrays: a pending array of unassigned drives of one interface,
// known only to the device tree until its first logical drive is written.
// The caching variant takes solid-state drives only and makes the array
// that holds the controller's SSD cache.

#include <cstdint>

#include "commands/DeviceInterfaces.h"
#include "commands/DriveMap.h"
#include "common/SharedPtr.h"
#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "core/Filter.h"
#include "schema/Visitors.h"

// Makes the pending array of the map's drives for the controlling device
// (not yet attached): fails with
// "ATTR_VALUE_OPERATION_FAILURE_REASON_EXCEEDED_MAXIMUM_PHYSICAL_DRIVES_PER_ARRAY"
// when the map holds more drives than the array controller allows. An empty
// map succeeds without an array. On success the result carries
// "ATTR_NAME_ARRAY_NUMBER".
Core::OperationReturn CreatePendingArray(Core::OperationReturn result, bool caching,
                                         const DriveMap& dataDrives, const Common::string& interfaceName,
                                         Common::shared_ptr<Core::Device> controlling, BMICDevice& controller,
                                         Common::shared_ptr<Core::Device>& array);

// Whether arrays can be made on the device: controller status and mode,
// location, the logical-drive limit, unassigned drives and the encryption
// lockout, in this order.
class FilterCreateArray : public Core::Filter {
 protected:
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override;
};

namespace Operations {

class WriteCreateArray : public Schema::VisitorStorageSystem,
                         public Schema::VisitorArrayController,
                         public Core::DeviceOperation,
                         public Core::CapabilityPublisher {
 public:
  WriteCreateArray() : Core::DeviceOperation(7), m_caching(false) {}
  // Every SET "ATTR_NAME_UNIQUE_ID" names one drive of the new array; a
  // request that names none fails with
  // "ATTR_VALUE_OPERATION_FAILURE_REASON_NO_DRIVES".
  Core::OperationReturn Visit(Schema::StorageSystem& device) override;
  Core::OperationReturn Visit(Schema::ArrayController& device) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 protected:
  bool m_caching;

 private:
  void Perform(Core::OperationReturn& result, Core::Device& device, BMICDevice& controller);
  Common::string pNameImpl() const override { return "OPERATION_WRITE_CREATE_ARRAY"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
  Unoffered pUnofferedImpl(const Common::shared_ptr<Core::Device>& device, const Common::string& name,
                           const Common::string& value) override;
};

class WriteCreateCachingArray : public WriteCreateArray {
 public:
  WriteCreateCachingArray() { m_caching = true; }
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_CREATE_CACHING_ARRAY"; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
