#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "commands/DriveMap.h"
#include "core/Device.h"

namespace Schema {

class Array;

// The ids of the arrays of one controlling device (an array controller or a
// storage system). An array's letter follows the controller's order and
// moves up when an array before it goes; its id does not: once given, an id
// names that array, or the array it became, and no other while the
// controlling device is in the tree, so a request sent before the arrays
// changed reaches its array or none.
//
// The rule, applied once each time the device's arrays are read
// (GiveArrayIds, at the end of that re-enumeration), to every array found
// then, against the arrays the previous reading left (each with its id, its
// drives and its volumes, whether found again or gone since):
//  1. a hint a write left (LeaveArrayIdHint) gives its array's id to the
//     array found on the drives it names;
//  2. an array keeps the id of the one whose logical drives' volumes it
//     holds: the same logical drives, each the same volume
//     ("ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER" as the logical drive's read in
//     this pass published it);
//  3. failing that, it keeps the id of one whose drives (data or transient
//     data) it shares, when they share a logical drive (the same volume
//     where both are known) or neither holds one: the array reshaped
//     (expanded, moved, healed, split: the part that keeps the data);
//  4. any other array takes a new id (TakeArrayId).
// Each step takes the arrays found in the controller's order and the ids in
// ascending order, and gives each id once; an array found again is no
// exception, and an id nobody keeps is never given again. Between two
// readings of the arrays nothing changes: a pass that drops them without
// reading them leaves them to the next reading. Nothing else gives an id:
// asking for one (an array's unique id) only reads it, and an array that a
// write puts below the controller and takes away again (a pending array, a
// preview) takes none.
//
// Under the engine lock, on the thread that re-enumerates.
class ArrayIdSource {
 public:
  // The id for a new array that the controller numbers `number`: that
  // number unless it or a higher one was given, else the next never given.
  // Without deletes the ids are the numbers.
  uint32_t TakeArrayId(uint32_t number);

  // Applies the rule to the present arrays among the device's children (the
  // device whose array discovery just ran: this controlling device or one
  // below it). Sends nothing.
  void GiveArrayIds(Core::Device& holder);

  // Rule 1: the array that the next reading finds on one of these drives
  // takes the id. Read by the next GiveArrayIds only.
  void LeaveHint(uint32_t id, const DriveMap& drives);

 private:
  // What the rule reads of an array.
  struct Traits {
    std::set<size_t> held;                    // data and transient data drives
    std::map<uint16_t, std::string> volumes;  // logical drive -> volume ("" not known)
  };
  struct Hint {
    uint32_t id;
    std::set<size_t> drives;
  };
  static Traits TraitsOf(Array& array);

  uint32_t m_next = 0;
  // The arrays as the last GiveArrayIds left them, by id.
  std::map<uint32_t, Traits> m_known;
  std::vector<Hint> m_hints;
};

// Left by a write that moved the array's logical drives onto another array
// (Replace Array) or joined it with another keeping its data (Join Array):
// the array that the next reading finds on one of these drives is this one
// now and takes its id. Nothing when the array has no id yet or no
// controlling device.
void LeaveArrayIdHint(Array& array, const DriveMap& drives);

// The end of a re-enumeration in which the holder's discoveries ran (the
// holder: a controlling device, or a device below one that holds arrays):
// when its array discovery succeeded, its controlling device gives the ids
// of the arrays below it. Sends nothing.
void GiveArrayIdsAfter(Core::Device& holder, const std::vector<Common::string>& succeeded);

}  // namespace Schema
