#include "diagnostics/MNPViolationsDump.h"

#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "core/Device.h"
#include "core/DeviceLookup.h"
#include "diagnostics/AssociationKeys.h"
#include "diagnostics/DrivemapFilters.h"
#include "diagnostics/DumperFrame.h"
#include "diagnostics/TypeProxy.h"
#include "schema/ControllerFeatureFilters.h"

namespace {

constexpr char kStructure[] = "SENSE_MNP_VIOLATIONS";
constexpr char kFixedMember[] = "pbThresholdViolationFlags";
constexpr char kExtendedMember[] = "bExtendedThresholdViolationFlags";
constexpr std::size_t kFixedDrives = 256;
constexpr std::size_t kExtendedOffsetField = 256;

// Fixed-array index i names drive i - base: controllers of the small drive
// map (or with SAS features) count from 0, the others from 128.
std::uint16_t IndexBase(BMICDevice* device) {
  Core::Device* self = dynamic_cast<Core::Device*>(device);
  if (self == nullptr) return 128;
  const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(self->GetSelf());
  if (controlling.Get() == nullptr) return 128;
  if (FilterSASControllerFeatures().Apply(controlling).IsAvailable()) return 0;
  if (FilterSmallDrivemapController().Apply(controlling).IsAvailable()) return 0;
  return 128;
}

// The index node of one drive's flag byte and its set flags.
void AddViolations(const Common::shared_ptr<Core::AttributeComposite>& structure, const char* member,
                   std::uint16_t index, std::uint16_t deviceNumber, std::uint8_t flags) {
  Core::AttributeMap entry;
  entry.Insert(
      Core::Attribute("ATTR_NAME_ASSOCIATION", Core::AttributeValue(MakeDeviceNumberKey(deviceNumber))));
  const Common::shared_ptr<Core::AttributeComposite> node = AddIndex(structure, member, index, entry);
  static const char* const kTexts[] = {"ATTR_VALUE_THRESHOLD_VIOLATION_FLAG_EXCEEDED_SINCE_POWER",
                                       "ATTR_VALUE_THRESHOLD_VIOLATION_FLAG_EXCEEDED_SINCE_FACTORY"};
  for (std::uint8_t bit = 0; bit < 2; ++bit) {
    if ((flags >> bit & 1) == 0) continue;
    Core::AttributeMap map;
    map.Insert(Core::Attribute("ATTR_NAME_VALUE", Core::AttributeValue(bit)));
    map.Insert(Core::Attribute("ATTR_NAME_META_VALUE", MetaValue("ATTR_NAME_THRESHOLD_VIOLATION_FLAG",
                                                                 Core::AttributeValue(kTexts[bit]))));
    map.Insert(Core::Attribute("ATTR_NAME_STATUS", Core::AttributeValue(ATTR_VALUE_STATUS_WARNING)));
    node->Add(Common::shared_ptr<Core::AttributeComposite>(
        new Core::AttributeComposite("ATTR_NAME_BIT_POSITION", Core::AttributeValue(map))));
  }
}

}  // namespace

void DumpSenseMNPViolations(Operations::ReadDeviceDiagnosticInfo&, BMICDevice* device,
                            Common::shared_ptr<Core::AttributeComposite> parent) {
  const std::uint16_t base = IndexBase(device);
  SenseControllerCommand<SenseMNPViolationsTrait> command(0, 0);
  Common::shared_ptr<Core::AttributeComposite> structure =
      PerformAndDump(command, device, kStructure, parent);
  if (structure.Get() == nullptr) return;
  // The block is never smaller than the structure's 512 bytes.
  const std::uint8_t* data = command.GetData();
  const std::size_t size = command.GetDataSize();
  for (std::size_t i = 0; i < kFixedDrives; ++i) {
    if (data[i] != 0)
      AddViolations(structure, kFixedMember, std::uint16_t(i), std::uint16_t(i - base), data[i]);
  }

  const std::size_t drives = device->GetMaxPhysicalDrives();
  if (drives <= 128) return;
  const std::uint16_t offset =
      std::uint16_t(data[kExtendedOffsetField] | data[kExtendedOffsetField + 1] << 8);
  const std::size_t room = offset < size ? size - offset : 0;
  const std::size_t shown = drives < room ? drives : room;
  const std::uint8_t* flags = shown != 0 ? data + offset : data;
  Core::AttributeMap map;
  map.Insert(Core::Attribute("ATTR_NAME_TYPE", Core::AttributeValue("BYTE []")));
  map.Insert(Core::Attribute("ATTR_NAME_SIZE", Core::AttributeValue(static_cast<unsigned long long>(shown))));
  map.Insert(Core::Attribute("ATTR_NAME_OFFSET", Core::AttributeValue(offset)));
  map.Insert(Core::Attribute("ATTR_NAME_NAME", Core::AttributeValue(kExtendedMember)));
  map.Insert(
      Core::Attribute("ATTR_NAME_VALUE", Core::AttributeValue(FormatNumber<unsigned char>(flags, shown))));
  structure->Add(Common::shared_ptr<Core::AttributeComposite>(
      new Core::AttributeComposite("ATTR_NAME_MEMBER", Core::AttributeValue(map))));
  if (shown < drives) NoteCutAtBlockEnd(structure, kExtendedMember, std::uint32_t(shown));
  for (std::size_t j = 0; j < shown; ++j) {
    if (flags[j] != 0)
      AddViolations(structure, kExtendedMember, std::uint16_t(j), std::uint16_t(j), flags[j]);
  }
}
