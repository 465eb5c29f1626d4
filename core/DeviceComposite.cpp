/*
 * Keeps the ordered child list of a device and remembers where the last successful search ended,
 * so that children looked up in list order are found at the first try. Adding, removing and
 * destroying report each change of the list through ChildListChanged. Whatever erases or reorders
 * children must also forget the remembered position.
 */
#include "core/DeviceComposite.h"

#include <algorithm>
#include <vector>

namespace Core {

DeviceComposite::DeviceComposite() : m_hasNextToMatch(false) {}

// The remembered position is not copied, as it would point into the other composite's list.
DeviceComposite::DeviceComposite(const DeviceComposite& other) : Device(other), m_hasNextToMatch(false) {}

DeviceComposite::~DeviceComposite() {
  // Children that others still hold must not keep a link to this composite.
  for (DeviceList::iterator it = m_children.Begin(); it != m_children.End(); ++it) {
    DetachTree(**it);
    ChildListChanged(**it, -1);
  }
}

DeviceList::iterator DeviceComposite::ChildrenBegin() { return m_children.Begin(); }

DeviceList::iterator DeviceComposite::ChildrenEnd() { return m_children.End(); }

bool DeviceComposite::AddChild(Common::shared_ptr<Device> device) {
  m_children.PushBack(device);
  ChildListChanged(*device, 1);
  return true;
}

DeviceList::iterator DeviceComposite::RemoveChild(Common::shared_ptr<Device> device) {
  for (DeviceList::iterator it = m_children.Begin(); it != m_children.End(); ++it) {
    if (it->Get() == device.Get()) {
      // The remembered position may be the very entry about to be erased.
      m_hasNextToMatch = false;
      const DeviceList::iterator next = m_children.Erase(it);
      ChildListChanged(*device, -1);
      return next;
    }
  }
  return m_children.End();
}

bool DeviceComposite::OrderChildren() {
  // Mostly in order already: a pass finds the children as it found them.
  uint64_t last = 0;
  bool ordered = true;
  for (DeviceList::iterator it = m_children.Begin(); ordered && it != m_children.End(); ++it) {
    // Equal keys count as ordered. Keys 3, 5, 4 stop the loop at the third child, as 4 is below 5.
    ordered = (*it)->FoundKey() >= last;
    last = (*it)->FoundKey();
  }
  if (ordered) return false;
  std::vector<Common::shared_ptr<Device>> children;
  for (DeviceList::iterator it = m_children.Begin(); it != m_children.End(); ++it) children.push_back(*it);
  // Stable, so children with equal keys keep their relative order.
  std::stable_sort(children.begin(), children.end(),
                   [](const Common::shared_ptr<Device>& a, const Common::shared_ptr<Device>& b) {
                     return a->FoundKey() < b->FoundKey();
                   });
  // The same entries, each holding another child: no count changes.
  size_t at = 0;
  for (DeviceList::iterator it = m_children.Begin(); it != m_children.End(); ++it) *it = children[at++];
  m_hasNextToMatch = false;
  return true;
}

Common::shared_ptr<Device> DeviceComposite::FindSameChild(const Device& device) {
  // With children A, B, C, D and B found last, the search asks C and D here, then A and B in the
  // second loop.
  const DeviceList::iterator start = m_hasNextToMatch ? m_nextToMatch : m_children.Begin();
  for (DeviceList::iterator it = start; it != m_children.End(); ++it) {
    if (device.IsSameDevice(**it)) {
      m_nextToMatch = it;
      ++m_nextToMatch;
      m_hasNextToMatch = true;
      return *it;
    }
  }
  for (DeviceList::iterator it = m_children.Begin(); it != start; ++it) {
    if (device.IsSameDevice(**it)) {
      m_nextToMatch = it;
      ++m_nextToMatch;
      m_hasNextToMatch = true;
      return *it;
    }
  }
  // A failed search leaves the remembered position as it was.
  return Common::shared_ptr<Device>();
}

}  // namespace Core
