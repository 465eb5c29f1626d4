#pragma once

#include "commands/DeviceInterfaces.h"
#include "common/Allocator.h"
#include "common/CloneableInherit.h"
#include "common/String.h"
#include "core/Device.h"
#include "core/OperationRegistry.h"
#include "schema/Visitors.h"

namespace Schema {

// A host initiator that an external storage system knows. Its commands go to
// its parent, the storage system.
class Initiator : public Common::CloneableInherit<Core::Device, Common::shared_ptr<Core::Device>, Initiator>,
                  public BMICForwardDevice,
                  public SCSIForwardDevice,
                  public DeviceOperationRegistry<Initiator>,
                  public Common::LocalStaticAllocator<Initiator, 1, 8> {
 public:
  // Sets "ATTR_NAME_INITIATOR_ID" to the id text.
  explicit Initiator(const Common::string& initiatorId);
  Initiator(const Initiator& other);
  ~Initiator() override;

  // An initiator (by type text) with the same "ATTR_NAME_INITIATOR_ID"; never
  // when either lacks the attribute.
  bool IsSameDevice(const Core::Device& other) const override;
  Core::OperationReturn Accept(Core::VisitorDevice& visitor) override;

 private:
  Common::string pUniqueIdImpl() override;

  Common::string m_initiatorId;
};

}  // namespace Schema
