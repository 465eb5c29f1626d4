/*
 * Reads numbers out of device attributes, looks up levels and stripe sizes in the RAID table, and
 * edits or sends the controller's configuration blocks for logical-drive creation. Lookups pass an
 * empty device or capability through, so calls can be chained and tested once at the end. Number
 * parsing answers 0 for missing or malformed input, so callers that must tell this from a real
 * zero have to check for presence first. Nothing is kept between calls.
 */
#include "operations/create/CreateLogicalDriveSupport.h"

#include "commands/CommandReport.h"
#include "commands/ControllerDriveMaps.h"
#include "common/Any.h"
#include "common/Convert.h"
#include "core/DeviceFinder.h"

namespace {

// Set logical drive configuration with a block longer than the structure.
class SetWholeConfiguration : public LogicalDriveCommand<SetLogicalDriveConfigurationTrait> {
 public:
  // The length comes from the block itself, because the size of the structure would cut off the
  // part behind it.
  SetWholeConfiguration(uint16_t number, const Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& block)
      : LogicalDriveCommand<SetLogicalDriveConfigurationTrait>(1, number, 0, 0, block.Get(),
                                                               block.ByteSize()) {}

 protected:
  void PreSend() override { this->ConvertToController(); }
};

}  // namespace

namespace CreateSupport {

// Accepts digits only, with no sign or space, and returns 0 for anything else. Values above the
// maximum are held at it: "70000" with a maximum of 65535 gives 65535.
uint64_t ParseDecimal(const Common::string& text, uint64_t maximum) {
  const char* at = text.CStr();
  if (at == nullptr || *at == '\0') return 0;
  uint64_t value = 0;
  for (; *at != '\0'; ++at) {
    if (*at < '0' || *at > '9') return 0;
    const uint64_t digit = uint64_t(*at - '0');
    // Tested before multiplying, so the value can neither pass the maximum nor wrap.
    if (digit > maximum || value > (maximum - digit) / 10) return maximum;
    value = value * 10 + digit;
  }
  return value;
}

uint64_t DecimalAttribute(Core::Device& device, const char* name, uint64_t maximum) {
  const Core::AttributeValue* value = device.FindValue(name);
  if (value == nullptr) return 0;
  if (const Common::string* text = value->HeldText()) return ParseDecimal(*text, maximum);
  return ParseDecimal(value->ToString(), maximum);
}

// The value must be held as exactly an unsigned short; another type gives 0, as a missing device
// does.
uint16_t PrivateUInt16(const Common::shared_ptr<Core::Device>& device, const char* name) {
  if (device.Get() == nullptr) return 0;
  const Common::Any value = device->GetPrivateAttribute(name);
  const unsigned short* number = Common::AnyCast<unsigned short>(value);
  return number != nullptr ? *number : 0;
}

Common::shared_ptr<Core::Device> FirstArrayController(const Common::shared_ptr<Core::Device>& controlling) {
  if (controlling.Get() == nullptr) return controlling;
  Core::DeviceFinder finder(controlling);
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"));
  return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

// Inserts each number in order and skips repeats, so 3, 1, 3 becomes 1, 3. This is the form
// LogicalDrivePlan::FreeNumbers needs.
Common::list<uint16_t> DriveNumbers(const Core::DeviceList& drives) {
  Common::list<uint16_t> numbers;
  for (Core::DeviceList::const_iterator it = drives.Begin(); it != drives.End(); ++it) {
    if (!(*it)->HasAttribute("ATTR_NAME_DRIVE_NUMBER")) continue;
    const uint16_t number = uint16_t(ParseDecimal((*it)->GetValueString("ATTR_NAME_DRIVE_NUMBER"), 0xFFFF));
    Common::list<uint16_t>::iterator at = numbers.Begin();
    while (at != numbers.End() && *at < number) ++at;
    if (at == numbers.End() || *at != number) numbers.Insert(at, number);
  }
  return numbers;
}

Common::shared_ptr<Core::Capability> OfferedLevel(const Common::shared_ptr<Core::Capability>& raidTable,
                                                  const Common::string& raid) {
  if (raidTable.Get() == nullptr) return raidTable;
  Core::CapabilityFinder finder(raidTable);
  finder.AddAttribute(Core::Attribute("ATTR_NAME_RAID", raid));
  return finder.FindFirst();
}

Common::shared_ptr<Core::Capability> StripeClass(const Common::shared_ptr<Core::Capability>& level) {
  if (level.Get() == nullptr) return level;
  Core::CapabilityFinder finder(level);
  finder.AddAttribute(Core::Attribute(Core::Capability::ATTR_NAME_ATTRIBUTE_NAME, "ATTR_NAME_STRIPE_SIZE"));
  return finder.FindFirst();
}

bool OffersStripeSize(const Common::shared_ptr<Core::Capability>& level, const Common::string& stripe) {
  const Common::shared_ptr<Core::Capability> stripes = StripeClass(level);
  // Text that is no number, or is zero, is refused before the search.
  if (stripes.Get() == nullptr || ParseDecimal(stripe, 0xFFFF) == 0) return false;
  Core::CapabilityFinder finder(stripes);
  finder.AddAttribute(Core::Attribute("ATTR_NAME_STRIPE_SIZE", stripe));
  return finder.FindFirst().Get() != nullptr;
}

bool WriteConfiguration(BMICDevice& device, uint16_t number,
                        const Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& block, Core::OperationReturn& result) {
  SetWholeConfiguration set(number, block);
  return PerformBmicCommandAndReport(set, device, result);
}

void SetCacheEnabled(BMICDevice& controller, Common::copy_ptr<_CACHE_CONFIG_STATUS>& block, uint16_t number,
                     bool enable) {
  uint8_t* raw = reinterpret_cast<uint8_t*>(block.Get());
  CacheDisabledDriveMap map(controller, block);
  // The stored map lists disabled drives, and a non-zero byte 8 is taken to mean that no drive is
  // enabled. Both forms are first turned into a map of enabled drives, so one Set serves either
  // case.
  if (raw[8] != 0) {
    map.ClearAll();
  } else {
    map.Invert();
  }
  map.Set(number, enable);
  raw[8] = 0;
  // When the last enabled drive is switched off, byte 8 is set again to record that none is left.
  if (map.Count() == 0) {
    raw[8] = 1;
    map.ClearAll();
  }
  map.Invert();
  map.Store(block);
}

bool CacheReadPercent(const std::vector<uint8_t>& cache, uint32_t& percent) {
  // Offsets in the reply: read cache size, total memory size, and the
  // last byte a whole reply holds (the memory size shift factor).
  constexpr size_t kReadCacheSize = 4;
  constexpr size_t kTotalMemorySize = 38;
  constexpr size_t kMemorySizeShiftFactor = 217;
  // Refusing a short reply first keeps the fixed offsets below inside the buffer.
  if (cache.size() < kMemorySizeShiftFactor + 1) return false;
  const auto word = [&cache](size_t at) { return uint16_t(cache[at] | (uint16_t(cache[at + 1]) << 8)); };
  const uint16_t total = word(kTotalMemorySize);
  if (total == 0) return false;
  percent = uint32_t(uint64_t(word(kReadCacheSize)) * 100 / total);
  // Keeps the percentage within what CacheRatioValue can subtract from 100.
  if (percent > 100) percent = 100;
  return true;
}

// Needs a percentage of at most 100, as the unsigned subtraction would wrap; 25 gives a name
// ending in 25_75.
Common::string CacheRatioValue(uint32_t readPercent) {
  return Common::string("ATTR_VALUE_CACHE_RATIO_") + Common::ToString(readPercent) + "_" +
         Common::ToString(100 - readPercent);
}

}  // namespace CreateSupport
