/*
 * Supplies the pieces that dumpers build on: nodes for flag bits and drive positions, a lookup of
 * the drives present, bounded access to parts of a reply, and hand-made members. PresentDrives
 * searches once when constructed and answers from its own set afterwards. LocatePiece reads an
 * offset stored in the block and leaves the clipping to PieceAt.
 */
#include "diagnostics/DumperTables.h"

#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "diagnostics/DumperFrame.h"
#include "diagnostics/StructureDump.h"

namespace DumperTables {

void AddFlagBit(const Common::shared_ptr<Core::AttributeComposite>& structure, const char* member,
                std::uint32_t value, const char* metaName, const FlagBit& flag) {
  // Example: value 0x04 with bit 2 shifts to 1 and picks the set text; bit 3 of the same value
  // picks the clear one. The bit must be below 32.
  const bool isSet = (value >> flag.bit) & 1;
  const char* text = isSet ? flag.set : flag.clear;
  if (text == nullptr) return;
  AddBitPosition(structure, member, flag.bit, metaName, text, isSet ? flag.setStatus : flag.clearStatus);
}

void AddDrivePosition(const Common::shared_ptr<Core::AttributeComposite>& structure, const char* member,
                      std::uint16_t position, const Core::AttributeMap& key, const char* metaName,
                      const char* text) {
  Core::AttributeMap map;
  map.Insert(Core::Attribute("ATTR_NAME_VALUE", Core::AttributeValue(position)));
  map.Insert(Core::Attribute("ATTR_NAME_ASSOCIATION", Core::AttributeValue(key)));
  // A null metaName leaves the meaning out, and text is then not used.
  if (metaName != nullptr) {
    map.Insert(Core::Attribute("ATTR_NAME_META_VALUE", MetaValue(metaName, Core::AttributeValue(text))));
  }
  FindMemberByName(structure, member)
      ->Add(Common::shared_ptr<Core::AttributeComposite>(
          new Core::AttributeComposite("ATTR_NAME_BIT_POSITION", Core::AttributeValue(map))));
}

Common::shared_ptr<Core::Device> ControllingDeviceOf(BMICDevice* device) {
  // A cast across to another base; null when device is null or is not also a Core::Device.
  Core::Device* self = dynamic_cast<Core::Device*>(device);
  if (self == nullptr) return Common::shared_ptr<Core::Device>();
  return FindControllingDevice(self->GetSelf());
}

PresentDrives::PresentDrives(BMICDevice* device, Kind kind) {
  const Common::shared_ptr<Core::Device> controlling = ControllingDeviceOf(device);
  // The set stays empty then, so Has answers false for each number.
  if (controlling.Get() == nullptr) return;
  const bool logical = kind == kLogical;
  Core::DeviceFinder finder(controlling);
  finder.AddAttribute(Core::Attribute(
      "ATTR_NAME_TYPE",
      Core::AttributeValue(logical ? "ATTR_VALUE_TYPE_LOGICAL_DRIVE" : "ATTR_VALUE_TYPE_PHYSICAL_DRIVE")));
  Core::DeviceList found;
  finder.Find(found, Core::DeviceFinder::DIRECTION_DOWN);
  const Common::string number(logical ? "ATTR_NAME_DRIVE_NUMBER" : "ATTR_NAME_DEVICE_NUMBER");
  for (Core::DeviceList::iterator it = found.Begin(); it != found.End(); ++it) {
    if (!(*it)->HasAttribute(number)) continue;
    // Numbers are kept as text and Has compares with std::to_string, so a drive matches only if
    // its attribute is plain decimal such as 7, not 07.
    const Common::string text = (*it)->GetValueString(number);
    m_texts.insert(std::string(text.CStr(), text.Length()));
  }
}

bool PresentDrives::Has(std::uint32_t number) const { return m_texts.count(std::to_string(number)) != 0; }

BlockPiece PieceAt(const std::uint8_t* block, std::size_t length, std::size_t offset, std::size_t wanted) {
  BlockPiece piece;
  piece.offset = std::uint32_t(offset);
  piece.wanted = wanted;
  if (offset < length) {
    piece.bytes = block + offset;
    // Clips to what the block still holds: length 512, offset 500 and wanted 16 show 12 bytes. The
    // subtraction cannot wrap because offset is below length here.
    piece.shown = wanted < length - offset ? wanted : length - offset;
  }
  return piece;
}

BlockPiece LocatePiece(const std::uint8_t* block, std::size_t length, std::size_t fieldOffset,
                       std::size_t fieldWidth, std::size_t wanted) {
  // A field that passes the block's end is not read; the zero length passed on makes PieceAt take
  // no bytes.
  if (fieldOffset + fieldWidth > length) return PieceAt(block, 0, 0, wanted);
  std::uint32_t offset = 0;
  // Reads the field as little-endian, last byte first: bytes 0x34 0x12 give 0x12, then 0x1234.
  // More than 4 bytes would not fit the result.
  for (std::size_t i = fieldWidth; i > 0; --i) offset = (offset << 8) | block[fieldOffset + i - 1];
  BlockPiece piece = PieceAt(block, length, offset, wanted);
  piece.offset = offset;
  return piece;
}

void AddHandMember(const Common::shared_ptr<Core::AttributeComposite>& structure, const char* type,
                   const Core::AttributeValue& size, const Core::AttributeValue* offset, const char* name,
                   const Common::string& value) {
  Core::AttributeMap map;
  map.Insert(Core::Attribute("ATTR_NAME_TYPE", Core::AttributeValue(type)));
  map.Insert(Core::Attribute("ATTR_NAME_SIZE", size));
  if (offset != nullptr) map.Insert(Core::Attribute("ATTR_NAME_OFFSET", *offset));
  map.Insert(Core::Attribute("ATTR_NAME_NAME", Core::AttributeValue(name)));
  map.Insert(Core::Attribute("ATTR_NAME_VALUE", Core::AttributeValue(value)));
  structure->Add(Common::shared_ptr<Core::AttributeComposite>(
      new Core::AttributeComposite("ATTR_NAME_MEMBER", Core::AttributeValue(map))));
}

void SetMemberStatus(const Common::shared_ptr<Core::AttributeComposite>& structure, const char* member,
                     const char* status) {
  Common::shared_ptr<Core::AttributeComposite> node = FindMemberByName(structure, member);
  // Copied, extended and assigned back, so a meaning set earlier stays in place.
  Core::AttributeMap map = node->second.AsMap();
  map.Insert(Core::Attribute("ATTR_NAME_STATUS", Core::AttributeValue(status)));
  node->second = map;
}

}  // namespace DumperTables
