/*
 * Reads the reserved area of each present drive and gathers the drives whose bytes match. The
 * controller's identify block yields the map of present drives; for each set bit the drive is
 * found in the device tree and identified, RisArea works out where its area lies, ReadArea fills
 * the buffer, and AddToGroup files the drive number under the content. The answer tree is built
 * only after the loop, from the finished groups. One drive's failure never ends the loop: the
 * drive goes to the empty group or is skipped. The filter at the end of the helpers decides
 * separately where the operation is offered.
 */
#include "diagnostics/ReadConfigurationData.h"

#include <cstring>
#include <utility>
#include <vector>

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerDriveMaps.h"
#include "commands/ControllerTraits.h"
#include "commands/ScsiCommands.h"
#include "common/Convert.h"
#include "core/DeviceLookup.h"
#include "core/Filter.h"
#include "diagnostics/AssociationKeys.h"
#include "diagnostics/HostOrderFields.h"
#include "diagnostics/TypeProxy.h"
#include "schema/ArrayController.h"
#include "schema/PhysicalDrive.h"
#include "schema/StorageSystem.h"

namespace {

constexpr uint32_t kBlock = 512;
constexpr uint64_t kTenByteLimit = 0xFFFFFFFFull;  // the last LBA a READ(10) reaches

struct Signature {
  const char* text;
  size_t at;
};
// ReadArea uses these entries by position and has the offsets 8, 1 and 1 written out, so a change
// of order, offset or number here needs the same change there. ConfigurationDataSignature walks
// the table itself.
constexpr Signature kSignatures[] = {{"VTSR_RIS", 8}, {"PELION", 1}, {"BRAMBLE", 1}};

constexpr const char* kFixedPlaceControllers[] = {
    "ATTR_VALUE_CONTROLLER_NAME_DUNMORE", "ATTR_VALUE_CONTROLLER_NAME_QUORN",
    "ATTR_VALUE_CONTROLLER_NAME_QUARRIM", "ATTR_VALUE_CONTROLLER_NAME_UMBRELL",
    "ATTR_VALUE_CONTROLLER_NAME_SKELLAN", "ATTR_VALUE_CONTROLLER_NAME_ORVANE",
    "ATTR_VALUE_CONTROLLER_NAME_DRAVIN",  "ATTR_VALUE_CONTROLLER_NAME_MARLOWEN",
    "ATTR_VALUE_CONTROLLER_NAME_VETHRA",  "ATTR_VALUE_CONTROLLER_NAME_BRENNOCK"};

bool Named(Core::Device* device, const char* attribute, const char* value) {
  // A null device matches nothing, so without a controlling device RisArea can answer only from
  // the drive's own report, or with 0 blocks.
  return device != nullptr && device->HasAttributeValue(attribute, value);
}

// The fixed places, as (start, count); the drive's own report comes first.
std::pair<uint64_t, uint32_t> RisArea(const uint8_t* status, Core::Device* c) {
  // The size is tested before the start is used: a size of 0 means no report, whatever the eight
  // bytes at 130 hold. Storage-system names are tried next and controller names last, so a device
  // carrying both kinds gets the storage system's place.
  const uint32_t size = ReadHost32(status + 138);
  if (size > 0) {
    return {ReadHost64(status + 130), size};
  }
  const char* system = "ATTR_NAME_STORAGE_SYSTEM_NAME";
  if (Named(c, system, "ATTR_VALUE_STORAGE_SYSTEM_NAME_OMBREL")) return {207, 111};
  // The start depends on the drive here: values of 1000 at byte 4 and 100 at byte 8 give 1000 -
  // 100 + 207 = 1107. The sum is cut to 32 bits before it is widened.
  if (Named(c, system, "ATTR_VALUE_STORAGE_SYSTEM_NAME_FALVORN"))
    return {uint64_t(uint32_t(ReadHost32(status + 4) - ReadHost32(status + 8) + 207)), 84};
  if (Named(c, system, "ATTR_VALUE_STORAGE_SYSTEM_NAME_BRAMBLE_CL") ||
      Named(c, system, "ATTR_VALUE_STORAGE_SYSTEM_NAME_KESTREL") ||
      Named(c, system, "ATTR_VALUE_STORAGE_SYSTEM_NAME_BRAMBLE_EL"))
    return {207, 84};
  for (const char* name : kFixedPlaceControllers)
    if (Named(c, "ATTR_NAME_CONTROLLER_NAME", name)) return {145, 62};
  return {0, 0};
}

// Groups of drives by content, the newest group first; contents compare by
// length and bytes.
typedef std::vector<std::pair<Common::string, std::vector<uint16_t>>> ContentGroups;

void AddToGroup(ContentGroups& groups, const Common::string& content, uint16_t number) {
  for (auto& group : groups) {
    if (group.first == content) {
      group.second.push_back(number);
      return;
    }
  }
  // A new content goes to the front, while a known one keeps its place and gains the number at its
  // end. If drives 0 and 2 hold A and drive 1 holds B, the groups end as B {1}, A {0, 2}.
  groups.insert(groups.begin(), {content, {number}});
}

Common::shared_ptr<Core::AttributeComposite> NewNode(const char* name, const Core::AttributeMap& map) {
  return Common::shared_ptr<Core::AttributeComposite>(
      new Core::AttributeComposite(name, Core::AttributeValue(map)));
}

Common::shared_ptr<Core::AttributeComposite> Member(const char* name, const char* type, uint64_t size,
                                                    const Common::string& value) {
  Core::AttributeMap map;
  map.Insert(Core::Attribute("ATTR_NAME_NAME", Core::AttributeValue(name)));
  map.Insert(Core::Attribute("ATTR_NAME_TYPE", Core::AttributeValue(type)));
  map.Insert(Core::Attribute("ATTR_NAME_SIZE", Core::AttributeValue(static_cast<unsigned long long>(size))));
  map.Insert(Core::Attribute("ATTR_NAME_VALUE", Core::AttributeValue(value)));
  return NewNode("ATTR_NAME_MEMBER", map);
}

// The first present physical drive at or below the device with the number.
Common::shared_ptr<Core::Device> FindPhysicalDrive(Core::Device& device, uint16_t number) {
  const Core::DeviceList found =
      FindDescendants(device.GetSelf(), Core::Attribute("ATTR_NAME_DEVICE_NUMBER", Common::ToString(number)));
  for (auto it = found.Begin(); it != found.End(); ++it) {
    // The search goes by number alone, so a match may be another type of device; the type test
    // passes over those.
    if ((*it)->HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE")) return *it;
  }
  return Common::shared_ptr<Core::Device>();
}

// Reads count blocks from start into content. False when a READ fails (or
// ends with an error status) or the first block opens with none of the
// signatures' first characters.
bool ReadArea(SCSIDevice& drive, uint64_t start, uint32_t count, std::vector<uint8_t>& content) {
  // Eight blocks go into one READ only when the count divides evenly, so the last READ never runs
  // past the area or the buffer. 2048 blocks take 256 commands, while 84 blocks (84 % 8 = 4) take
  // 84 single ones. The caller must already have sized content to count * 512 bytes.
  const uint32_t perCommand = count % 8 == 0 ? 8 : 1;
  uint64_t lba = start;
  for (uint32_t done = 0; done < count; done += perCommand, lba += perCommand) {
    uint8_t* into = content.data() + size_t(done) * kBlock;
    const uint32_t bytes = perCommand * kBlock;
    // The last block of the READ decides, not the first: eight blocks from 0xFFFFFFF8 end at
    // 0xFFFFFFFF and still fit READ(10), while from 0xFFFFFFF9 they need READ(16). The caller's
    // range check keeps this sum from wrapping.
    const bool wide = lba + perCommand - 1 > kTenByteLimit;
    bool ok;
    uint8_t status;
    if (wide) {
      SCSIRead16 read(lba, into, bytes);
      read.SetCacheNoStore(1);
      read.SetCacheBypass(1);
      ok = read.Perform(drive);
      status = read.GetScsiStatus();
    } else {
      SCSIRead10 read(uint32_t(lba), into, bytes);
      read.SetCacheNoStore(1);
      read.SetCacheBypass(1);
      ok = read.Perform(drive);
      status = read.GetScsiStatus();
    }
    if (!ok || status != 0) return false;
    // Tested once, after the first READ, so that an area without configuration data costs one
    // command. Only first characters are compared: V at byte 8, or P or B at byte 1. Content can
    // therefore pass here and still have no full signature later.
    if (done == 0 && content[8] != uint8_t(kSignatures[0].text[0]) &&
        content[1] != uint8_t(kSignatures[1].text[0]) && content[1] != uint8_t(kSignatures[2].text[0]))
      return false;
  }
  return true;
}

class ReadConfigurationDataFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result;
    const char* notApplicable = Core::FilterReturn::ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE;
    // These cases, and a device without a drive count, answer "not applicable"; a count that is
    // present but zero gets its own reason below.
    if (device->HasAttributeValue("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_REMOTE") ||
        device->HasAttributeValue("ATTR_NAME_STORAGE_SYSTEM_NAME",
                                  "ATTR_VALUE_STORAGE_SYSTEM_NAME_FALVORN") ||
        device->HasAttributeValue("ATTR_NAME_STORAGE_SYSTEM_NAME",
                                  "ATTR_VALUE_STORAGE_SYSTEM_NAME_TALLIS_SAS_LFF") ||
        device->HasAttributeValue("ATTR_NAME_STORAGE_SYSTEM_NAME",
                                  "ATTR_VALUE_STORAGE_SYSTEM_NAME_TALLIS_SAS_SFF") ||
        device->HasPrivateAttributeValue("ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY",
                                         "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_KELPIE_PYREWICK") ||
        !device->HasAttribute("ATTR_NAME_PHYSICAL_DRIVE_COUNT")) {
      result.SetUnavailable(notApplicable);
      return result;
    }
    uint16_t count = 0;
    Common::StringToUInt16(count, device->GetValueString("ATTR_NAME_PHYSICAL_DRIVE_COUNT"));
    if (count == 0) result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_PHYSICAL_DRIVE_COUNT_ZERO");
    return result;
  }
};

}  // namespace

uint64_t GetRISStartingLBA(const uint8_t* driveStatus, Core::Device* controlling) {
  return RisArea(driveStatus, controlling).first;
}

uint32_t GetRISBlockCount(const uint8_t* driveStatus, Core::Device* controlling) {
  return RisArea(driveStatus, controlling).second;
}

const char* ConfigurationDataSignature(const Common::string& content) {
  // The longest reach is the eight characters at offset 8, ending at byte 15, so the length test
  // keeps each compare inside the content. The compare is by memory because the content is binary
  // and its byte 0 has been cleared, which would end a text compare at once.
  if (content.Length() <= 20) return nullptr;
  for (const Signature& s : kSignatures) {
    if (std::memcmp(content.CStr() + s.at, s.text, std::strlen(s.text)) == 0) return s.text;
  }
  return nullptr;
}

namespace Operations {

Core::OperationReturn ReadConfigurationData::Visit(Schema::StorageSystem& device) {
  // The same object is passed twice, once as the device whose tree is searched and once as the
  // transport for the controller commands.
  return ReadDriveConfigurations(device, device);
}

Core::OperationReturn ReadConfigurationData::Visit(Schema::ArrayController& device) {
  return ReadDriveConfigurations(device, device);
}

Core::OperationReturn ReadConfigurationData::ReadDriveConfigurations(Core::Device& device,
                                                                     BMICDevice& transport) {
  Core::OperationReturn result(Core::OperationReturn::ATTR_VALUE_STATUS_SUCCESS);
  SenseControllerCommand<IdentifyControllerTrait> identify(0, 0);
  if (!PerformBmicCommandAndReport(identify, transport, result)) return result;

  const Common::shared_ptr<Core::Device> self = device.GetSelf();
  const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(self);
  // The map is built from the identify block, so it can come only after that command has
  // succeeded.
  const PhysicalDriveMap present(PresentDriveMap(transport, identify.WholeBlock()));
  ContentGroups groups;
  // One buffer for every drive: an area runs to a megabyte, and a fresh one
  // per drive is mapped and faulted in anew each time.
  std::vector<uint8_t> content;
  for (size_t i = 0; i < present.BitCount(); ++i) {
    if (!present.Test(i)) continue;
    const uint16_t number = uint16_t(i);
    const Common::shared_ptr<Core::Device> drive = FindPhysicalDrive(device, number);
    // The cast gives null both for a drive missing from the tree and for one without a SCSI
    // interface; the test below then skips the identify command. The shared pointer above keeps
    // the device alive while this raw pointer is in use.
    SCSIDevice* scsi = dynamic_cast<SCSIDevice*>(drive.Get());
    Common::copy_ptr<_PHYSICAL_DRIVE_STATUS> status;
    if (scsi == nullptr || !IdentifyPhysicalDrive(self, transport, number, status).IsSuccess()) {
      AddToGroup(groups, Common::string(), number);
      continue;
    }
    const uint8_t* block = reinterpret_cast<const uint8_t*>(status.Get());
    const uint64_t start = GetRISStartingLBA(block, controlling.Get());
    uint32_t count = GetRISBlockCount(block, controlling.Get());
    // Only the first part of a larger area is read: it holds the
    // configuration, and a buffer sized from the reply stays bounded.
    if (count > kMaxConfigurationBlocks) count = kMaxConfigurationBlocks;
    // An area that would run past the last LBA cannot be addressed.
    if (count != 0 && start > UINT64_MAX - count) continue;
    // Sets the exact size and clears what the previous drive left. A count of 0 makes the buffer
    // empty, so no READ is sent and the drive joins the group of the empty content.
    content.assign(size_t(count) * kBlock, 0);
    if (count != 0 && !ReadArea(*scsi, start, count, content)) continue;
    if (!content.empty()) {
      // These bytes are cleared before grouping, since the whole content is the key and one
      // differing byte would split a group. The signatures start at byte 1 or 8, so clearing byte
      // 0 leaves them whole. A buffer that is not empty has at least 512 bytes, which keeps size()
      // - 2 in range.
      content[0] = 0;
      content[content.size() - 2] = 0;
      content[content.size() - 1] = 0;
    }
    AddToGroup(groups, Common::string(reinterpret_cast<const char*>(content.data()), content.size()), number);
  }

  Common::shared_ptr<Core::AttributeComposite> root =
      NewNode("ATTR_NAME_DIAGNOSTIC_DATA", Core::AttributeMap());
  Core::AttributePublisher::Publish(result,
                                    Core::Attribute("ATTR_NAME_DIAGNOSTIC_DATA", Core::AttributeValue(root)));
  // Inside this loop, content is the group's stored string and hides the read buffer of the same
  // name.
  for (const auto& [content, numbers] : groups) {
    Core::AttributeMap map;
    map.Insert(Core::Attribute("ATTR_NAME_NAME", Core::AttributeValue("CONFIGURATION_DATA")));
    Common::shared_ptr<Core::AttributeComposite> group = NewNode("ATTR_NAME_STRUCTURE", map);
    root->Add(group);
    // The size is in bytes, not entries: three drives give 6. The same figure tells FormatNumber
    // how much of the array to format.
    const uint64_t bytes = 2 * uint64_t(numbers.size());
    Common::shared_ptr<Core::AttributeComposite> devices =
        Member("wDeviceNumber", "WORD []", bytes, FormatNumber<unsigned short>(numbers.data(), bytes));
    group->Add(devices);
    for (uint16_t number : numbers) {
      Core::AttributeMap index;
      index.Insert(Core::Attribute("ATTR_NAME_VALUE", Core::AttributeValue(number)));
      index.Insert(
          Core::Attribute("ATTR_NAME_ASSOCIATION", Core::AttributeValue(MakeDeviceNumberKey(number))));
      devices->Add(NewNode("ATTR_NAME_INDEX", index));
    }
    // The empty group, and content that matched only by a first character, get no signature node.
    // The buffer node is added either way, with size 0 for the empty group.
    if (const char* signature = ConfigurationDataSignature(content))
      group->Add(Member("sRISSignature", "char []", std::strlen(signature), signature));
    group->Add(Member("bBuffer", "BYTE []", content.Length(),
                      FormatNumber<unsigned char>(content.CStr(), content.Length())));
  }
  return result;
}

Common::shared_ptr<Core::Filter> ReadConfigurationData::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new ReadConfigurationDataFilter());
}

}  // namespace Operations
