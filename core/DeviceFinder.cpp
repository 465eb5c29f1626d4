#include "core/DeviceFinder.h"

#include "core/Device.h"

namespace Core {

DeviceFinder::DeviceFinder(const Common::shared_ptr<Device>& start) : m_start(start) {}

DeviceFinder::~DeviceFinder() {}

void DeviceFinder::AddAttribute(const Attribute& attribute) { m_attributes.Insert(attribute); }

void DeviceFinder::AddOperation(const Common::string& name) { m_operations.PushBack(name); }

void DeviceFinder::AddAssociation(const Common::string& name) { m_associations.PushBack(name); }

void DeviceFinder::AddFilter(const Common::shared_ptr<Filter>& filter) { m_filters.PushBack(filter); }

bool DeviceFinder::Matches(const Common::shared_ptr<Device>& device) {
  size_t passed = 0;
  for (AttributeMap::const_iterator it = m_attributes.Begin(); it != m_attributes.End(); ++it) {
    if (device->HasAttribute(it->first) && device->GetValueString(it->first) == it->second) {
      ++passed;
    }
  }
  if (passed != m_attributes.Size()) {
    return false;
  }

  passed = 0;
  for (auto it = m_operations.Begin(); it != m_operations.End(); ++it) {
    if (device->HasOperation(*it)) {
      ++passed;
    }
  }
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

void DeviceFinder::Find(DeviceList& result, int32_t direction) {
  if (m_start.Get() != nullptr) {
    pFindImpl(m_start, result, direction);
  }
}

Common::shared_ptr<Device> DeviceFinder::FindFirst(int32_t direction) {
  return m_start.Get() != nullptr ? FindFirstFrom(m_start, direction) : Common::shared_ptr<Device>();
}

void DeviceFinder::pFindImpl(const Common::shared_ptr<Device>& device, DeviceList& result,
                             int32_t direction) {
  if (!device->IsPresent()) {
    return;
  }
  if (Matches(device)) {
    result.PushBack(device);
  }
  FindNext(device, result, direction);
}

void DeviceFinder::FindNext(const Common::shared_ptr<Device>& device, DeviceList& result, int32_t direction) {
  if (direction == DIRECTION_UP) {
    Common::shared_ptr<Device> parent = device->GetParent();
    if (parent.Get() != nullptr) {
      pFindImpl(parent, result, direction);
    }
  } else if (direction == DIRECTION_DOWN) {
    // A copy of the child list: a filter may run operations that change it.
    DeviceList children;
    for (DeviceList::iterator it = device->ChildrenBegin(); it != device->ChildrenEnd(); ++it) {
      children.PushBack(*it);
    }
    for (DeviceList::iterator it = children.Begin(); it != children.End(); ++it) {
      pFindImpl(*it, result, direction);
    }
  }
}

Common::shared_ptr<Device> DeviceFinder::FindFirstFrom(const Common::shared_ptr<Device>& device,
                                                       int32_t direction) {
  if (!device->IsPresent()) {
    return Common::shared_ptr<Device>();
  }
  if (Matches(device)) {
    return device;
  }
  if (direction == DIRECTION_UP) {
    Common::shared_ptr<Device> parent = device->GetParent();
    return parent.Get() != nullptr ? FindFirstFrom(parent, direction) : parent;
  }
  if (direction == DIRECTION_DOWN) {
    DeviceList children;
    for (DeviceList::iterator it = device->ChildrenBegin(); it != device->ChildrenEnd(); ++it) {
      children.PushBack(*it);
    }
    for (DeviceList::iterator it = children.Begin(); it != children.End(); ++it) {
      Common::shared_ptr<Device> found = FindFirstFrom(*it, direction);
      if (found.Get() != nullptr) {
        return found;
      }
    }
  }
  return Common::shared_ptr<Device>();
}

DeletedDeviceFinder::DeletedDeviceFinder(const Common::shared_ptr<Device>& start) : DeviceFinder(start) {}

void DeletedDeviceFinder::pFindImpl(const Common::shared_ptr<Device>& device, DeviceList& result,
                                    int32_t direction) {
  if (Matches(device)) {
    result.PushBack(device);
  }
  FindNext(device, result, direction);
}

}  // namespace Core
