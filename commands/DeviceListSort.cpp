/*
 * Sorts a device list by swapping the shared pointers in neighbouring nodes; both attribute values
 * are parsed afresh for each comparison.
 */
#include "commands/DeviceListSort.h"

#include <cerrno>
#include <cstdlib>

#include "core/Device.h"

namespace {

uint64_t ValueOf(Core::Device& device, const Common::string& name) {
  if (!device.HasAttribute(name)) return 0;
  const Common::string text = device.GetValueString(name);
  const char* begin = text.CStr();
  // strtoull would accept blanks and signs, turning -1 into the largest 64-bit value, so the text
  // must start with a digit.
  if (text.IsEmpty() || *begin < '0' || *begin > '9') return 0;
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(begin, &end, 10);
  return errno == 0 ? value : 0;
}

}  // namespace

bool DeviceAttributeOrder::InOrder(Core::Device& a, Core::Device& b) const {
  const uint64_t first = ValueOf(a, attributeName);
  const uint64_t second = ValueOf(b, attributeName);
  return descending == 0 ? first < second : second < first;
}

void SortDeviceList(DeviceList::iterator first, DeviceList::iterator last, DeviceAttributeOrder order) {
  size_t n = 0;
  for (DeviceList::iterator it = first; it != last; ++it) ++n;
  // Passes are counted, not repeated until nothing moves: equal neighbours are exchanged each
  // time, so such a loop would not end.
  while (n > 1) {
    DeviceList::iterator left = first;
    DeviceList::iterator right = first;
    ++right;
    for (size_t position = 1; position < n; ++position, ++left, ++right) {
      if (!order.InOrder(**left, **right)) {
        Common::shared_ptr<Core::Device> held = *left;
        *left = *right;
        *right = held;
      }
    }
    --n;
  }
}
