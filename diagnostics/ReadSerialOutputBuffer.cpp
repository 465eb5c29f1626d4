/*
 * Fetches a storage system's serial output buffer and presents it as a structure node with seven
 * header words and the text. Visit publishes an empty root first, then performs the command, has
 * UnrollSerialOutput put the text together, and adds the members. If the command or the unrolling
 * fails, a status dump takes the place of the structure and the operation still answers success.
 */
#include "diagnostics/ReadSerialOutputBuffer.h"

#include "commands/ScsiCommands.h"
#include "diagnostics/CommandStatusDump.h"
#include "diagnostics/HostOrderFields.h"
#include "diagnostics/SerialOutputText.h"
#include "diagnostics/TypeProxy.h"
#include "schema/StorageSystem.h"

namespace {

// Names the structure node on success and the status dump on failure, so both outcomes carry the
// same label.
constexpr char kSerialOutputStructure[] = "SERIAL_OUTPUT_BUFFER";

// The status shown for a reply whose header does not fit it.
class InvalidReplyStatus : public SCSIStatus {
 public:
  // Lets a badly formed reply be reported through DumpCommandStatus, in the same way as a command
  // that failed.
  InvalidReplyStatus() { SetInvalidReply(); }
};

// Sets no condition: the device is ignored and the default answer is returned.
class ReadSerialOutputBufferFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device>) override { return Core::FilterReturn(); }
};

// The size comes as a ready AttributeValue because the callers use different integer types for it,
// uint8_t for a word and unsigned long long for the text.
Common::shared_ptr<Core::AttributeComposite> Member(const char* type, const Core::AttributeValue& size,
                                                    const char* name, const Common::string& value) {
  Core::AttributeMap map;
  map.Insert(Core::Attribute("ATTR_NAME_TYPE", Core::AttributeValue(type)));
  map.Insert(Core::Attribute("ATTR_NAME_SIZE", size));
  map.Insert(Core::Attribute("ATTR_NAME_NAME", Core::AttributeValue(name)));
  map.Insert(Core::Attribute("ATTR_NAME_VALUE", Core::AttributeValue(value)));
  return Common::shared_ptr<Core::AttributeComposite>(
      new Core::AttributeComposite("ATTR_NAME_MEMBER", Core::AttributeValue(map)));
}

}  // namespace

namespace Operations {

Core::OperationReturn ReadSerialOutputBuffer::Visit(Schema::StorageSystem& device) {
  Core::OperationReturn result(Core::OperationReturn::ATTR_VALUE_STATUS_SUCCESS);
  Common::shared_ptr<Core::AttributeComposite> root(
      new Core::AttributeComposite("ATTR_NAME_DIAGNOSTIC_DATA", Core::AttributeValue(Core::AttributeMap())));
  // Publishing comes before the command so that the failure exits can simply return: what they add
  // to root is seen through the result.
  Core::AttributePublisher::Publish(result,
                                    Core::Attribute("ATTR_NAME_DIAGNOSTIC_DATA", Core::AttributeValue(root)));

  ReadSOB command;
  SCSIDevice& transport = device;
  // Success with an error SCSI status (an underrun reported with CHECK
  // CONDITION) leaves no reply worth reading.
  const bool read =
      command.Perform(transport) && command.GetScsiStatus() == 0 && command.GetBuffer() != nullptr;
  Common::string text;
  if (!read) {
    DumpCommandStatus(command, kSerialOutputStructure, root);
    return result;
  }
  // This must precede the word loop. A false return means that the header does not fit the reply,
  // so passing it is what permits reading the 28 header bytes below.
  if (!UnrollSerialOutput(command.GetBuffer(), command.GetSize(), text)) {
    DumpCommandStatus(InvalidReplyStatus(), kSerialOutputStructure, root);
    return result;
  }
  Core::AttributeMap map;
  map.Insert(Core::Attribute("ATTR_NAME_NAME", Core::AttributeValue(kSerialOutputStructure)));
  Common::shared_ptr<Core::AttributeComposite> structure(
      new Core::AttributeComposite("ATTR_NAME_STRUCTURE", Core::AttributeValue(map)));
  root->Add(structure);
  // The order is that of the words in the reply: name i belongs to byte 4 * i, so dwSplitOffset,
  // at index 4, is read at byte 16. The loop bound must match the number of names.
  static const char* const kWords[] = {"dwVersion",     "dwSignature",   "dwLength",    "dwWrapped",
                                       "dwSplitOffset", "dwLockupValid", "dwLockupCode"};
  for (uint32_t i = 0; i < 7; ++i) {
    structure->Add(Member("DWORD", Core::AttributeValue(uint8_t(4)), kWords[i],
                          HexText(ReadHost32(command.GetBuffer() + 4 * i))));
  }
  // The size given is the length of the unrolled text, not that of the reply, which also holds the
  // header.
  structure->Add(Member("char []", Core::AttributeValue(static_cast<unsigned long long>(text.Length())),
                        "bSerialOutput", text));
  return result;
}

Common::shared_ptr<Core::Filter> ReadSerialOutputBuffer::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new ReadSerialOutputBufferFilter());
}

}  // namespace Operations
