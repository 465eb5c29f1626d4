#pragma once

// The steps that attach meanings, statuses and drive associations to the
// members of a dumped payload. Each takes the structure node and a member
// name as the dictionary spells it; a member the node lacks takes nothing,
// silently. Values are read by the caller from the raw reply at the member's
// fixed offset, never from the member node's text.
//
// Added nodes: "ATTR_NAME_BIT_POSITION" under the member, holding
// "ATTR_NAME_VALUE" (bit number, 8-bit; drive position, 16-bit) and either a
// meaning ("ATTR_NAME_META_VALUE" = (name key, value key), with
// "ATTR_NAME_STATUS" where given) or "ATTR_NAME_ASSOCIATION" (the drive's
// device number). Nodes of one member come in ascending bit or position.
//
// The steps keep nothing; they run on the visiting thread without a lock.

#include <cstddef>
#include <cstdint>

#include "common/SharedPtr.h"
#include "core/AttributeComposite.h"
#include "core/AttributeValue.h"
#include "core/Device.h"

typedef Common::shared_ptr<Core::AttributeComposite> DiagnosticNode;

// A meaning of one flag bit: name key, value key and a status key (null:
// none).
struct FlagMeaning {
  std::uint8_t bit;
  const char* name;
  const char* value;
  const char* status;
};

// A new "ATTR_NAME_BIT_POSITION" node with a copy of map, appended under the
// member; dropped when the structure has no such member.
void AttachBitPosition(const DiagnosticNode& structure, const char* member, const Core::AttributeMap& map);

// When bit is set in value: a node {bit, (name, valueKey), status}.
void AnnotateFlagBit(const DiagnosticNode& structure, const char* member, std::uint32_t value,
                     std::uint8_t bit, const char* name, const char* valueKey, const char* status);
// Every row of the table, in its order.
void AnnotateFlagBits(const DiagnosticNode& structure, const char* member, std::uint32_t value,
                      const FlagMeaning* rows, std::size_t count);

// One node for the bit whatever its state, with the meaning (and status) of
// that state.
void AnnotateTwoStateBit(const DiagnosticNode& structure, const char* member, std::uint32_t value,
                         std::uint8_t bit, const char* name, const char* setKey, const char* clearKey,
                         const char* setStatus, const char* clearStatus);

// A bit of a flag byte at a fixed offset of a block: its meaning when set
// and, for a two-state bit, when clear (null: a clear bit adds nothing).
struct BlockBitMeaning {
  const char* member;
  std::size_t offset;
  std::uint8_t bit;
  const char* name;
  const char* setValue;
  const char* clearValue;
  const char* setStatus;
};

// Every row of the table, in its order, read from the block's bytes.
void AnnotateBlockBits(const DiagnosticNode& structure, const std::uint8_t* block,
                       const BlockBitMeaning* rows, std::size_t count);
template <std::size_t N>
void AnnotateBlockBits(const DiagnosticNode& structure, const std::uint8_t* block,
                       const BlockBitMeaning (&rows)[N]) {
  AnnotateBlockBits(structure, block, rows, N);
}

// "ATTR_NAME_META_VALUE" = (name, value) and, when status is given,
// "ATTR_NAME_STATUS" in the member node's own map (replacing them).
void AnnotateMemberValue(const DiagnosticNode& structure, const char* member, const char* name,
                         const Core::AttributeValue& value, const char* status);

// A 32-position map: a node per set bit, associated with the drive index
// translated by the controller's drives per port.
void AnnotateDriveMap(const DiagnosticNode& structure, const char* member, std::uint32_t value,
                      Common::shared_ptr<Core::Device> controller);

// A 128-position map of 16 bytes: a node per set position, the position
// being the device number itself.
void AnnotateBigDriveMap(const DiagnosticNode& structure, const char* member, const std::uint8_t* bytes);

// A map of count bytes, as AnnotateBigDriveMap over 8 x count positions.
void AnnotateByteDriveMap(const DiagnosticNode& structure, const char* member, const std::uint8_t* bytes,
                          std::size_t count);

// Reads little-endian members of a raw reply.
std::uint16_t ReplyWord(const std::uint8_t* reply, std::size_t offset);
std::uint32_t ReplyDword(const std::uint8_t* reply, std::size_t offset);
