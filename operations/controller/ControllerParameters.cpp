#include "operations/controller/ControllerParameters.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "common/Convert.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "operations/controller/ControllerParameterBlock.h"
#include "schema/ArrayController.h"
#include "schema/NamedFilters.h"
#include "schema/StorageSystem.h"

using namespace ControllerParameters;

namespace {

constexpr char kReadPercent[] = "ATTR_NAME_CACHE_RATIO_READ_PERCENT";
constexpr char kRatio[] = "ATTR_NAME_CACHE_RATIO";
constexpr char kRatioPrefix[] = "ATTR_VALUE_CACHE_RATIO_";
constexpr char kExpandArgument[] = "ATTR_NAME_EXPAND_PRIORITY";
constexpr char kRebuildArgument[] = "ATTR_NAME_REBUILD_PRIORITY";
constexpr char kPromptTimeout[] = "ATTR_NAME_POST_PROMPT_TIMEOUT";
constexpr char kSurfacePriority[] = "ATTR_NAME_SURFACE_ANALYSIS_PRIORITY";
constexpr char kSurfaceDelay[] = "ATTR_NAME_SURFACE_ANALYSIS_DELAY";
constexpr char kSurfaceDelayExtended[] = "ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED";

constexpr uint32_t kMaximumPromptTimeout = 255;
constexpr uint32_t kMaximumSurfaceDelay = 30;
constexpr uint32_t kMaximumExtendedDelay = 300;
constexpr uint32_t kMaximumHour = 24;

// Weekday arguments in the order the capabilities offer them; index is the
// day's place in the settings record (Sunday first).
struct Weekday {
  const char* start;
  const char* duration;
  size_t index;
};
const Weekday kWeekdays[] = {
    {"ATTR_NAME_MONDAY_SCHEDULE_START", "ATTR_NAME_MONDAY_SCHEDULE_DURATION", 1},
    {"ATTR_NAME_TUESDAY_SCHEDULE_START", "ATTR_NAME_TUESDAY_SCHEDULE_DURATION", 2},
    {"ATTR_NAME_WEDNESDAY_SCHEDULE_START", "ATTR_NAME_WEDNESDAY_SCHEDULE_DURATION", 3},
    {"ATTR_NAME_THURSDAY_SCHEDULE_START", "ATTR_NAME_THURSDAY_SCHEDULE_DURATION", 4},
    {"ATTR_NAME_FRIDAY_SCHEDULE_START", "ATTR_NAME_FRIDAY_SCHEDULE_DURATION", 5},
    {"ATTR_NAME_SATURDAY_SCHEDULE_START", "ATTR_NAME_SATURDAY_SCHEDULE_DURATION", 6},
    {"ATTR_NAME_SUNDAY_SCHEDULE_START", "ATTR_NAME_SUNDAY_SCHEDULE_DURATION", 0},
};

// CACHE_CONFIG_STATUS members.
constexpr size_t kReadCacheSize = 4;
constexpr size_t kWriteCacheSize = 6;
constexpr size_t kTotalMemorySize = 38;
constexpr size_t kMemorySizeShiftFactor = 217;
// IDENTIFY_CONTROLLER dwEvenMoreControllerFlags and its split-cache bit.
constexpr size_t kEvenMoreControllerFlags = 268;
constexpr uint32_t kSplitCacheBit = 0x2000;
// SURFACE_STATUS members and the settings record's.
constexpr size_t kStatusSurfaceDelay = 100;
constexpr size_t kStatusRecordOffset = 1446;
constexpr size_t kSettingsRecordSize = 64;
constexpr size_t kOptions = 0;
constexpr size_t kPriority = 4;
constexpr size_t kConcurrentIdleDelay = 6;
constexpr size_t kNextScanFrequency = 8;
constexpr size_t kIdleStart = 9;
constexpr size_t kIdleDuration = 16;

uint8_t PriorityByte(const Common::string& value, const char* high, const char* medium) {
  if (value == high) return 118;
  if (value == medium) return 64;
  return 0;
}

uint16_t Word(const uint8_t* at) { return uint16_t(at[0] | (uint16_t(at[1]) << 8)); }
uint32_t DWord(const uint8_t* at) {
  return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
}
void PutWordAt(uint8_t* at, uint16_t value) {
  at[0] = uint8_t(value);
  at[1] = uint8_t(value >> 8);
}
void PutDWordAt(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}

Common::shared_ptr<Core::Device> ControllerOf(const Common::shared_ptr<Core::Device>& device) {
  if (device->HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER")) return device;
  Core::DeviceFinder finder(device);
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"));
  return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

bool OffersCacheRatio(const Common::shared_ptr<Core::Device>& controller) {
  Core::Device& c = *controller;
  if (!c.HasPrivateAttributeValue("ATTR_NAME_HAS_SPLITCACHE", "ATTR_VALUE_HAS_SPLITCACHE_FALSE"))
    return false;
  if (HasCachingLogicalDrive(controller)) return false;
  if (!c.HasAttributeValue("ATTR_NAME_CACHE_BOARD_PRESENT", "ATTR_VALUE_CACHE_BOARD_PRESENT_TRUE"))
    return false;
  return (c.HasAttribute("ATTR_NAME_BATTERY_PACK_COUNT") &&
          c.GetValueString("ATTR_NAME_BATTERY_PACK_COUNT") != "0") ||
         c.HasAttributeValue("ATTR_NAME_NO_BATTERY_WRITE_CACHE", "ATTR_VALUE_NO_BATTERY_WRITE_CACHE_ENABLED");
}

// The current value, then the default; one instance marked both when they
// are the same (a class keeps one instance per value).
void AddCurrentAndDefault(const Common::shared_ptr<Core::Capability>& argument, const Common::string& current,
                          const Common::string& fallback) {
  if (current == fallback) {
    AddValue(argument, current, true, true);
    return;
  }
  AddValue(argument, current, false, true);
  AddValue(argument, fallback, true, false);
}

uint16_t WholeNumber(double value) { return value <= 0 || std::isnan(value) ? 0 : uint16_t(value); }

double ReadPartOf(const Common::string& ratio) {
  double read = 0, write = 0;
  ParseCacheRatio(ratio, read, write);
  return read;
}

void AddReadPercent(Core::Capability& root, Core::Device& d, Core::Device& c) {
  Common::shared_ptr<Core::Capability> argument =
      NewArgument(kReadPercent, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_BLOCK,
                  Core::Capability::ATTR_VALUE_INSTANCE_RANGE_OPEN);
  const double backed = GetBatteryBackedCachePercent(c);
  SetBounds(argument, Common::ToString(WholeNumber(100 - backed)), Common::ToString(WholeNumber(backed)));
  uint16_t increment = 5;
  if (c.HasAttributeValue("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_REMOTE")) increment = 10;
  if (c.HasPrivateAttributeValue("ATTR_NAME_ALTERNATE_KELPIE_CACHE_ALGORITHM",
                                 "ATTR_VALUE_ALTERNATE_KELPIE_CACHE_ALGORITHM_TRUE")) {
    increment = 50;
  }
  Core::AttributePublisher::Publish(*argument, Core::Attribute("ATTR_NAME_CACHE_RATIO_INCREMENT", increment));
  const Common::string current = d.GetValueString(kRatio);
  // Without a known default the current split stands as the default, so
  // that filling in defaults never moves the cache.
  const Common::string defaultRatio = d.GetPrivateAttribute("ATTR_NAME_DEFAULT_CACHE_RATIO").ToString();
  const Common::string fallback = defaultRatio.IsEmpty() ? current : defaultRatio;
  AddCurrentAndDefault(argument, Common::ToString(WholeNumber(ReadPartOf(current))),
                       Common::ToString(WholeNumber(ReadPartOf(fallback))));
  Core::CapabilityPublisher::Publish(root, argument);
}

void AddPriority(Core::Capability& root, Core::Device& d, const char* name, const char* const (&values)[3]) {
  Common::shared_ptr<Core::Capability> argument =
      NewArgument(name, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
                  Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED);
  const Common::string current = d.GetValueString(name);
  for (size_t i = 0; i < 3; ++i)
    AddValue(argument, values[i], i == 1, d.HasAttribute(name) && current == values[i]);
  Core::CapabilityPublisher::Publish(root, argument);
}

// A delay class: the device's value (current) and the default, one
// instance when they are the same text.
Common::shared_ptr<Core::Capability> DelayClass(Core::Device& d, const char* name, const char* fallback,
                                                const char* maximum) {
  Common::shared_ptr<Core::Capability> argument =
      NewArgument(name, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_TIME,
                  Core::Capability::ATTR_VALUE_INSTANCE_RANGE_OPEN);
  SetBounds(argument, "0", maximum);
  if (!d.HasAttribute(name)) {
    AddValue(argument, fallback, true, false);
  } else if (d.GetValueString(name) == fallback) {
    AddValue(argument, d.GetValueString(name), true, true);
  } else {
    AddValue(argument, d.GetValueString(name), false, true);
    AddValue(argument, fallback, true, false);
  }
  return argument;
}

void AddScheduleCapabilities(const Common::shared_ptr<Core::Capability>& parent, Core::Device& d,
                             const char* startName, const char* durationName) {
  const uint8_t start = d.HasAttribute(startName) ? ParseByte(d.GetValueString(startName)) : 255;
  const uint8_t duration = d.HasAttribute(durationName) ? ParseByte(d.GetValueString(durationName)) : 255;
  Common::shared_ptr<Core::Capability> startClass =
      NewArgument(startName, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_NUMERIC,
                  Core::Capability::ATTR_VALUE_INSTANCE_RANGE_OPEN);
  SetBounds(startClass, "0", "24");
  if (start == 255) {
    AddValue(startClass, uint8_t(0), true, true);
  } else {
    AddValue(startClass, start, start == 0, true);
  }
  Core::CapabilityPublisher::Publish(*parent, startClass);
  Common::shared_ptr<Core::Capability> durationClass =
      NewArgument(durationName, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_TIME,
                  Core::Capability::ATTR_VALUE_INSTANCE_RANGE_OPEN);
  SetBounds(durationClass, "0", "24");
  if (duration == 255) {
    AddValue(durationClass, uint8_t(0), false, true);
  } else {
    AddValue(durationClass, duration, duration == 24, true);
  }
  Core::CapabilityPublisher::Publish(*parent, durationClass);
}

void AddSurfaceAnalysis(Core::Capability& root, Core::Device& d) {
  const bool slowFirmware = d.HasPrivateAttributeValue("ATTR_NAME_SURFACE_ANALYSIS_REQUIRES_FW_UPDATE",
                                                       "ATTR_VALUE_SURFACE_ANALYSIS_REQUIRES_FW_UPDATE_TRUE");
  if (d.HasAttribute(kSurfacePriority)) {
    Common::shared_ptr<Core::Capability> priority =
        NewArgument(kSurfacePriority, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
                    Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    const Common::shared_ptr<Core::Capability> delay =
        DelayClass(d, kSurfaceDelay, slowFirmware ? "15" : "3", "30");
    const Common::string current = d.GetValueString(kSurfacePriority);
    const char* const values[] = {
        "ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_HIGH", "ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_MEDIUM",
        "ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_LOW", "ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_IDLE",
        "ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_DISABLED"};
    for (size_t i = 0; i < 5; ++i) {
      Common::shared_ptr<Core::Capability> value(
          new CapabilityInstance(values[i], i == 3, current == values[i]));
      if (i < 3) {
        for (const Weekday& day : kWeekdays) AddScheduleCapabilities(value, d, day.start, day.duration);
      }
      if (i < 4) Core::CapabilityPublisher::Publish(*value, delay);
      Core::CapabilityPublisher::Publish(*priority, value);
    }
    Core::CapabilityPublisher::Publish(root, priority);
  } else if (d.HasAttribute(kSurfaceDelay)) {
    Core::CapabilityPublisher::Publish(root, DelayClass(d, kSurfaceDelay, slowFirmware ? "15" : "3", "30"));
    Core::CapabilityPublisher::Publish(
        root, DelayClass(d, kSurfaceDelayExtended, slowFirmware ? "150" : "30", "300"));
  }
}

class WriteManageControllerParametersFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result;
    if (device->HasAttributeValue("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_REMOTE")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE");
      return result;
    }
    result = FilterControllerStatus().Apply(device);
    if (result.IsAvailable()) result = FilterConfiguredController().Apply(device);
    return result;
  }
};

}  // namespace

bool ParseCacheRatio(const Common::string& ratio, double& read, double& write) {
  read = 0;
  write = 0;
  const size_t prefix = sizeof kRatioPrefix - 1;
  if (ratio.Length() < prefix || std::strncmp(ratio.CStr(), kRatioPrefix, prefix) != 0) return false;
  const Common::string rest = ratio.Substring(prefix);
  const size_t separator = rest.Find('_');
  const bool whole = separator == Common::string::npos;
  Common::StringToDouble(read, whole ? rest : rest.Substring(0, separator));
  Common::StringToDouble(write, whole ? rest : rest.Substring(separator + 1));
  return true;
}

double GetBatteryBackedCachePercent(Core::Device& controller) {
  if (controller.HasAttributeValue("ATTR_NAME_NO_BATTERY_WRITE_CACHE",
                                   "ATTR_VALUE_NO_BATTERY_WRITE_CACHE_ENABLED")) {
    return 100;
  }
  const int32_t total = Common::ParseInt32(controller.GetValueString("ATTR_NAME_CACHE_SIZE_TOTAL"));
  const int32_t unbacked =
      Common::ParseInt32(controller.GetValueString("ATTR_NAME_CACHE_SIZE_TOTAL_NON_BBBWC"));
  if (total <= 0) return 100;
  return double(uint32_t(total - unbacked)) / total * 100;
}

bool HasCachingLogicalDrive(const Common::shared_ptr<Core::Device>& device) {
  Core::DeviceList arrays = FindArrays(device);
  for (Core::DeviceList::iterator a = arrays.Begin(); a != arrays.End(); ++a) {
    Core::DeviceList drives = FindLogicalDrives(*a);
    for (Core::DeviceList::iterator d = drives.Begin(); d != drives.End(); ++d) {
      if ((*d)->HasAttributeValue("ATTR_NAME_CACHING_ASSOCIATION",
                                  "ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN") ||
          (*d)->HasAttributeValue("ATTR_NAME_CACHING_ASSOCIATION",
                                  "ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN")) {
        return true;
      }
    }
  }
  return false;
}

namespace Operations {

Core::OperationReturn WriteManageControllerParameters::Visit(Schema::StorageSystem& system) {
  return Perform(system);
}

Core::OperationReturn WriteManageControllerParameters::Visit(Schema::ArrayController& controller) {
  return Perform(controller);
}

Core::OperationReturn WriteManageControllerParameters::Perform(BMICDevice& device) {
  Core::OperationReturn result;
  const auto invalid = [&](const char* name) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, name, result);
    return result;
  };
  // Every argument is checked before anything is sent.
  const bool split = HasArgument(kReadPercent) || HasArgument(kRatio);
  double readShare = 0, writeShare = 0;
  if (HasArgument(kReadPercent)) {
    Common::StringToDouble(readShare, GetArgumentString(kReadPercent));
    if (!(readShare >= 0 && readShare <= 100)) return invalid(kReadPercent);
    writeShare = 100 - readShare;
  } else if (HasArgument(kRatio)) {
    if (!ParseCacheRatio(GetArgumentString(kRatio), readShare, writeShare) ||
        !(readShare >= 0 && readShare <= 100) || !(writeShare >= 0 && writeShare <= 100)) {
      return invalid(kRatio);
    }
  }
  uint32_t promptTimeout = 0;
  if (HasArgument(kPromptTimeout) &&
      !ParseBoundedDecimal(GetArgumentString(kPromptTimeout), kMaximumPromptTimeout, promptTimeout)) {
    return invalid(kPromptTimeout);
  }
  const bool priorityGiven = HasArgument(kSurfacePriority);
  const Common::string priority = GetArgumentString(kSurfacePriority);
  const bool disabled = priority == "ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_DISABLED";
  uint32_t delay = 0;
  if (priorityGiven && !disabled) {
    if (!HasArgument(kSurfaceDelay)) {
      SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, kSurfaceDelay, result);
      return result;
    }
    if (!ParseBoundedDecimal(GetArgumentString(kSurfaceDelay), kMaximumSurfaceDelay, delay))
      return invalid(kSurfaceDelay);
  }
  uint32_t hours[7][2] = {};
  bool hoursGiven[7][2] = {};
  if (priorityGiven) {
    for (const Weekday& day : kWeekdays) {
      const char* names[2] = {day.start, day.duration};
      for (int k = 0; k < 2; ++k) {
        if (!HasArgument(names[k])) continue;
        if (!ParseBoundedDecimal(GetArgumentString(names[k]), kMaximumHour, hours[day.index][k])) {
          return invalid(names[k]);
        }
        hoursGiven[day.index][k] = true;
      }
    }
  }
  uint32_t plainDelay = 0;
  const char* plainDelayName = nullptr;
  if (!priorityGiven) {
    if (HasArgument(kSurfaceDelayExtended)) {
      plainDelayName = kSurfaceDelayExtended;
      if (!ParseBoundedDecimal(GetArgumentString(kSurfaceDelayExtended), kMaximumExtendedDelay, plainDelay)) {
        return invalid(kSurfaceDelayExtended);
      }
    } else if (HasArgument(kSurfaceDelay)) {
      plainDelayName = kSurfaceDelay;
      if (!ParseBoundedDecimal(GetArgumentString(kSurfaceDelay), kMaximumSurfaceDelay, plainDelay)) {
        return invalid(kSurfaceDelay);
      }
      plainDelay *= 10;
    }
  }

  if (split) {
    SenseControllerCommand<IdentifyControllerTrait> identify(0, 0);
    if (PerformBmicCommandAndReport(identify, device, result) &&
        (DWord(identify.GetData() + kEvenMoreControllerFlags) & kSplitCacheBit) != 0) {
      result = Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILED);
      result.SetAttribute(Core::Attribute(Core::OperationReturn::ATTR_NAME_OPERATION_FAILURE_REASON,
                                          "ATTR_VALUE_OPERATION_FAILURE_REASON_HAS_SPLIT_CACHE"));
      return result;
    }
  }
  std::vector<uint8_t> cache;
  SenseControllerCommand<SenseControllerCacheConfigStatusTrait> senseCache(0, 0);
  if (PerformBmicCommandAndReport(senseCache, device, result)) {
    cache.assign(senseCache.GetData(), senseCache.GetData() + senseCache.GetDataSize());
  }
  Block parameters{};
  Read(device, parameters, result);
  if (!result.IsSuccess()) return result;

  if (split) {
    const uint16_t totalSize = Word(cache.data() + kTotalMemorySize);
    const uint8_t shift = cache[kMemorySizeShiftFactor] & 31;
    const double total = double(uint32_t(totalSize) << shift);
    const uint32_t write = uint32_t(total * writeShare / 100) >> shift;
    PutWordAt(cache.data() + kWriteCacheSize, uint16_t(write));
    PutWordAt(cache.data() + kReadCacheSize, 0);
    if (readShare > 0) PutWordAt(cache.data() + kReadCacheSize, uint16_t(totalSize - uint16_t(write)));
    SetControllerCommand<SetControllerCacheConfigStatusTrait> setCache(cache.data(), cache.size(), 0, 0);
    if (!PerformBmicCommandAndReport(setCache, device, result)) return result;
  }

  bool changed = false;
  if (HasArgument(kPromptTimeout)) {
    parameters[kPOSTPromptTimeout] = uint8_t(promptTimeout);
    changed = true;
  }
  if (HasArgument(kExpandArgument)) {
    parameters[ControllerParameters::kExpandPriority] =
        PriorityByte(GetArgumentString(kExpandArgument), "ATTR_VALUE_EXPAND_PRIORITY_HIGH",
                     "ATTR_VALUE_EXPAND_PRIORITY_MEDIUM");
    changed = true;
  }
  if (HasArgument(kRebuildArgument)) {
    parameters[ControllerParameters::kRebuildPriority] =
        PriorityByte(GetArgumentString(kRebuildArgument), "ATTR_VALUE_REBUILD_PRIORITY_HIGH",
                     "ATTR_VALUE_REBUILD_PRIORITY_MEDIUM");
    changed = true;
  }
  if (changed && !Write(device, parameters, result)) return result;

  if (priorityGiven) {
    SenseControllerCommand<SenseSurfaceStatusTrait> senseSurface(0, 0);
    if (!PerformBmicCommandAndReport(senseSurface, device, result)) return result;
    std::vector<uint8_t> surface(senseSurface.GetData(), senseSurface.GetData() + senseSurface.GetDataSize());
    const uint32_t at = DWord(surface.data() + kStatusRecordOffset);
    // A controller without the settings record has nothing to change.
    if (at == 0) return result;
    if (at < kStatusRecordOffset + 4 || at > surface.size() || surface.size() - at < kSettingsRecordSize) {
      result = Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
      return result;
    }
    uint8_t* record = surface.data() + at;
    uint16_t surfaceDelay = 0;
    PutDWordAt(record + kOptions, 3);
    PutWordAt(record + kPriority, 0);
    PutWordAt(record + kConcurrentIdleDelay, 0);
    record[kNextScanFrequency] = 1;
    if (priority == "ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_HIGH") {
      PutWordAt(record + kPriority, 118);
    } else if (priority == "ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_MEDIUM") {
      PutWordAt(record + kPriority, 64);
    } else if (priority == "ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_LOW") {
      PutWordAt(record + kPriority, 1);
    } else if (priority == "ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_IDLE") {
      PutDWordAt(record + kOptions, 0);
    }
    if (!disabled) {
      surfaceDelay = uint16_t(delay * 10);
      PutWordAt(record + kConcurrentIdleDelay, surfaceDelay);
    } else {
      surfaceDelay = 30;
    }
    PutWordAt(surface.data() + kStatusSurfaceDelay, surfaceDelay);
    if (Word(record + kPriority) > 0) {
      PutDWordAt(record + kOptions, 3);
      for (size_t index = 0; index < 7; ++index) {
        if (hoursGiven[index][0]) record[kIdleStart + index] = uint8_t(hours[index][0]);
        if (hoursGiven[index][1]) record[kIdleDuration + index] = uint8_t(hours[index][1]);
      }
    } else {
      std::memset(record + kIdleStart, 0, 7);
      std::memset(record + kIdleDuration, 0, 7);
    }
    SetControllerCommand<SetSurfaceStatusTrait> setSurface(surface.data(), surface.size(), 1, 0);
    PerformBmicCommandAndReport(setSurface, device, result);
  } else if (plainDelayName != nullptr) {
    ControllerBlock<512> block{};
    PutWordAt(block.bytes, uint16_t(plainDelay));
    SetControllerCommand<SetSurfaceAnalysisDelayTrait> setDelay(block, 0, 0);
    PerformBmicCommandAndReport(setDelay, device, result);
  }
  return result;
}

Common::shared_ptr<Core::Capability> WriteManageControllerParameters::GetCapabilities(
    Common::shared_ptr<Core::Device> device) {
  Common::shared_ptr<Core::Capability> root(new Core::Capability());
  if (device.Get() == nullptr) return root;
  Core::Device& d = *device;
  // Without a controller below a storage system only the settings that need
  // none are offered; without the current split no split is offered.
  const Common::shared_ptr<Core::Device> controller = ControllerOf(device);
  Core::Device* c = controller.Get();
  if (c != nullptr && d.HasAttribute(kRatio) && OffersCacheRatio(controller)) AddReadPercent(*root, d, *c);
  if (c != nullptr && ((c->HasAttribute("ATTR_NAME_TRANSFORMATION_CACHE_SIZE") &&
                        c->GetValueString("ATTR_NAME_TRANSFORMATION_CACHE_SIZE") != "0") ||
                       (c->HasAttribute("ATTR_NAME_CACHE_SIZE_TOTAL_BBBWC") &&
                        c->GetValueString("ATTR_NAME_CACHE_SIZE_TOTAL_BBBWC") != "0"))) {
    const char* const values[3] = {"ATTR_VALUE_EXPAND_PRIORITY_HIGH", "ATTR_VALUE_EXPAND_PRIORITY_MEDIUM",
                                   "ATTR_VALUE_EXPAND_PRIORITY_LOW"};
    AddPriority(*root, d, kExpandArgument, values);
  }
  const char* const rebuild[3] = {"ATTR_VALUE_REBUILD_PRIORITY_HIGH", "ATTR_VALUE_REBUILD_PRIORITY_MEDIUM",
                                  "ATTR_VALUE_REBUILD_PRIORITY_LOW"};
  AddPriority(*root, d, kRebuildArgument, rebuild);
  Common::shared_ptr<Core::Capability> prompt =
      NewArgument(kPromptTimeout, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_TIME,
                  Core::Capability::ATTR_VALUE_INSTANCE_RANGE_OPEN);
  SetBounds(prompt, "0", "255");
  AddCurrentAndDefault(prompt, d.GetValueString(kPromptTimeout), "15");
  Core::CapabilityPublisher::Publish(*root, prompt);
  AddSurfaceAnalysis(*root, d);
  return root;
}

Common::shared_ptr<Core::Filter> WriteManageControllerParameters::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteManageControllerParametersFilter());
}

}  // namespace Operations
