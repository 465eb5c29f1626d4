/*
 * Implements a device node in a tree: its links to parent and children, its attributes, its
 * associations, and its lists of available and unavailable operations. AddDevice merges a newly
 * found device into a matching child or links it as new, and RemoveDevice detaches a whole
 * subtree. Digests taken before and after a rebuild decide whether a change is counted, and
 * NoteChange stamps the count up the parent chain where ShownChangeAt reads it. Write operations
 * are listed lazily, on the first access that finds the dirty flag set. Public methods take a
 * DeviceLock and call one another while holding it, so the same thread must be able to take the
 * lock again.
 */
#include "core/Device.h"

#include <functional>
#include <string_view>
#include <vector>

#include "common/Stopwatch.h"
#include "common/TraceLog.h"
#include "core/DeviceLock.h"
#include "core/Framework.h"
#include "core/OperationRegistry.h"
#include "core/PassMemo.h"
#include "core/WriteRun.h"

namespace Core {

namespace {

// The child list of every leaf: always empty.
DeviceList& EmptyDeviceList() {
  // Shared by every childless device and never deleted, so iterators into it stay valid even
  // during static destruction. Nothing may be inserted here, or it would appear below every leaf.
  static DeviceList* const list = new DeviceList();
  return *list;
}

// Digests of what a re-enumeration rebuilds, built piece by piece in order:
// equal pieces in the same order give the same digest.
constexpr uint64_t kDigestStart = 0x9E3779B97F4A7C15ull;

// The multiplication between pieces makes the order count: mixing a then b gives another digest
// than b then a.
uint64_t Mixed(uint64_t digest, uint64_t piece) {
  return (digest ^ piece) * 0xFF51AFD7ED558CCDull + 0x632BE59BD9B4E019ull;
}

// Hashes the characters in place by pointer and length, without building a std::string.
uint64_t NameDigest(const Common::string& name) {
  return std::hash<std::string_view>()(std::string_view(name.CStr(), name.Length()));
}

// Digests the identity of an object, not its content. Because of this overload a bare literal 0 as
// the piece would be ambiguous, so the separators below are spelled uint64_t{0}.
uint64_t Mixed(uint64_t digest, const void* address) {
  return Mixed(digest, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(address)));
}

// A private attribute's box: the texts and numbers held most often, else by
// its text.
uint64_t BoxDigest(const Common::Any& box) {
  // Each type starts from its own tag, so the same number held as uint16_t and as uint8_t gives
  // two digests: Mixed(4, 7) against Mixed(5, 7).
  if (const Common::string* text = Common::AnyCast<Common::string>(box)) return Mixed(1, NameDigest(*text));
  // A raw pointer is digested by its address, so equal characters at another address count as a
  // different value.
  if (const char* const* text = Common::AnyCast<const char*>(box)) {
    return Mixed(2, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(*text)));
  }
  if (const uint32_t* number = Common::AnyCast<uint32_t>(box)) return Mixed(3, *number);
  if (const uint16_t* number = Common::AnyCast<uint16_t>(box)) return Mixed(4, *number);
  if (const uint8_t* number = Common::AnyCast<uint8_t>(box)) return Mixed(5, *number);
  if (const unsigned long long* number = Common::AnyCast<unsigned long long>(box)) return Mixed(6, *number);
  // Key and value are mixed one after the other, so the pair (1, 2) differs from (2, 1).
  if (const Common::map<unsigned short, unsigned short>* map =
          Common::AnyCast<Common::map<unsigned short, unsigned short>>(box)) {
    uint64_t digest = 8;
    for (auto it = map->Begin(); it != map->End(); ++it) digest = Mixed(Mixed(digest, it->first), it->second);
    return digest;
  }
  // For the remaining types two values with the same text form are taken as equal.
  return Mixed(7, NameDigest(box.ToString()));
}


}  // namespace

OperationSource::~OperationSource() {}

// Starts with a mutex of its own even though it is marked as sharing; AddDevice or LinkBelow
// replaces that mutex with the parent's once there is a parent.
Device::Device()
    : m_mutex(new Mutex()),
      m_sharesParentLock(true),
      m_parent(nullptr),
      m_selfCount(nullptr),
      m_operationsDirty(false),
      m_stale(false),
      m_detached(false),
      m_foundKey(kNotFound),
      m_listHolder(nullptr),
      m_indexedById(false),
      m_attributeVersion(0) {
  for (int32_t& value : m_values) value = IndexedValues::kNoValue;
}

// Copies the public attributes, the lock-sharing choice and the found key. The private attributes,
// the associations and the place in the tree start afresh, so a copy belongs to no parent until it
// is attached.
Device::Device(const Device& other)
    : AttributePublisher(),
      AttributeSource(other),
      DeviceSubscriber(),
      DeviceAssociationSubscriber(),
      OperationSource(),
      PrivateAttributeSource(),
      m_mutex(new Mutex()),
      m_sharesParentLock(other.m_sharesParentLock),
      m_parent(nullptr),
      m_selfCount(nullptr),
      m_operationsDirty(false),
      m_stale(false),
      m_detached(false),
      m_foundKey(other.m_foundKey),
      m_listHolder(nullptr),
      m_indexedById(false),
      m_attributeVersion(0) {
  for (int32_t& value : m_values) value = IndexedValues::kNoValue;
  // The base constructor copied the attributes without going through pSetAttributeImpl, so the
  // value numbers and the unique id entry have to be derived here.
  Reindex();
}

Device::~Device() {
  // Memos keyed by this address must not serve a device made there later.
  TreeChanged();
  // The id index refers to this object, so its entry must go before the object does.
  if (m_indexedById) {
    UniqueIds::Change(*this, &m_indexedId, nullptr);
  }
  // No lock: nobody else holds this device any more.
  while (!m_associations.IsEmpty()) {
    // Releasing one by one also clears each association's back pointer to this device; clearing
    // the list alone would leave it dangling in associations that others still hold.
    ReleaseAssociation(m_associations.Begin());
  }
  m_unavailable.Clear();
}

bool Device::IsPresent() const {
  DeviceLock lock(*this);
  return !m_stale;
}

bool Device::HasParent() const {
  DeviceLock lock(*this);
  return m_parent != nullptr;
}

Common::shared_ptr<Device> Device::GetParent() {
  DeviceLock lock(*this);
  // The parent is a plain pointer, so an owning pointer has to come from the parent's own GetSelf,
  // which may itself be null.
  return m_parent != nullptr ? m_parent->GetSelf() : Common::shared_ptr<Device>();
}

DeviceList::iterator Device::ChildrenBegin() { return EmptyDeviceList().Begin(); }

DeviceList::iterator Device::ChildrenEnd() { return EmptyDeviceList().End(); }

void Device::AcceptPostOrder(VisitorDevice& visitor) {
  DeviceLock lock(*this);
  // Walks a snapshot of owning pointers, so a visitor may add or remove children without breaking
  // the loop or destroying a child still to be visited.
  const std::vector<Common::shared_ptr<Device>> children = ChildrenOf(*this);
  for (auto it = children.begin(); it != children.end(); ++it) {
    (*it)->AcceptPostOrder(visitor);
  }
  visitor.Visit(*this);
}

bool Device::HasChild(Common::shared_ptr<Device> device) {
  DeviceLock lock(*this);
  for (DeviceList::iterator it = ChildrenBegin(); it != ChildrenEnd(); ++it) {
    // The rule of the device passed in decides, not that of the child; the same direction is used
    // in FindSameChild.
    if (device->IsSameDevice(**it)) {
      return true;
    }
  }
  return false;
}

Common::string Device::GetUniqueId() {
  DeviceLock lock(*this);
  // A detached device no longer has the parent chain its id is built from.
  return m_detached ? GetValueString(ATTR_NAME_UNIQUE_ID) : pUniqueIdImpl();
}

// The base rule matches any device. A type that keeps this rule is taken for the first child in
// FindSameChild, so under one parent at most one such device can be added and later ones merge
// into that child.
bool Device::IsSameDevice(const Device&) const { return true; }

// Rebuilds an owning pointer from the count cell stored by AttachTo, so it shares the existing
// count; a pointer made from the bare address would start a second count and delete the device
// twice. Answers null while the device is not attached, the top of a tree included.
Common::shared_ptr<Device> Device::GetSelf() {
  DeviceLock lock(*this);
  if (m_parent != nullptr && m_selfCount != nullptr) {
    return Common::shared_ptr<Device>(this, m_selfCount);
  }
  return Common::shared_ptr<Device>();
}

// Does any pending listing before it answers, which the matching End does not: take Begin first.
// The lock is released on return and does not cover the caller's walk.
UnavailableOperationList::iterator Device::UnavailableOperationsBegin() {
  DeviceLock lock(*this);
  EnsureWriteOperationsListed();
  return m_unavailable.Begin();
}

UnavailableOperationList::iterator Device::UnavailableOperationsEnd() {
  DeviceLock lock(*this);
  return m_unavailable.End();
}

bool Device::HasUnavailableOperation(const Common::string& name) {
  return GetUnavailableOperation(name).Get() != nullptr;
}

Common::shared_ptr<AttributeSource> Device::GetUnavailableOperation(const Common::string& name) {
  DeviceLock lock(*this);
  EnsureWriteOperationsListed();
  for (UnavailableOperationList::iterator it = m_unavailable.Begin(); it != m_unavailable.End(); ++it) {
    // Entries carry the operation's name as an attribute, put there by AddUnavailableEntry.
    if ((*it)->GetValueString(OperationReturn::ATTR_NAME_OPERATION_NAME) == name) {
      return *it;
    }
  }
  return Common::shared_ptr<AttributeSource>();
}

AssociationList::iterator Device::AssociationsBegin() {
  DeviceLock lock(*this);
  return m_associations.Begin();
}

AssociationList::iterator Device::AssociationsEnd() {
  DeviceLock lock(*this);
  return m_associations.End();
}

bool Device::HasAssociation(const Common::string& name) { return GetAssociation(name).Get() != nullptr; }

Common::shared_ptr<DeviceAssociation> Device::GetAssociation(const Common::string& name) {
  DeviceLock lock(*this);
  for (AssociationList::iterator it = m_associations.Begin(); it != m_associations.End(); ++it) {
    if ((*it)->Name() == name) {
      return *it;
    }
  }
  return Common::shared_ptr<DeviceAssociation>();
}

void Device::RemoveNamedAssociation(const Common::string& name) {
  DeviceLock lock(*this);
  // This owning pointer keeps the association alive while it is taken out of the list.
  Common::shared_ptr<DeviceAssociation> held = GetAssociation(name);
  if (held.Get() != nullptr) {
    RemoveAssociation(held);
  }
}

// Replaces an association of the same name. One without devices is not kept, yet its namesake is
// still removed, so adding an empty association amounts to a removal and answers false.
bool Device::AddAssociation(Common::shared_ptr<DeviceAssociation> association) {
  DeviceLock lock(*this);
  // When a rebuild is already open, its own end makes the comparison; closing it here would
  // compare a half-built list.
  const bool rebuilding = m_associationsRebuilding;
  // Compared as a whole: one that replaces its like changes nothing.
  if (!rebuilding) BeginAssociationsRebuild();
  RemoveNamedAssociation(association->Name());
  const bool kept = association->DevicesBegin() != association->DevicesEnd();
  if (kept) {
    // A plain back pointer, which ReleaseAssociation clears again when the association leaves this
    // device.
    association->m_owner = this;
    m_associations.PushBack(association);
  }
  if (!rebuilding) EndAssociationsRebuild();
  return kept;
}

AssociationList::iterator Device::RemoveAssociation(Common::shared_ptr<DeviceAssociation> association) {
  DeviceLock lock(*this);
  for (AssociationList::iterator it = m_associations.Begin(); it != m_associations.End(); ++it) {
    if (it->Get() == association.Get()) {
      // Stepped forward before the release, which erases the element that the iterator stands on.
      AssociationList::iterator next = it;
      ++next;
      ReleaseAssociation(it);
      AssociationsChanged();
      return next;
    }
  }
  return m_associations.End();
}

void Device::ReleaseAssociation(AssociationList::iterator held) {
  // The association may have been added to another device since; then the owner is that device and
  // must stay.
  if ((*held)->m_owner == this) (*held)->m_owner = nullptr;
  m_associations.Erase(held);
}

Device::Kept::~Kept() {}

namespace {

// The root of the tree the pages see: a device of it whose parent is not.
bool IsShownRoot(const Device& device) {
  const Device* parent = device.ParentUnlocked();
  return parent == nullptr || !parent->IsInTree();
}

}  // namespace

// Stamps the change number on this device and on each ancestor up to the first one outside the
// tree, so a reader learns of a change deep in a subtree from the subtree's top alone. A number of
// 0 means there is nothing to record.
void Device::NoteChange(bool shown) {
  // The root's own state is shown around every device.
  const uint64_t number = EngineState::Current().DeviceChanged(shown, shown && IsShownRoot(*this));
  if (number == 0) return;
  for (Device* at = this; at != nullptr && at->m_inTree; at = at->m_parent) at->m_changedAt = number;
}

uint64_t Device::ShownChangeAt() const {
  // The device below the root that holds this one: the root itself for the
  // root, whose roll-up and lists show every device.
  const Device* top = this;
  while (!IsShownRoot(*top) && !IsShownRoot(*top->m_parent)) top = top->m_parent;
  const uint64_t everywhere = EngineState::Current().EverywhereChangedAt();
  // The later of the two counts: with 7 on the subtree and 9 everywhere the answer is 9.
  return top->m_changedAt > everywhere ? top->m_changedAt : everywhere;
}

void Device::AssociationsChanged() {
  // During a rebuild single changes stay silent, as EndAssociationsRebuild compares the whole
  // result.
  if (m_associationsRebuilding) return;
  m_associationsDigestKnown = false;
  Changed();
}

uint64_t Device::AssociationsDigest() const {
  uint64_t digest = kDigestStart;
  for (AssociationList::const_iterator it = m_associations.Begin(); it != m_associations.End(); ++it) {
    DeviceAssociation& association = **it;
    digest = Mixed(digest, NameDigest(association.m_name));
    for (DeviceList::iterator member = association.DevicesBegin(); member != association.DevicesEnd();
         ++member) {
      // Members count by identity: another device object in the same place is a change, while new
      // attributes on the same member are not.
      digest = Mixed(digest, member->Get());
    }
    // Closes the member list, so that the next association's name is not taken for one more
    // member.
    digest = Mixed(digest, uint64_t{0});
  }
  return digest;
}

uint64_t Device::ListsDigest() const {
  uint64_t digest = kDigestStart;
  for (OperationList::const_iterator it = m_available.Begin(); it != m_available.End(); ++it) {
    // Available operations are lasting objects owned by the registry, so their addresses identify
    // them.
    digest = Mixed(digest, it->Get());
  }
  digest = Mixed(digest, uint64_t{1});
  for (UnavailableOperationList::const_iterator it = m_unavailable.Begin(); it != m_unavailable.End(); ++it) {
    // Unavailable entries are allocated anew at each listing, so their addresses would always
    // differ; they are digested by content instead.
    for (AttributeMap::const_iterator entry = (*it)->AttributesBegin(); entry != (*it)->AttributesEnd();
         ++entry) {
      digest = Mixed(Mixed(digest, NameDigest(entry->first)), entry->second.Digest());
    }
    digest = Mixed(digest, uint64_t{2});
  }
  return digest;
}


uint64_t Device::AttributesDigest() const {
  uint64_t digest = kDigestStart;
  for (AttributeMap::const_iterator it = AttributesBegin(); it != AttributesEnd(); ++it) {
    digest = Mixed(Mixed(digest, NameDigest(it->first)), it->second.Digest());
  }
  digest = Mixed(digest, uint64_t{0});
  // The cast is needed only because the private attribute iterators are not const; nothing is
  // modified through it.
  PrivateAttributeSource& privateAttributes = const_cast<Device&>(*this);
  for (PrivateAttributeMap::iterator it = privateAttributes.PrivateAttributesBegin();
       it != privateAttributes.PrivateAttributesEnd(); ++it) {
    digest = Mixed(Mixed(digest, NameDigest(it->first)), BoxDigest(it->second));
  }
  return digest;
}

// Must run before an attribute is altered, since it digests the old state. The first change of a
// device that is compared at the pass's end records that state, and later ones return at once
// because the flag is set.
void Device::AttributesChanging() {
  // Outside a re-enumeration, or for a device not in the tree, each change
  // counts as it comes.
  if (m_attributesRebuilding || !m_inTree) return;
  const Common::shared_ptr<Device> self = GetSelf();
  if (self.Get() == nullptr || !ComparedAtPassEnd(self)) return;
  m_attributesBefore = m_attributesDigestKnown ? m_attributesDigest : AttributesDigest();
  m_attributesRebuilding = true;
}

void Device::EndAttributesRebuild() {
  if (!m_attributesRebuilding) return;
  m_attributesRebuilding = false;
  m_attributesDigest = AttributesDigest();
  m_attributesDigestKnown = true;
  // Only the end states are compared: a value going from 5 to 6 and back to 5 within one pass
  // leaves equal digests and counts as no change.
  if (m_attributesDigest != m_attributesBefore) Changed();
}

// The lists change only between these two (in a re-enumeration's passes
// and the listing of the write operations): the digest kept stays theirs.
void Device::BeginListsRebuild() {
  // A second begin is ignored, so the digest kept is the one from before the first change.
  // ListWriteOperations relies on this when a re-enumeration has already opened the rebuild.
  if (m_listsRebuilding) return;
  m_listsBefore = m_listsDigestKnown ? m_listsDigest : ListsDigest();
  m_listsRebuilding = true;
}

void Device::EndListsRebuild() {
  // Without an open rebuild there is no earlier digest to compare with, so an unmatched end does
  // nothing.
  if (!m_listsRebuilding) return;
  m_listsRebuilding = false;
  m_listsDigest = ListsDigest();
  m_listsDigestKnown = true;
  if (m_listsDigest != m_listsBefore) Changed();
}

// AddAssociation opens such a rebuild for a single replacement, so removing the old association
// and adding an equal one counts as no change.
void Device::BeginAssociationsRebuild() {
  if (m_associationsRebuilding) return;
  m_associationsBefore = m_associationsDigestKnown ? m_associationsDigest : AssociationsDigest();
  m_associationsRebuilding = true;
}

void Device::EndAssociationsRebuild() {
  if (!m_associationsRebuilding) return;
  m_associationsRebuilding = false;
  m_associationsDigest = AssociationsDigest();
  m_associationsDigestKnown = true;
  if (m_associationsDigest != m_associationsBefore) Changed();
}

// Holds the device's lock for the whole run. A stale device is never visited: the result keeps its
// initial device-deleted status. Whatever the outcome, the arguments are cleared and the result is
// stamped with the device's id and the operation's name.
OperationReturn Device::Perform(Common::shared_ptr<DeviceOperation> operation) {
  DeviceLock lock(*this);
  Common::Stopwatch watch;
  const Common::string& name = operation->Name();
  OperationReturn result(OperationReturn::ATTR_VALUE_STATUS_DEVICE_DELETED);
  if (!m_stale) {
    Common::Trace("%s %s", "Performing Operation: ", name.CStr());
    // A write checks and plans, then applies (core/WriteRun.h).
    WriteFrame frame(operation->Type() == DeviceOperation::TYPE_WRITE, name, this, operation.Get());
    if (!frame.MayRun()) {
      result = WriteFrame::Refused();
    } else {
      OperationReturn refused;
      // The arguments are checked before the visit; when they do not fit, the operation is not run
      // and the reason filled into refused becomes the result.
      result = operation->TakesGivenArguments(GetSelf(), refused) ? operation->Visit(*this) : refused;
      frame.End(result);
    }
  }
  // The operation object stays in the device's list and is used again, so arguments left on it
  // would carry over into the next run.
  operation->ClearArguments();

  AttributePublisher::Publish(result, Attribute(OperationReturn::ATTR_NAME_UNIQUE_ID, GetUniqueId()));
  AttributePublisher::Publish(result, Attribute(OperationReturn::ATTR_NAME_OPERATION_NAME, name));
  const bool timing = IsOperationTimingEnabled();
  if (timing) {
    AttributePublisher::Publish(
        result, Attribute(OperationReturn::ATTR_NAME_PERFORM_TIME, FormatSeconds(watch.ElapsedSeconds())));
  }
  // Failures are always traced, successes only while timing is enabled.
  if (!result.IsSuccess() || timing) {
    for (AttributeMap::const_iterator it = result.AttributesBegin(); it != result.AttributesEnd(); ++it) {
      Common::Trace("%s = %s", it->first.CStr(), it->second.ToString().CStr());
    }
    Common::TraceLine("");
  }
  return result;
}

// Limits the re-enumeration to this device: no discovery, no descent and no expiry of children.
// Reading, associating and listing write operations keep the predicate's default of true.
OperationReturnList Device::Refresh() {
  class RefreshPredicate : public ReenumeratePredicate {
   public:
    bool ShouldDiscover(const Common::shared_ptr<Device>&, const Common::string&) override { return false; }
    bool ShouldDescend(const Common::shared_ptr<Device>&) override { return false; }
    bool ShouldExpireChildren(const Common::shared_ptr<Device>&) override { return false; }
  };
  RefreshPredicate predicate;
  return Reenumerate(predicate);
}

// Turns off associating, discovering, reading and listing write operations, while descent and
// expiry of children keep their default of true.
OperationReturnList Device::Reset() {
  class ResetPredicate : public ReenumeratePredicate {
   public:
    bool ShouldAssociate(const Common::shared_ptr<Device>&, const Common::string&) override { return false; }
    bool ShouldDiscover(const Common::shared_ptr<Device>&, const Common::string&) override { return false; }
    bool ShouldRead(const Common::shared_ptr<Device>&, const Common::string&) override { return false; }
    bool ShouldListWriteOperation(const Common::shared_ptr<Device>&, const Common::string&) override {
      return false;
    }
  };
  ResetPredicate predicate;
  return Reenumerate(predicate);
}

void Device::UpdateFrom(Common::shared_ptr<Device>) {}

Device::FoundAgain Device::AttributesFoundAgain() const { return FoundAgain::kOverlay; }

void Device::Rediscovered(const std::vector<Common::string>&) {}

bool Device::IsRediscoverable() const { return true; }

// Refusing is the base behaviour: AddDevice then leaves the new device unlinked and answers false.
bool Device::AddChild(Common::shared_ptr<Device>) { return false; }

DeviceList::iterator Device::RemoveChild(Common::shared_ptr<Device>) { return EmptyDeviceList().End(); }

bool Device::OrderChildren() { return false; }

Common::shared_ptr<Device> Device::FindSameChild(const Device& device) {
  // Takes no lock of its own; AddDevice calls it with the lock already held.
  for (DeviceList::iterator it = ChildrenBegin(); it != ChildrenEnd(); ++it) {
    if (device.IsSameDevice(**it)) {
      return *it;
    }
  }
  return Common::shared_ptr<Device>();
}

// A sign above zero means the child joined this device's list, otherwise that it left. The holder
// is cleared only when it is still this device, as the child may be in another list by now.
void Device::ChildListChanged(Device& child, int32_t sign) {
  if (sign > 0) {
    child.m_listHolder = this;
  } else if (child.m_listHolder == this) {
    child.m_listHolder = nullptr;
  }
  // The child's counts cover its whole subtree, so one pass up the holder chain is enough: if
  // three devices below and including the child have a value, each holder's count for it moves by
  // three.
  for (Device* at = this; at != nullptr; at = at->m_listHolder) {
    at->m_valueCounts.AddAll(child.m_valueCounts, sign);
  }
}

void Device::pSetAttributeImpl(const Attribute& attribute) {
  const AttributeValue* held = FindValue(attribute.first);
  // Setting an equal value must not raise the version or count as a change. The address test
  // catches a caller that passes the very value held here.
  if (held != nullptr && (held == &attribute.second || held->SameAs(attribute.second))) return;
  // Ahead of the store, because the digest of the old attributes can no longer be taken
  // afterwards; the indexes follow it, because they read the new value.
  AttributesChanging();
  pStore(attribute);
  ++m_attributeVersion;
  AttributesChanged();
  if (const int slot = IndexedValues::Slot(attribute.first); slot >= 0) {
    ReindexValue(slot);
  } else if (attribute.first == ATTR_NAME_UNIQUE_ID) {
    ReindexUniqueId();
  }
}

void Device::pRemoveAttributeImpl(const Common::string& name) {
  if (FindValue(name) == nullptr) return;
  AttributesChanging();
  pErase(name);
  ++m_attributeVersion;
  AttributesChanged();
  if (const int slot = IndexedValues::Slot(name); slot >= 0) {
    ReindexValue(slot);
  } else if (name == ATTR_NAME_UNIQUE_ID) {
    ReindexUniqueId();
  }
}

// A wholesale replacement does not tell which names changed, so every slot and the unique id are
// derived again.
void Device::pAttributesReplaced() {
  ++m_attributeVersion;
  AttributesChanged();
  Reindex();
}

void Device::Reindex() {
  for (int slot = 0; slot < IndexedValues::kSlots; ++slot) ReindexValue(slot);
  ReindexUniqueId();
}

void Device::ReindexValue(int slot) {
  const AttributeValue* found = FindValue(IndexedValues::kNames[slot]);
  int32_t number = IndexedValues::kNoValue;
  if (found != nullptr) {
    const Common::string text = found->ToString();
    // When the text is unchanged the number already held is used again, which saves interning it.
    const bool same = m_values[slot] != IndexedValues::kNoValue && text == m_valueTexts[slot];
    number = same ? m_values[slot] : IndexedValues::Intern(slot, text);
    m_valueTexts[slot] = text;
  } else {
    m_valueTexts[slot].Clear();
  }
  if (number != m_values[slot]) {
    // Keeps the counts of this device and of each list holder above it in step: going from number
    // 4 to 9 takes one from 4 and adds one to 9 at each level. Either number may be kNoValue, when
    // the attribute appears or goes.
    for (Device* at = this; at != nullptr; at = at->m_listHolder) {
      at->m_valueCounts.Add(m_values[slot], -1);
      at->m_valueCounts.Add(number, 1);
    }
    m_values[slot] = number;
  }
}

void Device::ReindexUniqueId() {
  const AttributeValue* id = FindValue(ATTR_NAME_UNIQUE_ID);
  if (id != nullptr) {
    const Common::string text = id->ToString();
    // The flag, not an empty text, tells whether there is an entry, since an id may itself be
    // empty.
    if (!m_indexedById || !(text == m_indexedId)) {
      // A null old text means that no entry is there yet, and a null new text below means that the
      // entry just goes.
      UniqueIds::Change(*this, m_indexedById ? &m_indexedId : nullptr, &text);
      m_indexedById = true;
      m_indexedId = text;
    }
  } else if (m_indexedById) {
    UniqueIds::Change(*this, &m_indexedId, nullptr);
    m_indexedById = false;
    m_indexedId.Clear();
  }
}

void Device::SetInTree(Device& device, bool inTree) {
  // Relies on a subtree agreeing with its top: when the top already has the wanted state, the
  // devices below are not looked at.
  if (device.m_inTree == inTree) return;
  device.m_inTree = inTree;
  for (DeviceList::iterator it = device.ChildrenBegin(); it != device.ChildrenEnd(); ++it) SetInTree(**it, inTree);
}

void Device::AttachTo(Device& parent, const Common::shared_ptr<Device>& owner) {
  // The parent link does not own: a child never keeps its parent alive, so DetachTree or Unlink
  // has to clear the link before the parent goes.
  m_parent = &parent;
  m_selfCount = owner.CountCell();
}

// Answers true only when the device became a new child. A device found again is merged into the
// child already there and answers false, as do a withheld change and a parent that takes no
// children.
bool Device::AddDevice(Common::shared_ptr<Device> device) {
  DeviceLock lock(*this);
  if (WithholdsChange("adds a device to the tree")) return false;
  const Common::shared_ptr<Device> kept = FindSameChild(*device);
  uint64_t foundKey = kNotFound;
  const bool found = FoundKeyBelow(*this, foundKey);
  if (kept.Get() != nullptr) {
    DeviceLock keptLock(*kept);
    if (found) kept->m_foundKey = foundKey;
    // A child marked stale becomes present again here, which changes the tree as readers see it
    // even though no link moves.
    if (kept->m_stale) {
      TreeChanged();
    }
    kept->m_stale = false;
    kept->UpdateFrom(device);
    const FoundAgain rule = kept->AttributesFoundAgain();
    // A set that reads the same is left alone: replacing it would change
    // nothing a reader sees, yet count as a change. One replaced within a
    // re-enumeration gets the rest of its attributes from the reads that
    // follow: it is compared with what it was when the re-enumeration ends.
    if (rule == FoundAgain::kOverlay) {
      // Overlaying keeps attributes that the new find does not mention; the other rules clear
      // first, so that such attributes disappear.
      device->PublishTo(*kept);
    } else if (!kept->SameAttributesAs(*device, ATTR_NAME_UNIQUE_ID)) {
      kept->Clear();
      device->PublishTo(*kept);
    }
    // Private attributes are cleared only under kReplaceAll; under the other rules the new ones
    // are laid over the old.
    if (rule == FoundAgain::kReplaceAll && !kept->SamePrivateAttributesAs(*device)) {
      kept->ClearPrivateAttributes();
    }
    device->PublishPrivateTo(*kept);
    // The find was not linked when its attributes were made, so publishing or clearing may have
    // disturbed the id; it is put back from the kept child's own parent chain.
    kept->SetAttribute(Attribute(ATTR_NAME_UNIQUE_ID, kept->GetUniqueId()));
    return false;
  }

  DeviceLock newLock(*device);
  if (found) device->m_foundKey = foundKey;
  // A parent that takes no child (a leaf) must not become the parent link
  // of a device it does not own: the link would outlive it.
  if (!AddChild(device)) {
    return false;
  }
  if (device->m_sharesParentLock) {
    device->m_mutex = m_mutex;
  }
  device->m_stale = false;
  // Cleared before the id is asked for below: a detached device answers its stored id instead of
  // building one.
  device->m_detached = false;
  device->AttachTo(*this, device);
  SetInTree(*device, m_inTree);
  TreeChanged();
  Changed();
  // Last, because the id is built from the parent chain that AttachTo has just completed.
  device->SetAttribute(Attribute(ATTR_NAME_UNIQUE_ID, device->GetUniqueId()));
  return true;
}

// This device is the parent and the argument is the one placed below it. Only the lock and the
// upward links are set; child lists, tree state and change counts are left as they are.
void Device::LinkBelow(const Common::shared_ptr<Device>& owner) {
  DeviceLock lock(*this);
  Device& device = *owner;
  if (device.m_sharesParentLock) device.m_mutex = m_mutex;
  device.AttachTo(*this, owner);
}

// Drops only the upward links, after which GetSelf answers null. Unlike DetachTree it marks
// nothing as stale or detached.
void Device::Unlink() {
  DeviceLock lock(*this);
  m_parent = nullptr;
  m_selfCount = nullptr;
}

DeviceList::iterator Device::RemoveDevice(Common::shared_ptr<Device> device) {
  DeviceLock lock(*this);
  DeviceLock childLock(*device);
  // Read before DetachTree clears the flag, as NoteChange must know whether the removed device was
  // in the tree.
  const bool shown = device->m_inTree;
  if (device->m_parent == this) {
    DetachTree(*device);
  }
  TreeChanged();
  NoteChange(shown);
  return RemoveChild(device);
}

void Device::DetachTree(Device& device) {
  TreeChanged();
  device.m_inTree = false;
  device.m_parent = nullptr;
  device.m_selfCount = nullptr;
  // Stale makes Perform and IsPresent treat the device as gone for those who still hold it;
  // detached makes GetUniqueId answer the stored attribute.
  device.m_stale = true;
  device.m_detached = true;
  // Devices that link each other would otherwise keep each other alive.
  while (!device.m_associations.IsEmpty()) device.ReleaseAssociation(device.m_associations.Begin());
  // ReleaseAssociation leaves the digest alone, so the one kept would still describe the
  // associations just dropped.
  device.m_associationsDigestKnown = false;
  // Children stay in the child list but lose their own parent links, so a held subtree can still
  // be walked downwards.
  for (DeviceList::iterator it = device.ChildrenBegin(); it != device.ChildrenEnd(); ++it) {
    DetachTree(**it);
  }
}

OperationList::iterator Device::OperationsBegin() {
  DeviceLock lock(*this);
  EnsureWriteOperationsListed();
  return m_available.Begin();
}

OperationList::iterator Device::OperationsEnd() {
  DeviceLock lock(*this);
  return m_available.End();
}

bool Device::HasOperation(const Common::string& name) { return GetOperation(name).Get() != nullptr; }

Common::shared_ptr<DeviceOperation> Device::GetOperation(const Common::string& name) {
  DeviceLock lock(*this);
  EnsureWriteOperationsListed();
  for (OperationList::iterator it = m_available.Begin(); it != m_available.End(); ++it) {
    if ((*it)->Name() == name) {
      return *it;
    }
  }
  return Common::shared_ptr<DeviceOperation>();
}

void Device::EnsureWriteOperationsListed() {
  DeviceLock lock(*this);
  if (m_operationsDirty) {
    // The plain predicate admits every write operation, so a listing started by a reader is
    // complete.
    ReenumeratePredicate everything;
    ListWriteOperations(everything);
  }
}

void Device::ListWriteOperations(ReenumeratePredicate& predicate) {
  DeviceLock lock(*this);
  if (!m_operationsDirty) {
    return;
  }
  // Cleared before the walk: a filter that reads this device's lists must
  // not start the listing again.
  m_operationsDirty = false;
  // The lists are whole once this ends: compared with what they were
  // before the re-enumeration that rebuilt them (or before this listing).
  BeginListsRebuild();
  // A destructor closes the rebuild on each way out, including the early return for a device
  // without a registry and an exception from a filter.
  struct Whole {
    Device& device;
    ~Whole() { device.EndListsRebuild(); }
  } whole{*this};
  OperationRegistry* registry = dynamic_cast<OperationRegistry*>(this);
  if (registry == nullptr) {
    return;
  }
  const Common::shared_ptr<Device> self = GetSelf();
  for (OperationList::iterator it = registry->OperationsBegin(); it != registry->OperationsEnd(); ++it) {
    const Common::shared_ptr<DeviceOperation>& operation = *it;
    // This listing adds write operations only; others in the registry are passed over.
    if (operation->Type() != DeviceOperation::TYPE_WRITE) {
      continue;
    }
    const Common::string& name = operation->Name();
    // An operation the predicate turns down appears in neither list, unlike one its filter
    // rejects, which is listed as unavailable with the reason.
    if (!predicate.ShouldListWriteOperation(self, name)) {
      continue;
    }
    FilterReturn verdict = operation->Filter()->Apply(self);
    if (verdict.IsAvailable()) {
      // The list shares the registry's own operation object, so leftovers of an earlier use are
      // wiped before it is offered.
      operation->ClearArguments();
      operation->SetContext(ReenumerationContext::Default());
      m_available.PushBack(operation);
    } else {
      AddUnavailableEntry(name, verdict);
    }
  }
}

void Device::AddUnavailableEntry(const Common::string& operation, FilterReturn& reason) {
  reason.SetAttribute(Attribute(OperationReturn::ATTR_NAME_OPERATION_NAME, operation));
  // Copies just the attributes out of the verdict, so the entry outlives it. The name is set on
  // the verdict first and therefore travels with the copy.
  m_unavailable.PushBack(Common::shared_ptr<AttributeSource>(new AttributeSource(reason)));
}

// Builds an independent copy of the subtree, without associations. Where Clone answers null, that
// device and everything below it are left out; at the top the answer itself is null. The top copy
// has no parent, so its GetSelf answers null.
Common::shared_ptr<Device> Device::CloneTree() {
  DeviceLock lock(*this);
  Common::shared_ptr<Device> copy = Clone();
  if (copy.Get() == nullptr) {
    return copy;
  }
  copy->m_parent = nullptr;
  copy->m_selfCount = nullptr;
  copy->m_associations = AssociationList();
  // Clone may have brought along the original's children; they are taken out so that only their
  // copies, added below, remain.
  while (copy->ChildrenBegin() != copy->ChildrenEnd()) {
    copy->RemoveChild(*copy->ChildrenBegin());
  }
  const std::vector<Common::shared_ptr<Device>> children = ChildrenOf(*this);
  for (auto it = children.begin(); it != children.end(); ++it) {
    Common::shared_ptr<Device> child = (*it)->CloneTree();
    if (child.Get() != nullptr) {
      // The parent link is set by hand because AddChild is called directly, without the merging,
      // id and change handling of AddDevice.
      child->AttachTo(*copy, child);
      if (child->m_sharesParentLock) {
        child->m_mutex = copy->m_mutex;
      }
      copy->AddChild(child);
    }
  }
  return copy;
}

// The owning pointers keep each child alive even when it leaves the list while the caller works
// through the copy.
std::vector<Common::shared_ptr<Device>> Device::ChildrenOf(Device& device) {
  std::vector<Common::shared_ptr<Device>> children;
  for (DeviceList::iterator it = device.ChildrenBegin(); it != device.ChildrenEnd(); ++it) {
    children.push_back(*it);
  }
  return children;
}

Device::ReenumeratePredicate::~ReenumeratePredicate() {}

// The defaults from here on describe a full re-enumeration; Refresh and Reset narrow it by
// overriding single questions.
bool Device::ReenumeratePredicate::ShouldAssociate(const Common::shared_ptr<Device>&, const Common::string&) {
  return true;
}

bool Device::ReenumeratePredicate::ShouldDiscover(const Common::shared_ptr<Device>&, const Common::string&) {
  return true;
}

bool Device::ReenumeratePredicate::ShouldRead(const Common::shared_ptr<Device>&, const Common::string&) {
  return true;
}

bool Device::ReenumeratePredicate::ShouldDescend(const Common::shared_ptr<Device>&) { return true; }

// Asked the other way round from its neighbours: false means that write operations are not
// skipped.
bool Device::ReenumeratePredicate::ShouldSkipWriteOperations() { return false; }

bool Device::ReenumeratePredicate::ShouldListWriteOperation(const Common::shared_ptr<Device>&,
                                                            const Common::string&) {
  return true;
}

bool Device::ReenumeratePredicate::ShouldExpireChildren(const Common::shared_ptr<Device>&) { return true; }

bool Device::ReenumeratePredicate::ShouldExpireChild(const Common::shared_ptr<Device>&,
                                                     const Common::shared_ptr<Device>&) {
  return true;
}

bool Device::ReenumeratePredicate::ShouldKeepChild(const Common::shared_ptr<Device>&,
                                                   const Common::shared_ptr<Device>&,
                                                   const std::vector<Common::string>&) {
  // No exemption by default; an override has to answer true for a child to be kept.
  return false;
}

}  // namespace Core
