/*
 * Performs two controller commands and adds per-drive entries to the structure nodes their replies
 * produce. Both reads follow the same path: PerformAndDump makes the node, then fields at fixed
 * reply offsets locate arrays behind the fixed part, which are bounds-checked, added as hand-built
 * members and indexed by drive. The expansion read lists only drives named by the caller, while
 * the erase read lists only drives with a nonzero word. A null structure node ends either read at
 * once.
 */
#include "diagnostics/ExpansionEraseReads.h"

#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "common/Convert.h"
#include "diagnostics/AssociationKeys.h"
#include "diagnostics/DumperFrame.h"
#include "diagnostics/TypeProxy.h"
#include "schema/LogicalDriveConfiguration.h"

namespace {

// A null result makes AddTransformationIndex leave the status entry out altogether.
const char* TransformationStatusOf(std::uint8_t code) {
  // 0 and 1 are plain states; a failed drive, missing reserved sectors and
  // codes the controller does not define ask for a look.
  return code < 2 ? nullptr : "ATTR_VALUE_STATUS_INFORMATIONAL";
}

// Adds one index entry for a logical drive under the named member: the text of its code, a status
// when the code calls for one, and the key that ties the entry to the drive. The drive number
// serves both as the index and as the source of the key, so the array must be indexed from drive
// 0.
void AddTransformationIndex(const DiagnosticNode& structure, const char* member, std::uint16_t drive,
                            std::uint8_t code) {
  Core::AttributeMap entries;
  entries.Insert(Core::Attribute("ATTR_NAME_META_VALUE",
                                 MetaValue("ATTR_NAME_TRANSFORMATION_CAPABILITY_STATUS",
                                           Core::AttributeValue(TransformationCapabilityStatusName(code)))));
  const char* status = TransformationStatusOf(code);
  if (status != nullptr) entries.Insert(Core::Attribute("ATTR_NAME_STATUS", Core::AttributeValue(status)));
  entries.Insert(Core::Attribute("ATTR_NAME_ASSOCIATION", Core::AttributeValue(MakeLogicalDriveKey(drive))));
  AddIndex(structure, member, drive, entries);
}

// Makes the member for an array that the reply locates by offset. The size is the number of
// entries, not bytes, for words as well: 256 erase words are given as 256, although they take 512
// bytes. The offset keeps the width the caller gives it, 16 bits for the expansion array and 32
// bits for the erase arrays. Callers add this member before the index entries that carry the same
// name.
void AddAddedMember(const DiagnosticNode& structure, const char* name, const char* type, std::uint64_t size,
                    const Core::AttributeValue& offset, const Common::string& value) {
  Core::AttributeMap member;
  member.Insert(Core::Attribute("ATTR_NAME_TYPE", Core::AttributeValue(type)));
  member.Insert(Core::Attribute("ATTR_NAME_SIZE", Core::AttributeValue(size)));
  member.Insert(Core::Attribute("ATTR_NAME_OFFSET", offset));
  member.Insert(Core::Attribute("ATTR_NAME_NAME", Core::AttributeValue(name)));
  member.Insert(Core::Attribute("ATTR_NAME_VALUE", Core::AttributeValue(value)));
  structure->Add(
      DiagnosticNode(new Core::AttributeComposite("ATTR_NAME_MEMBER", Core::AttributeValue(member))));
}

// The erase words of one kind: count entries at offset, listed while below
// bound; an array past the reply's end shows no entry.
void EraseWords(const DiagnosticNode& structure, const char* member, const std::uint8_t* reply,
                std::size_t length, std::uint32_t offset, std::size_t count, std::uint16_t bound,
                bool physical) {
  // The offset is tested first, so that length - offset cannot wrap below zero. With length 1024,
  // offset 1000 and count 16, the 32 bytes needed exceed the 24 left, and count becomes 0.
  if (offset > length || count * 2 > length - offset) count = 0;
  const std::uint8_t* words = reply + offset;
  // Added even when count is 0, so the member still shows the offset the reply gave.
  AddAddedMember(structure, member, "WORD []", count, Core::AttributeValue(offset),
                 FormatNumber<unsigned short>(words, count * 2));
  // Count comes from the controller's limits and bound from the reply; the smaller one ends the
  // listing. With count 256 and bound 200, all 256 words are shown in the member, but only entries
  // 0 to 199 can be listed.
  for (std::size_t i = 0; i < count && i < bound; ++i) {
    const std::uint16_t word = ReplyWord(words, i * 2);
    // A zero word gets no index entry, though it is still part of the value text above.
    if (word == 0) continue;
    Core::AttributeMap entries;
    entries.Insert(Core::Attribute(
        "ATTR_NAME_META_VALUE",
        MetaValue("ATTR_NAME_ERASE_STATUS", Core::AttributeValue("0x" + Common::UpperHexText(word)))));
    // The index is a device number for physical drives and a logical drive number otherwise, so
    // the flag must match the array being read.
    entries.Insert(Core::Attribute("ATTR_NAME_ASSOCIATION",
                                   Core::AttributeValue(physical ? MakeDeviceNumberKey(std::uint16_t(i))
                                                                 : MakeLogicalDriveKey(std::uint16_t(i)))));
    AddIndex(structure, member, std::uint16_t(i), entries);
  }
}

}  // namespace

// Annotates the support flags, then lists the transformation status from the 32 fixed bytes and,
// on larger controllers, from the extended array. Either listing skips a drive whose decimal text
// is not in logicalDrives.
void ReadExpansionAbility(BMICDevice& transport, const DiagnosticNode& parent,
                          const Common::StringList& logicalDrives) {
  SenseControllerCommand<SenseExpansionAbilityTrait> command(0, 0);
  DiagnosticNode structure = PerformAndDump(command, &transport, "SENSE_EXPANSION_ABILITY", parent);
  // Without a structure node there is nothing to annotate, and the reply must not be read.
  if (structure.Get() == nullptr) return;
  const std::uint8_t* reply = command.GetData();
  const std::size_t length = command.GetDataSize();

  const std::uint32_t support = ReplyDword(reply, 0);
  const char* kSupport = "ATTR_NAME_SUPPORT_FLAG";
  const char* kInformational = "ATTR_VALUE_STATUS_INFORMATIONAL";
  // Bits 0 to 3 pass an informational status in the last argument; bit 4 passes none, as it only
  // tells whether a field applies.
  AnnotateTwoStateBit(structure, "dwSupportFlags", support, 0, kSupport,
                      "ATTR_VALUE_SUPPORT_FLAG_VOLUME_EXPANSION_SUPPORTED",
                      "ATTR_VALUE_SUPPORT_FLAG_VOLUME_EXPANSION_NOT_SUPPORTED", nullptr, kInformational);
  AnnotateTwoStateBit(structure, "dwSupportFlags", support, 1, kSupport,
                      "ATTR_VALUE_SUPPORT_FLAG_STRIPE_SIZE_MIGRATION_SUPPORTED",
                      "ATTR_VALUE_SUPPORT_FLAG_STRIPE_SIZE_MIGRATION_NOT_SUPPORTED", nullptr, kInformational);
  AnnotateTwoStateBit(structure, "dwSupportFlags", support, 2, kSupport,
                      "ATTR_VALUE_SUPPORT_FLAG_RAID_LEVEL_MIGRATION_SUPPORTED",
                      "ATTR_VALUE_SUPPORT_FLAG_RAID_LEVEL_MIGRATION_NOT_SUPPORTED", nullptr, kInformational);
  AnnotateTwoStateBit(structure, "dwSupportFlags", support, 3, kSupport,
                      "ATTR_VALUE_SUPPORT_FLAG_LOGICAL_DRIVE_EXTENSION_SUPPORTED",
                      "ATTR_VALUE_SUPPORT_FLAG_LOGICAL_DRIVE_EXTENSION_NOT_SUPPORTED", nullptr,
                      kInformational);
  AnnotateTwoStateBit(structure, "dwSupportFlags", support, 4, kSupport,
                      "ATTR_VALUE_SUPPORT_FLAG_EXPANSION_MEMORY_SIZE_FIELD_APPLICABLE",
                      "ATTR_VALUE_SUPPORT_FLAG_EXPANSION_MEMORY_SIZE_FIELD_NOT_APPLICABLE", nullptr, nullptr);

  // The fixed status bytes take offsets 8 to 39, one per drive: drive 5 is at offset 13. The
  // offset of the extended array follows them at 40.
  for (std::uint16_t drive = 0; drive < 32; ++drive) {
    if (!logicalDrives.Contains(Common::ToString(drive))) continue;
    AddTransformationIndex(structure, "pbTransformationCapabilityStatus", drive, reply[8 + drive]);
  }

  const std::uint16_t extended = ReplyWord(reply, 40);
  const std::uint32_t maxLogical = transport.GetMaxLogicalDrives();
  // The extended array is used only above 32 logical drives, with a nonzero offset, and when that
  // offset plus the word at 42 does not exceed the dword at 44. Offset 64 with 64 at 42 and 100 at
  // 44 gives 128 > 100, so the read ends here. The sum is taken in 32 bits, where two 16-bit
  // values cannot overflow.
  if (maxLogical <= 32 || extended == 0 ||
      std::uint32_t(extended) + ReplyWord(reply, 42) > ReplyDword(reply, 44)) {
    return;
  }
  // The array holds one byte per logical drive the controller supports; it
  // must also lie inside the block actually returned.
  if (extended > length || maxLogical > length - extended) return;
  // One name for both the added member and its index entries, so that the entries belong to that
  // member.
  const char* kExtended = "bExtendedTransformationCapabilityStatus";
  AddAddedMember(structure, kExtended, "BYTE []", maxLogical, Core::AttributeValue(extended),
                 FormatNumber<unsigned char>(reply + extended, maxLogical));
  // The extended array starts again at drive 0, so an existing drive below 32 is listed under this
  // member as well as under the fixed one.
  for (std::uint32_t drive = 0; drive < maxLogical; ++drive) {
    if (!logicalDrives.Contains(Common::ToString(std::uint16_t(drive)))) continue;
    AddTransformationIndex(structure, kExtended, std::uint16_t(drive), reply[extended + drive]);
  }
}

// The reply's head holds two array offsets, at 0 for physical and 4 for logical drives, and two
// bounds, at 8 and 10. EraseWords does the range checks for both arrays.
void ReadEraseState(BMICDevice& transport, const DiagnosticNode& parent) {
  SenseControllerCommand<SenseDriveEraseProgressTrait> command(0, 0);
  DiagnosticNode structure = PerformAndDump(command, &transport, "ERASE_STATE", parent);
  if (structure.Get() == nullptr) return;
  const std::uint8_t* reply = command.GetData();
  const std::size_t length = command.GetDataSize();
  // The word arrays exist only on controllers beyond the small limits.
  const std::size_t physical = transport.GetMaxPhysicalDrives() > 128 ? transport.GetMaxPhysicalDrives() : 0;
  // Within the small limit the count is 0, which makes EraseWords add the member without entries.
  const std::size_t logical = transport.GetMaxLogicalDrives() > 32 ? transport.GetMaxLogicalDrives() : 0;
  EraseWords(structure, "wPhysicalDriveEraseState", reply, length, ReplyDword(reply, 0), physical,
             ReplyWord(reply, 8), true);
  EraseWords(structure, "wLogicalDriveEraseState", reply, length, ReplyDword(reply, 4), logical,
             ReplyWord(reply, 10), false);
}
