/*
 * Keeps a name-ordered map of boxed values and tells subclasses about its changes through a pair
 * of hooks. Assignment, clearing, setting and removing share one pattern: return early when the
 * write would alter nothing, else call pPrivateAttributesChanging, edit the map, then call
 * pPrivateAttributesChanged. An override therefore sees the old set in the first hook and the new
 * set in the second. Whether a value differs is decided by SameBox, for a single write as for a
 * comparison of whole sets.
 */
#include "core/PrivateAttributeSource.h"

#include "core/PassMemo.h"

namespace Core {

namespace {

typedef Common::map<unsigned short, unsigned short> ShortNumberMap;

// Equal boxes (Common::Any's ==), or two maps of 16-bit numbers with the
// same entries in the same order, which that operator counts equal only to
// themselves.
bool SameBox(const Common::Any& a, const Common::Any& b) {
  if (a == b) return true;
  // A null from either cast means the box is not such a map, and boxes that failed == above then
  // count as different.
  const ShortNumberMap* mine = Common::AnyCast<ShortNumberMap>(a);
  const ShortNumberMap* theirs = Common::AnyCast<ShortNumberMap>(b);
  // Equal sizes let the loop below advance y without testing it against its own end.
  if (mine == nullptr || theirs == nullptr || mine->Size() != theirs->Size()) return false;
  for (ShortNumberMap::const_iterator x = mine->Begin(), y = theirs->Begin(); x != mine->End(); ++x, ++y) {
    if (x->first != y->first || x->second != y->second) return false;
  }
  return true;
}

}  // namespace

PrivateAttributeSubscriber::~PrivateAttributeSubscriber() {}

PrivateAttributeSource::PrivateAttributeSource() {}

PrivateAttributeSource::PrivateAttributeSource(const PrivateAttributeSource& other)
    : PrivateAttributeSubscriber(), m_attributes(other.m_attributes) {}

PrivateAttributeSource::~PrivateAttributeSource() {}

PrivateAttributeSource& PrivateAttributeSource::operator=(const PrivateAttributeSource& other) {
  // Assigning an equal set calls neither hook, so the state generation stays where it is.
  if (this == &other || SamePrivateAttributesAs(other)) return *this;
  pPrivateAttributesChanging();
  m_attributes = other.m_attributes;
  pPrivateAttributesChanged();
  return *this;
}

bool PrivateAttributeSource::SamePrivateAttributesAs(const PrivateAttributeSource& other) const {
  PrivateAttributeMap::const_iterator a = m_attributes.Begin();
  PrivateAttributeMap::const_iterator b = other.m_attributes.Begin();
  for (; a != m_attributes.End() && b != other.m_attributes.End(); ++a, ++b) {
    if (!(a->first == b->first) || !SameBox(a->second, b->second)) return false;
  }
  // Both walks must have ended: {a, b} against {a} leaves the loop after one step with b still to
  // come, which makes the sets different.
  return a == m_attributes.End() && b == other.m_attributes.End();
}

bool PrivateAttributeSource::HasPrivateAttribute(const Common::string& name) const {
  return m_attributes.Find(name) != m_attributes.End();
}

bool PrivateAttributeSource::HasPrivateAttributeValue(const Common::string& name,
                                                      const Common::string& text) const {
  PrivateAttributeMap::const_iterator found = m_attributes.Find(name);
  return found != m_attributes.End() && found->second.ToString() == text;
}

Common::Any PrivateAttributeSource::GetPrivateAttribute(const Common::string& name) const {
  PrivateAttributeMap::const_iterator found = m_attributes.Find(name);
  return found != m_attributes.End() ? found->second : Common::Any();
}

void PrivateAttributeSource::ClearPrivateAttributes() {
  if (m_attributes.IsEmpty()) return;
  pPrivateAttributesChanging();
  m_attributes.Clear();
  pPrivateAttributesChanged();
}

void PrivateAttributeSource::PublishPrivateTo(PrivateAttributeSubscriber& subscriber) const {
  // The walk goes over a copy, so a subscriber that changes this source while it is being called
  // cannot invalidate the iterator.
  const PrivateAttributeMap attributes(m_attributes);
  for (PrivateAttributeMap::const_iterator it = attributes.Begin(); it != attributes.End(); ++it) {
    subscriber.SetPrivateAttribute(*it);
  }
}

void PrivateAttributeSource::pSetPrivateAttributeImpl(const PrivateAttribute& attribute) {
  // The iterator is taken before the first hook and used after it, so an override of
  // pPrivateAttributesChanging must leave the map alone.
  PrivateAttributeMap::iterator found = m_attributes.Find(attribute.first);
  // The same value, of the same type, changes nothing.
  if (found != m_attributes.End() && SameBox(found->second, attribute.second)) return;
  pPrivateAttributesChanging();
  if (found != m_attributes.End()) {
    found->second = attribute.second;
  } else {
    m_attributes.Insert(attribute);
  }
  pPrivateAttributesChanged();
}

void PrivateAttributeSource::pRemovePrivateAttributeImpl(const Common::string& name) {
  // An unknown name returns before the hooks, so removing it twice counts as one change.
  if (m_attributes.Find(name) == m_attributes.End()) return;
  pPrivateAttributesChanging();
  m_attributes.Erase(name);
  pPrivateAttributesChanged();
}

void PrivateAttributeSource::pPrivateAttributesChanging() {}

void PrivateAttributeSource::pPrivateAttributesChanged() { StateChanged(); }

PrivateAttributePublisher::~PrivateAttributePublisher() {}

}  // namespace Core
