#include "operations/drive/MigrateLogicalDrive.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "common/Any.h"
#include "common/Convert.h"
#include "core/DeviceAssociation.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "core/PassMemo.h"
#include "core/WriteRun.h"
#include "operations/drive/DriveFilters.h"
#include "operations/drive/DriveSupport.h"
#include "operations/read/OperationArguments.h"
#include "operations/transform/VirtualArray.h"
#include "schema/Array.h"
#include "schema/LogicalDrive.h"
#include "schema/LogicalDriveConfiguration.h"
#include "schema/NamedFilters.h"

namespace {

typedef Common::shared_ptr<Core::Device> DevicePtr;
typedef Common::shared_ptr<Core::Capability> CapabilityPtr;

constexpr char kRaid[] = "ATTR_NAME_RAID";
constexpr char kStripe[] = "ATTR_NAME_STRIPE_SIZE";
constexpr char kGroups[] = "ATTR_NAME_PARITY_GROUP_COUNT";
constexpr char kDistribution[] = "ATTR_NAME_PARITY_DISTRIBUTION";
constexpr char kShift[] = "ATTR_NAME_PARITY_SHIFT";
constexpr char kDefaultReason[] = "ATTR_NAME_DEFAULT_VALUE_REASON";
constexpr char kOwnStripeNotOffered[] = "ATTR_VALUE_DEFAULT_VALUE_REASON_STRIPE_SIZE_NOT_OFFERED";

const char* const kDistributions[] = {
    "ATTR_VALUE_PARITY_DISTRIBUTION_LEFT_ASYMMETRIC", "ATTR_VALUE_PARITY_DISTRIBUTION_RIGHT_ASYMMETRIC",
    "ATTR_VALUE_PARITY_DISTRIBUTION_LEFT_SYMMETRIC", "ATTR_VALUE_PARITY_DISTRIBUTION_RIGHT_SYMMETRIC"};
const char* const kShifts[] = {"ATTR_VALUE_PARITY_SHIFT_EVERY_STRIPE",
                               "ATTR_VALUE_PARITY_SHIFT_EVERY_16_STRIPES", "ATTR_VALUE_PARITY_SHIFT_NEVER"};

DevicePtr MigrationControllerBelow(const DevicePtr& controlling) {
  Core::DeviceFinder finder(controlling);
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"));
  return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

// Decimal digits only, at most `maximum`; false for anything else.
bool ParseDecimal(const Common::string& text, uint64_t maximum, uint64_t& value) {
  return OperationArguments::ParseNumber(text, uint64_t(0), maximum, value);
}

uint64_t MigrationNumber(const Core::Device& device, const char* name, uint64_t maximum = UINT64_MAX) {
  uint64_t value = 0;
  if (const Core::AttributeValue* held = device.FindValue(name))
    ParseDecimal(held->ToString(), maximum, value);
  return value;
}

bool WithoutParity(const Common::string& raid) {
  return raid == "ATTR_VALUE_RAID_0" || raid == "ATTR_VALUE_RAID_1" || raid == "ATTR_VALUE_RAID_10" ||
         raid == "ATTR_VALUE_RAID_1E";
}

bool IsMultiGroup(const Common::string& raid) {
  return raid == "ATTR_VALUE_RAID_50" || raid == "ATTR_VALUE_RAID_60";
}

// The data drives of the level over the drives, 0 when the level cannot
// hold them (never for RAID 1E or an unknown level).
uint16_t DataDrivesFor(const Common::string& raid, uint16_t drives, uint8_t groups) {
  uint16_t dataDrives = 0;
  if (raid == "ATTR_VALUE_RAID_1E" || !ComputeDataDriveCount(raid, drives, groups, dataDrives)) return 0;
  return dataDrives;
}

CapabilityPtr FirstClassNamed(const CapabilityPtr& parent, const char* name) {
  if (parent.Get() == nullptr) return CapabilityPtr();
  Core::CapabilityFinder finder(parent);
  finder.AddAttribute(Core::Attribute(Core::Capability::ATTR_NAME_ATTRIBUTE_NAME, name));
  return finder.FindFirst();
}

bool IsMarkedDefault(Core::Capability& instance) {
  return instance.HasAttributeValue(Core::Capability::ATTR_NAME_DEFAULT_VALUE,
                                    Core::Capability::ATTR_VALUE_DEFAULT_VALUE_TRUE);
}

void MarkLastDefault(const CapabilityPtr& argument) {
  CapabilityPtr last;
  for (Core::CapabilityList::iterator it = argument->CapabilitiesBegin(); it != argument->CapabilitiesEnd();
       ++it)
    last = *it;
  if (last.Get() != nullptr) {
    Core::AttributePublisher::Publish(*last,
                                      Core::Attribute(Core::Capability::ATTR_NAME_DEFAULT_VALUE,
                                                      Core::Capability::ATTR_VALUE_DEFAULT_VALUE_TRUE));
  }
}

bool HasChildren(const CapabilityPtr& node) { return node->CapabilitiesBegin() != node->CapabilitiesEnd(); }

// The controller's RAID table: the RAID class of its information read's
// argument description, when the read is listed.
CapabilityPtr RaidTableOf(const DevicePtr& controlling) {
  const char* read = controlling->HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER")
                         ? "OPERATION_READ_ARRAY_CONTROLLER_INFO"
                         : "OPERATION_READ_STORAGE_SYSTEM_INFO";
  if (!controlling->HasOperation(read)) return CapabilityPtr();
  return ControllerRaidTable(controlling);
}

// What the choices of one logical drive's migration are worked out from.
struct Migration {
  DevicePtr arrayDevice;
  Schema::Array* array = nullptr;
  DevicePtr controlling;
  DevicePtr controller;
  uint16_t n = 0;
  uint64_t space = 0;
  uint64_t usable = 0;
  Common::string currentRaid;
  Common::string currentStripeText;
  uint16_t currentStripe = 0;
  uint8_t currentGroups = 0;
  uint16_t currentDataDrives = 0;
  CapabilityPtr table;
  bool roamingSparesOnly = false;
  uint32_t cache = 0;
  bool hasSafeLimit = false;
  uint64_t safeLimit = 0;

  bool FitsSpaceAt(uint16_t d) const { return (usable / d) * n <= space; }
};

// False when the drive can be offered nothing at all (no array, controller,
// space or RAID table).
bool PrepareMigration(const DevicePtr& device, Migration& m) {
  if (device.Get() == nullptr) return false;
  m.arrayDevice = ArrayAbove(device);
  m.array = dynamic_cast<Schema::Array*>(m.arrayDevice.Get());
  if (m.array == nullptr) return false;
  m.controlling = FindControllingDevice(m.arrayDevice);
  if (m.controlling.Get() == nullptr) return false;
  m.controller = MigrationControllerBelow(m.controlling);

  m.n = uint16_t(m.array->GetDataDriveMap().Count());
  m.space = MigrationNumber(*device, "ATTR_NAME_TOTAL_BLOCKS") +
            MigrationNumber(*m.arrayDevice, "ATTR_NAME_FREE_BLOCKS");
  if (GetCapabilityMaskLDAlignment() &&
      m.arrayDevice->HasAttribute("ATTR_NAME_MAX_LOGICAL_DRIVE_ALIGNMENT_SIZE")) {
    const uint32_t size =
        uint32_t(MigrationNumber(*m.arrayDevice, "ATTR_NAME_MAX_LOGICAL_DRIVE_ALIGNMENT_SIZE", UINT32_MAX));
    const uint32_t reserve = (size / 512 - 1) * m.n;
    m.space = m.space > reserve ? m.space - reserve : 0;
  }
  if (m.space == 0) return false;

  m.usable = MigrationNumber(*device, "ATTR_NAME_USEABLE_BLOCKS");
  m.currentRaid = device->GetValueString(kRaid);
  m.currentStripeText = device->GetValueString(kStripe);
  m.currentStripe = uint16_t(MigrationNumber(*device, kStripe, UINT16_MAX));
  m.currentGroups = uint8_t(MigrationNumber(*device, kGroups, UINT8_MAX));
  m.currentDataDrives = DataDrivesFor(m.currentRaid, m.n, m.currentGroups);

  m.table = RaidTableOf(m.controlling);
  if (m.table.Get() == nullptr) return false;
  const DevicePtr& controller = m.controller;
  m.roamingSparesOnly = controller.Get() != nullptr &&
                        controller->HasPrivateAttributeValue("ATTR_NAME_ROAMING_SPARES_SUPPORTED",
                                                             "ATTR_VALUE_ROAMING_SPARES_SUPPORTED_TRUE") &&
                        m.array->GetSpareRebuildMode() == 1 &&
                        !controller->HasPrivateAttributeValue("ATTR_NAME_PREDICTIVE_SPARE_REBUILD",
                                                              "ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED");
  m.cache = controller.Get() != nullptr
                ? uint32_t(MigrationNumber(*controller, "ATTR_NAME_TRANSFORMATION_CACHE_SIZE", UINT32_MAX))
                : 0;
  m.hasSafeLimit = m.controlling->HasPrivateAttribute("ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE");
  if (m.hasSafeLimit) {
    const Common::Any value = m.controlling->GetPrivateAttribute("ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE");
    const unsigned long long* held = Common::AnyCast<unsigned long long>(value);
    m.safeLimit = held != nullptr ? *held : 0;
  }
  return true;
}

// Whether the description keeps the drive's own stripe size at its own level
// and group count: that choice is offered without planning a layout, so the
// description is not empty. False says nothing either way.
bool OffersOwnStripe(const Migration& m) {
  if (m.currentStripe == 0) return false;
  for (Core::CapabilityList::iterator level = m.table->CapabilitiesBegin();
       level != m.table->CapabilitiesEnd(); ++level) {
    const Common::string raid = (*level)->GetValueString(kRaid);
    if (!(raid == m.currentRaid)) continue;
    if (raid == "ATTR_VALUE_RAID_0" && m.roamingSparesOnly) continue;
    const uint32_t g = IsMultiGroup(raid) ? m.currentGroups : 0;
    if ((IsMultiGroup(raid) && g < 2) || g >= m.n || g >= 255) continue;
    if (FirstClassNamed(*level, kStripe).Get() == nullptr) continue;
    const uint16_t d = DataDrivesFor(raid, m.n, uint8_t(g));
    if (d != 0 && m.FitsSpaceAt(d)) return true;
  }
  return false;
}

void AddParityChoices(const CapabilityPtr& raidInstance, Core::Device& drive) {
  const struct {
    const char* name;
    const char* const* values;
    size_t count;
    const char* byDefault;
  } choices[] = {
      {kDistribution, kDistributions, sizeof(kDistributions) / sizeof(kDistributions[0]), kDistributions[0]},
      {kShift, kShifts, sizeof(kShifts) / sizeof(kShifts[0]), kShifts[1]},
  };
  for (const auto& choice : choices) {
    CapabilityPtr argument = ClosedArgument(choice.name);
    for (size_t i = 0; i < choice.count; ++i) {
      const bool current = drive.HasAttributeValue(choice.name, choice.values[i]);
      argument->AddInstance(choice.values[i], choice.values[i] == choice.byDefault, current);
    }
    Core::CapabilityPublisher::Publish(*raidInstance, argument);
  }
}

// One stripe size of a level in the controller's RAID table.
struct StripeChoice {
  Common::string text;
  uint16_t stripe = 0;
  bool isDefault = false;
  // The stripe size's place among the table's distinct sizes.
  uint16_t column = 0;
};

// One level of the table, read once for all its group counts.
struct LevelChoices {
  Common::string raid;
  bool multi = false;
  bool raid0 = false;
  bool withoutParity = false;
  bool pairedGroups = false;  // RAID 51 and 61: two groups for the safe stripe size
  bool hasSizes = false;
  std::vector<StripeChoice> sizes;
};

// The levels of a table, with the distinct stripe sizes they offer.
struct TableLevels {
  std::vector<LevelChoices> levels;
  size_t columns = 0;
};

TableLevels ReadLevels(const CapabilityPtr& table) {
  TableLevels read;
  std::vector<LevelChoices>& levels = read.levels;
  std::vector<uint16_t> distinct;
  for (Core::CapabilityList::iterator level = table->CapabilitiesBegin(); level != table->CapabilitiesEnd();
       ++level) {
    LevelChoices choices;
    choices.raid = (*level)->GetValueString(kRaid);
    choices.multi = IsMultiGroup(choices.raid);
    choices.raid0 = choices.raid == "ATTR_VALUE_RAID_0";
    choices.withoutParity = WithoutParity(choices.raid);
    choices.pairedGroups = choices.raid == "ATTR_VALUE_RAID_51" || choices.raid == "ATTR_VALUE_RAID_61";
    const CapabilityPtr sizes = FirstClassNamed(*level, kStripe);
    choices.hasSizes = sizes.Get() != nullptr;
    if (choices.hasSizes) {
      for (Core::CapabilityList::iterator size = sizes->CapabilitiesBegin(); size != sizes->CapabilitiesEnd();
           ++size) {
        StripeChoice choice;
        choice.text = (*size)->GetValueString(kStripe);
        uint64_t parsed = 0;
        ParseDecimal(choice.text, UINT16_MAX, parsed);
        choice.stripe = uint16_t(parsed);
        choice.isDefault = IsMarkedDefault(**size);
        const auto known = std::find(distinct.begin(), distinct.end(), choice.stripe);
        choice.column = uint16_t(known - distinct.begin());
        if (known == distinct.end()) distinct.push_back(choice.stripe);
        choices.sizes.push_back(choice);
      }
    }
    levels.push_back(choices);
  }
  read.columns = distinct.size();
  return read;
}

// A value worked out from the devices for the pass, kept while no device
// changes: one entry type per kind of value.
template <class T>
struct KeptForPass : Core::PassMemo::Entry {
  std::shared_ptr<const T> value;
  static constexpr char kTag = 0;
};

template <class T, class Make>
std::shared_ptr<const T> KeepForPass(const void* key, Make make) {
  Core::PassMemo* memo = Core::PassMemo::Current();
  if (memo != nullptr) {
    if (const KeptForPass<T>* known = memo->FindFresh<KeptForPass<T>>(key, &KeptForPass<T>::kTag))
      return known->value;
  }
  auto kept = std::make_unique<KeptForPass<T>>();
  kept->value = std::make_shared<const T>(make());
  if (memo == nullptr) return kept->value;
  return memo->Store(key, &KeptForPass<T>::kTag, std::move(kept))->value;
}

// The levels of a controller's RAID table, which every logical drive of the
// controller offers from: kept for the pass while no device changes, as the
// table itself is.
std::shared_ptr<const TableLevels> LevelsOf(const CapabilityPtr& table) {
  return KeepForPass<TableLevels>(table.Get(), [&] { return ReadLevels(table); });
}

// The array's layout as the tree shows it, which every logical drive of the
// array plans its choices on: kept for the pass while no device changes.
std::shared_ptr<const VirtualArray> LayoutOf(const DevicePtr& array) {
  return KeepForPass<VirtualArray>(array.Get(), [&] { return VirtualArray(array); });
}

// One stripe size offered at a level and group count.
struct StripeOffer {
  const Common::string* text;
  uint16_t stripe;  // the text's number, which tells most offers apart
  bool isDefault;
  bool isCurrent;

  bool operator==(const StripeOffer& other) const {
    return stripe == other.stripe && isDefault == other.isDefault && isCurrent == other.isCurrent &&
           (text == other.text || *text == *other.text);
  }
};

// A stripe size class made for a description, with what it offers (a
// range of the description's offers made).
struct StripeClassMade {
  size_t first;
  size_t count;
  CapabilityPtr argument;
};

// The description: every level, group count and stripe size the drive can
// migrate to, into *described. Without one, answers at the first choice
// whether there is any, building nothing.
bool DescribeMigration(const DevicePtr& device, const Migration& m, CapabilityPtr* described) {
  const DevicePtr& arrayDevice = m.arrayDevice;
  const uint16_t n = m.n;
  const uint64_t space = m.space;
  const uint64_t usable = m.usable;
  const Common::string& currentRaid = m.currentRaid;
  const Common::string& currentStripeText = m.currentStripeText;
  const uint16_t currentStripe = m.currentStripe;
  const uint8_t currentGroups = m.currentGroups;
  const uint16_t currentDataDrives = m.currentDataDrives;
  const CapabilityPtr& table = m.table;
  const bool roamingSparesOnly = m.roamingSparesOnly;
  const uint32_t cache = m.cache;
  const bool hasSafeLimit = m.hasSafeLimit;
  const uint64_t safeLimit = m.safeLimit;

  // The layout the perform would plan for a choice: a choice whose logical
  // drives would run past the end of the array is not offered (a larger
  // strip rounds each drive's share up).
  const std::shared_ptr<const VirtualArray> layout = LayoutOf(arrayDevice);
  const uint16_t number = uint16_t(MigrationNumber(*device, "ATTR_NAME_DRIVE_NUMBER", UINT16_MAX));

  const auto fitsSpaceAt = [&](uint16_t d) { return (usable / d) * n <= space; };
  CapabilityPtr raidClass = described != nullptr ? ClosedArgument(kRaid) : CapabilityPtr();
  const std::shared_ptr<const TableLevels> tableLevels = LevelsOf(table);
  const std::vector<LevelChoices>* levels = &tableLevels->levels;
  // Whether a stripe size fits the cache and the layout, by data-drive count
  // and stripe size: levels and group counts with the same count ask alike,
  // and the answers cost divisions. -1 until asked.
  const size_t columns = tableLevels->columns;
  std::vector<int8_t> fitsByDrives(size_t(n + 1) * columns, int8_t(-1));
  std::vector<StripeOffer> scratch;
  std::vector<StripeClassMade> stripeClasses;
  std::vector<StripeOffer> madeOffers;
  scratch.reserve(16);
  stripeClasses.reserve(levels->size());
  madeOffers.reserve(64);
  for (const LevelChoices& level : *levels) {
    const Common::string& raid = level.raid;
    const bool multi = level.multi;
    const bool currentLevel = raid == currentRaid;
    CapabilityPtr groupClass;
    const auto offerLevel = [&](const CapabilityPtr& argument) {
      const CapabilityPtr raidInstance = raidClass->AddInstance(raid, false, currentLevel);
      Core::CapabilityPublisher::Publish(*raidInstance, argument);
      if (GetCapabilityMaskExperimental() && !level.withoutParity) AddParityChoices(raidInstance, *device);
    };
    for (uint32_t g = multi ? 2 : 0; g < n && g < 255; ++g) {
      if (level.raid0 && roamingSparesOnly) break;
      const uint16_t d = DataDrivesFor(raid, n, uint8_t(g));
      if (d != 0 && level.hasSizes) {
        std::vector<StripeOffer>& offers = scratch;
        offers.clear();
        bool anyDefault = false;
        const bool fitsSpace = fitsSpaceAt(d);
        const VirtualArray::MigrationCheck fitsLayout = layout->CheckMigration(number, raid, uint8_t(g));
        uint64_t safeGroups = level.pairedGroups ? 2 : 1;
        if (multi) safeGroups = g;
        // The layout plans with d data drives, as a rule: then the answers
        // of other levels and group counts with d hold here.
        int8_t* known =
            fitsLayout.DataDrivesAlone() == int(d) && d <= n ? &fitsByDrives[size_t(d) * columns] : nullptr;
        for (const StripeChoice& size : level.sizes) {
          const uint16_t s = size.stripe;
          if (!fitsSpace) continue;
          bool fitsSafe = true;
          if (hasSafeLimit && !level.withoutParity) fitsSafe = (uint64_t(n) * s) / safeGroups <= safeLimit;
          if (!fitsSafe) continue;
          int8_t fits = known != nullptr ? known[size.column] : int8_t(-1);
          if (fits < 0) {
            // The controller restripes through its transformation cache
            // whenever the full stripe's strip size or data drives change.
            const bool fitsCache = (s == currentStripe && d == currentDataDrives) ||
                                   TransformationCacheHolds(cache, currentStripe, currentDataDrives, s, d);
            fits = int8_t(fitsCache && fitsLayout.Fits(s));
            if (known != nullptr) known[size.column] = fits;
          }
          if (fits == 0) continue;
          if (described == nullptr) return true;
          anyDefault = anyDefault || size.isDefault;
          offers.push_back({&size.text, s, size.isDefault, currentLevel && size.text == currentStripeText});
        }
        // The drive's own stripe size stays offered at its own level, even
        // one the table does not list, so a form can start from it.
        const bool ownGroups = !multi || g == currentGroups;
        if (currentLevel && ownGroups && currentStripe != 0 && fitsSpaceAt(d) &&
            std::none_of(offers.begin(), offers.end(),
                         [&](const StripeOffer& o) { return *o.text == currentStripeText; })) {
          if (described == nullptr) return true;
          offers.push_back({&currentStripeText, currentStripe, false, true});
        }
        // Changing the level alone keeps the strip size: where the level
        // offers the drive's own, that is the choice it starts on; where it
        // does not, its class says why another one is chosen.
        const bool ownOffered =
            currentStripe != 0 && std::any_of(offers.begin(), offers.end(), [&](const StripeOffer& o) {
              return *o.text == currentStripeText;
            });
        if (ownOffered) {
          for (StripeOffer& o : offers) o.isDefault = *o.text == currentStripeText;
          anyDefault = true;
        }
        // Levels and group counts often offer the same sizes: such a class
        // is made once and held by each of them.
        CapabilityPtr stripeClass;
        if (!offers.empty()) {
          for (const StripeClassMade& made : stripeClasses) {
            if (made.count == offers.size() &&
                std::equal(offers.begin(), offers.end(), madeOffers.begin() + ptrdiff_t(made.first))) {
              stripeClass = made.argument;
              break;
            }
          }
        }
        if (stripeClass.Get() == nullptr && !offers.empty()) {
          stripeClass = ClosedArgument(kStripe);
          for (const StripeOffer& o : offers) stripeClass->AddInstance(*o.text, o.isDefault, o.isCurrent);
          if (!anyDefault) MarkLastDefault(stripeClass);
          if (currentStripe != 0 && !ownOffered)
            Core::AttributePublisher::Publish(*stripeClass,
                                              Core::Attribute(kDefaultReason, kOwnStripeNotOffered));
          stripeClasses.push_back({madeOffers.size(), offers.size(), stripeClass});
          madeOffers.insert(madeOffers.end(), offers.begin(), offers.end());
        }
        if (stripeClass.Get() != nullptr) {
          if (multi) {
            // The first group count offered is the default.
            const bool first = groupClass.Get() == nullptr;
            if (first) groupClass = ClosedArgument(kGroups);
            const CapabilityPtr groupInstance =
                groupClass->AddInstance(Common::ToString(g), first, g == currentGroups && currentLevel);
            Core::CapabilityPublisher::Publish(*groupInstance, stripeClass);
          } else {
            offerLevel(stripeClass);
          }
        }
      }
      if (!multi) break;
    }
    // A level with group counts is offered once, holding all of them.
    if (groupClass.Get() != nullptr) offerLevel(groupClass);
  }
  if (described == nullptr) return false;
  *described = CapabilityPtr(new Core::Capability());
  if (!HasChildren(raidClass)) return false;
  MarkLastDefault(raidClass);
  Core::CapabilityPublisher::Publish(**described, raidClass);
  return true;
}

class WriteMigrateLogicalDriveFilter : public Core::Filter {
 private:
  Core::FilterReturn pApplyImpl(DevicePtr device) override {
    DevicePtr array;
    Core::FilterReturn result = ApplyArrayReshapeSteps(device, array);
    if (!result.IsAvailable()) return result;
    if (!OffersAnything(device)) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_SPACE_FOR_TRANSFORMATION_NOT_AVAILABLE");
    }
    return result;
  }

  // The description would not be empty; most drives keep their own stripe
  // size, which settles it without planning any layout.
  static bool OffersAnything(const DevicePtr& device) {
    Migration m;
    if (!PrepareMigration(device, m)) return false;
    return OffersOwnStripe(m) || DescribeMigration(device, m, nullptr);
  }
};

}  // namespace

namespace Operations {

Common::shared_ptr<Core::Capability> WriteMigrateLogicalDrive::GetCapabilities(DevicePtr device) {
  Migration m;
  CapabilityPtr root;
  if (PrepareMigration(device, m)) DescribeMigration(device, m, &root);
  if (root.Get() == nullptr) root = CapabilityPtr(new Core::Capability());
  return root;
}

Core::OperationReturn WriteMigrateLogicalDrive::Visit(Schema::LogicalDrive& logicalDrive) {
  Core::OperationReturn result;
  const char* const required[] = {kRaid, kStripe};
  for (const char* name : required) {
    if (!HasArgument(name)) {
      SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, name, result);
      return result;
    }
  }
  const DevicePtr self = logicalDrive.GetSelf();
  const DevicePtr arrayDevice = ArrayAbove(self);
  Schema::Array* array = dynamic_cast<Schema::Array*>(arrayDevice.Get());
  if (array == nullptr) return Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);

  // The planner divides by the stripe size and the group count: refuse what
  // it cannot hold before anything is planned.
  const Common::string raid = GetArgumentString(kRaid);
  uint64_t groups = 0;
  if (HasArgument(kGroups) && !ParseDecimal(GetArgumentString(kGroups), UINT8_MAX, groups)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kGroups, result);
    return result;
  }
  uint64_t stripe = 0;
  if (!ParseDecimal(GetArgumentString(kStripe), UINT16_MAX, stripe) || stripe == 0) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kStripe, result);
    return result;
  }
  if (DataDrivesFor(raid, uint16_t(array->GetDataDriveMap().Count()), uint8_t(groups)) == 0) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID,
                      IsMultiGroup(raid) ? kGroups : kRaid, result);
    return result;
  }
  Common::string distribution;
  Common::string shift;
  if (!WithoutParity(raid)) {
    if (HasArgument(kDistribution)) {
      if (!OperationArguments::CheckChoice(
              *this, kDistribution,
              {kDistributions[0], kDistributions[1], kDistributions[2], kDistributions[3]}, result)) {
        return result;
      }
      distribution = GetArgumentString(kDistribution);
    }
    if (HasArgument(kShift)) {
      if (!OperationArguments::CheckChoice(*this, kShift, {kShifts[0], kShifts[1], kShifts[2]}, result))
        return result;
      shift = GetArgumentString(kShift);
    }
  }

  Common::shared_ptr<VirtualArray> model = VirtualArray::Get(arrayDevice);
  model->MigrateLogicalDrive(logicalDrive.GetDriveNumber(), raid, uint8_t(groups), uint16_t(stripe), shift,
                             distribution);
  VirtualArray::CommitPlan plan;
  result = model->PlanCommit(false, plan);
  if (Core::Apply(result)) result = model->SendCommit(plan);
  VirtualArray::Release(model);
  return result;
}

Common::shared_ptr<Core::Filter> WriteMigrateLogicalDrive::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteMigrateLogicalDriveFilter());
}

}  // namespace Operations
