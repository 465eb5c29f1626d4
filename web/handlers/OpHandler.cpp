#include "web/handlers/OpHandler.h"

#include <iterator>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "core/EngineLock.h"
#include "core/Filter.h"
#include "core/ReenumeratePredicates.h"
#include "discovery/DeviceTree.h"
#include "discovery/Predicates.h"
#include "operations/transform/PlanPreview.h"
#include "schema/Array.h"
#include "schema/PhysicalDrive.h"
#include "web/ActionArguments.h"
#include "web/ScriptEscape.h"
#include "web/WorkingDevice.h"

namespace ZAVOWEBCORE {

namespace {

struct OperationNameSets {
  std::set<std::string> noReenumerate = {"OPERATION_WRITE_DEVICE_BLINK", "OPERATION_READ_SSD_CACHE_STATS",
                                         "OPERATION_WRITE_REENUMERATE"};
  std::set<std::string> logicalReenumerate = {
      "OPERATION_WRITE_CREATE_LOGICAL_DRIVE",         "OPERATION_WRITE_DELETE_LOGICAL_DRIVE",
      "OPERATION_WRITE_EXTEND_LOGICAL_DRIVE",         "OPERATION_WRITE_MANAGE_ADVANCED_CONTROLLER_PARAMETERS",
      "OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS", "OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE",
      "OPERATION_WRITE_REENABLE_LOGICAL_DRIVE"};
  std::set<std::string> busRescanOff = {
      "OPERATION_WRITE_CREATE_LOGICAL_DRIVE", "OPERATION_WRITE_EXTEND_LOGICAL_DRIVE",
      "OPERATION_WRITE_MOVE_LOGICAL_DRIVE",   "OPERATION_WRITE_DELETE_LOGICAL_DRIVE",
      "OPERATION_WRITE_CLEAR_CONFIGURATION",  "OPERATION_WRITE_DELETE_ARRAY",
      "OPERATION_WRITE_MANAGE_SSP_ACL",       "OPERATION_WRITE_MANAGE_SSP_STATE"};
};

// Built when the library loads, with ActionLock (below), and kept for the
// life of the process: a host may still call in while the process exits.
const OperationNameSets& NameSets() {
  static const OperationNameSets* sets = new OperationNameSets();
  return *sets;
}
[[maybe_unused]] const OperationNameSets& g_namesAtLoad = NameSets();

void AppendEscaped(std::ostream& out, const Common::string& text, Common::ScriptCharset charset) {
  std::string escaped;
  AppendScriptValue(escaped, std::string_view(text.CStr(), text.Length()), charset);
  out << escaped;
}

// holder=new Object(); with the level and the strip size as attributes.
void WriteLayout(std::ostream& out, const std::string& holder, const Common::string& raid, uint16_t stripe,
                 Common::ScriptCharset charset) {
  out << holder << "=new Object();" << holder << "[\"ATTR_NAME_RAID\"]=\"";
  AppendEscaped(out, raid, charset);
  out << "\";" << holder << "[\"ATTR_NAME_STRIPE_SIZE\"]=\"" << stripe << "\";";
}

// holder=new Array(); then holder[i]=new Object(); with the fields given.
template <typename Entry, size_t N>
void WriteEntries(std::ostream& out, const char* holder, const std::vector<Entry>& entries,
                  const std::pair<const char*, Common::string Entry::*> (&fields)[N],
                  Common::ScriptCharset charset) {
  out << holder << "=new Array();";
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string entry = std::string(holder) + "[" + std::to_string(i) + "]";
    out << entry << "=new Object();";
    for (const auto& [name, member] : fields) {
      out << entry << "." << name << "=\"";
      AppendEscaped(out, entries[i].*member, charset);
      out << "\";";
    }
  }
}

// The answer to an operation the device lists but its filter holds back: a
// failure with the filter's own reason, where it gave one.
Core::OperationReturn HeldBack(Core::Device& device, const Common::string& name) {
  Core::OperationReturn result(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
  const Common::shared_ptr<Core::AttributeSource> entry = device.GetUnavailableOperation(name);
  if (entry.Get() != nullptr && entry->HasAttribute(Core::FilterReturn::ATTR_NAME_UNAVAILABLE_REASON)) {
    Core::AttributePublisher::Publish(
        result, Core::Attribute(Core::OperationReturn::ATTR_NAME_OPERATION_FAILURE_REASON,
                                entry->GetValueString(Core::FilterReturn::ATTR_NAME_UNAVAILABLE_REASON)));
  }
  return result;
}

// A previewed write that got as far as its first change: a success naming
// the device and the operation as the write's result does.
Core::OperationReturn WentAhead(const Core::OperationReturn& stopped) {
  Core::OperationReturn result;
  for (const char* name :
       {Core::OperationReturn::ATTR_NAME_UNIQUE_ID, Core::OperationReturn::ATTR_NAME_OPERATION_NAME}) {
    if (stopped.HasAttribute(name)) result.SetAttribute(Core::Attribute(name, stopped.GetValueString(name)));
  }
  return result;
}

// Whether the logical drive is the only one of its array, which goes with
// it: the array's drives and spares then change role, and only a read of the
// whole controller shows them so, as after a delete of the array.
bool OnlyLogicalDriveOfItsArray(const Common::shared_ptr<Core::Device>& drive) {
  const Common::shared_ptr<Core::Device> array = drive->GetParent();
  if (array.Get() == nullptr) return true;
  Core::DeviceFinder finder(array);
  finder.AddAttribute(
      Core::Attribute(Core::Device::ATTR_NAME_TYPE, Core::AttributeValue("ATTR_VALUE_TYPE_LOGICAL_DRIVE")));
  Core::DeviceList drives;
  finder.Find(drives, Core::DeviceFinder::DIRECTION_DOWN);
  return drives.Size() <= 1;
}

// The drives the arrays of a controller or storage system hold, each with
// the ways it is held (data, moved from, spare, rebuilding, failed), in
// drive order. A read of the logical configuration leaves the drives with
// the roles they were last read with: right only while the arrays hold the
// drives they held.
using HeldDrives = std::vector<std::pair<size_t, unsigned>>;

HeldDrives HeldDrivesOf(const Common::shared_ptr<Core::Device>& top) {
  std::map<size_t, unsigned> held;
  if (top.Get() == nullptr) return HeldDrives();
  for (auto child = top->ChildrenBegin(); child != top->ChildrenEnd(); ++child) {
    Schema::Array* array = dynamic_cast<Schema::Array*>(child->Get());
    if (array == nullptr) continue;
    const DriveMap* const maps[] = {&array->GetDataDriveMap(), &array->GetTransientDataDriveMap(),
                                    &array->GetSpareDriveMap(), &array->GetActiveSpareDriveMap(),
                                    &array->GetFailedDriveMap()};
    for (unsigned way = 0; way < std::size(maps); ++way) {
      const size_t end = maps[way]->ByteCount() * 8;
      for (size_t n = maps[way]->NextSet(0); n < end; n = maps[way]->NextSet(n + 1)) held[n] |= 1u << way;
    }
  }
  return HeldDrives(held.begin(), held.end());
}

}  // namespace

Common::Synchronization::ProcessMutex& ActionLock() {
  static auto* lock = new Common::Synchronization::ProcessMutex();
  return *lock;
}

namespace {
[[maybe_unused]] Common::Synchronization::ProcessMutex& g_actionLockAtLoad = ActionLock();
}  // namespace

COpHandler::COpHandler(const RequestParameterList& parameters, const std::string& charset)
    : CRequestHandler(parameters),
      m_result(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE),
      m_charset(ScriptCharsetOf(charset)) {
  NameSets();
}

COpHandler::~COpHandler() = default;

void COpHandler::ParseParameters() {
  RequestParameterList kept;
  for (RequestItem& item : m_parameters) {
    if (item.name == kWorkingDeviceName) {
      m_workingDeviceId = item.value;
    } else if (item.name == kWorkingVolumeName) {
      m_seenVolume = item.value;
      m_volumeSeen = true;
    } else if (item.name == "GUI_NAME") {
      m_operationName = item.value;
    } else if (item.name == "GUI_NAME_PREVIEW") {
      m_preview = item.value == "GUI_VALUE_TRUE";
    } else if (item.name != "GUI_NAME_REENUMERATE") {
      kept.push_back(std::move(item));
    }
  }
  m_parameters.swap(kept);
}

void COpHandler::Execute() {
  Core::EngineLock engine;
  Common::Synchronization::ScopedMutexLock<Common::Synchronization::ProcessMutex> action(ActionLock());

  const Common::shared_ptr<Core::Device> root = GetDeviceTreeRoot();
  if (root.Get() == nullptr || m_workingDeviceId.empty()) return;
  const Common::shared_ptr<Core::Device> device =
      FindWorkingDevice(root, m_workingDeviceId, m_volumeSeen ? &m_seenVolume : nullptr);
  // No such device: nothing runs and nothing is re-enumerated.
  if (device.Get() == nullptr) return;
  const HeldDrives heldBefore = HeldDrivesOf(FindTopLevelDevice(device));

  const Common::string operationName(m_operationName.c_str());
  if (device->HasOperation(operationName)) {
    const Common::shared_ptr<Core::Device> topLevel = FindTopLevelDevice(device);
    const bool emptyConfiguration = !topLevel->HasAttribute("ATTR_NAME_LOGICAL_DRIVE_COUNT") ||
                                    topLevel->HasAttributeValue("ATTR_NAME_LOGICAL_DRIVE_COUNT", "0");
    const Common::shared_ptr<Core::DeviceOperation> operation = device->GetOperation(operationName);
    std::string refused;
    if (!AddActionArguments(m_parameters, *operation, refused)) {
      // Never read as absent: the operation does not run.
      operation->ClearArguments();
      m_result = Core::OperationReturn();
      SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, refused.c_str(), m_result);
      return;
    }
    if (m_preview && operation->Type() != Core::DeviceOperation::TYPE_WRITE) {
      // A read, discovery or association changes the held tree from its
      // start: its preview runs the checks of its arguments alone.
      Core::OperationReturn refused;
      m_result = operation->TakesGivenArguments(device, refused) ? Core::OperationReturn() : refused;
      operation->ClearArguments();
      Core::AttributePublisher::Publish(
          m_result, Core::Attribute(Core::OperationReturn::ATTR_NAME_UNIQUE_ID, device->GetUniqueId()));
      Core::AttributePublisher::Publish(
          m_result, Core::Attribute(Core::OperationReturn::ATTR_NAME_OPERATION_NAME, operationName));
    } else if (m_preview) {
      // Every check of the write runs; the first change it would make is
      // withheld, and past every check before it the write would have gone
      // ahead: what it answers then is the device's, unknown here.
      Operations::PlanPreview preview;
      m_result = device->Perform(operation);
      if (preview.Undecided()) {
        m_result = Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
        Core::AttributePublisher::Publish(
            m_result, Core::Attribute(Core::OperationReturn::ATTR_NAME_OPERATION_FAILURE_REASON,
                                      Core::kReasonPreviewNotPossible));
      } else if (preview.Reached()) {
        m_result = WentAhead(m_result);
      }
      m_hasPlan = Operations::PlanPreview::Covers(operationName);
      if (m_hasPlan) {
        m_planned = preview.Changes();
        m_joins = preview.Joins();
        m_released = preview.ReleasedSpares();
        m_hasReleased = true;
      }
    } else {
      m_result = device->Perform(operation);
    }
    if (m_result.IsSuccess() && emptyConfiguration &&
        m_operationName == "OPERATION_WRITE_CREATE_LOGICAL_DRIVE") {
      return;
    }
  } else if (device->HasUnavailableOperation(operationName)) {
    m_result = HeldBack(*device, operationName);
  } else {
    m_result = Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
    Core::AttributePublisher::Publish(
        m_result, Core::Attribute(Core::OperationReturn::ATTR_NAME_OPERATION_FAILURE_REASON,
                                  Core::FilterReturn::ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE));
  }
  // A preview sent nothing: the tree is as it was.
  if (m_preview) return;
  const OperationNameSets& sets = NameSets();
  if (sets.noReenumerate.count(m_operationName) != 0) return;
  // The device itself may go with the write (a join empties an array).
  const Common::shared_ptr<Core::Device> top = FindTopLevelDevice(device);
  Reread(root, device, top, heldBefore);
  // The spares that a transformation took from their arrays, as read now.
  if (!m_result.IsSuccess() || !Operations::PlanPreview::Covers(operationName)) return;
  m_hasReleased = true;
  std::set<size_t> released;
  constexpr unsigned kSpareWays = 1u << 2 | 1u << 3;
  for (const auto& [number, ways] : heldBefore) {
    if ((ways & kSpareWays) != 0) released.insert(number);
  }
  for (const auto& [number, ways] : HeldDrivesOf(top)) released.erase(number);
  Core::DeviceFinder finder(top);
  finder.AddAttribute(
      Core::Attribute(Core::Device::ATTR_NAME_TYPE, Core::AttributeValue("ATTR_VALUE_TYPE_PHYSICAL_DRIVE")));
  Core::DeviceList drives;
  finder.Find(drives, Core::DeviceFinder::DIRECTION_DOWN);
  for (Core::DeviceList::iterator it = drives.Begin(); it != drives.End(); ++it) {
    Schema::PhysicalDrive* drive = dynamic_cast<Schema::PhysicalDrive*>(it->Get());
    if (drive == nullptr || released.count(drive->GetDeviceNumber()) == 0) continue;
    Operations::ReleasedSpare spare;
    spare.uniqueId = drive->GetUniqueId();
    m_released.push_back(spare);
  }
}

void COpHandler::Reread(const Common::shared_ptr<Core::Device>& root,
                        const Common::shared_ptr<Core::Device>& device,
                        const Common::shared_ptr<Core::Device>& target,
                        const std::vector<std::pair<size_t, unsigned>>& heldBefore) {
  const OperationNameSets& sets = NameSets();
  const bool switchBusRescan = sets.busRescanOff.count(m_operationName) != 0;
  // The tree is read again before this returns: the page reads it as it is.
  // A write that cannot take an array away or change the drives' roles reads
  // only the logical configuration; the delete of an array's last logical
  // drive takes the array and reads the whole controller. So does a logical
  // read that finds the arrays holding other drives than before the write
  // (a transformation that ended unseen freed some, say).
  const bool takesArray =
      m_operationName == "OPERATION_WRITE_DELETE_LOGICAL_DRIVE" && OnlyLogicalDriveOfItsArray(device);
  if (sets.logicalReenumerate.count(m_operationName) != 0 && !takesArray) {
    LogicalReenumeratePredicate2 predicate;
    ReenumerateDevice(target, switchBusRescan, predicate);
    if (HeldDrivesOf(target) == heldBefore) return;
  }
  if (m_operationName == "OPERATION_WRITE_SET_BOOT_CONTROLLER") {
    TopLevelReenumeratePredicate rescan(root);
    RescanDeviceTree(false, rescan);
  }
  ApplicationReenumeratePredicate predicate;
  ReenumerateDevice(target, switchBusRescan, predicate);
}

void COpHandler::WritePlan(std::ostream& out) {
  out << "d1.plannedChanges=new Array();";
  for (size_t i = 0; i < m_planned.size(); ++i) {
    const Operations::PlannedChange& change = m_planned[i];
    const std::string entry = "d1.plannedChanges[" + std::to_string(i) + "]";
    out << entry << "=new Object();" << entry << ".id=\"";
    AppendEscaped(out, change.uniqueId, m_charset);
    out << "\";";
    WriteLayout(out, entry + ".before", change.raidBefore, change.stripeBefore, m_charset);
    WriteLayout(out, entry + ".after", change.raidAfter, change.stripeAfter, m_charset);
  }
  const std::pair<const char*, Common::string Operations::PlannedJoin::*> joins[] = {
      {"kept", &Operations::PlannedJoin::kept}, {"consumed", &Operations::PlannedJoin::consumed}};
  WriteEntries(out, "d1.plannedJoins", m_joins, joins, m_charset);
}

void COpHandler::WriteReleased(std::ostream& out) {
  if (m_preview) {
    const std::pair<const char*, Common::string Operations::ReleasedSpare::*> fields[] = {
        {"id", &Operations::ReleasedSpare::uniqueId}, {"array", &Operations::ReleasedSpare::arrayId}};
    WriteEntries(out, "d1.releasedSpares", m_released, fields, m_charset);
  } else {
    const std::pair<const char*, Common::string Operations::ReleasedSpare::*> fields[] = {
        {"id", &Operations::ReleasedSpare::uniqueId}};
    WriteEntries(out, "d1.releasedSpares", m_released, fields, m_charset);
  }
}

void COpHandler::WriteResponse(std::ostream& out) {
  out << "var d1=new Object();d1.opReturnAttributes=new Array();";
  if (m_hasPlan) WritePlan(out);
  if (m_hasReleased) WriteReleased(out);
  if (!m_result.HasAttribute(Core::OperationReturn::ATTR_NAME_STATUS)) {
    out << "d1.opReturnAttributes[\"ATTR_NAME_STATUS\"]=\"ATTR_VALUE_STATUS_SUCCESS\";";
  } else if (m_result.HasAttributeValue(Core::OperationReturn::ATTR_NAME_STATUS,
                                        Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE) &&
             !m_result.HasAttribute(Core::OperationReturn::ATTR_NAME_OPERATION_FAILURE_REASON)) {
    out << "d1.opReturnAttributes[\"ATTR_NAME_OPERATION_FAILURE_REASON\"]="
           "\"ATTR_VALUE_OPERATION_FAILURE_REASON_UNKNOWN_ERROR\";";
  }
  if (m_result.AttributesBegin() == m_result.AttributesEnd()) return;
  // The array is made afresh below, which would drop the reason written
  // above: a failure without a reason of its own keeps the unknown-error one
  // among its attributes, so the page always has a reason to show beside any
  // command codes the result carries.
  Core::OperationReturn shown(m_result);
  if (shown.HasAttributeValue(Core::OperationReturn::ATTR_NAME_STATUS,
                              Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE) &&
      !shown.HasAttribute(Core::OperationReturn::ATTR_NAME_OPERATION_FAILURE_REASON)) {
    shown.SetAttribute(Core::Attribute(Core::OperationReturn::ATTR_NAME_OPERATION_FAILURE_REASON,
                                       "ATTR_VALUE_OPERATION_FAILURE_REASON_UNKNOWN_ERROR"));
  }
  out << "d1.opReturnAttributes=new Array();";
  for (auto attribute = shown.AttributesBegin(); attribute != shown.AttributesEnd(); ++attribute) {
    out << "d1.opReturnAttributes[\"";
    AppendEscaped(out, attribute->first, m_charset);
    out << "\"]=\"";
    AppendEscaped(out, attribute->second.ToString(), m_charset);
    out << "\";";
  }
}

}  // namespace ZAVOWEBCORE
