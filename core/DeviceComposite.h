#pragma once

#include "core/Device.h"

namespace Core {

// A device with an ordered list of children, which the list owns. Every child
// in the list has its parent link set to this composite. When the composite
// is destroyed, every device below it that someone else still holds is
// detached (see Device).
class DeviceComposite : public Device {
 public:
  DeviceComposite();
  // Copies the Device part; starts with no children.
  DeviceComposite(const DeviceComposite& other);
  ~DeviceComposite() override;

  // None of these takes a lock: callers hold the composite's.
  DeviceList::iterator ChildrenBegin() override;
  DeviceList::iterator ChildrenEnd() override;
  // Appends and answers true.
  bool AddChild(Common::shared_ptr<Device> device) override;
  // Erases the entry holding the same object; answers the position after
  // it, or the end when the device is not a child.
  DeviceList::iterator RemoveChild(Common::shared_ptr<Device> device) override;
  bool OrderChildren() override;
  // Children are mostly rediscovered in the order of the list: the search
  // starts after the child found last and wraps around.
  Common::shared_ptr<Device> FindSameChild(const Device& device) override;

 private:
  DeviceList m_children;
  // The child after the one found last (the end for the last child), when
  // m_hasNextToMatch: erasing a child forgets it.
  DeviceList::iterator m_nextToMatch;
  bool m_hasNextToMatch;
};

}  // namespace Core
