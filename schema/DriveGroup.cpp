/*
 * Implements the two kinds of drive group, which share one scheme: the group number is not a field
 * but an attribute, written as text by the constructor. Identity and unique id both read that text
 * back through the same key constant, so they stay in step. The drive numbers play no part in
 * identity and are replaced as a whole when UpdateFrom receives a group of the same kind.
 */
#include "schema/DriveGroup.h"

#include "common/Convert.h"
#include "schema/DeviceIdentity.h"
#include "schema/TypeNames.h"

namespace Schema {

namespace {

const char kMirrorGroupNumber[] = "ATTR_NAME_MIRROR_GROUP_NUMBER";
const char kParityGroupNumber[] = "ATTR_NAME_PARITY_GROUP_NUMBER";

// Type is tested on the other device alone, since the caller passes in its own type. Both sides
// must carry the number, so two groups without one do not match. Parents are not compared: groups
// with number 1 under two logical drives match here, and only the parent's part of the id tells
// them apart.
bool SameGroup(const Core::Device& self, const Core::Device& other, const char* type, const char* numberKey) {
  return other.HasAttributeValue(ATTR_NAME_TYPE, type) && self.HasAttribute(numberKey) &&
         other.HasAttribute(numberKey) && other.GetValueString(numberKey) == self.GetValueString(numberKey);
}

}  // namespace

MirrorGroup::MirrorGroup(const uint8_t& groupNumber, const Common::list<unsigned short>& driveNumbers)
    : m_driveNumbers(driveNumbers) {
  SetDeviceAttribute(*this, ATTR_NAME_TYPE, ATTR_VALUE_TYPE_MIRROR_GROUP);
  SetDeviceAttribute(*this, kMirrorGroupNumber, Common::ToString(groupNumber));
}

MirrorGroup::MirrorGroup(const MirrorGroup& other)
    : CloneableInherit(other),
      DeviceOperationRegistry<MirrorGroup>(other),
      Common::LocalStaticAllocator<MirrorGroup, 1, 8>(),
      m_driveNumbers(other.m_driveNumbers) {}

MirrorGroup::~MirrorGroup() {}

bool MirrorGroup::IsSameDevice(const Core::Device& other) const {
  return SameGroup(*this, other, ATTR_VALUE_TYPE_MIRROR_GROUP, kMirrorGroupNumber);
}

void MirrorGroup::UpdateFrom(Common::shared_ptr<Core::Device> device) {
  const MirrorGroup* found = dynamic_cast<const MirrorGroup*>(device.Get());
  // A device of another kind, or a null pointer, fails the cast and leaves the list as it was.
  if (found != nullptr) {
    m_driveNumbers = found->m_driveNumbers;
  }
}

Core::OperationReturn MirrorGroup::Accept(Core::VisitorDevice& visitor) {
  return Dispatch<VisitorMirrorGroup>(visitor, *this);
}

Common::string MirrorGroup::pUniqueIdImpl() {
  return ParentId(*this) + ",MG:" + GetValueString(kMirrorGroupNumber);
}

ParityGroup::ParityGroup(const uint8_t& groupNumber, const Common::list<unsigned short>& driveNumbers)
    : m_driveNumbers(driveNumbers) {
  SetDeviceAttribute(*this, ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PARITY_GROUP);
  SetDeviceAttribute(*this, kParityGroupNumber, Common::ToString(groupNumber));
}

ParityGroup::ParityGroup(const ParityGroup& other)
    : CloneableInherit(other),
      DeviceOperationRegistry<ParityGroup>(other),
      Common::LocalStaticAllocator<ParityGroup, 1, 8>(),
      m_driveNumbers(other.m_driveNumbers) {}

ParityGroup::~ParityGroup() {}

bool ParityGroup::IsSameDevice(const Core::Device& other) const {
  return SameGroup(*this, other, ATTR_VALUE_TYPE_PARITY_GROUP, kParityGroupNumber);
}

void ParityGroup::UpdateFrom(Common::shared_ptr<Core::Device> device) {
  // A mirror group does not cast to ParityGroup, so drive lists cannot cross between the two
  // kinds.
  const ParityGroup* found = dynamic_cast<const ParityGroup*>(device.Get());
  if (found != nullptr) {
    m_driveNumbers = found->m_driveNumbers;
  }
}

Core::OperationReturn ParityGroup::Accept(Core::VisitorDevice& visitor) {
  return Dispatch<VisitorParityGroup>(visitor, *this);
}

Common::string ParityGroup::pUniqueIdImpl() {
  return ParentId(*this) + ",PG:" + GetValueString(kParityGroupNumber);
}

}  // namespace Schema
