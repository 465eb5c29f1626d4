/*
 * Gathers search criteria, then tests devices against them while going up or down the tree. A
 * search down that wants a unique id tries the index first; otherwise PrepareWalk picks one
 * indexed value to steer by and the recursion starts. Each device reached is reported to Seen or
 * Skipped, which lower the count in m_walk, and Enters reads that count to refuse children that
 * cannot matter. m_walk belongs to a single search, so PrepareWalk has to run before every walk.
 */
#include "core/DeviceFinder.h"

#include <algorithm>

#include "core/Device.h"
#include "core/DeviceIndex.h"

namespace Core {

DeviceFinder::DeviceFinder(const Common::shared_ptr<Device>& start)
    : m_start(start), m_wantsUniqueId(false), m_walk{-1, IndexedValues::kNoValue, 0, false} {}

DeviceFinder::~DeviceFinder() {}

void DeviceFinder::AddAttribute(const Attribute& attribute) {
  const Common::string& name = attribute.first;
  const Common::string text = attribute.second.ToString();
  const int slot = IndexedValues::Slot(name);
  const Wanted wanted{name, text, slot,
                      slot >= 0 ? IndexedValues::Find(slot, text) : IndexedValues::kNoValue};
  // A later unique id replaces the earlier one, just as SortWanted keeps the last value of a name,
  // so the index lookup and Matches want the same text.
  if (name == Device::ATTR_NAME_UNIQUE_ID) {
    m_wantsUniqueId = true;
    m_wantedUniqueId = text;
  }
  // Put in name order once, before the first use: a request may want very
  // many names, each placed in turn would cost time that grows as their
  // square.
  if (!m_wanted.empty() && !(m_wanted.back().name < name)) m_wantedSorted = false;
  m_wanted.push_back(wanted);
}

void DeviceFinder::SortWanted() {
  if (m_wantedSorted) return;
  m_wantedSorted = true;
  // The sort must be stable: entries of one name stay in the order they were added, which is what
  // makes the last of them the value given last.
  std::stable_sort(m_wanted.begin(), m_wanted.end(),
                   [](const Wanted& x, const Wanted& y) { return x.name < y.name; });
  // One entry per name: the value given last.
  auto kept = m_wanted.begin();
  // Compacts in place. Adding B=1, A=2, B=3 sorts to A=2, B=1, B=3; B=1 is passed over because its
  // neighbour has the same name, B=3 moves into its place, and the erase drops the leftover third
  // entry.
  for (auto it = m_wanted.begin(); it != m_wanted.end(); ++it) {
    const auto next = it + 1;
    if (next != m_wanted.end() && next->name == it->name) continue;
    if (kept != it) *kept = std::move(*it);
    ++kept;
  }
  m_wanted.erase(kept, m_wanted.end());
}

void DeviceFinder::AddOperation(const Common::string& name) { m_operations.PushBack(name); }

void DeviceFinder::AddAssociation(const Common::string& name) { m_associations.PushBack(name); }

void DeviceFinder::AddFilter(const Common::shared_ptr<Filter>& filter) { m_filters.PushBack(filter); }

// A number once given stays the same, so only an unknown one is looked up again. This lets a
// finder that was set up before a device took the value still match it later.
int32_t DeviceFinder::Known(Wanted& wanted) {
  if (wanted.value == IndexedValues::kUnknownValue)
    wanted.value = IndexedValues::Find(wanted.slot, wanted.text);
  return wanted.value;
}

bool DeviceFinder::Matches(const Common::shared_ptr<Device>& device) {
  SortWanted();
  // While attributes are assumed (core/AssumedAttributes.h) the index holds
  // what the devices hold, not what is assumed: every value is asked.
  const bool assuming = AttributeSource::Assuming();
  for (Wanted& wanted : m_wanted) {
    if (wanted.slot >= 0 && !assuming) {
      // A device without the attribute has kNoValue (-1) and a text without a number is
      // kUnknownValue (-2), so the two differ and the device is refused.
      if (device->IndexedValue(wanted.slot) != Known(wanted)) return false;
      continue;
    }
    const AttributeValue* value = device->FindValue(wanted.name);
    if (value == nullptr || !value->EqualsText(wanted.text)) return false;
  }

  // The other groups may have effects (listing write operations, say), so
  // each is evaluated in full.
  size_t passed = 0;
  for (auto it = m_operations.Begin(); it != m_operations.End(); ++it) {
    if (device->HasOperation(*it)) {
      ++passed;
    }
  }
  // Each name that is available counts once, so the group passes only when all did; an empty list
  // passes as 0 of 0.
  if (passed != m_operations.Size()) {
    return false;
  }

  passed = 0;
  for (auto it = m_filters.Begin(); it != m_filters.End(); ++it) {
    if ((*it)->Apply(device).IsAvailable()) {
      ++passed;
    }
  }
  if (passed != m_filters.Size()) {
    return false;
  }

  passed = 0;
  for (auto it = m_associations.Begin(); it != m_associations.End(); ++it) {
    if (device->HasAssociation(*it)) {
      ++passed;
    }
  }
  return passed == m_associations.Size();
}

void DeviceFinder::PrepareWalk() {
  SortWanted();
  m_walk = Walk{-1, IndexedValues::kNoValue, 0, false};
  // The wanted value fewest devices below the start have. One that no
  // device holds has none below it, and no device passes the attributes
  // while it is wanted, so no filter or operation changes the tree on the
  // way.
  for (Wanted& wanted : m_wanted) {
    if (wanted.slot < 0 || AttributeSource::Assuming()) continue;
    // The count takes in the start device and stale devices too. With 40 devices of the wanted
    // type and 3 of the wanted status, the walk steers by the status and unseen starts at 3. A tie
    // keeps the attribute that comes first in name order.
    const uint32_t count = m_start->SubtreeCountOf(Known(wanted));
    if (m_walk.slot < 0 || count < m_walk.unseen) {
      m_walk.slot = wanted.slot;
      m_walk.value = wanted.value;
      m_walk.unseen = count;
    }
  }
  // The count is taken before the walk, so it can end the walk only when no criterion may change
  // the tree on the way.
  m_walk.endsEarly = m_walk.slot >= 0 && !MayChangeTree();
}

bool DeviceFinder::Enters(Device& child) {
  if (m_walk.Done()) return false;
  // Without an indexed criterion there is nothing to steer by, and every child is entered.
  return m_walk.slot < 0 || child.SubtreeCountOf(m_walk.value) != 0;
}

void DeviceFinder::Seen(const Device& device) {
  // A walk up meets ancestors that the count below the start does not include; the test for zero
  // keeps the unsigned count from wrapping there.
  if (m_walk.slot >= 0 && device.IndexedValue(m_walk.slot) == m_walk.value && m_walk.unseen > 0) {
    --m_walk.unseen;
  }
}

// The counts include stale devices, so a subtree left out has to be taken off, or unseen would
// stay above zero and the walk could not end early. With 5 unseen and 2 in the skipped subtree, 3
// remain; the result stops at zero.
void DeviceFinder::Skipped(const Device& device) {
  if (m_walk.slot < 0) return;
  const uint32_t skipped = device.SubtreeCountOf(m_walk.value);
  m_walk.unseen = skipped < m_walk.unseen ? m_walk.unseen - skipped : 0;
}

bool DeviceFinder::FindByUniqueId(Common::shared_ptr<Device>& found) {
  std::vector<Device*> holders;
  UniqueIds::Find(m_wantedUniqueId, holders);
  Device* reached = nullptr;
  for (Device* holder : holders) {
    // Reached by the walk: at or below the start, every device on the way
    // present.
    bool present = true;
    Device* at = holder;
    // Climbs from the holder to the start. Running out of holders (null) means the device lies
    // outside the start's subtree, in a copy of the tree for example. The start itself is not
    // tested in the loop, hence the separate test after it.
    for (; at != nullptr && at != m_start.Get(); at = at->ListHolder()) {
      present = present && at->IsPresentUnlocked();
    }
    if (at == nullptr || !present || !m_start->IsPresentUnlocked()) continue;
    // A second reachable holder makes the answer depend on walk order and, for Find, on both being
    // listed, so the walk takes over.
    if (reached != nullptr) return false;
    reached = holder;
  }
  found = Common::shared_ptr<Device>();
  // True with an empty pointer is a definite answer: no device that the walk could reach has the
  // id, and the callers do not walk.
  if (reached == nullptr) return true;
  const Common::shared_ptr<Device> device = reached == m_start.Get() ? m_start : reached->GetSelf();
  // A device that cannot hand out its own pointer is left to the walk, which gets the pointer from
  // the child list.
  if (device.Get() != reached) return false;
  // The id alone is not enough: the remaining criteria still have to pass.
  if (Matches(device)) found = device;
  return true;
}

void DeviceFinder::Find(DeviceList& result, int32_t direction) {
  if (m_start.Get() == nullptr) {
    return;
  }
  Common::shared_ptr<Device> found;
  // The lookup leaves out stale devices, so a finder that collects through them has to walk.
  // FindFirst needs no such test, because its walk skips stale devices in every finder.
  if (direction == DIRECTION_DOWN && m_wantsUniqueId && !m_throughStale && FindByUniqueId(found)) {
    if (found.Get() != nullptr) result.PushBack(found);
    return;
  }
  PrepareWalk();
  pFindImpl(m_start, result, direction);
}

Common::shared_ptr<Device> DeviceFinder::FindFirst(int32_t direction) {
  if (m_start.Get() == nullptr) {
    return Common::shared_ptr<Device>();
  }
  Common::shared_ptr<Device> found;
  if (direction == DIRECTION_DOWN && m_wantsUniqueId && FindByUniqueId(found)) {
    return found;
  }
  PrepareWalk();
  return FindFirstFrom(m_start, direction);
}

void DeviceFinder::pFindImpl(const Common::shared_ptr<Device>& device, DeviceList& result,
                             int32_t direction) {
  if (!device->IsPresentUnlocked()) {
    Skipped(*device);
    return;
  }
  // Reported before the match and whatever its outcome, since unseen counts holders of the
  // steering value, not matches.
  Seen(*device);
  if (Matches(device)) {
    result.PushBack(device);
  }
  FindNext(device, result, direction);
}

// Goes on through the virtual pFindImpl, so a derived class's treatment of stale devices holds at
// every level of the walk.
void DeviceFinder::FindNext(const Common::shared_ptr<Device>& device, DeviceList& result, int32_t direction) {
  if (direction == DIRECTION_UP) {
    Common::shared_ptr<Device> parent = device->GetParent();
    if (parent.Get() != nullptr) {
      pFindImpl(parent, result, direction);
    }
  } else if (direction == DIRECTION_DOWN) {
    if (MayChangeTree()) {
      // A copy of the child list: a filter may run operations that change it.
      DeviceList children;
      for (DeviceList::iterator it = device->ChildrenBegin(); it != device->ChildrenEnd(); ++it) {
        children.PushBack(*it);
      }
      for (DeviceList::iterator it = children.Begin(); it != children.End(); ++it) {
        if (Enters(**it)) pFindImpl(*it, result, direction);
      }
      return;
    }
    for (DeviceList::iterator it = device->ChildrenBegin(); it != device->ChildrenEnd(); ++it) {
      if (Enters(**it)) pFindImpl(*it, result, direction);
    }
  }
}

Common::shared_ptr<Device> DeviceFinder::FindFirstFrom(const Common::shared_ptr<Device>& device,
                                                       int32_t direction) {
  if (!device->IsPresentUnlocked()) {
    Skipped(*device);
    return Common::shared_ptr<Device>();
  }
  Seen(*device);
  if (Matches(device)) {
    return device;
  }
  if (direction == DIRECTION_UP) {
    Common::shared_ptr<Device> parent = device->GetParent();
    return parent.Get() != nullptr ? FindFirstFrom(parent, direction) : parent;
  }
  if (direction == DIRECTION_DOWN) {
    DeviceList copy;
    const bool copied = MayChangeTree();
    if (copied) {
      for (DeviceList::iterator it = device->ChildrenBegin(); it != device->ChildrenEnd(); ++it) {
        copy.PushBack(*it);
      }
    }
    // Taken once before the loop: the list gone over is either a private copy or one that no
    // criterion changes.
    const DeviceList::iterator end = copied ? copy.End() : device->ChildrenEnd();
    for (DeviceList::iterator it = copied ? copy.Begin() : device->ChildrenBegin(); it != end; ++it) {
      if (!Enters(**it)) continue;
      Common::shared_ptr<Device> found = FindFirstFrom(*it, direction);
      if (found.Get() != nullptr) {
        return found;
      }
    }
  }
  return Common::shared_ptr<Device>();
}

DeletedDeviceFinder::DeletedDeviceFinder(const Common::shared_ptr<Device>& start) : DeviceFinder(start) {
  m_throughStale = true;
}

void DeletedDeviceFinder::pFindImpl(const Common::shared_ptr<Device>& device, DeviceList& result,
                                    int32_t direction) {
  // There is no presence test here, so Skipped is never needed: stale devices are in the count and
  // are seen like the others.
  Seen(*device);
  if (Matches(device)) {
    result.PushBack(device);
  }
  FindNext(device, result, direction);
}

}  // namespace Core
