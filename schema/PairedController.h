#pragma once

#include "commands/DeviceInterfaces.h"
#include "common/Allocator.h"
#include "common/CloneableInherit.h"
#include "core/DeviceComposite.h"
#include "core/OperationRegistry.h"
#include "schema/Visitors.h"

namespace Schema {

// The partner of an array controller in a redundant pair. A controller has at
// most one: any two partners are the same device. It shows exactly what the
// latest discovery found.
class PairedController : public Common::CloneableInherit<Core::DeviceComposite,
                                                         Common::shared_ptr<Core::Device>, PairedController>,
                         public BMICForwardDevice,
                         public DeviceOperationRegistry<PairedController>,
                         public Common::LocalStaticAllocator<PairedController, 33, 8> {
 public:
  PairedController();
  PairedController(const PairedController& other);
  ~PairedController() override;

  bool IsSameDevice(const Core::Device& other) const override;
  // Found again, its attributes are those found, in place of the ones it had.
  FoundAgain AttributesFoundAgain() const override { return FoundAgain::kReplaceAttributes; }
  Core::OperationReturn Accept(Core::VisitorDevice& visitor) override;

 private:
  Common::string pUniqueIdImpl() override;
};

}  // namespace Schema
