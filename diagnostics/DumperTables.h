#pragma once

// What the controller-block interpreters share beyond the dumper frame:
// tables of flag bits, the drives present below a controller, the pieces of
// a reply that lie behind its fixed structure (extended arrays and maps),
// and member nodes built by hand for them.
//
// Every read of a piece stays inside the command's block: a piece whose
// offset and size pass the block's end is cut there, and the member that
// shows it says how many entries it holds ("ATTR_NAME_CUT_AT_BLOCK_END").
// Runs on the visiting thread; the device lookups take the tree's own locks.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "commands/DeviceInterfaces.h"
#include "common/SharedPtr.h"
#include "common/String.h"
#include "core/AttributeComposite.h"
#include "core/AttributeValue.h"
#include "core/Device.h"

namespace DumperTables {

// One bit of a flag member: its text when set and when clear (null: no node
// in that state) and the status of each state (null: none).
struct FlagBit {
  std::uint8_t bit;
  const char* set;
  const char* clear;
  const char* setStatus;
  const char* clearStatus;
};

// A bit-position node under the member for the bit's current state, when
// that state has a text.
void AddFlagBit(const Common::shared_ptr<Core::AttributeComposite>& structure, const char* member,
                std::uint32_t value, const char* metaName, const FlagBit& flag);

template <std::size_t N>
void AddFlagBits(const Common::shared_ptr<Core::AttributeComposite>& structure, const char* member,
                 std::uint32_t value, const char* metaName, const FlagBit (&flags)[N]) {
  for (const FlagBit& flag : flags) AddFlagBit(structure, member, value, metaName, flag);
}

// Appends an "ATTR_NAME_BIT_POSITION" node {"ATTR_NAME_VALUE": position
// (16-bit), "ATTR_NAME_ASSOCIATION": key, and "ATTR_NAME_META_VALUE" =
// (metaName, text) unless metaName is null} under the member node.
void AddDrivePosition(const Common::shared_ptr<Core::AttributeComposite>& structure, const char* member,
                      std::uint16_t position, const Core::AttributeMap& key, const char* metaName = nullptr,
                      const char* text = nullptr);

// The device behind a controller interface, and the device that controls it
// (the nearest storage system, array controller or host bus adapter at or
// above it). Empty when the interface is no device of the tree.
Common::shared_ptr<Core::Device> ControllingDeviceOf(BMICDevice* device);

// The number texts ("ATTR_NAME_DRIVE_NUMBER" of logical drives,
// "ATTR_NAME_DEVICE_NUMBER" of physical drives) of every device of the kind
// below the controlling device, taken when made. A number is present when its
// decimal text is one of them.
class PresentDrives {
 public:
  enum Kind { kLogical, kPhysical };
  PresentDrives(BMICDevice* device, Kind kind);
  bool Has(std::uint32_t number) const;
  bool Empty() const { return m_texts.empty(); }

 private:
  std::set<std::string> m_texts;
};

// The piece of a block that a field of it locates: `wanted` bytes at the
// offset the little-endian field (width 2 or 4 at fieldOffset) holds. Only
// the bytes that lie inside the block are taken.
struct BlockPiece {
  std::uint32_t offset = 0;
  const std::uint8_t* bytes = nullptr;
  std::size_t shown = 0;
  std::size_t wanted = 0;

  bool Cut() const { return shown < wanted; }
};
BlockPiece LocatePiece(const std::uint8_t* block, std::size_t length, std::size_t fieldOffset,
                       std::size_t fieldWidth, std::size_t wanted);
// The same at a known offset.
BlockPiece PieceAt(const std::uint8_t* block, std::size_t length, std::size_t offset, std::size_t wanted);

// Appends a member node built by hand, {"ATTR_NAME_TYPE": type, "ATTR_NAME_SIZE":
// size, "ATTR_NAME_OFFSET": offset (unless empty), "ATTR_NAME_NAME": name,
// "ATTR_NAME_VALUE": value}, to the structure node; the widths of size and
// offset are the caller's.
void AddHandMember(const Common::shared_ptr<Core::AttributeComposite>& structure, const char* type,
                   const Core::AttributeValue& size, const Core::AttributeValue* offset, const char* name,
                   const Common::string& value);

// Sets a status on the member node itself, nothing else.
void SetMemberStatus(const Common::shared_ptr<Core::AttributeComposite>& structure, const char* member,
                     const char* status);

}  // namespace DumperTables
