#pragma once

// The volumes a controller's host sees that the library reports as remote
// (volumes of external storage reached through the controller), published
// under the controller. Sends no controller command.

#include "core/DeviceOperation.h"
#include "core/Filter.h"
#include "schema/Visitors.h"

namespace Operations {

// Always succeeds; a library that lists no remote volume yields none. Each
// volume's attributes are set before it is published, since its identity is
// built from them; empty texts are left out.
class DiscoverRemoteVolumes : public Core::DeviceOperation, public Schema::VisitorArrayController {
 public:
  DiscoverRemoteVolumes() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::ArrayController& controller) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_DISCOVER_REMOTE_VOLUMES"; }
  int32_t pTypeImpl() const override { return TYPE_DISCOVER; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations

// Always available.
class DiscoverRemoteVolumeFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override;
};
