#pragma once

#include "common/Allocator.h"
#include "common/CloneableInherit.h"
#include "common/String.h"
#include "core/Device.h"
#include "core/OperationRegistry.h"
#include "schema/Visitors.h"

namespace Schema {

// A controller that the library reports as locked up: a leaf under the root.
// Its key is the decimal text of the library's handle of its host-device
// record; discovery sets its location and lockup attributes.
class FailedArrayController
    : public Common::CloneableInherit<Core::Device, Common::shared_ptr<Core::Device>, FailedArrayController>,
      public DeviceOperationRegistry<FailedArrayController>,
      public Common::LocalStaticAllocator<FailedArrayController, 3, 8> {
 public:
  explicit FailedArrayController(const Common::string& key);
  FailedArrayController(const FailedArrayController& other);
  ~FailedArrayController() override;

  bool IsSameDevice(const Core::Device& other) const override;
  Core::OperationReturn Accept(Core::VisitorDevice& visitor) override;

 private:
  Common::string pUniqueIdImpl() override;

  Common::string m_key;
};

}  // namespace Schema
