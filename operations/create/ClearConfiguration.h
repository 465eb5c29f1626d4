#pragma once

// Clearing a controller's configuration: the controller follow-ups first,
// then every SSD caching pair dissolved and every logical drive deleted
// (partition signatures defaced first), and every array marked removed.

#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

class WriteClearConfiguration : public Schema::VisitorStorageSystem,
                                public Schema::VisitorArrayController,
                                public Core::DeviceOperation {
 public:
  WriteClearConfiguration() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::StorageSystem& device) override;
  Core::OperationReturn Visit(Schema::ArrayController& device) override;

 private:
  Core::OperationReturn Clear(Core::Device& controller);
  Common::string pNameImpl() const override { return "OPERATION_WRITE_CLEAR_CONFIGURATION"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Reread RereadAfter(const Common::shared_ptr<Core::Device>&) const override {
    return Reread{Reread::kTopLevel, false, true};
  }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
