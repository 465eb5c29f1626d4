/*
 * Translates between the controller's fixed-size block of initiator names and the Table and
 * Entries containers. A caller gets the identifier form from ByteForm and hands it to Read or
 * Write, since packing and unpacking must agree on it. Write builds its block from zero out of the
 * entries passed in, so a caller must also supply the entries it wants to keep.
 */
#include "operations/host/ConnectionNameTable.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "core/DeviceFinder.h"
#include "discovery/CodeNames.h"
#include "schema/ControllerFeatureFilters.h"
#include "schema/TypeNames.h"

namespace ConnectionNames {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

}  // namespace

bool ByteForm(const Common::shared_ptr<Core::Device>& system) {
  // SAS features alone settle the answer; the bus type of the first array controller below the
  // system counts only without them.
  if (FilterSASControllerFeatures().Apply(system).IsAvailable()) return true;
  if (system.Get() == nullptr) return false;
  Core::DeviceFinder finder(system);
  finder.AddAttribute(Core::Attribute(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
  const Common::shared_ptr<Core::Device> controller = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
  return controller.Get() != nullptr &&
         controller->HasAttributeValue("ATTR_NAME_BUS_TYPE", "ATTR_VALUE_BUS_TYPE_FIBRE");
}

void PutIdentifier(uint8_t* field, const Common::string& id, bool byteForm) {
  std::memset(field, 0, 16);
  const char* text = id.CStr();
  if (byteForm) {
    // "500143" becomes the bytes 0x50, 0x01, 0x43 and then zeros. An unpaired last digit is
    // dropped: "50014" gives just 0x50, 0x01.
    for (size_t i = 0; i < 8 && 2 * i + 1 < id.Length(); ++i) {
      field[i] = uint8_t(HexDigit(text[2 * i]) << 4 | HexDigit(text[2 * i + 1]));
    }
  } else {
    // Sixteen characters fill the field and leave no zero byte, so readers must stop at the
    // field's length.
    std::memcpy(field, text, std::min<size_t>(id.Length(), 16));
  }
}

Common::string IdentifierText(const uint8_t* field, bool byteForm) {
  return byteForm ? Discovery::HexText(field, 8) : Discovery::FixedFieldText(field, 16);
}

bool Read(BMICDevice& device, bool byteForm, Table& names, Core::OperationReturn& result) {
  SenseControllerCommand<ReadServerNameTrait> read(0, 0);
  if (!PerformBmicCommandAndReport(read, device, result)) return false;
  const _SERVER_NAMES& block = *read.Data();
  // The count comes from the controller; the cap keeps the loop inside the block's array.
  const size_t count = std::min<size_t>(block.wCount, std::size(block.entries));
  for (size_t i = 0; i < count; ++i) {
    const _SERVER_NAME_ENTRY& entry = block.entries[i];
    // The map is not cleared first, so names the caller already holds stay unless the same
    // identifier is read.
    names[IdentifierText(entry.bInitiatorIdentifier, byteForm)] =
        Discovery::FixedFieldText(entry.sConnectionName, kMaxNameLength);
  }
  return true;
}

bool Fits(const Entries& entries, Core::OperationReturn& result) {
  if (entries.size() <= kMaxEntries) return true;
  result.SetAttribute(Core::Attribute(Core::OperationReturn::ATTR_NAME_STATUS,
                                      Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE));
  result.SetAttribute(Core::Attribute(Core::OperationReturn::ATTR_NAME_OPERATION_FAILURE_REASON,
                                      "ATTR_VALUE_OPERATION_FAILURE_REASON_TOO_MANY_CONNECTION_NAMES"));
  return false;
}

bool Write(BMICDevice& device, bool byteForm, const Entries& entries, Core::OperationReturn& result) {
  if (!Fits(entries, result)) return false;
  // Zero filling ends names shorter than 16 bytes and blanks the unused slots. The Fits check
  // above keeps the running index within the table's 63 entries.
  _SERVER_NAMES block{};
  size_t count = 0;
  for (const auto& [id, name] : entries) {
    _SERVER_NAME_ENTRY& entry = block.entries[count++];
    PutIdentifier(entry.bInitiatorIdentifier, id, byteForm);
    std::memcpy(entry.sConnectionName, name.CStr(), std::min(name.Length(), kMaxNameLength));
  }
  block.wCount = uint16_t(count);
  SetControllerCommand<WriteServerNameTrait> write(&block, sizeof block, 0, 0);
  return PerformBmicCommandAndReport(write, device, result);
}

}  // namespace ConnectionNames
