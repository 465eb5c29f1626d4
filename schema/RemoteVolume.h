#pragma once

#include "common/Allocator.h"
#include "common/CloneableInherit.h"
#include "core/Device.h"
#include "core/OperationRegistry.h"
#include "schema/Visitors.h"

namespace Schema {

// A volume that the library reports as remote. Everything about it, its
// identity included, lives in its address attributes.
class RemoteVolume
    : public Common::CloneableInherit<Core::Device, Common::shared_ptr<Core::Device>, RemoteVolume>,
      public DeviceOperationRegistry<RemoteVolume>,
      public Common::LocalStaticAllocator<RemoteVolume, 3, 8> {
 public:
  RemoteVolume();
  RemoteVolume(const RemoteVolume& other);
  ~RemoteVolume() override;

  // Another remote volume with the same unique id.
  bool IsSameDevice(const Core::Device& other) const override;
  Core::OperationReturn Accept(Core::VisitorDevice& visitor) override;

 private:
  Common::string pUniqueIdImpl() override;
};

}  // namespace Schema
