/*
 * Implements a host initiator that is identified by its id text. The constructor publishes the
 * text as an attribute, and matching and the unique id read it back from there, so a later change
 * of that attribute changes both.
 */
#include "schema/Initiator.h"

#include "schema/DeviceIdentity.h"
#include "schema/TypeNames.h"

namespace Schema {

namespace {

const char kInitiatorId[] = "ATTR_NAME_INITIATOR_ID";

}  // namespace

Initiator::Initiator(const Common::string& initiatorId) : m_initiatorId(initiatorId) {
  SetDeviceAttribute(*this, ATTR_NAME_TYPE, ATTR_VALUE_TYPE_INITIATOR);
  SetDeviceAttribute(*this, kInitiatorId, initiatorId);
}

Initiator::Initiator(const Initiator& other)
    : CloneableInherit(other),
      BMICForwardDevice(other),
      SCSIForwardDevice(other),
      DeviceOperationRegistry<Initiator>(other),
      Common::LocalStaticAllocator<Initiator, 1, 8>(),
      m_initiatorId(other.m_initiatorId) {}

Initiator::~Initiator() {}

bool Initiator::IsSameDevice(const Core::Device& other) const {
  // The type text does the work of a cast here, and the presence tests come before the reads,
  // since && stops at the first test that fails.
  return other.HasAttributeValue(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_INITIATOR) && HasAttribute(kInitiatorId) &&
         other.HasAttribute(kInitiatorId) &&
         other.GetValueString(kInitiatorId) == GetValueString(kInitiatorId);
}

Core::OperationReturn Initiator::Accept(Core::VisitorDevice& visitor) {
  return Dispatch<VisitorInitiator>(visitor, *this);
}

Common::string Initiator::pUniqueIdImpl() {
  return ControllingIdOfParent(*this) + ",I:" + GetValueString(kInitiatorId);
}

}  // namespace Schema
