/*
 * Adds meanings, statuses and drive associations to the members of a dumped structure. The bit and
 * drive-map steps build an attribute map for each node and end in AttachBitPosition, which finds
 * the member by name; the table-driven steps loop over the single-bit ones. AnnotateMemberValue
 * differs in that it changes the member itself and adds no child. ReplyWord and ReplyDword
 * assemble the values that callers pass in.
 */
#include "diagnostics/MemberAnnotation.h"

#include "diagnostics/AssociationKeys.h"
#include "diagnostics/DiagnosticDriveMaps.h"
#include "diagnostics/DumperFrame.h"
#include "diagnostics/StructureDump.h"

void AttachBitPosition(const DiagnosticNode& structure, const char* member, const Core::AttributeMap& map) {
  DiagnosticNode node(new Core::AttributeComposite("ATTR_NAME_BIT_POSITION", Core::AttributeValue(map)));
  // A missing member answers a detached node: the new node goes with it.
  FindMemberByName(structure, member)->Add(node);
}

void AnnotateFlagBit(const DiagnosticNode& structure, const char* member, std::uint32_t value,
                     std::uint8_t bit, const char* name, const char* valueKey, const char* status) {
  // The range test comes first because shifting a 32-bit value by 32 or more is undefined. With
  // value 0x05, bit 2 gets a node and bit 1 does not.
  if (bit >= 32 || (value & (std::uint32_t(1) << bit)) == 0) return;
  Core::AttributeMap map;
  map.Insert(Core::Attribute("ATTR_NAME_VALUE", Core::AttributeValue(bit)));
  map.Insert(Core::Attribute("ATTR_NAME_META_VALUE", MetaValue(name, Core::AttributeValue(valueKey))));
  if (status != nullptr) map.Insert(Core::Attribute("ATTR_NAME_STATUS", Core::AttributeValue(status)));
  AttachBitPosition(structure, member, map);
}

void AnnotateFlagBits(const DiagnosticNode& structure, const char* member, std::uint32_t value,
                      const FlagMeaning* rows, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    AnnotateFlagBit(structure, member, value, rows[i].bit, rows[i].name, rows[i].value, rows[i].status);
  }
}

void AnnotateTwoStateBit(const DiagnosticNode& structure, const char* member, std::uint32_t value,
                         std::uint8_t bit, const char* name, const char* setKey, const char* clearKey,
                         const char* setStatus, const char* clearStatus) {
  // A bit number of 32 or more counts as clear, so it still gets a node, with the clear meaning.
  const bool set = bit < 32 && (value & (std::uint32_t(1) << bit)) != 0;
  Core::AttributeMap map;
  map.Insert(Core::Attribute("ATTR_NAME_VALUE", Core::AttributeValue(bit)));
  map.Insert(Core::Attribute("ATTR_NAME_META_VALUE",
                             MetaValue(name, Core::AttributeValue(set ? setKey : clearKey))));
  const char* status = set ? setStatus : clearStatus;
  if (status != nullptr) map.Insert(Core::Attribute("ATTR_NAME_STATUS", Core::AttributeValue(status)));
  AttachBitPosition(structure, member, map);
}

// The block must reach the largest offset in the table, as the bytes are read without a length. A
// row's clearValue selects the step: with one, the bit gets a node in either state; without one,
// only when set.
void AnnotateBlockBits(const DiagnosticNode& structure, const std::uint8_t* block,
                       const BlockBitMeaning* rows, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const BlockBitMeaning& row = rows[i];
    if (row.clearValue != nullptr) {
      // Rows carry no status for the clear state, hence the null last argument.
      AnnotateTwoStateBit(structure, row.member, block[row.offset], row.bit, row.name, row.setValue,
                          row.clearValue, row.setStatus, nullptr);
    } else {
      AnnotateFlagBit(structure, row.member, block[row.offset], row.bit, row.name, row.setValue,
                      row.setStatus);
    }
  }
}

void AnnotateMemberValue(const DiagnosticNode& structure, const char* member, const char* name,
                         const Core::AttributeValue& value, const char* status) {
  SetMemberMeta(structure, member, name, value, status);
}

void AnnotateDriveMap(const DiagnosticNode& structure, const char* member, std::uint32_t value,
                      Common::shared_ptr<Core::Device> controller) {
  // The mask is built from an unsigned 32-bit one, so position 31 is tested without shifting into
  // a sign bit.
  for (std::uint16_t position = 0; position < 32; ++position) {
    if ((value & (std::uint32_t(1) << position)) == 0) continue;
    Core::AttributeMap map;
    map.Insert(Core::Attribute("ATTR_NAME_VALUE", Core::AttributeValue(position)));
    // Only the association is translated through the controller; "ATTR_NAME_VALUE" keeps the raw
    // position in the map.
    map.Insert(Core::Attribute("ATTR_NAME_ASSOCIATION",
                               Core::AttributeValue(MakeDriveDeviceNumberKey(position, controller))));
    AttachBitPosition(structure, member, map);
  }
}

void AnnotateBigDriveMap(const DiagnosticNode& structure, const char* member, const std::uint8_t* bytes) {
  // The caller's buffer must hold DriveBitMap::kBytes bytes; there is no count to check it
  // against.
  const DriveBitMap map(bytes, DriveBitMap::kBytes);
  for (std::size_t position = 0; position < map.Size(); ++position) {
    if (!map.Test(position)) continue;
    Core::AttributeMap entry;
    entry.Insert(Core::Attribute("ATTR_NAME_VALUE", Core::AttributeValue(std::uint16_t(position))));
    entry.Insert(Core::Attribute("ATTR_NAME_ASSOCIATION",
                                 Core::AttributeValue(MakeDeviceNumberKey(std::uint16_t(position)))));
    AttachBitPosition(structure, member, entry);
  }
}

void AnnotateByteDriveMap(const DiagnosticNode& structure, const char* member, const std::uint8_t* bytes,
                          std::size_t count) {
  // Positions are 16-bit device numbers; a map of 8,192 bytes ends at 65,535.
  for (std::size_t byte = 0; byte < count && byte < 8192; ++byte) {
    // Skipping empty bytes saves eight bit tests each and changes nothing in the result.
    if (bytes[byte] == 0) continue;
    for (unsigned bit = 0; bit < 8; ++bit) {
      if ((bytes[byte] & (1u << bit)) == 0) continue;
      // Bit 0 of a byte is its lowest position: byte 3 holding 0x22 gives positions 25 and 29. The
      // limit of 8,192 bytes keeps this from wrapping, since 8191 * 8 + 7 is 65,535.
      const std::uint16_t position = std::uint16_t(byte * 8 + bit);
      Core::AttributeMap entry;
      entry.Insert(Core::Attribute("ATTR_NAME_VALUE", Core::AttributeValue(position)));
      entry.Insert(
          Core::Attribute("ATTR_NAME_ASSOCIATION", Core::AttributeValue(MakeDeviceNumberKey(position))));
      AttachBitPosition(structure, member, entry);
    }
  }
}

// Joins single bytes, so neither the alignment of the offset nor the host's byte order matters:
// bytes 0x34, 0x12 give 0x1234. The caller makes sure that offset + 1 lies inside the reply.
std::uint16_t ReplyWord(const std::uint8_t* reply, std::size_t offset) {
  return std::uint16_t(reply[offset] | (reply[offset + 1] << 8));
}

std::uint32_t ReplyDword(const std::uint8_t* reply, std::size_t offset) {
  // Each byte is widened to unsigned 32 bits before its shift; otherwise a top byte of 0x80 or
  // more would be shifted into the sign bit of an int.
  return std::uint32_t(reply[offset]) | (std::uint32_t(reply[offset + 1]) << 8) |
         (std::uint32_t(reply[offset + 2]) << 16) | (std::uint32_t(reply[offset + 3]) << 24);
}
