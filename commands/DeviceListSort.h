#pragma once

// Ordering of a range of device pointers by a numeric attribute.

#include "common/List.h"
#include "common/SharedPtr.h"
#include "common/String.h"

namespace Core {
class Device;
}

typedef Common::list<Common::shared_ptr<Core::Device>> DeviceList;

// The comparison: the attribute's decimal text read as an unsigned 64-bit
// number (a device without the attribute, or with a text that is no number,
// counts as 0); descending 0 sorts ascending.
struct DeviceAttributeOrder {
  Common::string attributeName;
  int32_t descending = 0;

  // True when a (earlier) and b (later) are in order.
  bool InOrder(Core::Device& a, Core::Device& b) const;
};

// Sorts [first, last) in place by exchanging neighbours (a bubble sort over
// the list of one array's drives; equal values count as out of order).
void SortDeviceList(DeviceList::iterator first, DeviceList::iterator last, DeviceAttributeOrder order);
