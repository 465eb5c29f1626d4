#pragma once

#include <cstdint>

namespace Schema {

// The id numbers of the arrays of one controlling device (an array
// controller or a storage system). An array's letter follows the
// controller's order and moves up when an array before it goes; its id does
// not: once given, an id names that array, or the array it was reshaped
// into, and no other while the controlling device is in the tree, so a
// request sent before the arrays changed reaches its array or none.
class ArrayIdSource {
 public:
  // The id for a new array that the controller numbers `number`: that
  // number unless it or a higher one was given, else the next never given.
  // Without deletes the ids are the numbers.
  uint32_t TakeArrayId(uint32_t number);
  // The lowest id never given yet (what a test compares before and after).
  uint32_t NextArrayId() const { return m_next; }

 private:
  uint32_t m_next = 0;
};

}  // namespace Schema
