/*
 * Implements the tree's root device, which numbers itself from a counter in the current engine's
 * state and manages its own lifetime. InstallAsRoot hands the factory a maker function; GetSelf
 * then turns the raw object into counted pointers, and Clone does the same for a copy.
 */
#include "schema/DezOraz.h"

#include "common/Convert.h"
#include "core/DeviceFactory.h"
#include "core/EngineState.h"
#include "core/Framework.h"
#include "schema/DeviceIdentity.h"
#include "schema/TypeNames.h"

namespace {

// The roots an engine made: its first is "MR:0".
struct RootCount {
  uint32_t made = 0;
};
const Core::EngineState::PartKind kRootCount;

// Post-increment: the first root takes 0 and the next takes 1.
uint32_t NextRootNumber() { return Core::EngineState::Current().Part<RootCount>(kRootCount).made++; }

Common::string VersionText() {
  return Common::ToString(Core::CairnModVersionMajor()) + "." +
         Common::ToString(Core::CairnModVersionMinor()) + "." +
         Common::ToString(Core::CairnModVersionBuild()) + "." +
         Common::ToString(Core::CairnModVersionRevision());
}

Core::Device* MakeRoot() { return new Schema::DezOraz(); }

}  // namespace

namespace Schema {

DezOraz::DezOraz()
    : m_uniqueId(Common::string("MR:") + Common::ToString(NextRootNumber())), m_selfCount(nullptr) {
  SetDeviceAttribute(*this, ATTR_NAME_TYPE, ATTR_VALUE_TYPE_MOD_ROOT);
  SetDeviceAttribute(*this, Core::Device::ATTR_NAME_UNIQUE_ID, m_uniqueId);
  SetDeviceAttribute(*this, "ATTR_NAME_CAIRNMOD_VERSION", VersionText());
}

// The count cell is not copied: with a shared cell, two objects would hang on one count. The copy
// makes its own at its first GetSelf.
DezOraz::DezOraz(const DezOraz& other)
    : CloneableInherit(other), m_uniqueId(other.m_uniqueId), m_selfCount(nullptr) {}

DezOraz::~DezOraz() {}

bool DezOraz::IsSameDevice(const Core::Device& other) const {
  const DezOraz* root = dynamic_cast<const DezOraz*>(&other);
  return root != nullptr && root->m_uniqueId == m_uniqueId;
}

Common::shared_ptr<Core::Device> DezOraz::GetSelf() {
  // Every pointer must count in this one cell; a second cell would delete the object while
  // pointers from the first still hold it. The object must therefore come from new.
  if (m_selfCount == nullptr) {
    m_selfCount = Common::NewCountCell();
  }
  return Common::shared_ptr<Core::Device>(this, m_selfCount);
}

Common::shared_ptr<Core::Device> DezOraz::Clone() const { return (new DezOraz(*this))->GetSelf(); }

Core::OperationReturn DezOraz::Accept(Core::VisitorDevice& visitor) {
  return Dispatch<VisitorDezOraz>(visitor, *this);
}

void DezOraz::InstallAsRoot() { Core::DeviceFactory::SetRootMaker(&MakeRoot); }

Common::string DezOraz::pUniqueIdImpl() { return m_uniqueId; }

}  // namespace Schema
