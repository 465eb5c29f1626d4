#pragma once

// The index kept with the device tree, so that finding a device is not a
// walk of the tree: the values of the attributes that devices are looked up
// by ("ATTR_NAME_TYPE" and a few more) as small numbers, how many devices with
// each such value every subtree holds, and the devices by their
// "ATTR_NAME_UNIQUE_ID". Core::Device keeps it up to date as its attributes
// change and as children enter and leave child lists; Core::DeviceFinder
// reads it.
//
// Locking: the type table and the unique-id index have locks of their own
// (devices are made and dropped under the engine lock, but a test or a
// thread may make one beside the tree); the subtree counts belong to their
// device and follow its lock.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/String.h"

namespace Core {

class Device;

// The attributes the index counts, and each (attribute, value text) that a
// device has held as a number, the same for the life of the process.
// kNoValue stands for a device without the attribute, kUnknownValue for a
// text no device has held (and so none holds).
namespace IndexedValues {

constexpr int32_t kNoValue = -1;
constexpr int32_t kUnknownValue = -2;
// "ATTR_NAME_TYPE" first: its slot is 0.
constexpr const char* kNames[] = {"ATTR_NAME_TYPE", "ATTR_NAME_ARRAY_TYPE", "ATTR_NAME_DRIVE_TYPE",
                                  "ATTR_NAME_STATUS"};
constexpr int kSlots = sizeof kNames / sizeof kNames[0];

// The slot of an indexed attribute's name, or -1.
int Slot(const Common::string& name);
// The number of the value, made when it is new: for values devices hold.
int32_t Intern(int slot, const Common::string& text);
// The number of the value, or kUnknownValue; never makes one, so that
// the texts a search is given are not kept.
int32_t Find(int slot, const Common::string& text);
// How many values have numbers.
size_t Count();

}  // namespace IndexedValues

// The numbers of "ATTR_NAME_TYPE" texts.
namespace DeviceTypes {

constexpr int32_t kNoType = IndexedValues::kNoValue;
inline int32_t Intern(const Common::string& text) { return IndexedValues::Intern(0, text); }

}  // namespace DeviceTypes

// How many devices with each indexed value a subtree holds: its top device
// and every device in the child lists below it, present or stale. A handful
// of values per subtree, so a short list.
class SubtreeValueCounts {
 public:
  uint32_t Of(int32_t type) const {
    for (const Entry& entry : m_entries) {
      if (entry.type == type) return entry.count;
    }
    return 0;
  }
  // Adds delta (which may be negative) devices with the value; kNoValue and
  // kUnknownValue are not counted.
  void Add(int32_t type, int32_t delta);
  // Adds (sign 1) or takes away (sign -1) every count of the other.
  void AddAll(const SubtreeValueCounts& other, int32_t sign);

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
