#pragma once

#include <cstdint>
#include <vector>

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
// through them. Takes no lock of its own: used by code that holds the engine
// lock, under which the tree changes.
//
// Downward, a wanted "ATTR_NAME_UNIQUE_ID", "ATTR_NAME_TYPE" or other
// attribute that the index kept with the tree counts (core/DeviceIndex.h)
// is looked up there: a unique id goes straight to the device that holds it;
// otherwise the walk enters only subtrees that hold devices with the wanted
// value (of the wanted attribute fewest devices have) and ends when it has
// seen them all. The answers are those of the full walk, in the same order.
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
  // A walk tells these about each device it tests, and about each device
  // it does not enter because the device is not present.
  void Seen(const Device& device);
  void Skipped(const Device& device);

  // The collecting walk goes through devices that are not present.
  bool m_throughStale = false;

 private:
  // What the walk down may skip: subtrees without a device with the chosen
  // wanted value, and, when it may end early, the rest once every such
  // device was seen.
  struct Walk {
    int slot;
    int32_t value;
    uint32_t unseen;
    bool endsEarly;
    bool Done() const { return endsEarly && unseen == 0; }
  };

  Common::shared_ptr<Device> FindFirstFrom(const Common::shared_ptr<Device>& device, int32_t direction);
  // Whether the walk may enter the child; false once it is done.
  bool Enters(Device& child);
  // A criterion whose groups can change the tree while it is walked (filters
  // and operations, which may list write operations): the walk then goes over
  // a copy of each child list and does not end early.
  bool MayChangeTree() const { return !m_operations.IsEmpty() || !m_filters.IsEmpty(); }
  // The one present device at or below the start that holds the wanted
  // unique id, into found; false when the index cannot tell (several hold
  // it), and the walk must decide.
  bool FindByUniqueId(Common::shared_ptr<Device>& found);
  void PrepareWalk();
  void SortWanted();

  Common::shared_ptr<Device> m_start;
  // The wanted attributes' texts in name order, with the slot and value
  // number of the indexed ones (slot -1 for the others). A text no device
  // has held is not given a number (kUnknownValue) until one holds it.
  struct Wanted {
    Common::string name;
    Common::string text;
    int slot;
    int32_t value;
  };
  // The wanted value's number, looked up again while it has none.
  static int32_t Known(Wanted& wanted);
  std::vector<Wanted> m_wanted;
  // False while m_wanted may be out of name order or name one twice.
  bool m_wantedSorted = true;
  bool m_wantsUniqueId;
  Common::string m_wantedUniqueId;
  Walk m_walk;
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
