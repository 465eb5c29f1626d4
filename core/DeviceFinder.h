#pragma once

#include <cstdint>

#include "common/List.h"
#include "common/SharedPtr.h"
#include "common/String.h"
#include "core/AttributeValue.h"
#include "core/DeviceSubscriber.h"
#include "core/Filter.h"

namespace Core {

// Finds devices by walking the tree from a start device, up through the
// parents or down through the descendants, and testing each visited device
// against wanted attributes, available operations, filters and associations.
// Devices that are not present are skipped together with everything reached
// through them. Takes no lock of its own: used by code that holds the tree's
// locks (each device query locks that device).
class DeviceFinder {
 public:
  // Directions: the start device, then each ancestor up to the root.
  static constexpr int32_t DIRECTION_UP = 1;
  // The start device and its descendants, depth first, parents first.
  static constexpr int32_t DIRECTION_DOWN = 2;
  // Any other direction tests the start device alone.

  explicit DeviceFinder(const Common::shared_ptr<Device>& start);
  virtual ~DeviceFinder();

  // The device must have the attribute with the same text form. A name
  // already wanted keeps its place and takes the new value.
  void AddAttribute(const Attribute& attribute);
  // The device must offer the operation as available.
  void AddOperation(const Common::string& name);
  // The device must have an association of that name.
  void AddAssociation(const Common::string& name);
  // The filter must find the device available.
  void AddFilter(const Common::shared_ptr<Filter>& filter);

  // Attributes, then operations, then filters, then associations; a group
  // is evaluated in full, and only when the groups before it passed. No
  // criteria: every device matches.
  bool Matches(const Common::shared_ptr<Device>& device);
  // Appends every match in walk order (the list is not cleared first).
  void Find(DeviceList& result, int32_t direction);
  // The first match in walk order, or null; never visits devices that are
  // not present.
  Common::shared_ptr<Device> FindFirst(int32_t direction);

 protected:
  virtual void pFindImpl(const Common::shared_ptr<Device>& device, DeviceList& result, int32_t direction);

  // Collects from the device's parent (up) or children (down).
  void FindNext(const Common::shared_ptr<Device>& device, DeviceList& result, int32_t direction);

 private:
  Common::shared_ptr<Device> FindFirstFrom(const Common::shared_ptr<Device>& device, int32_t direction);

  Common::shared_ptr<Device> m_start;
  AttributeMap m_attributes;
  Common::list<Common::string> m_operations;
  Common::list<Common::string> m_associations;
  Common::list<Common::shared_ptr<Filter>> m_filters;
};

// A finder whose collecting walk also tests and walks through devices that are
// no longer present (FindFirst still skips them).
class DeletedDeviceFinder : public DeviceFinder {
 public:
  explicit DeletedDeviceFinder(const Common::shared_ptr<Device>& start);

 protected:
  void pFindImpl(const Common::shared_ptr<Device>& device, DeviceList& result, int32_t direction) override;
};

}  // namespace Core
