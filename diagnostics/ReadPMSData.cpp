/*
 * Samples a controller's performance counters with one command and turns the binary reply into a
 * tree of named decimal values. Visit validates both arguments, notes which drive numbers the
 * device tree holds, sends the command, and then decodes the header, the volume records and the
 * physical records in that order. Decoding is driven by tables of names and byte offsets, so a
 * counter is added by adding a row. GetCapabilities offers the argument values that Visit accepts,
 * and the filter decides beforehand whether the operation is available on a device.
 */
#include "diagnostics/ReadPMSData.h"

#include <set>
#include <string>

#include "commands/CommandReport.h"
#include "common/Convert.h"
#include "core/DeviceLookup.h"
#include "core/Filter.h"
#include "core/WriteRun.h"
#include "diagnostics/AssociationKeys.h"
#include "diagnostics/HostOrderFields.h"
#include "diagnostics/SamplePMSData.h"
#include "schema/ArrayController.h"

namespace {

// Visit and GetCapabilities share these argument names and values. Changing a text here keeps what
// is offered and what is accepted in step.
constexpr char kResetArgument[] = "ATTR_NAME_RESET_PMS_COUNTERS";
constexpr char kResetTrue[] = "ATTR_VALUE_RESET_PMS_COUNTERS_TRUE";
constexpr char kResetFalse[] = "ATTR_VALUE_RESET_PMS_COUNTERS_FALSE";
constexpr char kTypeArgument[] = "ATTR_NAME_PMS_DATA_TYPE";
constexpr char kTypeAverages[] = "ATTR_VALUE_PMS_DATA_TYPE_AVERAGES";
constexpr char kTypeRaw[] = "ATTR_VALUE_PMS_DATA_TYPE_RAW";

// PMS_RECORD header counters, written whatever the version.
constexpr NamedField kControllerCounters[] = {
    {"ATTR_NAME_SAMPLE_INTERVAL", 0},
    {"ATTR_NAME_STRUCTURE_VERSION", 4},
    {"ATTR_NAME_VOLUME_MASK", 8},
    {"ATTR_NAME_PERCENT_BUSY", 12},
    {"ATTR_NAME_COMMAND_LIST_COUNT", 16},
    {"ATTR_NAME_COMMAND_LIST_LATENCY", 20},
    {"ATTR_NAME_PERCENT_ACTIVE", 24},
    {"ATTR_NAME_LOGICAL_REQUEST_COUNT", 28},
    {"ATTR_NAME_MAX_OUTSTANDING_CMD_LISTS", 32},
    {"ATTR_NAME_AVG_FREE_PHYSICAL_REQUESTS", 36},
    {"ATTR_NAME_AVG_FREE_LOGICAL_REQUESTS", 40},
    {"ATTR_NAME_AVG_FREE_TOTAL_XBUF_SECTORS", 44},
    {"ATTR_NAME_AVG_FREE_LARGEST_XBUF_SECTORS", 48},
    {"ATTR_NAME_AVG_FREE_PROCESSOR_RAM", 52},
    {"ATTR_NAME_AVG_LOCKED_STRIPES", 56},
    {"ATTR_NAME_AVG_LOCKED_STRIPES_WAITING", 60},
    {"ATTR_NAME_MAX_DMA_XFER_QUEUE_DEPTH", 64},
    {"ATTR_NAME_PERCENT_TIME_WAITING_FOR_DMA", 68},
    {"ATTR_NAME_AVG_WRITE_CACHE_SECTORS_AVAILABLE", 92},
    {"ATTR_NAME_AVG_DIRTY_CACHE_LINES", 96},
};

// PMS_VOLUME_DATA scalars; a counter at offset k is in a record of more
// than k bytes.
constexpr NamedField kVolumeCounters[] = {
    {"ATTR_NAME_LOGICAL_WRITES", 0},
    {"ATTR_NAME_LOGICAL_READS", 4},
    {"ATTR_NAME_AVG_QUEUE_DEPTH", 8},
    {"ATTR_NAME_CACHE_HITS", 12},
    {"ATTR_NAME_CACHE_MISSES", 16},
    {"ATTR_NAME_READ_AHEAD_SECTOR_COUNT", 20},
    {"ATTR_NAME_SECTORS_READ", 24},
    {"ATTR_NAME_SECTORS_WRITTEN", 28},
    {"ATTR_NAME_UNALIGNED_READS", 32},
    {"ATTR_NAME_UNALIGNED_WRITES", 36},
    {"ATTR_NAME_NON_SEQ_READS", 40},
    {"ATTR_NAME_NON_SEQ_WRITES", 44},
    {"ATTR_NAME_AVG_READ_LATENCY", 48},
    {"ATTR_NAME_AVG_WRITE_LATENCY", 52},
    {"ATTR_NAME_MAX_REQUEST_LATENCY", 56},  // the read maximum
    {"ATTR_NAME_MAX_WRITE_REQUEST_LATENCY", 60},
    {"ATTR_NAME_POSTED_WRITES", 64},
    {"ATTR_NAME_FLUSH_WRITE_REQUESTS", 68},
    {"ATTR_NAME_SECTORS_FLUSHED", 72},
    {"ATTR_NAME_VOLUME_FLAGS", 76},
    {"ATTR_NAME_FLUSH_READ_REQUESTS", 80},
    {"ATTR_NAME_COALESCED_REQUESTS", 84},
};

// The volume record's arrays, each in a record longer than its offset.
struct CounterArray {
  // Start of the attribute name; a size label or a zone number is appended to it for each entry.
  const char* prefix;
  uint32_t offset;
  bool bySize;  // labelled by request size, else by LBA zone (0-15)
};
// The arrays lie back to back, with 4 bytes an entry: 96 + 12 * 4 = 144, 144 + 48 = 192, 192 + 16
// * 4 = 256, and the last one ends at 320.
constexpr CounterArray kVolumeArrays[] = {
    {"ATTR_NAME_READ_REQUEST_COUNT_BY_SIZE_", 96, true},
    {"ATTR_NAME_WRITE_REQUEST_COUNT_BY_SIZE_", 144, true},
    {"ATTR_NAME_READ_REQUEST_COUNT_BY_LBA_ZONE_", 192, false},
    {"ATTR_NAME_WRITE_REQUEST_COUNT_BY_LBA_ZONE_", 256, false},
};
// The position of a label is the index of its entry in a by-size array. Visit runs through 12
// entries, so the list must keep 12 labels in this order. The last label has no upper bound.
constexpr const char* kSizeLabels[] = {"1_2",    "3_4",     "5_8",     "9_16",     "17_32",     "33_64",
                                       "65_128", "129_256", "257_512", "513_1024", "1025_2048", "2048_"};

// The last counter starts at 24, so a record of 28 bytes carries the whole table. The latency name
// also occurs in the volume table, but the two go to different nodes and do not collide.
constexpr NamedField kPhysicalCounters[] = {
    {"ATTR_NAME_READ_REQUESTS", 0},        {"ATTR_NAME_WRITE_REQUESTS", 4},
    {"ATTR_NAME_MAX_QUEUE_DEPTH", 8},      {"ATTR_NAME_AVG_REQUEST_LATENCY", 12},
    {"ATTR_NAME_MAX_REQUEST_LATENCY", 16}, {"ATTR_NAME_MAX_WAIT_TIME_BETWEEN_COMPLETIONS", 20},
    {"ATTR_NAME_PHYSICAL_FLAGS", 24},
};

// Reads four bytes without a bounds check; the caller must have made sure that they belong to the
// reply.
void Put(Core::AttributeMap& map, const Common::string& name, const uint8_t* at) {
  map.Insert(Core::Attribute(name, Core::AttributeValue(Common::ToString(ReadHost32(at)))));
}

// The record's counters that its size covers.
template <size_t N>
void PutCounters(Core::AttributeMap& map, const uint8_t* record, uint32_t size,
                 const NamedField (&counters)[N]) {
  // The test looks at where a counter starts, so it relies on record sizes being whole numbers of
  // 4-byte counters. With a volume size of 56, the counters at 0 to 52 are written and the one at
  // 56 is left out.
  for (const NamedField& counter : counters)
    if (size > counter.offset) Put(map, counter.name, record + counter.offset);
}

Common::shared_ptr<Core::AttributeComposite> Node(const char* name, const Core::AttributeMap& map) {
  return Common::shared_ptr<Core::AttributeComposite>(
      new Core::AttributeComposite(name, Core::AttributeValue(map)));
}

// Starts the map of a node; the caller adds the counters. The key differs by kind: the unique id
// for the controller, the drive number for a logical drive and the device number for a physical
// one.
Core::AttributeMap Typed(const char* type, const Core::AttributeMap& association) {
  Core::AttributeMap map;
  map.Insert(Core::Attribute("ATTR_NAME_TYPE", Core::AttributeValue(type)));
  map.Insert(Core::Attribute("ATTR_NAME_ASSOCIATION", Core::AttributeValue(association)));
  return map;
}

// The numbers (decimal texts of the attribute) of the present devices of the
// type at or below the device.
std::set<std::string> NumbersOf(Core::Device& device, const char* type, const char* numberAttribute) {
  // Visit looks numbers up by their std::to_string text, so an attribute matches only as plain
  // decimal: "7" is found, "07" would not be. Duplicate numbers collapse into one entry.
  std::set<std::string> numbers;
  const Core::DeviceList found = FindDescendants(device.GetSelf(), Core::Attribute("ATTR_NAME_TYPE", type));
  for (auto it = found.Begin(); it != found.End(); ++it) {
    // A device that lacks the number attribute is passed over, so no record is published on its
    // account.
    if ((*it)->HasAttribute(numberAttribute)) numbers.insert((*it)->GetValueString(numberAttribute).CStr());
  }
  return numbers;
}

// The closed range restricts the argument to the values added with OfferValue, and the single
// cardinality to one of them at a time.
Common::shared_ptr<Core::Capability> ClosedStringArgument(const char* name) {
  return Common::shared_ptr<Core::Capability>(new CapabilityClass(
      name, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
      Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE, Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE,
      Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED));
}

void OfferValue(Core::Capability& argument, const char* value, bool isDefault) {
  Core::CapabilityPublisher::Publish(
      argument, Common::shared_ptr<Core::Capability>(new CapabilityInstance(value, isDefault, false)));
}

class ReadPMSDataFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    return PerformanceMonitoringAvailability(device);
  }
};

}  // namespace

// The checks run from general to specific, and the first that fails gives the reason. The logical
// drive count is read from the controlling device, not from the device passed in.
Core::FilterReturn PerformanceMonitoringAvailability(Common::shared_ptr<Core::Device> device) {
  Core::FilterReturn result;
  if (device->HasAttributeValue("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_REMOTE")) {
    result.SetUnavailable(Core::FilterReturn::ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
    return result;
  }
  const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(device);
  if (controlling.Get() == nullptr) {
    result.SetUnavailable(Core::FilterReturn::ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
    return result;
  }
  // Starts from the negative answer, so a missing count attribute and a count of 0 both end with
  // this reason. A nonzero count is what turns the answer to available.
  result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_CONFIGURED");
  if (controlling->HasAttribute("ATTR_NAME_LOGICAL_DRIVE_COUNT")) {
    int32_t count = 0;
    Common::StringToInt32(count, controlling->GetValueString("ATTR_NAME_LOGICAL_DRIVE_COUNT"));
    if (count != 0) result.SetAvailable(true);
  }
  return result;
}

namespace Operations {

Core::OperationReturn ReadPMSData::Visit(Schema::ArrayController& device) {
  Core::OperationReturn result(Core::OperationReturn::ATTR_VALUE_STATUS_SUCCESS);
  // Both arguments are tested for presence before either value is examined. A request with an
  // invalid reset value and no data type is therefore answered as missing the type.
  if (!HasArgument(kResetArgument)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, kResetArgument, result);
    return result;
  }
  if (!HasArgument(kTypeArgument)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, kTypeArgument, result);
    return result;
  }
  // The two arguments each contribute at most one bit on top of the base options. Reset TRUE with
  // RAW sends base | kResetCounters | kRawCounts; reset FALSE with AVERAGES sends the base options
  // alone.
  uint32_t options = SamplePMSData::kBaseOptions;
  const Common::string reset = GetArgumentString(kResetArgument);
  if (reset == kResetTrue) {
    options |= SamplePMSData::kResetCounters;
  } else if (!(reset == kResetFalse)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kResetArgument, result);
    return result;
  }
  const Common::string type = GetArgumentString(kTypeArgument);
  if (type == kTypeRaw) {
    options |= SamplePMSData::kRawCounts;
  } else if (!(type == kTypeAverages)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kTypeArgument, result);
    return result;
  }

  // A drive's record is published when its number is in the matching set and the reply yields a
  // record for it. Either condition alone is not enough.
  const std::set<std::string> logicalDrives =
      NumbersOf(device, "ATTR_VALUE_TYPE_LOGICAL_DRIVE", "ATTR_NAME_DRIVE_NUMBER");
  const std::set<std::string> physicalDrives =
      NumbersOf(device, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE", "ATTR_NAME_DEVICE_NUMBER");
  // A sample that resets the counters is this write's change; one that
  // does not only reads.
  if ((options & SamplePMSData::kResetCounters) != 0 && !Core::Apply(result)) return result;
  SamplePMSData command(options);
  BMICDevice& transport = device;
  // On failure the result already holds the command's report, so it is returned before any node is
  // built.
  if (!PerformBmicCommandAndReport(command, transport, result)) return result;

  Core::AttributeMap controllerMap = Typed("ATTR_VALUE_TYPE_ARRAY_CONTROLLER", MakeUniqueIdKey(device));
  // The header counters are read without a size test, unlike the records below. The furthest
  // starts at 96, so the buffer must hold at least 100 bytes.
  const uint8_t* header = command.GetData();
  for (const NamedField& counter : kControllerCounters)
    Put(controllerMap, counter.name, header + counter.offset);
  const Common::shared_ptr<Core::AttributeComposite> controllerNode =
      Node("ATTR_NAME_PMS_DATA", controllerMap);
  // The node is published before its children exist. The result shares it, so the records added
  // later still appear, and the early return below needs no further publishing.
  Core::AttributePublisher::Publish(
      result, Core::Attribute("ATTR_NAME_PMS_DATA", Core::AttributeValue(controllerNode)));

  const uint16_t maxLogical = transport.GetMaxLogicalDrives();
  const uint32_t volumeSize = command.GetVolumeDataSize();
  // Counting through the numbers, rather than walking the set, gives numeric order: the set sorts
  // texts, so "10" would come before "2".
  for (uint32_t i = 0; i < maxLogical; ++i) {
    if (!logicalDrives.count(std::to_string(i))) continue;
    const uint8_t* record = command.GetVolumeData(uint16_t(i));
    // A null record means that the reply does not hold this drive's data; the drive is skipped and
    // the loop goes on.
    if (record == nullptr) continue;
    Core::AttributeMap map = Typed("ATTR_VALUE_TYPE_LOGICAL_DRIVE", MakeLogicalDriveKey(uint16_t(i)));
    PutCounters(map, record, volumeSize, kVolumeCounters);
    for (const CounterArray& array : kVolumeArrays) {
      // An array is taken when its start lies inside the record. With a volume size of 192, both
      // by-size arrays are written and both zone arrays, at 192 and 256, are skipped.
      if (volumeSize <= array.offset) continue;
      // These counts must agree with kSizeLabels and with the spacing of the offsets in
      // kVolumeArrays.
      const uint32_t entries = array.bySize ? 12 : 16;
      for (uint32_t k = 0; k < entries; ++k) {
        const Common::string label = array.bySize ? Common::string(kSizeLabels[k]) : Common::ToString(k);
        // For the read by-size array and k = 2 this reads at 96 + 8 = 104 and the name ends in
        // "5_8". For the last zone of the write array it reads at 256 + 60 = 316.
        Put(map, Common::string(array.prefix) + label, record + array.offset + 4 * k);
      }
    }
    controllerNode->Add(Node("ATTR_NAME_PMS_VOLUME_DATA", map));
  }
  const uint32_t physicalSize = command.GetPhysicalDataSize();
  // A size of 0 means that the reply has no physical records. The controller and volume nodes are
  // already in the result, so this is a complete answer.
  if (physicalSize == 0) return result;
  const uint16_t maxPhysical = transport.GetMaxPhysicalDrives();
  for (uint32_t i = 0; i < maxPhysical; ++i) {
    if (!physicalDrives.count(std::to_string(i))) continue;
    // Follows the same steps as the volume loop, but these records consist of scalars alone, so
    // the table covers them.
    const uint8_t* record = command.GetPhysicalData(uint16_t(i));
    if (record == nullptr) continue;
    Core::AttributeMap map = Typed("ATTR_VALUE_TYPE_PHYSICAL_DRIVE", MakeDeviceNumberKey(uint16_t(i)));
    PutCounters(map, record, physicalSize, kPhysicalCounters);
    controllerNode->Add(Node("ATTR_NAME_PMS_PHYSICAL_DATA", map));
  }
  return result;
}

// The device is ignored: the offer is the same for each one. The defaults, no reset and averages,
// are advice to the caller; Visit does not fall back on them and answers an absent argument as
// missing.
Common::shared_ptr<Core::Capability> ReadPMSData::GetCapabilities(Common::shared_ptr<Core::Device>) {
  Common::shared_ptr<Core::Capability> root(new Core::Capability());
  Common::shared_ptr<Core::Capability> reset = ClosedStringArgument(kResetArgument);
  OfferValue(*reset, kResetTrue, false);
  OfferValue(*reset, kResetFalse, true);
  Core::CapabilityPublisher::Publish(*root, reset);
  Common::shared_ptr<Core::Capability> type = ClosedStringArgument(kTypeArgument);
  OfferValue(*type, kTypeAverages, true);
  OfferValue(*type, kTypeRaw, false);
  Core::CapabilityPublisher::Publish(*root, type);
  return root;
}

Common::shared_ptr<Core::Filter> ReadPMSData::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new ReadPMSDataFilter());
}

}  // namespace Operations
