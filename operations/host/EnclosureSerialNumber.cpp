/*
 * Changes the serial number kept by a storage enclosure whose drive cages and revision allow it.
 * The filter finds the controlling storage system, matches the cages below it against three
 * product groups, asks the enclosure for its revision and looks at the present serial number.
 * Visit normalises the new number, reads the enclosure's block, replaces the serial field, writes
 * the block and reads it again. Both reach the enclosure through a pass-through device made from
 * the system's handle and the enclosure's address, so neither works without a controlling storage
 * system.
 */
#include "operations/host/EnclosureSerialNumber.h"

#include <cstring>

#include "commands/CommandReport.h"
#include "commands/EnclosureCommands.h"
#include "commands/ScsiCommands.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "core/Filter.h"
#include "core/WriteRun.h"
#include "operations/read/OperationArguments.h"
#include "schema/StorageEnclosure.h"
#include "schema/StorageSystem.h"
#include "selk/Transports.h"

namespace {

constexpr char kSerialArgument[] = "ATTR_NAME_SERIAL_NUMBER";
constexpr char kStorageSystem[] = "ATTR_VALUE_TYPE_STORAGE_SYSTEM";
// The serial field covers bytes 2 to 25 of the 32-byte block. Bytes 0, 1 and 26 to 31 are carried
// over from the read.
constexpr size_t kBlockSize = 32;
constexpr size_t kSerialAt = 2;
constexpr size_t kSerialField = 24;
// The upper limit of 12 must not exceed the serial buffer in Visit, which is filled by the text's
// length without a further check.
constexpr OperationArguments::TextRule kSerialRule{OperationArguments::TextCharacters::kLettersAndDigits, 10,
                                                   12};

// The server drive cages whose enclosures keep a changeable serial number:
// one of the first group alone, or one of each of the other two groups.
constexpr const char* kGroup1[] = {"VELKA CAGE 8SFF1"};
constexpr const char* kGroup2[] = {"VELKA CAGE 8LFF2", "VELKA CAGE 4LFF2"};
constexpr const char* kGroup3[] = {"VELKA CAGE 8SFF3", "VELKA CAGE 4SFF3"};

bool IsStorageSystem(const Common::shared_ptr<Core::Device>& device) {
  return device.Get() != nullptr && device->HasAttributeValue("ATTR_NAME_TYPE", kStorageSystem);
}

template <size_t N>
Core::DeviceList Cages(Core::DeviceFinder& finder, const char* const (&ids)[N]) {
  Core::DeviceList cages;
  for (const char* id : ids) {
    finder.AddAttribute(Core::Attribute("ATTR_NAME_PRODUCT_ID", id));
    finder.Find(cages, Core::DeviceFinder::DIRECTION_DOWN);
  }
  return cages;
}

bool RevisionAtLeastTwo(Schema::StorageSystem& system, Schema::StorageEnclosure& enclosure) {
  ConcreteC5PassThroughDevice passThrough(static_cast<ConcreteSCSIDevice&>(system).GetHandle(),
                                          enclosure.GetPassThroughAddress());
  // Starts below the threshold, and a failed read also answers false, so an enclosure whose
  // revision cannot be read counts as unsupported.
  uint8_t revision = 0;
  ReadAutoRevNumber read(revision);
  return read.Perform(static_cast<SCSIDevice&>(passThrough)) && revision >= 2;
}

// Decides from the number of cages found in each group, then from where they sit. The revision is
// read last because it needs a command to the enclosure, while the other checks use the device
// tree.
bool SupportedCages(const Common::shared_ptr<Core::Device>& device, Schema::StorageSystem& system,
                    Schema::StorageEnclosure& enclosure,
                    const Common::shared_ptr<Core::Device>& controlling) {
  Core::DeviceFinder finder(controlling);
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_DRIVE_CAGE"));
  const Core::DeviceList l1 = Cages(finder, kGroup1);
  const Core::DeviceList l2 = Cages(finder, kGroup2);
  const Core::DeviceList l3 = Cages(finder, kGroup3);
  // A single cage of the first group, with none of the others, leaves only the revision to check.
  if (l1.Size() == 1 && l2.Size() == 0 && l3.Size() == 0) return RevisionAtLeastTwo(system, enclosure);
  // Otherwise the counts must be exactly 0, 1 and 1. Two cages of the second group, or one without
  // a partner in the third, are refused.
  if (l1.Size() != 0 || l2.Size() != 1 || l3.Size() != 1) return false;
  const Common::shared_ptr<Core::Device> x = *l2.Begin();
  const Common::shared_ptr<Core::Device> y = *l3.Begin();
  Core::DeviceFinder up(x);
  up.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE"));
  const Common::shared_ptr<Core::Device> around = up.FindFirst(Core::DeviceFinder::DIRECTION_UP);
  // The enclosure nearest above the second group's cage must be the one being judged, so another
  // enclosure under the same system is refused.
  if (around.Get() != device.Get() || !RevisionAtLeastTwo(system, enclosure)) return false;
  // A third-group cage whose parent is some other device passes. If its parent is this enclosure,
  // the second-group cage must have that same parent; one nested deeper inside the enclosure
  // fails.
  return y->GetParent().Get() != device.Get() || x->GetParent().Get() == y->GetParent().Get();
}

class SetStorageEnclosureSerialNumberFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(device);
    auto* system = dynamic_cast<Schema::StorageSystem*>(controlling.Get());
    auto* enclosure = dynamic_cast<Schema::StorageEnclosure*>(device.Get());
    // Checked before the cages, because SupportedCages takes the system and the enclosure by
    // reference.
    if (!IsStorageSystem(controlling) || system == nullptr || enclosure == nullptr)
      return Core::FilterReturn("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE");
    if (!SupportedCages(device, *system, *enclosure, controlling))
      return Core::FilterReturn("ATTR_VALUE_UNAVAILABLE_REASON_SUPPORTED_DRIVE_CAGE_NOT_FOUND");
    if (!device->HasAttribute(kSerialArgument))
      return Core::FilterReturn("ATTR_VALUE_UNAVAILABLE_REASON_SERIAL_NUMBER_NOT_CHANGEABLE");
    // An empty serial number may be changed, and so may one of 10 to 12 characters; lengths such
    // as 9 or 13 mark it as not changeable.
    const size_t length = device->GetValueString(kSerialArgument).Length();
    if (length != 0 && (length < 10 || length > 12))
      return Core::FilterReturn("ATTR_VALUE_UNAVAILABLE_REASON_SERIAL_NUMBER_NOT_CHANGEABLE");
    return Core::FilterReturn();
  }
};

}  // namespace

namespace Operations {

Core::OperationReturn WriteSetStorageEnclosureSerialNumber::Visit(Schema::StorageEnclosure& enclosure) {
  Core::OperationReturn result(Core::OperationReturn::ATTR_VALUE_STATUS_SUCCESS);
  if (!HasArgument(kSerialArgument)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, kSerialArgument, result);
    return result;
  }
  Common::string value;
  if (!OperationArguments::ReadText(*this, kSerialArgument, kSerialRule, value, result)) return result;
  char serial[12] = {};
  std::memcpy(serial, value.CStr(), value.Length());
  size_t length = value.Length();
  // Eleven characters are padded with a space to 12, while 10 stay 10: "ABCDE12345F" is stored
  // with one trailing space.
  if (length == 11) serial[length++] = ' ';
  // Letters are stored in upper case, so "abc" and "ABC" give the same number. The buffer's unused
  // zero bytes pass through unchanged.
  for (char& c : serial)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');

  const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(enclosure.GetParent());
  auto* system = dynamic_cast<Schema::StorageSystem*>(controlling.Get());
  // Nothing can reach an enclosure that no storage system controls: a failure, not success.
  if (!IsStorageSystem(controlling) || system == nullptr)
    return Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
  ConcreteC5PassThroughDevice passThrough(static_cast<ConcreteSCSIDevice&>(*system).GetHandle(),
                                          enclosure.GetPassThroughAddress());
  SCSIDevice& transport = passThrough;
  // The block is read first because the write sends all of it, and the bytes around the serial
  // field must keep their values.
  uint8_t block[kBlockSize] = {};
  ReadChassisSerialNumber read(block);
  if (!PerformScsiCommandAndReport(read, transport, result)) return result;
  // The whole field is cleared before the copy, so no tail of a longer old number is left behind
  // the new one.
  std::memset(block + kSerialAt, 0, kSerialField);
  std::memcpy(block + kSerialAt, serial, length);
  // Everything up to here only reads or edits the local copy; a false answer ends the operation
  // before the enclosure is changed.
  if (!Core::Apply(result)) return result;
  WriteChassisSerialNumber write(block);
  if (!PerformScsiCommandAndReport(write, transport, result)) return result;
  // Reads into the same block after the write. The bytes are not compared with what was sent, but
  // the command's outcome is reported into the result.
  ReadChassisSerialNumber readBack(block);
  PerformScsiCommandAndReport(readBack, transport, result);
  return result;
}

Common::shared_ptr<Core::Capability> WriteSetStorageEnclosureSerialNumber::GetCapabilities(
    Common::shared_ptr<Core::Device> device) {
  Common::shared_ptr<Core::Capability> root(new Core::Capability());
  Common::shared_ptr<Core::Capability> argument(new CapabilityClass(
      kSerialArgument, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
      Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE, Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE,
      Core::Capability::ATTR_VALUE_INSTANCE_RANGE_OPEN));
  // Describes the same rule that Visit enforces, so the published limits and the accepted values
  // agree.
  OperationArguments::DescribeText(*argument, kSerialRule);
  const Common::string current = device.Get() != nullptr && device->HasAttribute(kSerialArgument)
                                     ? device->GetValueString(kSerialArgument)
                                     : Common::string();
  // A missing serial attribute still gives one instance, holding an empty text.
  argument->AddInstance(current, true, true);
  Core::CapabilityPublisher::Publish(*root, argument);
  return root;
}

Common::shared_ptr<Core::Filter> WriteSetStorageEnclosureSerialNumber::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new SetStorageEnclosureSerialNumberFilter());
}

}  // namespace Operations
