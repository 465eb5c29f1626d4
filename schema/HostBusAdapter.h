#pragma once

#include "common/Allocator.h"
#include "common/CloneableInherit.h"
#include "core/DeviceComposite.h"
#include "core/OperationRegistry.h"
#include "schema/Visitors.h"
#include "selk/Transports.h"

namespace Schema {

// A fibre-channel or SAS host bus adapter. It has no identity field: its id
// (and with it its identity) is worked out from its address attributes each
// time it is asked for. A found-again adapter keeps attributes the new
// instance lacks.
class HostBusAdapter : public Common::CloneableInherit<Core::DeviceComposite,
                                                       Common::shared_ptr<Core::Device>, HostBusAdapter>,
                       public ConcreteSCSIDevice,
                       public DeviceOperationRegistry<HostBusAdapter>,
                       public Common::LocalStaticAllocator<HostBusAdapter, 1, 8> {
 public:
  explicit HostBusAdapter(SELK_HANDLE handle);
  HostBusAdapter(const HostBusAdapter& other);
  ~HostBusAdapter() override;

  // Another adapter with the same unique id.
  bool IsSameDevice(const Core::Device& other) const override;
  Core::OperationReturn Accept(Core::VisitorDevice& visitor) override;

 private:
  Common::string pUniqueIdImpl() override;
};

}  // namespace Schema
