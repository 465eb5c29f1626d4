#include "web/jsproxy/StorageJSProxy.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "core/PassMemo.h"
#include "presenters/ArrayPresenters.h"
#include "presenters/ControllerPresenters.h"
#include "presenters/EnclosurePresenters.h"
#include "presenters/LogicalDrivePresenters.h"
#include "presenters/PairedControllerPresenters.h"
#include "presenters/PhysicalDrivePresenters.h"
#include "presenters/RootPresenters.h"
#include "schema/Array.h"
#include "schema/NamedFilters.h"
#include "selk/Library.h"
#include "web/ScriptEscape.h"
#include "web/jsproxy/DisplayOrder.h"

namespace ZAVOWEBCORE {

namespace {

constexpr char kTypePhysicalDrive[] = "ATTR_VALUE_TYPE_PHYSICAL_DRIVE";
constexpr char kTypeArrayController[] = "ATTR_VALUE_TYPE_ARRAY_CONTROLLER";
constexpr char kTypeStorageSystem[] = "ATTR_VALUE_TYPE_STORAGE_SYSTEM";
constexpr char kTypeRoot[] = "ATTR_VALUE_TYPE_MOD_ROOT";

std::string_view View(const Common::string& text) { return std::string_view(text.CStr(), text.Length()); }

// A fixed set of names. Most names asked for are not in it: a few of their
// bytes and their length pick a bit of a filter, looked at before the hash.
class NameSet {
 public:
  void insert(std::string_view name) {
    m_names.insert(name);
    const size_t bit = FilterBit(name);
    m_filter[bit / 64] |= uint64_t{1} << (bit % 64);
  }
  size_t count(std::string_view name) const {
    const size_t bit = FilterBit(name);
    if (((m_filter[bit / 64] >> (bit % 64)) & 1) == 0) return 0;
    return m_names.count(name);
  }

 private:
  static constexpr size_t kFilterBits = 4096;
  // Names of one family share their first bytes: the last ones and the
  // length tell them apart.
  static size_t FilterBit(std::string_view name) {
    const size_t size = name.size();
    if (size == 0) return 0;
    const auto byte = [&name](size_t at) {
      return static_cast<size_t>(static_cast<unsigned char>(name[at]));
    };
    const size_t mixed =
        size * 0x9E37 + byte(size - 1) * 0x3B9 + byte(size / 2) * 0x61 + byte((size * 3) / 4);
    return mixed % kFilterBits;
  }

  std::unordered_set<std::string_view> m_names;
  uint64_t m_filter[kFilterBits / 64] = {};
};

// The four name sets, built on first use and never changed.
struct WriterSets {
  NameSet hiddenDriveAttributes;       // of physical drives
  NameSet hiddenControllerAttributes;  // of array controllers
  NameSet shownPrivateAttributes;      // of array controllers
  NameSet hiddenOperations;
  NameSet skippedTypes;

  WriterSets() {
    for (const char* name : {"ATTR_NAME_MNP_ABORTED_COMMANDS",
                             "ATTR_NAME_MNP_BAD_TARGET_ERRORS",
                             "ATTR_NAME_MNP_ECC_RECOVERED_READ_ERRORS",
                             "ATTR_NAME_MNP_FAILED_READ_RECOVERS",
                             "ATTR_NAME_MNP_FAILED_WRITE_RECOVERS",
                             "ATTR_NAME_MNP_FORMAT_ERRORS",
                             "ATTR_NAME_MNP_HARDWARE_ERRORS",
                             "ATTR_NAME_MNP_HARD_READ_ERRORS",
                             "ATTR_NAME_MNP_HARD_WRITE_ERRORS",
                             "ATTR_NAME_MNP_HOT_PLUG_COUNT",
                             "ATTR_NAME_MNP_MEDIA_FAILURES",
                             "ATTR_NAME_MNP_NOT_READY_ERRORS",
                             "ATTR_NAME_MNP_OTHER_TIME_OUTS",
                             "ATTR_NAME_MNP_RETRY_RECOVERED_READ_ERRORS",
                             "ATTR_NAME_MNP_RETRY_RECOVERED_WRITE_ERRORS",
                             "ATTR_NAME_MNP_SECTORS_READ",
                             "ATTR_NAME_MNP_SECTORS_WRITTEN",
                             "ATTR_NAME_MNP_SEEK_COUNT",
                             "ATTR_NAME_MNP_SEEK_ERRORS",
                             "ATTR_NAME_MNP_SERVICE_HOURS",
                             "ATTR_NAME_MNP_SCSI_BUS_FAULTS",
                             "ATTR_NAME_RIS_BLOCKS",
                             "ATTR_NAME_STAMPED",
                             "ATTR_NAME_BLOCK_SIZE",
                             "ATTR_NAME_DEVICE_NUMBER",
                             "ATTR_NAME_MNP_DRQ_TIME_OUTS"}) {
      hiddenDriveAttributes.insert(name);
    }
    hiddenControllerAttributes.insert("ATTR_NAME_CACHE_SIZE_TOTAL_BBBWC");
    for (const char* name :
         {"ATTR_NAME_MULTI_PATH_SUPPORTED", "ATTR_NAME_MAX_DRIVES_PER_ARRAY", "ATTR_NAME_MAX_LOGICAL_VOLUMES",
          "ATTR_NAME_FIRMWARE_SUPPORTS_NOBATTERY_WRITE_CACHE", "ATTR_NAME_RAID_50_ENABLED",
          "ATTR_NAME_RAID_60_ENABLED", "ATTR_NAME_PREDICTIVE_SPARE_REBUILD",
          "ATTR_NAME_DRIVE_AND_CARRIER_AUTHENTICATION_SUPPORT", "ATTR_NAME_HAS_SPLITCACHE",
          "ATTR_NAME_CONTROLLER_TEMPERATURE", "ATTR_NAME_CACHE_MODULE_TEMPERATURE",
          "ATTR_NAME_SUPERCAP_TEMPERATURE", "ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY",
          "ATTR_NAME_CORRIN_HBA_FIRMWARE_REV", "ATTR_NAME_CORRIN_HBA_MODE_OPTION_ROM_REV",
          "ATTR_NAME_NWAY_MIRRORING_ENABLED"}) {
      shownPrivateAttributes.insert(name);
    }
    for (const char* name :
         {"OPERATION_WRITE_AUTO_CONFIGURE_STORAGE", "OPERATION_WRITE_CACHE_SETTINGS",
          "OPERATION_WRITE_CREATE_INITIATOR", "OPERATION_WRITE_DEVICE_BLINK",
          "OPERATION_WRITE_CONFIGURE_UNASSIGNED_PHYSICAL_DRIVE", "OPERATION_WRITE_CONFIGURE_UNUSED_SPACE",
          "OPERATION_WRITE_LOCK_STORAGE_SYSTEM", "OPERATION_WRITE_REORDER_LOGICAL_DRIVE",
          "OPERATION_WRITE_UNLOCK_STORAGE_SYSTEM"}) {
      hiddenOperations.insert(name);
    }
    for (const char* type : {"ATTR_VALUE_TYPE_HBA", "ATTR_VALUE_TYPE_PARITY_GROUP",
                             "ATTR_VALUE_TYPE_MIRROR_GROUP", "ATTR_VALUE_TYPE_PHY"}) {
      skippedTypes.insert(type);
    }
  }
};

// Built when the library loads (below), before any export, and kept for the
// life of the process: a host may still call in while the process exits.
const WriterSets& Sets() {
  static const WriterSets* sets = new WriterSets();
  return *sets;
}
[[maybe_unused]] const WriterSets& g_setsAtLoad = Sets();

const char* const kHeaderAttributes[] = {"ATTR_NAME_TYPE",
                                         "ATTR_NAME_LOCATION",
                                         "ATTR_NAME_DUPLEX_LOCATION",
                                         "ATTR_NAME_DRIVE_TYPE",
                                         "ATTR_NAME_BOX",
                                         "ATTR_NAME_PORT",
                                         "ATTR_NAME_BAY",
                                         "ATTR_NAME_SCSI_BUS",
                                         "ATTR_NAME_SCSI_ID",
                                         "ATTR_NAME_REDUNDANCY_MODE",
                                         "ATTR_NAME_STATUS",
                                         "ATTR_NAME_LOGICAL_DRIVE_COUNT",
                                         "ATTR_NAME_PARITY_INITIALIZATION_STATUS",
                                         "ATTR_NAME_DRIVE_ACCESS_NAME",
                                         "ATTR_NAME_VOLUME_BUS_ID",
                                         "ATTR_NAME_VOLUME_TARGET_ID",
                                         "ATTR_NAME_VOLUME_LUN_ID",
                                         "ATTR_NAME_VOLUME_DISK_ID",
                                         "ATTR_NAME_ARRAY_NUMBER",
                                         "ATTR_NAME_INTERFACE",
                                         "ATTR_NAME_DISK_EXTENT_NUMBER",
                                         "ATTR_NAME_DISK_EXTENT_MOUNT_POINT",
                                         "ATTR_NAME_CACHE_STATUS",
                                         "ATTR_NAME_ARRAY_LABEL",
                                         "ATTR_NAME_MULTI_PATH_SUPPORTED",
                                         "ATTR_NAME_MAX_LOGICAL_VOLUMES",
                                         "ATTR_NAME_SSP_STATE",
                                         "ATTR_NAME_RAID",
                                         "ATTR_NAME_PARITY_GROUP_COUNT",
                                         "ATTR_NAME_ARRAY_ACCELERATOR",
                                         "ATTR_NAME_REDUNDANT_STATE",
                                         "ATTR_NAME_IS_DPX_SUPPORTED",
                                         "ATTR_NAME_PARITY_RAID_SUPPORTED",
                                         "ATTR_NAME_LAST_DELETEABLE_LOGICAL_DRIVE",
                                         "ATTR_NAME_MAX_DRIVES_PER_ARRAY",
                                         "ATTR_NAME_MARKETING_BLOCKS",
                                         "ATTR_NAME_DRIVE_NUMBER",
                                         "ATTR_NAME_DATA_OFFSET",
                                         "ATTR_NAME_TOTAL_BLOCKS",
                                         "ATTR_NAME_FREE_BLOCKS",
                                         "ATTR_NAME_BLOCKS_PER_DRIVE",
                                         "ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER",
                                         "ATTR_NAME_NEXT_DATA_OFFSET",
                                         "ATTR_NAME_ERASE_STATUS",
                                         "ATTR_NAME_CACHE_ALGORITHM",
                                         "ATTR_NAME_CACHE_WRITE_POLICY",
                                         "ATTR_NAME_CACHE_LINE_SIZE",
                                         "ATTR_NAME_PRIMARY_LUN",
                                         "ATTR_NAME_CACHE_LUN",
                                         "ATTR_NAME_PRIMARY_LUN_TO_CACHE",
                                         "ATTR_NAME_LOGICAL_DRIVE_TYPE",
                                         "ATTR_NAME_ARRAY_TYPE"};

// What a capability node's attribute name is to the writer: the place of a
// class attribute among CapClass's arguments (ATTR_NAME_ACTION,
// ATTR_NAME_ATTRIBUTE_NAME, ATTR_NAME_CARDINALITY, ATTR_NAME_INSTANCE_TYPE,
// also their byte order), below kClassNames, or kOtherName. Every node asks
// it of each of its names, all from a small set: the length picks the one
// candidate, and a few word compares settle it.
constexpr int kOtherName = -1;
constexpr int kClassNames = 4;

// The name (of the literal's length, from 8 to 32 bytes) equals the literal.
template <size_t N>
[[gnu::always_inline]] inline bool SameName(const char* bytes, const char (&literal)[N]) {
  constexpr size_t size = N - 1;
  static_assert(size >= 8 && size <= 32);
  const auto word = [](const char* at) {
    uint64_t value;
    std::memcpy(&value, at, 8);
    return value;
  };
  uint64_t differ = (word(bytes) ^ word(literal)) | (word(bytes + size - 8) ^ word(literal + size - 8));
  if constexpr (size > 16) differ |= word(bytes + 8) ^ word(literal + 8);
  if constexpr (size > 24) differ |= word(bytes + 16) ^ word(literal + 16);
  return differ == 0;
}

[[gnu::always_inline]] inline int CapabilityNameKind(const Common::string& name) {
  const char* bytes = name.CStr();
  switch (name.Length()) {
    case 16:
      return SameName(bytes, "ATTR_NAME_ACTION") ? 0 : kOtherName;
    case 24:
      return SameName(bytes, "ATTR_NAME_ATTRIBUTE_NAME") ? 1 : kOtherName;
    case 21:
      return SameName(bytes, "ATTR_NAME_CARDINALITY") ? 2 : kOtherName;
    case 23:
      return SameName(bytes, "ATTR_NAME_INSTANCE_TYPE") ? 3 : kOtherName;
    default:
      return kOtherName;
  }
}

// A value's text for appending: the held text itself, or its text form kept
// in the spare string.
const Common::string& TextOf(const Core::AttributeValue& value, Common::string& spare) {
  if (const Common::string* held = value.HeldText()) return *held;
  spare = value.ToString();
  return spare;
}

template <class Presenter>
StorageJSProxy::PresenterPtr Make(const StorageJSProxy::DevicePtr& device,
                                  const StorageJSProxy::MapperPtr& mapper) {
  return StorageJSProxy::PresenterPtr(new Presenter(device, mapper));
}

// What holds back one of the device's tasks, as that task's filter found
// it: the array whose transformation or the logical drive whose rebuild
// does, and the line's text key; no holder when none is held back so.
// Hidden tasks do not count. The transforming array and its logical drives,
// and any device outside arrays (a controller, for its spare mode), wait
// for that transformation to end; another array and its logical drives
// wait to transform.
struct HoldingBack {
  Common::shared_ptr<Core::Device> holder;
  const char* key = nullptr;
};

bool IsOrIsIn(Core::Device& device, const Common::shared_ptr<Core::Device>& array) {
  return array.Get() != nullptr && (&device == array.Get() || device.GetParent().Get() == array.Get());
}

HoldingBack TasksHeldBackBy(const Common::shared_ptr<Core::Device>& device) {
  Core::Device& self = *device.Get();
  const bool outsideArrays =
      !self.HasAttributeValue(Core::Device::ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_ARRAY") &&
      !self.HasAttributeValue(Core::Device::ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_LOGICAL_DRIVE");
  for (auto entry = self.UnavailableOperationsBegin(); entry != self.UnavailableOperationsEnd(); ++entry) {
    const Core::AttributeSource& verdict = **entry;
    if (Sets().hiddenOperations.count(
            View(verdict.GetValueString(Core::OperationReturn::ATTR_NAME_OPERATION_NAME))))
      continue;
    const Common::string reason = verdict.GetValueString(Core::FilterReturn::ATTR_NAME_UNAVAILABLE_REASON);
    if (reason == "ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_IS_REBUILDING")
      return {RebuildingLogicalDriveOf(device), "STR_TASKS_HELD_BACK_REBUILD"};
    const bool controllerWide = reason == "ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_IS_TRANSFORMING";
    if (!controllerWide && reason != "ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_IS_TRANSFORMING") continue;
    const Common::shared_ptr<Core::Device> array = TransformingArrayOf(device);
    if (controllerWide && !IsOrIsIn(self, array)) return {array, "STR_TASKS_HELD_BACK_TRANSFORMATION"};
    if (outsideArrays || IsOrIsIn(self, array)) return {array, "STR_TASKS_HELD_BACK_UNTIL_TRANSFORMED"};
  }
  return HoldingBack();
}

}  // namespace

StorageJSProxy::StorageJSProxy(std::ostream& out, Common::ScriptCharset charset)
    : m_stream(out), m_charset(charset), m_kept(KeptTexts::Current()) {
  Sets();
  // A flush point comes after each device and operation; one written
  // between them rarely needs more.
  m_out.reserve(2 * kFlushAt);
}

StorageJSProxy::~StorageJSProxy() { Flush(); }

void StorageJSProxy::Flush() {
  if (!m_out.empty()) m_stream.write(m_out.data(), static_cast<std::streamsize>(m_out.size()));
  m_out.clear();
}

void StorageJSProxy::BeginDeviceArray() { Declare("ar", "Array"); }

bool StorageJSProxy::OffersOperation(const Common::string& name) {
  return Sets().hiddenOperations.count(View(name)) == 0;
}

StorageJSProxy::PresenterPtr StorageJSProxy::CreatePresenter(const DevicePtr& device,
                                                             const MapperPtr& mapper) {
  return CreatePresenter(device, mapper, device->GetValueString(Core::Device::ATTR_NAME_TYPE));
}

StorageJSProxy::PresenterPtr StorageJSProxy::CreatePresenter(const DevicePtr& device, const MapperPtr& mapper,
                                                             const Common::string& type) {
  struct Row {
    std::string_view type;  // compared by length first
    PresenterPtr (*make)(const DevicePtr&, const MapperPtr&);
  };
  static const Row kRows[] = {
      {"ATTR_VALUE_TYPE_LOGICAL_DRIVE", Make<CLogicalDrivePresenter>},
      {kTypePhysicalDrive, Make<CPhysicalDrivePresenter>},
      {"ATTR_VALUE_TYPE_NON_TESSAR_PHYSICAL_DRIVE", Make<CNonTessarPhysicalDrivePresenter>},
      {kTypeArrayController, Make<CArrayControllerPresenter>},
      {"ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER", Make<CFailedArrayControllerPresenter>},
      {"ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER", Make<CNonTessarControllerPresenter>},
      {"ATTR_VALUE_TYPE_ARRAY", Make<CArrayPresenter>},
      {kTypeStorageSystem, Make<CStorageSystemPresenter>},
      {"ATTR_VALUE_TYPE_STORAGE_ENCLOSURE", Make<CStorageEnclosurePresenter>},
      {"ATTR_VALUE_TYPE_DRIVE_CAGE", Make<CDriveCagePresenter>},
      {kTypeRoot, Make<CDezOrazPresenter>},
      {"ATTR_VALUE_TYPE_TAPE_DRIVE", Make<CTapeDrivePresenter>},
      {"ATTR_VALUE_TYPE_PAIRED_CONTROLLER", Make<CPairedControllerPresenter>},
      {"ATTR_VALUE_TYPE_INITIATOR", Make<CInitiatorPresenter>},
      {"ATTR_VALUE_TYPE_DISK_EXTENT", Make<CDiskExtentPresenter>},
      {"ATTR_VALUE_TYPE_REMOTE_VOLUME", Make<CRemoteVolumePresenter>},
  };
  const std::string_view view = View(type);
  for (const Row& row : kRows) {
    if (view == row.type) return row.make(device, mapper);
  }
  return Make<CDevicePresenter>(device, mapper);
}

// ---- statements -----------------------------------------------------------

namespace {

// Appends the pieces with one length check: statements are made of a
// handful of short pieces, and appending each on its own costs more than
// copying it. Literals are copied with their length known when compiled.
// No piece may lie inside the buffer appended to.
template <size_t N>
size_t PieceSize(const char (&)[N]) {
  return N - 1;
}
size_t PieceSize(std::string_view piece) { return piece.size(); }

template <size_t N>
char* CopyPiece(char* to, const char (&piece)[N]) {
  std::memcpy(to, piece, N - 1);
  return to + N - 1;
}
char* CopyPiece(char* to, std::string_view piece) {
  CopyScriptBytes(to, piece.data(), piece.size());
  return to + piece.size();
}
// A variable's whole buffer, and a string's when its text lives inside it:
// what lies past the text is written over by the next piece or lies in the
// room past the end.
constexpr size_t kRoomPastEnd = Common::string::kInlineLength + 1;
static_assert(StorageJSProxy::Variable::kRoom <= kRoomPastEnd);
size_t PieceSize(const StorageJSProxy::Variable& piece) { return piece.size(); }
char* CopyPiece(char* to, const StorageJSProxy::Variable& piece) {
  std::memcpy(to, piece.data(), StorageJSProxy::Variable::kRoom);
  return to + piece.size();
}
size_t PieceSize(const Common::string& piece) { return piece.Length(); }
char* CopyPiece(char* to, const Common::string& piece) {
  if (piece.Length() <= Common::string::kInlineLength) {
    std::memcpy(to, piece.CStr(), Common::string::kInlineLength + 1);
  } else {
    std::memcpy(to, piece.CStr(), piece.Length());
  }
  return to + piece.Length();
}

template <class... Pieces>
void Put(ScriptBuffer& out, const Pieces&... pieces) {
  char* to = out.Extend((PieceSize(pieces) + ...) + kRoomPastEnd);
  out.Shrink(kRoomPastEnd);
  ((to = CopyPiece(to, pieces)), ...);
}

// A presenter's entry named as an attribute is shown in that attribute's
// place (when empty, the attribute is not shown): the device keeps the
// attribute for the operations.
bool StandsForAnAttribute(const Common::string& key) {
  return View(key).substr(0, sizeof("ATTR_NAME_") - 1) == "ATTR_NAME_";
}

}  // namespace

void StorageJSProxy::Escaped(ScriptBuffer& out, std::string_view text) {
  if (IsPlainScriptText(text)) {
    out.Append(text);
    return;
  }
  m_escapedAny = true;
  m_escaped.clear();
  AppendScriptValue(m_escaped, text, m_charset);
  out.Append(m_escaped);
}

template <class Object, size_t N>
void StorageJSProxy::Declare(const Object& variable, const char (&className)[N]) {
  Put(m_out, "var ", variable, "=new ", className, "();");
}

template <class Object, size_t N, class Argument>
void StorageJSProxy::Call(const Object& object, const char (&method)[N], const Argument& argument) {
  Put(m_out, object, ".", method, "(", argument, ");");
}

void StorageJSProxy::SetOne(std::string_view object, std::string_view method, std::string_view name,
                            std::string_view value) {
  if (IsPlainScriptText(name) && IsPlainScriptText(value)) {
    Put(m_out, object, ".", method, "(\"", name, "\",\"", value, "\");");
    return;
  }
  Put(m_out, object, ".", method, "(\"");
  Escaped(m_out, name);
  Put(m_out, "\",\"");
  Escaped(m_out, value);
  Put(m_out, "\");");
}

void StorageJSProxy::AppendPair(ScriptBuffer& pairs, const Common::string& name,
                                const Common::string& value) {
  if (IsPlainScriptText(name) && IsPlainScriptText(value)) {
    Put(pairs, "\"", name, "\",\"", value, "\",");
    return;
  }
  AppendPair(pairs, View(name), View(value));
}

void StorageJSProxy::AppendPair(ScriptBuffer& pairs, std::string_view name, std::string_view value) {
  // Names and values rarely hold a byte to escape: then one copy of all.
  if (IsPlainScriptText(name) && IsPlainScriptText(value)) {
    Put(pairs, "\"", name, "\",\"", value, "\",");
    return;
  }
  Put(pairs, "\"");
  Escaped(pairs, name);
  Put(pairs, "\",\"");
  Escaped(pairs, value);
  Put(pairs, "\",");
}

void StorageJSProxy::SetList(std::string_view object, ScriptBuffer& pairs) {
  if (pairs.empty()) return;
  pairs.pop_back();  // the last comma
  Put(m_out, object, ".SAS(", pairs.View(), ");");
}

void StorageJSProxy::SetList(std::string_view object, std::string_view pairs) {
  if (pairs.empty()) return;
  Put(m_out, object, ".SAS(", pairs, ");");
}

StorageJSProxy::Variable::Variable(char letter, int32_t number) {
  // Counters start at 1 and rarely pass three digits.
  m_text[0] = letter;
  char* digits = m_text + 1;
  const uint32_t n = static_cast<uint32_t>(number);
  if (n < 10) {
    digits[0] = static_cast<char>('0' + n);
    m_size = 2;
  } else if (n < 100) {
    digits[0] = static_cast<char>('0' + n / 10);
    digits[1] = static_cast<char>('0' + n % 10);
    m_size = 3;
  } else if (n < 1000) {
    digits[0] = static_cast<char>('0' + n / 100);
    digits[1] = static_cast<char>('0' + n / 10 % 10);
    digits[2] = static_cast<char>('0' + n % 10);
    m_size = 4;
  } else {
    const std::to_chars_result end = std::to_chars(digits, m_text + sizeof(m_text), number);
    m_size = static_cast<uint8_t>(end.ptr - m_text);
  }
}

uint64_t StorageJSProxy::ShownCalls() const { return Selk::DeviceCalls() - m_describingCalls; }

StorageJSProxy::Variable StorageJSProxy::NewDeviceVariable() { return Variable('d', ++m_deviceCounter); }

StorageJSProxy::Variable StorageJSProxy::NewCapabilityVariable() {
  return Variable('c', ++m_capabilityCounter);
}

StorageJSProxy::Variable StorageJSProxy::NewOperationVariable() { return Variable('p', ++m_operationCounter); }

// ---- trees ----------------------------------------------------------------

void StorageJSProxy::WriteTree(const DevicePtr& device, const MapperPtr& mapper, int32_t depth,
                               EnWriteMode mode, bool append) {
  if (device.Get() == nullptr) return;
  if (m_eachDeviceOnce) {
    const Common::string id = device->GetValueString(Core::Device::ATTR_NAME_UNIQUE_ID);
    const auto written = m_writtenDrives.find(View(id));
    if (written != m_writtenDrives.end()) {
      if (append) {
        Put(m_out, "ar[", std::string_view(std::to_string(m_arrayIndex++)),
            "]=", std::string_view(written->second.variable), ";");
      }
      return;
    }
  }
  // Listing the operations and describing their arguments ask the same
  // questions about a controller for every device behind it.
  Core::PassMemo::Scope memo;
  m_depth = depth;
  m_level = 0;
  m_mode = mode;
  const Common::string type = device->GetValueString(Core::Device::ATTR_NAME_TYPE);
  const Variable variable = NewDeviceVariable();
  // A top device of a skipped type is not written, but its children are
  // attached to its variable: declare it, bare, so the reply stays valid.
  if (Sets().skippedTypes.count(View(type)) != 0) Declare(variable, "Device");
  WriteDevice(device, mapper, variable, nullptr, type);
  if (append) {
    Put(m_out, "ar[", std::string_view(std::to_string(m_arrayIndex++)), "]=", variable, ";");
  }
}

void StorageJSProxy::Shown::RollUp(const GuiPropertyMap& child) {
  if (!RollUpChanges(*m_map, child)) return;
  if (m_own == nullptr) {
    m_own = std::make_shared<GuiPropertyMap>(*m_map);
    m_map = m_own;
  }
  RollUpStatus(*m_own, child);
}

StorageJSProxy::ShownPtr StorageJSProxy::Present(const DevicePtr& device, const MapperPtr& mapper,
                                                 const Common::string& type) {
  if (const KeptDevice* kept = m_kept.Of(*device.Get())) {
    if (ShownPtr shown = kept->Presentation(mapper.Get())) return shown;
  }
  const uint64_t generation = KeptTexts::Generation();
  const uint64_t calls = Selk::DeviceCalls();
  const PresenterPtr presenter = CreatePresenter(device, mapper, type);
  ShownPtr made = std::make_shared<const GuiPropertyMap>(presenter->Properties());
  if (Selk::DeviceCalls() == calls) m_kept.KeepPresentation(generation, *device.Get(), mapper, made);
  return made;
}

ShownChildrenPtr StorageJSProxy::ChildrenOf(const DevicePtr& device) {
  const bool ssd = (m_mode & SSD_ONLY) != 0;
  if (const KeptDevice* kept = m_kept.Of(*device.Get())) {
    if (ShownChildrenPtr children = kept->Children(ssd)) return children;
  }
  const uint64_t generation = KeptTexts::Generation();
  const uint64_t calls = Selk::DeviceCalls();
  const DisplayList list = ssd ? GetSsdDisplayChildren(device) : GetDisplayChildren(device);
  auto made = std::make_shared<std::vector<ShownChild>>();
  made->reserve(list.size());
  for (const DevicePtr& child : list) {
    made->push_back(ShownChild{child.Get(), child->GetValueString(Core::Device::ATTR_NAME_TYPE),
                               child->GetValueString(Core::Device::ATTR_NAME_UNIQUE_ID)});
  }
  if (Selk::DeviceCalls() == calls) m_kept.KeepChildren(generation, *device.Get(), ssd, made);
  return made;
}

void StorageJSProxy::WriteDevice(const DevicePtr& device, const MapperPtr& mapper, const Variable& variable,
                                 Shown* shownOut, const Common::string& typeText, const Common::string* idText) {
  Core::Device& self = *device.Get();
  const std::string_view type = View(typeText);
  const bool ofShownType = Sets().skippedTypes.count(type) == 0;
  const bool written = ofShownType && !IsBeyondDepth();
  // The pairs wait in the buffer of this level while the children are written.
  struct Nesting {
    size_t& depth;
    explicit Nesting(size_t& at) : depth(at) { ++depth; }
    ~Nesting() { --depth; }
  };
  if (m_devicePairs.size() <= m_deviceNesting) m_devicePairs.emplace_back();
  ScriptBuffer& pairs = m_devicePairs[m_deviceNesting];
  pairs.clear();
  const Nesting nesting(m_deviceNesting);
  // The property list as an earlier reply of the same kind wrote it.
  std::shared_ptr<const std::string> keptPairs;
  uint32_t kind = 0;
  uint64_t madeAt = 0;
  uint64_t calls = 0;
  bool listsOperations = false;
  if (written) {
    // The arrays are read, and their ids given, before any reply is written.
    assert(dynamic_cast<const Schema::Array*>(&self) == nullptr ||
           dynamic_cast<const Schema::Array*>(&self)->HasId());
    Declare(variable, "Device");
    listsOperations = WriteOperations(device, type, variable);
    kind = static_cast<uint32_t>(m_charset) | ((m_mode & NO_ATTRIBUTES) != 0 ? 4u : 0u) |
           ((m_mode & HEADERS_ONLY) != 0 ? 8u : 0u) | ((m_mode & SSD_ONLY) != 0 ? 16u : 0u) |
           (listsOperations ? 32u : 0u) | (m_eachDeviceOnce ? 64u : 0u);
    // No pair speaks of what the descriptions say: they are kept, or not,
    // on their own.
    if (const KeptDevice* kept = m_kept.Of(self)) keptPairs = kept->Pairs(mapper.Get(), kind);
  }
  // The presentation, with the children's status rolled up, is needed for
  // a property list written anew, and by a parent that writes its own anew;
  // a device of a reply that holds each device once may stand for itself
  // anywhere. The list is kept only when nothing that went into it asked
  // the device library, the presentation included.
  const bool presents = shownOut != nullptr || (written && keptPairs == nullptr) || m_eachDeviceOnce;
  if (written && keptPairs == nullptr) {
    madeAt = KeptTexts::Generation();
    calls = ShownCalls();
  }
  Shown shown(presents ? Present(device, mapper, typeText) : ShownPtr());
  if (written && keptPairs == nullptr) {
    WriteAttributes(device, mapper, type, shown.Map(), pairs);
    if (listsOperations) AppendOperationPairs(device, pairs);
  }

  bool descends = true;
  if ((m_mode & SSD_ONLY) != 0) {
    descends = type == "ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER" || type == kTypeArrayController ||
               type == kTypeStorageSystem || type == "ATTR_VALUE_TYPE_ARRAY";
  }
  if (descends && type == kTypeArrayController && self.HasParent()) {
    const DevicePtr parent = self.GetParent();
    if (parent.Get() != nullptr &&
        parent->HasAttributeValue(Core::Device::ATTR_NAME_TYPE, kTypeStorageSystem)) {
      descends = false;
    }
  }
  bool tookStatus = false;
  if (descends) {
    const ShownChildrenPtr children = ChildrenOf(device);
    const bool rollUp = !(type == kTypeRoot);
    for (const ShownChild& shownChild : *children) {
      const Common::string& childType = shownChild.type;
      if (Sets().skippedTypes.count(View(childType)) != 0) continue;
      const DevicePtr child = shownChild.device->GetSelf();
      ++m_level;
      Shown childShown{ShownPtr()};
      Shown* const childOut = presents ? &childShown : nullptr;
      if (IsBeyondDepth()) {
        WriteDevice(child, mapper, variable, childOut, childType, &shownChild.id);
      } else {
        const auto recorded = m_writtenDrives.find(View(shownChild.id));
        if (recorded != m_writtenDrives.end()) {
          // A drive shown again: its map as first written stands for it.
          const WrittenDrive& drive = recorded->second;
          if (presents) {
            childShown = Shown(drive.shown != nullptr && drive.mapper == mapper.Get()
                                   ? drive.shown
                                   : Present(child, mapper, childType));
          }
          Call(variable, "AC", drive.variable);
        } else {
          const Variable childVariable = NewDeviceVariable();
          WriteDevice(child, mapper, childVariable, childOut, childType, &shownChild.id);
          Call(variable, "AC", childVariable);
        }
      }
      --m_level;
      if (rollUp) {
        if (presents) shown.RollUp(childShown.Map());
        tookStatus = true;
      }
    }
  }

  if (written && keptPairs == nullptr) {
    const GuiPropertyMap& properties = shown.Map();
    for (const auto& entry : properties) {
      // Written in its attribute's place, unless the device lacks that one.
      if (StandsForAnAttribute(entry.first) &&
          (entry.second.IsEmpty() || self.FindValue(entry.first) != nullptr))
        continue;
      AppendPair(pairs, entry.first, entry.second);
    }
    if (!pairs.empty()) pairs.pop_back();  // the last comma
    if (ShownCalls() == calls) m_kept.KeepPairs(madeAt, self, mapper, kind, pairs.View());
  }
  if (written) {
    if (m_eachDeviceOnce || type == kTypePhysicalDrive || type == "ATTR_VALUE_TYPE_TAPE_DRIVE") {
      // The id as the parent's display list read it, else read now.
      const Common::string ownId =
          idText != nullptr ? Common::string() : self.GetValueString(Core::Device::ATTR_NAME_UNIQUE_ID);
      const Common::string& id = idText != nullptr ? *idText : ownId;
      WrittenDrive drive;
      drive.variable = std::string_view(variable);
      if ((!tookStatus || m_eachDeviceOnce) && presents) {
        drive.shown = shown.Shared();
        drive.mapper = mapper.Get();
      }
      m_writtenDrives.emplace(std::string(View(id)), std::move(drive));
    }
    SetList(variable, keptPairs != nullptr ? std::string_view(*keptPairs) : pairs.View());
  }
  if (shownOut != nullptr) *shownOut = std::move(shown);
  FlushFilled();
}

// ---- attributes -----------------------------------------------------------

void StorageJSProxy::WriteAttributes(const DevicePtr& device, const MapperPtr& mapper, std::string_view type,
                                     const GuiPropertyMap& properties, ScriptBuffer& pairs) {
  Core::Device& self = *device.Get();
  // Keys in byte order: an entry named as an attribute comes first.
  const bool replaces = !properties.empty() && StandsForAnAttribute(properties.begin()->first);
  // Appends what the presenter shows for the attribute in its place; false
  // when it shows nothing of its own for it.
  const auto shownInstead = [&](std::string_view name) {
    const Common::string* instead = replaces ? properties.Find(name) : nullptr;
    if (instead == nullptr) return false;
    if (!instead->IsEmpty()) AppendPair(pairs, name, View(*instead));
    return true;
  };
  const bool controller = type == kTypeArrayController;
  if (!controller && (m_mode & (NO_ATTRIBUTES | HEADERS_ONLY)) != 0) {
    AppendPair(pairs, Common::string(Core::Device::ATTR_NAME_UNIQUE_ID),
               self.GetValueString(Core::Device::ATTR_NAME_UNIQUE_ID));
    if ((m_mode & HEADERS_ONLY) != 0) {
      for (const char* name : kHeaderAttributes) {
        if (shownInstead(name)) continue;
        if (const Core::AttributeValue* value = self.FindValue(name)) {
          AppendPair(pairs, std::string_view(name), View(value->ToString()));
        }
      }
    }
    return;
  }

  Common::string spare;
  const NameSet* hidden = nullptr;
  if (type == kTypePhysicalDrive) hidden = &Sets().hiddenDriveAttributes;
  if (controller) hidden = &Sets().hiddenControllerAttributes;
  for (auto attribute = self.AttributesBegin(); attribute != self.AttributesEnd(); ++attribute) {
    const Common::string& name = attribute->first;
    if (hidden != nullptr && hidden->count(View(name)) != 0) continue;
    if (shownInstead(View(name))) continue;
    if (name == "ATTR_NAME_MULTI_DOMAIN_PATHS") {
      AppendMultiDomainPaths(attribute->second, mapper, pairs);
      continue;
    }
    AppendPair(pairs, name, TextOf(attribute->second, spare));
  }
  if (controller) {
    const NameSet& shown = Sets().shownPrivateAttributes;
    for (auto attribute = self.PrivateAttributesBegin(); attribute != self.PrivateAttributesEnd();
         ++attribute) {
      if (shown.count(View(attribute->first)) == 0) continue;
      AppendPair(pairs, attribute->first,
                 attribute->second.IsEmpty() ? Common::string("NULL") : attribute->second.ToString());
    }
  }
}

void StorageJSProxy::AppendMultiDomainPaths(const Core::AttributeValue& paths, const MapperPtr& mapper,
                                            ScriptBuffer& pairs) {
  static KORVCOMMON::StringMapper* const kIdentity = new KORVCOMMON::StringMapper();
  KORVCOMMON::StringMapper& strings = mapper.Get() != nullptr ? *mapper.Get() : *kIdentity;
  const Core::AttributeList list = paths.AsList();
  int32_t redundant = 0;
  for (auto path = list.Begin(); path != list.End(); ++path) {
    const Core::AttributeMap map = path->AsMap();
    auto text = [&map](const char* name) {
      const auto found = map.Find(name);
      return found != map.End() ? found->second.ToString() : Common::string();
    };
    const Common::string port = text("ATTR_NAME_PORT");
    const Common::string box = text("ATTR_NAME_BOX");
    const Common::string bay = text("ATTR_NAME_BAY");
    const Common::string status = text("ATTR_NAME_MULTI_DOMAIN_STATUS");
    const bool active = text("ATTR_NAME_IS_PATH_ACTIVE") == "ATTR_VALUE_IS_PATH_ACTIVE_TRUE";
    if (box.Length() == 0) continue;
    const Common::string boxText = FormatAttributeValueText("ATTR_NAME_BOX", box, mapper);
    Common::string location;
    if (port.Length() == 0) {
      location = strings.MapStringWithArguments("STR_BOX_BAY", boxText,
                                                FormatAttributeValueText("ATTR_NAME_BAY", bay, mapper));
    } else if (bay.Length() == 0) {
      location = strings.MapStringWithArguments(
          "STR_PORT_BOX_NOBAY", FormatAttributeValueText("ATTR_NAME_PORT", port, mapper), boxText);
    } else {
      location = strings.MapStringWithArguments(
          "STR_PORT_BOX_BAY", FormatAttributeValueText("ATTR_NAME_PORT", port, mapper), boxText,
          FormatAttributeValueText("ATTR_NAME_BAY", bay, mapper));
    }
    if (active) {
      AppendPair(pairs, std::string_view("GUI_NAME_ACTIVE_PATH"), View(location));
      if (status.Length() != 0)
        AppendPair(pairs, std::string_view("GUI_NAME_ACTIVE_PATH_STATUS"), View(status));
    } else {
      const std::string number = std::to_string(redundant);
      AppendPair(pairs, "GUI_NAME_REDUNDANT_PATH" + number, View(location));
      if (status.Length() != 0) AppendPair(pairs, "GUI_NAME_REDUNDANT_PATH_STATUS" + number, View(status));
      ++redundant;
    }
  }
}

// ---- operations -----------------------------------------------------------

bool StorageJSProxy::WriteOperations(const DevicePtr& device, std::string_view type, const Variable& variable) {
  bool considered = true;
  if (!(type == kTypeArrayController)) {
    if ((m_mode & HEADERS_ONLY) != 0) {
      considered = false;
    } else if ((m_mode & NO_OPERATIONS) != 0) {
      considered = !(type == kTypeRoot) && !(type == "ATTR_VALUE_TYPE_LOGICAL_DRIVE") && m_level == 0;
    }
  }
  if (!considered) return false;
  Core::Device& self = *device.Get();
  const NameSet& hidden = Sets().hiddenOperations;
  // The end once (asking for it takes the device's lock), after the
  // beginning, which lists the write operations when they are not yet.
  m_listed.clear();
  auto entry = self.OperationsBegin();
  const auto end = self.OperationsEnd();
  for (; entry != end; ++entry) {
    Core::DeviceOperation& operation = *entry->Get();
    const Common::string& name = operation.Name();
    if (operation.Type() != Core::DeviceOperation::TYPE_WRITE &&
        !(name == "OPERATION_READ_STORAGE_SYSTEM_INFO")) {
      continue;
    }
    if (hidden.count(View(name)) != 0) continue;
    m_listed.push_back(&operation);
  }
  const std::vector<OperationTextPtr>& texts = Describe(device, m_listed);
  for (const OperationTextPtr& text : texts) {
    WriteOperation(variable, text);
    FlushFilled();
  }
  return true;
}

void StorageJSProxy::AppendOperationPairs(const DevicePtr& device, ScriptBuffer& pairs) {
  AppendPair(pairs, std::string_view("GUI_NAME_NEEDS_OPERATIONS"), std::string_view("GUI_VALUE_FALSE"));
  AppendHeldBack(device, pairs);
}

const std::vector<OperationTextPtr>& StorageJSProxy::Describe(
    const DevicePtr& device, const std::vector<Core::DeviceOperation*>& operations) {
  m_listedKeys.assign(operations.begin(), operations.end());
  const std::vector<OperationTextPtr>* kept = nullptr;
  bool keptForEveryCharset = false;
  if (const KeptDevice* keptDevice = m_kept.Of(*device.Get()))
    kept = keptDevice->Descriptions(m_listedKeys, m_charset, keptForEveryCharset);
  if (kept != nullptr && std::find(kept->begin(), kept->end(), nullptr) == kept->end()) return *kept;
  // Held apart: describing may keep other parts, which moves what is kept.
  m_keptBefore.clear();
  if (kept != nullptr) m_keptBefore = *kept;
  // A description that asked the device library may say what the tree does
  // not: made again at every reply, the device's others kept. What it asked
  // goes into no property list. One that changed the engine's state makes
  // the whole list again.
  const uint64_t generation = KeptTexts::Generation();
  bool reused = false;
  for (bool afresh = kept == nullptr;; afresh = true) {
    reused = false;
    m_escapedAny = false;
    m_described.clear();
    m_keeping.clear();
    for (size_t i = 0; i < operations.size(); ++i) {
      if (!afresh && m_keptBefore[i] != nullptr) {
        m_described.push_back(m_keptBefore[i]);
        m_keeping.push_back(m_keptBefore[i]);
        reused = true;
        continue;
      }
      const uint64_t calls = Selk::DeviceCalls();
      m_described.push_back(DescribeOne(device, *operations[i]));
      const uint64_t asked = Selk::DeviceCalls() - calls;
      m_describingCalls += asked;
      m_keeping.push_back(asked == 0 ? m_described.back() : nullptr);
    }
    if (afresh || KeptTexts::Unchanged(*device.Get(), generation)) break;
  }
  // The texts kept before read the same in every charset only when they did.
  const bool everyCharset = !m_escapedAny && (!reused || keptForEveryCharset);
  m_kept.KeepDescriptions(generation, *device.Get(), m_listedKeys, m_keeping, m_charset, everyCharset);
  return m_described;
}

OperationTextPtr StorageJSProxy::DescribeOne(const DevicePtr& device, Core::DeviceOperation& operation) {
  m_statements.clear();
  const Common::shared_ptr<Core::Capability> root = operation.GetCapabilities(device);
  if (root.Get() != nullptr && root->HasCapabilities()) {
    m_capabilityCounter = 0;
    const Variable capability = NewCapabilityVariable();
    WriteCapability(*root.Get(), capability, m_statements);
  }
  return m_kept.Text(View(operation.Name()), m_statements.View(), operation.HasPlan());
}

void StorageJSProxy::WriteOperation(const Variable& device, const OperationTextPtr& text) {
  const auto [written, added] = m_operations.try_emplace(text.get());
  if (added) {
    // Held for the reply: no other text takes its address meanwhile.
    m_writtenTexts.push_back(text);
    written->second = NewOperationVariable();
    const Variable& operation = written->second;
    Declare(operation, "Operation");
    SetOne(operation, "SA", "GUI_NAME", text->name);
    // The page asks for the plan first of the operations that have one,
    // and of no other: the engine says which.
    if (text->hasPlan) SetOne(operation, "SA", "GUI_NAME_HAS_PLAN", "GUI_VALUE_TRUE");
    if (!text->statements.empty()) {
      m_out.Append(text->statements);
      Call(operation, "SC", "c1");
    }
  }
  Call(device, "AO", written->second);
}

void StorageJSProxy::AppendHeldBack(const DevicePtr& device, ScriptBuffer& pairs) {
  const char* key = nullptr;
  Common::string holder;
  const KeptDevice* kept = m_kept.Of(*device.Get());
  if (kept == nullptr || !kept->HeldBack(key, holder)) {
    const uint64_t generation = KeptTexts::Generation();
    const uint64_t calls = Selk::DeviceCalls();
    const HoldingBack held = TasksHeldBackBy(device);
    key = held.holder.Get() != nullptr ? held.key : nullptr;
    if (key != nullptr) holder = held.holder->GetValueString(Core::Device::ATTR_NAME_UNIQUE_ID);
    if (Selk::DeviceCalls() == calls) m_kept.KeepHeldBack(generation, *device.Get(), key, holder);
  }
  if (key == nullptr) return;
  AppendPair(pairs, std::string_view("GUI_NAME_TASKS_HELD_BACK"), std::string_view(key));
  AppendPair(pairs, Common::string("GUI_NAME_TASKS_HELD_BACK_BY"), holder);
}

void StorageJSProxy::WriteCapability(Core::Capability& node, const Variable& variable, ScriptBuffer& out) {
  // A walk over the node's attributes (in name order) finds the class
  // attributes and sizes the others; the others then go into
  // the reply in one copy when all are held texts that need no escape, after
  // the declaration that the class attributes shape.
  const Core::AttributeValue* classValues[kClassNames] = {};
  // The others, remembered while they fit.
  constexpr size_t kRemembered = 32;
  struct Other {
    const Common::string* name;
    const Common::string* text;
  };
  Other others[kRemembered];
  size_t otherCount = 0;
  size_t otherBytes = 0;
  bool othersPlain = true;
  for (auto attribute = node.AttributesBegin(); attribute != node.AttributesEnd(); ++attribute) {
    const int kind = CapabilityNameKind(attribute->first);
    if (kind >= 0 && kind < kClassNames) {
      classValues[kind] = &attribute->second;
      continue;
    }
    const Common::string* text = attribute->second.HeldText();
    if (otherCount < kRemembered && text != nullptr) {
      others[otherCount] = Other{&attribute->first, text};
      otherBytes += attribute->first.Length() + text->Length();
      othersPlain = othersPlain && IsPlainScriptText(attribute->first) && IsPlainScriptText(*text);
    } else {
      othersPlain = false;
    }
    ++otherCount;
  }
  bool complete = true;
  for (const Core::AttributeValue* value : classValues) complete = complete && value != nullptr;
  if (complete) {
    // Class texts are held texts but for a number now and then.
    const Common::string* texts[4];
    bool plain = true;
    for (int i = 0; i < 4; ++i) {
      texts[i] = classValues[i]->HeldText();
      plain = plain && texts[i] != nullptr && IsPlainScriptText(*texts[i]);
    }
    if (plain) {
      Put(out, "var ", variable, "=new CapClass(\"", *texts[0], "\",\"", *texts[1], "\",\"", *texts[2],
          "\",\"", *texts[3], "\");");
    } else {
      Put(out, "var ", variable, "=new CapClass(");
      Common::string spare;
      for (int i = 0; i < 4; ++i) {
        if (i != 0) out.Append(',');
        out.Append('"');
        Escaped(out, View(TextOf(*classValues[i], spare)));
        out.Append('"');
      }
      Put(out, ");");
    }
  } else {
    Put(out, "var ", variable, "=new Capability();");
  }
  if (otherCount != 0 && othersPlain) {
    // v.SAS("n","t",...); with each pair's closing comma but the last.
    char* to = out.Extend(variable.size() + 5 + otherBytes + 6 * otherCount + 1 + kRoomPastEnd);
    out.Shrink(kRoomPastEnd);
    to = CopyPiece(to, variable);
    to = CopyPiece(to, ".SAS(");
    for (size_t i = 0; i < otherCount; ++i) {
      *to++ = '"';
      to = CopyPiece(to, *others[i].name);
      to = CopyPiece(to, "\",\"");
      to = CopyPiece(to, *others[i].text);
      to = CopyPiece(to, "\",");
    }
    to[-1] = ')';
    *to = ';';
  } else if (otherCount != 0) {
    Common::string spare;
    Put(out, variable, ".SAS(");
    for (auto attribute = node.AttributesBegin(); attribute != node.AttributesEnd(); ++attribute) {
      const int kind = CapabilityNameKind(attribute->first);
      if (kind >= 0 && kind < kClassNames) continue;
      AppendPair(out, attribute->first, TextOf(attribute->second, spare));
    }
    out.back() = ')';  // for the last comma
    out.Append(';');
  }

  if (!node.HasCapabilities()) return;
  // A level is written with the choices its operation offers: no parity
  // group count of "0" is added to one without parity groups.
  for (auto child = node.CapabilitiesBegin(); child != node.CapabilitiesEnd(); ++child) {
    const Variable childVariable = NewCapabilityVariable();
    WriteCapability(*child->Get(), childVariable, out);
    Put(out, variable, ".AC(", childVariable, ");");
  }
}

}  // namespace ZAVOWEBCORE
