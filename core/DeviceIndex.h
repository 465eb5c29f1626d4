#pragma once

// The index kept with the device tree, so that finding a device is not a
// walk of the tree: every device's "ATTR_NAME_TYPE" as a small number, how
// many devices of each type every subtree holds, and the devices by their
// "ATTR_NAME_UNIQUE_ID". Core::Device keeps it up to date as its attributes
// change and as children enter and leave child lists; Core::DeviceFinder
// reads it.
//
// Locking: the type table and the unique-id index have locks of their own
// (devices are made and dropped under the engine lock, but a test or a
// thread may make one beside the tree); the subtree counts belong to their
// device and follow its lock.

#include <cstdint>
#include <vector>

#include "common/String.h"

namespace Core {

class Device;

// The texts of "ATTR_NAME_TYPE" as small numbers, each the same for the life
// of the process. kNoType stands for a device without a type.
namespace DeviceTypes {

constexpr int32_t kNoType = -1;

// The number of the text, made when the text is new.
int32_t Intern(const Common::string& text);
// The text of a number from Intern.
Common::string Text(int32_t type);

}  // namespace DeviceTypes

// How many devices of each type a subtree holds: its top device and every
// device in the child lists below it, present or stale. A handful of types
// per subtree, so a short list.
class SubtreeTypeCounts {
 public:
  uint32_t Of(int32_t type) const {
    for (const Entry& entry : m_entries) {
      if (entry.type == type) return entry.count;
    }
    return 0;
  }
  // Adds delta (which may be negative) devices of the type; kNoType is
  // not counted.
  void Add(int32_t type, int32_t delta);
  // Adds (sign 1) or takes away (sign -1) every count of the other.
  void AddAll(const SubtreeTypeCounts& other, int32_t sign);

 private:
  struct Entry {
    int32_t type;
    uint32_t count;
  };
  std::vector<Entry> m_entries;
};

// The devices by the text of their "ATTR_NAME_UNIQUE_ID", wherever they are:
// in the tree, in a copy of it, or in no tree at all.
namespace UniqueIds {

// The device's id changes from one text to another (null: none).
void Change(Device& device, const Common::string* before, const Common::string* after);
// Appends every device that holds the id.
void Find(const Common::string& id, std::vector<Device*>& found);

}  // namespace UniqueIds

}  // namespace Core
