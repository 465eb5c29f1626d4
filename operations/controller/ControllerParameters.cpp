/*
 * Offers and applies a group of controller settings: the cache read/write split, the expand and
 * rebuild priorities, the POST prompt timeout, and the surface analysis delay, priority and weekly
 * hours. GetCapabilities reads the controller's blocks into CurrentSettings and builds the offered
 * arguments from them. Perform checks its arguments first, then reads the same blocks, works out
 * which of them would really change, and only then writes the cache, the parameter block and the
 * surface settings in that order. If a later write fails, the earlier ones are put back from the
 * copies kept. Both directions share PriorityLevel, ViewSurface and CurrentReadPercent, so a value
 * offered as current is recognised as unchanged when it comes back.
 */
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
#include "core/WriteRun.h"
#include "operations/controller/ControllerParameterBlock.h"
#include "operations/create/CreateLogicalDriveSupport.h"
#include "operations/read/OperationArguments.h"
#include "schema/ArrayController.h"
#include "schema/NamedFilters.h"
#include "schema/StorageSystem.h"

using namespace ControllerParameters;

namespace {

constexpr char kReadPercent[] = "ATTR_NAME_CACHE_RATIO_READ_PERCENT";
constexpr char kRatio[] = "ATTR_NAME_CACHE_RATIO";
// A ratio value is this prefix followed by the read and write shares, such as 25_75;
// ParseCacheRatio takes it apart.
constexpr char kRatioPrefix[] = "ATTR_VALUE_CACHE_RATIO_";
constexpr char kExpandArgument[] = "ATTR_NAME_EXPAND_PRIORITY";
constexpr char kRebuildArgument[] = "ATTR_NAME_REBUILD_PRIORITY";
constexpr char kPromptTimeout[] = "ATTR_NAME_POST_PROMPT_TIMEOUT";
constexpr char kSurfacePriority[] = "ATTR_NAME_SURFACE_ANALYSIS_PRIORITY";
constexpr char kSurfaceDelay[] = "ATTR_NAME_SURFACE_ANALYSIS_DELAY";
constexpr char kSurfaceDelayExtended[] = "ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED";

constexpr char kCacheReplyInvalid[] = "ATTR_VALUE_STATUS_INVALID_REPLY";

// The timeout is stored in a single byte of the parameter block, so 255 is the largest value that
// fits.
constexpr uint32_t kMaximumPromptTimeout = 255;
// Whole seconds, while the extended limit below is in tenths: both stand for the same 30 seconds
// (30 * 10 = 300).
constexpr uint32_t kMaximumSurfaceDelay = 30;
constexpr uint32_t kMaximumExtendedDelay = 300;
// Shared by start hours and durations, and inclusive: 24 is accepted for both.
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
// Shift that scales the 16-bit cache sizes. It is the highest offset used in this reply, so
// Perform's length check of 218 bytes (217 + 1) covers the other members too.
constexpr size_t kMemorySizeShiftFactor = 217;
// IDENTIFY_CONTROLLER dwEvenMoreControllerFlags and its split-cache bit.
constexpr size_t kEvenMoreControllerFlags = 268;
// When the controller reports this bit, Perform refuses a new cache split.
constexpr uint32_t kSplitCacheBit = 0x2000;
// SURFACE_STATUS members and the settings record's.
constexpr size_t kStatusSurfaceDelay = 100;
// Holds a 32-bit little-endian offset, counted from the start of the status block, at which the
// settings record begins; 0 means that there is no record.
constexpr size_t kStatusRecordOffset = 1446;
constexpr size_t kSettingsRecordSize = 64;
constexpr size_t kOptions = 0;
constexpr size_t kPriority = 4;
// Stored in tenths of a second, as is kStatusSurfaceDelay, while the argument for it is in whole
// seconds.
constexpr size_t kConcurrentIdleDelay = 6;
constexpr size_t kNextScanFrequency = 8;
// Seven start bytes (9 to 15) followed by seven duration bytes (16 to 22), one for each day with
// Sunday first, which is what Weekday::index selects.
constexpr size_t kIdleStart = 9;
constexpr size_t kIdleDuration = 16;

// The three levels of the expand and rebuild priorities, highest first, and
// the byte each writes.
const uint8_t kPriorityBytes[3] = {118, 64, 0};

// The level a priority byte reads as: 118 and above high, 0 low, medium
// between.
size_t PriorityLevel(uint8_t value) { return value >= 118 ? 0 : value == 0 ? 2 : 1; }

// The order carries meaning: the index is the level used by ViewSurface and Perform, the first
// three entries take weekly hours, and the first four take a delay. Reordering the list would
// change what is written.
const char* const kSurfacePriorities[5] = {
    "ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_HIGH", "ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_MEDIUM",
    "ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_LOW", "ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_IDLE",
    "ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_DISABLED"};
constexpr size_t kSurfaceIdle = 3;
constexpr size_t kSurfaceDisabled = 4;

// The blocks are little-endian. Building the value from single bytes works at odd offsets and on a
// host of either byte order.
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

// Answers the device itself when it is a controller, otherwise the first controller found below
// it. The result can be null, so callers must test it before use.
Common::shared_ptr<Core::Device> ControllerOf(const Common::shared_ptr<Core::Device>& device) {
  if (device->HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER")) return device;
  Core::DeviceFinder finder(device);
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"));
  return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

// What the surface status block says of the settings; known is false when
// the block could not be read or its record lies outside it.
struct SurfaceView {
  bool known = false;
  // True only when the record was found and checked. With known true and record false, the
  // controller answered but keeps no settings record, so only the plain delay applies.
  bool record = false;
  uint16_t surfaceDelay = 0;  // tenths of a second
  // An index into kSurfacePriorities; it stays at idle unless a record says otherwise.
  size_t priority = kSurfaceIdle;
  uint16_t concurrentDelay = 0;
  uint8_t start[7] = {};
  uint8_t duration[7] = {};
};

// Turns the raw status block into a SurfaceView without trusting the offset in it. An empty
// vector, which Perform passes when no surface argument was given, fails the first length test and
// gives a view with known and record both false.
SurfaceView ViewSurface(const std::vector<uint8_t>& surface) {
  SurfaceView view;
  if (surface.size() < kStatusRecordOffset + 4) return view;
  view.surfaceDelay = Word(surface.data() + kStatusSurfaceDelay);
  const uint32_t at = DWord(surface.data() + kStatusRecordOffset);
  if (at == 0) {
    view.known = true;
    return view;
  }
  // The record must start behind the offset field (1450 or later) and fit with all its 64 bytes.
  // The test against size comes before the subtraction, which would otherwise wrap round. In a
  // block of 2048 bytes, 1984 is the last offset accepted; 1985 would leave only 63 bytes.
  if (at < kStatusRecordOffset + 4 || at > surface.size() || surface.size() - at < kSettingsRecordSize)
    return view;
  const uint8_t* record = surface.data() + at;
  const uint16_t priority = Word(record + kPriority);
  // Options of 0 mean idle whatever the priority word holds. Otherwise the word is graded: 118 and
  // above is high, 64 to 117 medium, 1 to 63 low, and 0 disabled. Options 3 with priority 70 thus
  // read as medium. Perform writes pairs that read back as the same level.
  view.priority = DWord(record + kOptions) == 0 ? kSurfaceIdle
                  : priority >= 118             ? 0
                  : priority >= 64              ? 1
                  : priority >= 1               ? 2
                                                : kSurfaceDisabled;
  view.concurrentDelay = Word(record + kConcurrentIdleDelay);
  for (size_t i = 0; i < 7; ++i) {
    view.start[i] = record[kIdleStart + i];
    view.duration[i] = record[kIdleDuration + i];
  }
  view.known = view.record = true;
  return view;
}

// Sends nothing when result already holds a failure, and leaves surface as it was when the read
// fails. The reply is copied out, so it outlives the command object and can be edited and sent
// back.
bool SenseSurface(BMICDevice& device, std::vector<uint8_t>& surface, Core::OperationReturn& result) {
  if (!result.IsSuccess()) return false;
  SenseControllerCommand<SenseSurfaceStatusTrait> sense(0, 0);
  if (!PerformBmicCommandAndReport(sense, device, result)) return false;
  surface.assign(sense.GetData(), sense.GetData() + sense.GetDataSize());
  return true;
}

// The read share of the cache in whole percent, as the capabilities offer
// it; false for a reply without a total.
bool CurrentReadPercent(const std::vector<uint8_t>& cache, uint32_t& percent) {
  return CreateSupport::CacheReadPercent(cache, percent);
}

// The current values the capabilities mark, from the operation's own reads
// where no read publishes them.
void ReadParameterSettings(const Common::shared_ptr<Core::Device>& device, CurrentSettings& settings) {
  BMICDevice* transport = TransportOf(device);
  // Without a transport nothing is remembered, and the offer rests on the attributes the device
  // itself publishes.
  if (transport == nullptr) return;
  // A result of its own for each read: a failure only leaves the settings of that block unknown
  // and is not reported.
  Core::OperationReturn step;
  SenseControllerCommand<SenseControllerCacheConfigStatusTrait> senseCache(0, 0);
  if (PerformBmicCommandAndReport(senseCache, *transport, step)) {
    const std::vector<uint8_t> cache(senseCache.GetData(), senseCache.GetData() + senseCache.GetDataSize());
    uint32_t read = 0;
    if (CurrentReadPercent(cache, read)) {
      settings.Remember(kRatio, CreateSupport::CacheRatioValue(read));
    }
  }
  // Reset before the next read, because Read and SenseSurface send nothing while the result holds
  // a failure. Without this, one failed read would also lose the settings that follow.
  step = Core::OperationReturn();
  Block parameters{};
  if (Read(*transport, parameters, step)) {
    const char* const expand[3] = {"ATTR_VALUE_EXPAND_PRIORITY_HIGH", "ATTR_VALUE_EXPAND_PRIORITY_MEDIUM",
                                   "ATTR_VALUE_EXPAND_PRIORITY_LOW"};
    const char* const rebuild[3] = {"ATTR_VALUE_REBUILD_PRIORITY_HIGH", "ATTR_VALUE_REBUILD_PRIORITY_MEDIUM",
                                    "ATTR_VALUE_REBUILD_PRIORITY_LOW"};
    // The byte is reduced to its level, so a stored 100 is shown as medium although Perform itself
    // writes 64 for that level.
    settings.Remember(kExpandArgument,
                      expand[PriorityLevel(parameters[ControllerParameters::kExpandPriority])]);
    settings.Remember(kRebuildArgument,
                      rebuild[PriorityLevel(parameters[ControllerParameters::kRebuildPriority])]);
    settings.Remember(kPromptTimeout, Common::ToString(parameters[kPOSTPromptTimeout]));
  }
  step = Core::OperationReturn();
  std::vector<uint8_t> surface;
  if (!SenseSurface(*transport, surface, step)) return;
  const SurfaceView view = ViewSurface(surface);
  if (!view.known) return;
  if (view.record) {
    // Remembered only when there is a record. AddSurfaceAnalysis takes the presence of this
    // setting as the sign that priorities and hours can be offered.
    settings.Remember(kSurfacePriority, kSurfacePriorities[view.priority]);
    // A disabled analysis has no delay worth showing, so none is remembered. Otherwise tenths are
    // cut to whole seconds: 35 becomes 3.
    if (view.priority != kSurfaceDisabled)
      settings.Remember(kSurfaceDelay, Common::ToString(uint16_t(view.concurrentDelay / 10)));
    for (const Weekday& day : kWeekdays) {
      settings.Remember(day.start, Common::ToString(view.start[day.index]));
      settings.Remember(day.duration, Common::ToString(view.duration[day.index]));
    }
  } else {
    // The same delay in both units: a stored 45 is remembered as 4 seconds here and as 45 tenths
    // below.
    settings.Remember(kSurfaceDelay, Common::ToString(uint16_t(view.surfaceDelay / 10)));
    settings.Remember(kSurfaceDelayExtended, Common::ToString(view.surfaceDelay));
  }
}

// The split is offered only if all of these hold: the controller is marked as having no split
// cache, no logical drive takes part in caching, a cache board is present, and the write cache is
// either backed by at least one battery or enabled without one.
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
// are the same (a class keeps one instance per value). An unknown current
// value leaves the default alone, marked default only.
void AddCurrentAndDefault(const Common::shared_ptr<Core::Capability>& argument, bool known,
                          const Common::string& current, const Common::string& fallback) {
  if (!known) {
    AddValue(argument, fallback, true, false);
    return;
  }
  if (current == fallback) {
    AddValue(argument, current, true, true);
    return;
  }
  AddValue(argument, current, false, true);
  AddValue(argument, fallback, true, false);
}

// Drops the fraction, so 66.7 gives 66. Zero, negative values and NaN give 0; NaN needs its own
// test because it compares false with everything.
uint16_t WholeNumber(double value) { return value <= 0 || std::isnan(value) ? 0 : uint16_t(value); }

// Gives 0 for text that is no ratio, since ParseCacheRatio clears both shares before it looks at
// the text.
double ReadPartOf(const Common::string& ratio) {
  double read = 0, write = 0;
  ParseCacheRatio(ratio, read, write);
  return read;
}

// Offers the read share of the cache; Perform derives the write share from it. The caller must
// know the current ratio, because the current value is passed on as known.
void AddReadPercent(Core::Capability& root, Core::Device& d, const CurrentSettings& settings,
                    Core::Device& c) {
  Common::shared_ptr<Core::Capability> argument =
      NewArgument(kReadPercent, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_BLOCK,
                  Core::Capability::ATTR_VALUE_INSTANCE_RANGE_OPEN);
  const double backed = GetBatteryBackedCachePercent(c);
  // With 75 percent of the cache backed, the bounds are 25 and 75; with all of it backed they are
  // 0 and 100.
  SetBounds(argument, Common::ToString(WholeNumber(100 - backed)), Common::ToString(WholeNumber(backed)));
  // The tests run from general to special and the last match wins: a remote controller with the
  // alternate algorithm gets 50, not 10. The step is only published with the argument; Perform
  // takes whole percents from 0 to 100.
  uint16_t increment = 5;
  if (c.HasAttributeValue("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_REMOTE")) increment = 10;
  if (c.HasPrivateAttributeValue("ATTR_NAME_ALTERNATE_KELPIE_CACHE_ALGORITHM",
                                 "ATTR_VALUE_ALTERNATE_KELPIE_CACHE_ALGORITHM_TRUE")) {
    increment = 50;
  }
  Core::AttributePublisher::Publish(*argument, Core::Attribute("ATTR_NAME_CACHE_RATIO_INCREMENT", increment));
  const Common::string current = settings.Get(kRatio);
  // Without a known default the current split stands as the default, so
  // that filling in defaults never moves the cache.
  const Common::string defaultRatio = d.GetPrivateAttribute("ATTR_NAME_DEFAULT_CACHE_RATIO").ToString();
  const Common::string fallback = defaultRatio.IsEmpty() ? current : defaultRatio;
  AddCurrentAndDefault(argument, true, Common::ToString(WholeNumber(ReadPartOf(current))),
                       Common::ToString(WholeNumber(ReadPartOf(fallback))));
  Core::CapabilityPublisher::Publish(root, argument);
}

// Expects the values as high, medium, low: the middle one is marked as the default. Has is tested
// as well as the text, so an unknown setting marks no value as current.
void AddPriority(Core::Capability& root, const CurrentSettings& settings, const char* name,
                 const char* const (&values)[3]) {
  Common::shared_ptr<Core::Capability> argument =
      NewArgument(name, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
                  Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED);
  const Common::string current = settings.Get(name);
  for (size_t i = 0; i < 3; ++i)
    AddValue(argument, values[i], i == 1, settings.Has(name) && current == values[i]);
  Core::CapabilityPublisher::Publish(root, argument);
}

// A delay class: the device's value (current) and the default, one
// instance when they are the same text.
Common::shared_ptr<Core::Capability> DelayClass(const CurrentSettings& d, const char* name,
                                                const char* fallback, const char* maximum) {
  Common::shared_ptr<Core::Capability> argument =
      NewArgument(name, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_TIME,
                  Core::Capability::ATTR_VALUE_INSTANCE_RANGE_OPEN);
  SetBounds(argument, "0", maximum);
  // The values are compared as text, so the fallback must be written just as the current value is,
  // without padding or a unit.
  if (!d.Has(name)) {
    AddValue(argument, fallback, true, false);
  } else if (d.Get(name) == fallback) {
    AddValue(argument, d.Get(name), true, true);
  } else {
    AddValue(argument, d.Get(name), false, true);
    AddValue(argument, fallback, true, false);
  }
  return argument;
}

// Adds the start hour and duration of one day below a priority value. The two defaults differ: 0
// for the start and 24 for the duration, which together cover the whole day.
void AddScheduleCapabilities(const Common::shared_ptr<Core::Capability>& parent, const CurrentSettings& d,
                             const char* startName, const char* durationName) {
  // 255 stands for an hour that is not known; it lies outside the offered range of 0 to 24.
  const uint8_t start = d.Has(startName) ? ParseByte(d.Get(startName)) : 255;
  const uint8_t duration = d.Has(durationName) ? ParseByte(d.Get(durationName)) : 255;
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
    // Only a current duration of 24 is also marked as the default; 8, for example, is marked
    // current only.
    AddValue(durationClass, duration, duration == 24, true);
  }
  Core::CapabilityPublisher::Publish(*parent, durationClass);
}

// Offers one of two forms. A controller with a known priority gets the priority list, with the
// delay and hours nested below its values. One with only a known delay gets that delay twice at
// the top level, in seconds and in tenths. With neither known, nothing is added.
void AddSurfaceAnalysis(Core::Capability& root, Core::Device& device, const CurrentSettings& d) {
  // Such firmware gets a longer default delay: 15 seconds instead of 3, or 150 tenths instead of
  // 30.
  const bool slowFirmware = device.HasPrivateAttributeValue(
      "ATTR_NAME_SURFACE_ANALYSIS_REQUIRES_FW_UPDATE", "ATTR_VALUE_SURFACE_ANALYSIS_REQUIRES_FW_UPDATE_TRUE");
  if (d.Has(kSurfacePriority)) {
    Common::shared_ptr<Core::Capability> priority =
        NewArgument(kSurfacePriority, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
                    Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    const Common::shared_ptr<Core::Capability> delay =
        DelayClass(d, kSurfaceDelay, slowFirmware ? "15" : "3", "30");
    const Common::string current = d.Get(kSurfacePriority);
    for (size_t i = 0; i < 5; ++i) {
      // Built here rather than through AddValue, because the hours and the delay have to be
      // published below this very instance.
      Common::shared_ptr<Core::Capability> value(
          new CapabilityInstance(kSurfacePriorities[i], i == kSurfaceIdle, current == kSurfacePriorities[i]));
      // Weekly hours go with high, medium and low only; the delay goes with idle as well, and
      // disabled takes neither. Perform asks for the delay under the same four priorities.
      if (i < 3) {
        for (const Weekday& day : kWeekdays) AddScheduleCapabilities(value, d, day.start, day.duration);
      }
      if (i < 4) Core::CapabilityPublisher::Publish(*value, delay);
      Core::CapabilityPublisher::Publish(*priority, value);
    }
    Core::CapabilityPublisher::Publish(root, priority);
  } else if (d.Has(kSurfaceDelay)) {
    Core::CapabilityPublisher::Publish(root, DelayClass(d, kSurfaceDelay, slowFirmware ? "15" : "3", "30"));
    Core::CapabilityPublisher::Publish(
        root, DelayClass(d, kSurfaceDelayExtended, slowFirmware ? "150" : "30", "300"));
  }
}

// A remote controller is turned away at once. Otherwise the status filter runs first, and its
// reason stands when it refuses; the configuration filter is asked only after it has passed.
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

// Splits a ratio value into its shares: a rest of 25_75 gives read 25 and write 75, while a rest
// without a separator, such as 50, gives that number for both. Both outputs are set to 0 first, so
// they are defined even when the prefix does not match and the answer is false. True speaks for
// the prefix only, not for the numbers behind it.
bool ParseCacheRatio(const Common::string& ratio, double& read, double& write) {
  read = 0;
  write = 0;
  // The size of the array counts the closing zero, which is not part of the prefix.
  const size_t prefix = sizeof kRatioPrefix - 1;
  if (ratio.Length() < prefix || std::strncmp(ratio.CStr(), kRatioPrefix, prefix) != 0) return false;
  const Common::string rest = ratio.Substring(prefix);
  const size_t separator = rest.Find('_');
  const bool whole = separator == Common::string::npos;
  Common::StringToDouble(read, whole ? rest : rest.Substring(0, separator));
  Common::StringToDouble(write, whole ? rest : rest.Substring(separator + 1));
  return true;
}

// The share of the cache that keeps its data without power, in percent: a total of 1024 with 256
// not backed gives 75. A controller allowed to cache writes without a battery counts as fully
// backed.
double GetBatteryBackedCachePercent(Core::Device& controller) {
  if (controller.HasAttributeValue("ATTR_NAME_NO_BATTERY_WRITE_CACHE",
                                   "ATTR_VALUE_NO_BATTERY_WRITE_CACHE_ENABLED")) {
    return 100;
  }
  const int32_t total = Common::ParseInt32(controller.GetValueString("ATTR_NAME_CACHE_SIZE_TOTAL"));
  const int32_t unbacked =
      Common::ParseInt32(controller.GetValueString("ATTR_NAME_CACHE_SIZE_TOTAL_NON_BBBWC"));
  // Without a usable total the whole cache counts as backed, which also keeps the division below
  // from dividing by zero.
  if (total <= 0) return 100;
  return double(uint32_t(total - unbacked)) / total * 100;
}

// Looks through the logical drives of each array and stops at the first that is either a cache or
// the primary drive served by one. OffersCacheRatio withholds the split in that case.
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

// Works in three stages: check the arguments, read the blocks and compare, then write what
// differs. Keep the order, since a bad argument must be refused before any command is sent, and
// the copies used for putting back must be taken before the blocks are edited.
Core::OperationReturn WriteManageControllerParameters::Perform(BMICDevice& device) {
  using OperationArguments::ReadNumber;
  Core::OperationReturn result;
  // Every argument is checked before anything is sent.
  const bool split = HasArgument(kReadPercent);
  uint32_t readShare = 0, writeShare = 0;
  if (split) {
    if (!ReadNumber(*this, kReadPercent, 0u, 100u, readShare, result)) return result;
    writeShare = 100 - readShare;
  }
  uint8_t promptTimeout = 0;
  if (HasArgument(kPromptTimeout) &&
      !ReadNumber(*this, kPromptTimeout, uint8_t(0), uint8_t(kMaximumPromptTimeout), promptTimeout, result)) {
    return result;
  }
  // Indexes into kPriorityBytes, so the choices below must stay in the order high, medium, low.
  // The starting 0 would mean high; each level is therefore used only behind a test that its
  // argument was given.
  size_t expandLevel = 0, rebuildLevel = 0;
  if (HasArgument(kExpandArgument) &&
      !OperationArguments::ReadChoice(*this, kExpandArgument,
                                      {"ATTR_VALUE_EXPAND_PRIORITY_HIGH", "ATTR_VALUE_EXPAND_PRIORITY_MEDIUM",
                                       "ATTR_VALUE_EXPAND_PRIORITY_LOW"},
                                      expandLevel, result)) {
    return result;
  }
  if (HasArgument(kRebuildArgument) && !OperationArguments::ReadChoice(*this, kRebuildArgument,
                                                                       {"ATTR_VALUE_REBUILD_PRIORITY_HIGH",
                                                                        "ATTR_VALUE_REBUILD_PRIORITY_MEDIUM",
                                                                        "ATTR_VALUE_REBUILD_PRIORITY_LOW"},
                                                                       rebuildLevel, result)) {
    return result;
  }
  const bool priorityGiven = HasArgument(kSurfacePriority);
  size_t priority = kSurfaceIdle;
  if (priorityGiven &&
      !OperationArguments::ReadChoice(*this, kSurfacePriority,
                                      {kSurfacePriorities[0], kSurfacePriorities[1], kSurfacePriorities[2],
                                       kSurfacePriorities[3], kSurfacePriorities[4]},
                                      priority, result)) {
    return result;
  }
  const bool disabled = priority == kSurfaceDisabled;
  uint32_t delay = 0;
  if (priorityGiven && !disabled) {
    // A priority other than disabled must come with its delay. For disabled a given delay is not
    // even read.
    if (!HasArgument(kSurfaceDelay)) {
      SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, kSurfaceDelay, result);
      return result;
    }
    if (!ReadNumber(*this, kSurfaceDelay, 0u, kMaximumSurfaceDelay, delay, result)) return result;
  }
  // The hours are offered only below a priority: given without one, they
  // are read under the priority the controller has (see below).
  uint32_t hours[7][2] = {};
  // Tells a given 0 from an hour that was not given; the latter must keep what the record holds.
  // The second index is 0 for the start and 1 for the duration.
  bool hoursGiven[7][2] = {};
  bool anyHour = false;
  for (const Weekday& day : kWeekdays) {
    const char* names[2] = {day.start, day.duration};
    for (int k = 0; k < 2; ++k) {
      if (!HasArgument(names[k])) continue;
      if (!ReadNumber(*this, names[k], 0u, kMaximumHour, hours[day.index][k], result)) return result;
      hoursGiven[day.index][k] = anyHour = true;
    }
  }
  uint32_t plainDelay = 0;
  const char* plainDelayName = nullptr;
  if (!priorityGiven) {
    // When both delays are given without a priority, the extended one wins and the other is not
    // read. Either way plainDelay ends up in tenths: 3 seconds become 30. The name is kept as a
    // pointer to the constant itself, which is why comparing addresses is enough later.
    if (HasArgument(kSurfaceDelayExtended)) {
      plainDelayName = kSurfaceDelayExtended;
      if (!ReadNumber(*this, kSurfaceDelayExtended, 0u, kMaximumExtendedDelay, plainDelay, result))
        return result;
    } else if (HasArgument(kSurfaceDelay)) {
      plainDelayName = kSurfaceDelay;
      if (!ReadNumber(*this, kSurfaceDelay, 0u, kMaximumSurfaceDelay, plainDelay, result)) return result;
      plainDelay *= 10;
    }
  }

  // Only a request for a new split needs this extra read; the other settings go ahead on a
  // controller with a split cache.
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
  std::vector<uint8_t> surface;
  // Read only when a surface argument needs it, so that a failure of this command cannot stop a
  // change to the other settings.
  if (result.IsSuccess() && (priorityGiven || plainDelayName != nullptr || anyHour))
    SenseSurface(device, surface, result);
  if (!result.IsSuccess()) return result;
  // The members used below reach up to offset 217, so a shorter reply cannot be worked on. This
  // holds even when no split was asked for.
  if (cache.size() < kMemorySizeShiftFactor + 1) return Core::OperationReturn(kCacheReplyInvalid);
  const SurfaceView view = ViewSurface(surface);
  // On a controller that keeps a priority, the delay and the hours are
  // offered only below it: given without it, they apply under the priority
  // the controller has (as the offer reads them), and a delay not given
  // stays as it is.
  const bool priorityStands = !priorityGiven && view.record && plainDelayName != kSurfaceDelayExtended &&
                              (plainDelayName != nullptr || anyHour);
  // delay counts whole seconds, so the tenths are divided back: 30 gives 3. Clearing the name
  // sends the request down the path that edits the record instead of the plain delay command.
  if (priorityStands) {
    priority = view.priority;
    delay = plainDelayName != nullptr ? plainDelay / 10 : uint32_t(view.concurrentDelay / 10);
    plainDelayName = nullptr;
  }
  const bool surfaceGiven = priorityGiven || priorityStands;

  // What to write: a setting asked for as the controller holds it is left
  // alone, so a form sent back unchanged changes nothing.
  const std::vector<uint8_t> cacheRead = cache;
  uint32_t currentRead = 0;
  // If the current share cannot be worked out from the reply, the split counts as changed and is
  // written.
  const bool splitChanges = split && !(CurrentReadPercent(cache, currentRead) && currentRead == readShare);
  if (splitChanges) {
    const uint16_t totalSize = Word(cache.data() + kTotalMemorySize);
    // The mask keeps the shift below 32, as a shift by the full width of a 32-bit value is
    // undefined.
    const uint8_t shift = cache[kMemorySizeShiftFactor] & 31;
    const double total = double(uint32_t(totalSize) << shift);
    // The share is taken from the scaled total and then shifted back to stored units. With a total
    // of 1000, a shift of 4 and a write share of 75: 16000 * 75 / 100 = 12000, and 12000 >> 4 =
    // 750.
    const uint32_t write = uint32_t(total * writeShare / 100) >> shift;
    PutWordAt(cache.data() + kWriteCacheSize, uint16_t(write));
    PutWordAt(cache.data() + kReadCacheSize, 0);
    // Reading gets what writing leaves, so the rounding falls to the read side and the two sizes
    // add up to the total: 1000 - 750 = 250. For a read share of 0 the size stays at the 0 just
    // written.
    if (readShare > 0) PutWordAt(cache.data() + kReadCacheSize, uint16_t(totalSize - uint16_t(write)));
  }
  const Block parametersRead = parameters;
  if (HasArgument(kPromptTimeout)) parameters[kPOSTPromptTimeout] = promptTimeout;
  // Levels are compared, not bytes: a stored 100 already reads as medium, so asking for medium
  // leaves it at 100 instead of writing 64.
  if (HasArgument(kExpandArgument) &&
      PriorityLevel(parameters[ControllerParameters::kExpandPriority]) != expandLevel)
    parameters[ControllerParameters::kExpandPriority] = kPriorityBytes[expandLevel];
  if (HasArgument(kRebuildArgument) &&
      PriorityLevel(parameters[ControllerParameters::kRebuildPriority]) != rebuildLevel) {
    parameters[ControllerParameters::kRebuildPriority] = kPriorityBytes[rebuildLevel];
  }
  // Compares all 512 bytes, so a timeout set to the value it already had causes no write.
  const bool parametersChange = parameters != parametersRead;

  const bool off = priority == kSurfaceDisabled;
  bool surfaceChanges = false;
  if (surfaceGiven) {
    // The delay is compared in whole seconds, as it was offered: a stored 35 tenths matches a
    // request for 3 and is kept. For disabled, the delay and hours play no part in the comparison.
    surfaceChanges =
        !view.record || view.priority != priority || (!off && view.concurrentDelay / 10 != delay);
    for (size_t index = 0; index < 7 && !off; ++index) {
      if (hoursGiven[index][0] && view.start[index] != hours[index][0]) surfaceChanges = true;
      if (hoursGiven[index][1] && view.duration[index] != hours[index][1]) surfaceChanges = true;
    }
  } else if (plainDelayName != nullptr) {
    // The extended delay is compared in exact tenths, the plain one after cutting to whole
    // seconds: a stored 45 becomes 40 and matches a request for 4 seconds.
    surfaceChanges = plainDelayName == kSurfaceDelayExtended ? view.surfaceDelay != plainDelay
                                                             : view.surfaceDelay / 10 * 10 != plainDelay;
  }
  // A controller without the settings record has nothing to change there;
  // one whose record could not be read is refused before anything is sent.
  if (surfaceGiven && surfaceChanges && !view.record) {
    if (!view.known) return Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
    surfaceChanges = false;
  }
  // Up to here only reads have been sent. When this answers false, the operation ends with nothing
  // written.
  if (!Core::Apply(result)) return result;

  // The writes, in order; when one fails, the ones before it are put back
  // as they were read, and the result reports the failure.
  bool cacheWritten = false, parametersWritten = false;
  // Undoes the writes in reverse order. It reports into its own result, so the failure that led
  // here stays in the caller's, and resets that result in between, so a failed restore of the
  // parameters does not keep the cache from being restored.
  const auto putBack = [&]() {
    Core::OperationReturn undo;
    if (parametersWritten) Write(device, parametersRead, undo);
    undo = Core::OperationReturn();
    if (cacheWritten) {
      std::vector<uint8_t> original = cacheRead;
      SetControllerCommand<SetControllerCacheConfigStatusTrait> restore(original.data(), original.size(), 0,
                                                                        0);
      PerformBmicCommandAndReport(restore, device, undo);
    }
  };
  if (splitChanges) {
    SetControllerCommand<SetControllerCacheConfigStatusTrait> setCache(cache.data(), cache.size(), 0, 0);
    // This is the first write, so on failure there is nothing to put back.
    if (!PerformBmicCommandAndReport(setCache, device, result)) return result;
    cacheWritten = true;
  }
  if (parametersChange) {
    if (!Write(device, parameters, result)) {
      putBack();
      return result;
    }
    parametersWritten = true;
  }
  if (!surfaceChanges) return result;

  if (surfaceGiven) {
    // The offset needs no second check: a change on this path gets here only with view.record
    // true, and ViewSurface sets that only after checking that the record lies inside the block.
    const uint32_t at = DWord(surface.data() + kStatusRecordOffset);
    uint8_t* record = surface.data() + at;
    uint16_t surfaceDelay = 0;
    // Starts from the disabled form, options 3 with priority 0; the branches below change it for
    // the other levels.
    PutDWordAt(record + kOptions, 3);
    PutWordAt(record + kPriority, 0);
    PutWordAt(record + kConcurrentIdleDelay, 0);
    record[kNextScanFrequency] = 1;
    if (priority < 3) {
      // The smallest word that ViewSurface reads back as each level: 118 high, 64 medium, 1 low.
      PutWordAt(record + kPriority, priority == 0 ? 118 : priority == 1 ? 64 : 1);
    } else if (priority == kSurfaceIdle) {
      // Idle is told from disabled by the options alone, since both keep a priority word of 0.
      PutDWordAt(record + kOptions, 0);
    }
    if (!off) {
      // Back to tenths, at most 30 * 10 = 300. The same number goes into the record and into the
      // status block's own delay.
      surfaceDelay = uint16_t(delay * 10);
      PutWordAt(record + kConcurrentIdleDelay, surfaceDelay);
    } else {
      // For disabled the record's delay stays 0, while the status block's delay is set to 30
      // tenths, or 3 seconds.
      surfaceDelay = 30;
    }
    PutWordAt(surface.data() + kStatusSurfaceDelay, surfaceDelay);
    // True for high, medium and low. Hours that were not given keep the bytes read from the
    // controller; for idle and disabled, all fourteen are cleared.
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
    // The last write of this path, so a failure puts back the cache and the parameters if they
    // were written; result keeps this failure.
    if (!PerformBmicCommandAndReport(setSurface, device, result)) putBack();
  } else {
    // The plain delay travels alone: a zeroed block with the tenths in its first two bytes, low
    // byte first. The status block that was read is not sent back.
    ControllerBlock<512> block{};
    PutWordAt(block.bytes, uint16_t(plainDelay));
    SetControllerCommand<SetSurfaceAnalysisDelayTrait> setDelay(block, 0, 0);
    if (!PerformBmicCommandAndReport(setDelay, device, result)) putBack();
  }
  return result;
}

// Builds the offer for a device; a null device gives an empty root. The settings are read before
// anything is added, since each offer below looks up its current value there.
Common::shared_ptr<Core::Capability> WriteManageControllerParameters::GetCapabilities(
    Common::shared_ptr<Core::Device> device) {
  Common::shared_ptr<Core::Capability> root(new Core::Capability());
  if (device.Get() == nullptr) return root;
  Core::Device& d = *device;
  CurrentSettings settings(d);
  ReadParameterSettings(device, settings);
  // Without a controller below a storage system only the settings that need
  // none are offered; without the current split no split is offered.
  const Common::shared_ptr<Core::Device> controller = ControllerOf(device);
  Core::Device* c = controller.Get();
  if (c != nullptr && settings.Has(kRatio) && OffersCacheRatio(controller))
    AddReadPercent(*root, d, settings, *c);
  // The expand priority is offered only when the controller reports a transformation cache or a
  // battery-backed cache of a size other than 0. The rebuild priority has no such condition.
  if (c != nullptr && ((c->HasAttribute("ATTR_NAME_TRANSFORMATION_CACHE_SIZE") &&
                        c->GetValueString("ATTR_NAME_TRANSFORMATION_CACHE_SIZE") != "0") ||
                       (c->HasAttribute("ATTR_NAME_CACHE_SIZE_TOTAL_BBBWC") &&
                        c->GetValueString("ATTR_NAME_CACHE_SIZE_TOTAL_BBBWC") != "0"))) {
    const char* const values[3] = {"ATTR_VALUE_EXPAND_PRIORITY_HIGH", "ATTR_VALUE_EXPAND_PRIORITY_MEDIUM",
                                   "ATTR_VALUE_EXPAND_PRIORITY_LOW"};
    AddPriority(*root, settings, kExpandArgument, values);
  }
  const char* const rebuild[3] = {"ATTR_VALUE_REBUILD_PRIORITY_HIGH", "ATTR_VALUE_REBUILD_PRIORITY_MEDIUM",
                                  "ATTR_VALUE_REBUILD_PRIORITY_LOW"};
  AddPriority(*root, settings, kRebuildArgument, rebuild);
  Common::shared_ptr<Core::Capability> prompt =
      NewArgument(kPromptTimeout, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_TIME,
                  Core::Capability::ATTR_VALUE_INSTANCE_RANGE_OPEN);
  SetBounds(prompt, "0", "255");
  // The default is 15. If the parameter block could not be read and no attribute gives the
  // timeout, only that default is offered, with nothing marked current.
  AddCurrentAndDefault(prompt, settings.Has(kPromptTimeout), settings.Get(kPromptTimeout), "15");
  Core::CapabilityPublisher::Publish(*root, prompt);
  AddSurfaceAnalysis(*root, d, settings);
  return root;
}

Common::shared_ptr<Core::Filter> WriteManageControllerParameters::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteManageControllerParametersFilter());
}

}  // namespace Operations
