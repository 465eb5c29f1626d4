/*
 * Provides the tree node for a phy, which holds its number twice: the member serves comparison and
 * the id, the attribute serves readers of the tree. The constructor sets both from one argument.
 */
#include "schema/Phy.h"

#include "common/Convert.h"
#include "schema/DeviceIdentity.h"
#include "schema/TypeNames.h"

namespace Schema {

Phy::Phy(uint16_t phyNumber) : m_phyNumber(phyNumber) {
  SetDeviceAttribute(*this, ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHY);
  SetDeviceAttribute(*this, "ATTR_NAME_PHY_NUMBER", Core::AttributeValue(phyNumber));
}

Phy::Phy(const Phy& other)
    : CloneableInherit(other),
      BMICForwardDevice(other),
      DeviceOperationRegistry<Phy>(other),
      Common::LocalStaticAllocator<Phy, 1, 8>(),
      m_phyNumber(other.m_phyNumber) {}

Phy::~Phy() {}

bool Phy::IsSameDevice(const Core::Device& other) const {
  const Phy* phy = dynamic_cast<const Phy*>(&other);
  // Parents are not compared: phy 3 of two expanders matches here, and only the ids differ.
  return phy != nullptr && phy->m_phyNumber == m_phyNumber;
}

Core::OperationReturn Phy::Accept(Core::VisitorDevice& visitor) {
  return Dispatch<VisitorPhy>(visitor, *this);
}

Common::string Phy::pUniqueIdImpl() { return ParentId(*this) + ",PY:" + Common::ToString(m_phyNumber); }

}  // namespace Schema
