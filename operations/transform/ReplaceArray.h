#pragma once

// Moving every logical drive of an array onto another array and retiring
// the source: the target is an existing array of the controller without
// logical drives and with as many data drives (a pending array, say), or a
// new pending array made of unassigned drives of one interface that the
// user names. The logical drives keep their numbers, levels and sizes; they
// are planned after the target's last logical drive and written to the
// controller, after which the source counts as removed.

#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

class WriteReplaceArray : public Schema::VisitorArray,
                          public Core::DeviceOperation,
                          public Core::CapabilityPublisher {
 public:
  WriteReplaceArray() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::Array& array) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;
  // Why the description would offer nothing (its "ATTR_NAME_UNAVAILABLE_REASON"),
  // or null when it offers a choice; worked out without describing them.
  const char* UnavailableReason(const Common::shared_ptr<Core::Device>& device);

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_REPLACE_ARRAY"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
  Unoffered pUnofferedImpl(const Common::shared_ptr<Core::Device>& device, const Common::string& name,
                           const Common::string& value) override;
};

}  // namespace Operations
