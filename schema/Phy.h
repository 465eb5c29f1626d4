#pragma once

#include <cstdint>

#include "commands/DeviceInterfaces.h"
#include "common/Allocator.h"
#include "common/CloneableInherit.h"
#include "core/Device.h"
#include "core/OperationRegistry.h"
#include "schema/Visitors.h"

namespace Schema {

// One SAS phy of an expander, enclosure processor or physical drive; its id
// is its parent's id, ",PY:" and its number.
class Phy : public Common::CloneableInherit<Core::Device, Common::shared_ptr<Core::Device>, Phy>,
            public BMICForwardDevice,
            public DeviceOperationRegistry<Phy>,
            public Common::LocalStaticAllocator<Phy, 1, 8> {
 public:
  // "ATTR_NAME_PHY_NUMBER" holds the number as a 16-bit value.
  explicit Phy(uint16_t phyNumber);
  Phy(const Phy& other);
  ~Phy() override;

  uint16_t GetPhyNumber() const { return m_phyNumber; }

  // Another phy with the same number.
  bool IsSameDevice(const Core::Device& other) const override;
  Core::OperationReturn Accept(Core::VisitorDevice& visitor) override;

 private:
  Common::string pUniqueIdImpl() override;

  uint16_t m_phyNumber;
};

}  // namespace Schema
