#include "web/handlers/OpHandler.h"

#include <algorithm>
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
#include "core/WriteRun.h"
#include "discovery/DeviceTree.h"
#include "discovery/Predicates.h"
#include "schema/Array.h"
#include "schema/PhysicalDrive.h"
#include "web/ActionArguments.h"
#include "web/ScriptEscape.h"
#include "web/WorkingDevice.h"
#include "web/jsproxy/StorageJSProxy.h"

namespace ZAVOWEBCORE {

namespace {

void AppendEscaped(std::ostream& out, const Common::string& text, Common::ScriptCharset charset) {
  std::string escaped;
  AppendScriptValue(escaped, std::string_view(text.CStr(), text.Length()), charset);
  out << escaped;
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
      m_charset(ScriptCharsetOf(charset)) {}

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
  Core::DeviceOperation::Reread reread;
  if (device->HasOperation(operationName)) {
    const Common::shared_ptr<Core::DeviceOperation> operation = device->GetOperation(operationName);
    // Read once, as the session arbitration read them before (a root
    // write's reach, a blink's stop): arguments the perform refuses are
    // refused here as it refuses them, never read as absent, and the
    // operation does not run.
    Core::OperationReturn refusal;
    const bool taken = ReadActionArguments(m_parameters, *operation, device, refusal);
    if (!taken) {
      Core::AttributePublisher::Publish(
          refusal, Core::Attribute(Core::OperationReturn::ATTR_NAME_UNIQUE_ID, device->GetUniqueId()));
      Core::AttributePublisher::Publish(
          refusal, Core::Attribute(Core::OperationReturn::ATTR_NAME_OPERATION_NAME, operationName));
    }
    if (m_preview && operation->Type() != Core::DeviceOperation::TYPE_WRITE) {
      // A read, discovery or association changes the held tree from its
      // start: its preview runs the checks of its arguments alone.
      operation->ClearArguments();
      if (!taken) {
        m_result = refusal;
        return;
      }
      m_result = Core::OperationReturn();
      Core::AttributePublisher::Publish(
          m_result, Core::Attribute(Core::OperationReturn::ATTR_NAME_UNIQUE_ID, device->GetUniqueId()));
      Core::AttributePublisher::Publish(
          m_result, Core::Attribute(Core::OperationReturn::ATTR_NAME_OPERATION_NAME, operationName));
      return;
    }
    reread = operation->RereadAfter(device);
    // A preview is the write's checking phase alone (core/WriteRun.h): it
    // answers what the write would, with the same plan.
    Core::WriteRun run(m_preview ? Core::WriteRun::Purpose::kPreview : Core::WriteRun::Purpose::kWrite);
    m_result = taken ? device->Perform(operation) : refusal;
    // The plan as the write worked it out before its point, the same in
    // its preview and its write: never what the tree shows afterwards.
    m_hasPlan = operation->HasPlan() && (run.ReachedPoint() || m_result.IsSuccess());
    if (m_hasPlan) {
      m_plan = run.Plan();
      // A task the page never offers is not one the write takes away.
      auto& effects = m_plan.effects;
      effects.erase(std::remove_if(effects.begin(), effects.end(),
                                   [](const Core::PlanEffect& effect) {
                                     return effect.kind == Core::PlanEffect::Kind::kHeldBack &&
                                            !StorageJSProxy::OffersOperation(effect.operation);
                                   }),
                    effects.end());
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
  if (reread.scope == Core::DeviceOperation::Reread::kNothing ||
      (reread.readBySuccess && m_result.IsSuccess())) {
    return;
  }
  // The device itself may go with the write (a join empties an array).
  Reread(root, FindTopLevelDevice(device), reread, heldBefore);
}

void COpHandler::Reread(const Common::shared_ptr<Core::Device>& root,
                        const Common::shared_ptr<Core::Device>& target,
                        const Core::DeviceOperation::Reread& reread,
                        const std::vector<std::pair<size_t, unsigned>>& heldBefore) {
  // The tree is read again before this returns: the page reads it as it is.
  // A logical read that finds the arrays holding other drives than before
  // the write (a transformation that ended unseen freed some, say) reads the
  // whole device after all.
  if (reread.scope == Core::DeviceOperation::Reread::kLogical) {
    LogicalReenumeratePredicate2 predicate;
    ReenumerateDevice(target, reread.withoutBusRescan, predicate);
    if (HeldDrivesOf(target) == heldBefore) return;
  }
  if (reread.scope == Core::DeviceOperation::Reread::kEstate) {
    TopLevelReenumeratePredicate rescan(root);
    RescanDeviceTree(false, rescan);
  }
  ApplicationReenumeratePredicate predicate;
  ReenumerateDevice(target, reread.withoutBusRescan, predicate);
}

void COpHandler::WritePlan(std::ostream& out) {
  out << "d1.plan=new Array();";
  for (size_t i = 0; i < m_plan.effects.size(); ++i) {
    const Core::PlanEffect& effect = m_plan.effects[i];
    const std::string entry = "d1.plan[" + std::to_string(i) + "]";
    out << entry << "=new Object();" << entry << ".kind=\"" << Core::PlanKindName(effect.kind) << "\";";
    const std::pair<const char*, const Common::string Core::PlanEffect::*> fields[] = {
        {"device", &Core::PlanEffect::device},       {"other", &Core::PlanEffect::other},
        {"attribute", &Core::PlanEffect::attribute}, {"before", &Core::PlanEffect::before},
        {"after", &Core::PlanEffect::after},         {"type", &Core::PlanEffect::type},
        {"name", &Core::PlanEffect::name},           {"label", &Core::PlanEffect::label},
        {"operation", &Core::PlanEffect::operation}, {"reason", &Core::PlanEffect::reason}};
    for (const auto& [name, member] : fields) {
      // A change or a role names both ends, an empty one included.
      const bool end = std::string_view(name) == "before" || std::string_view(name) == "after";
      const bool ends = effect.kind == Core::PlanEffect::Kind::kChange || effect.kind == Core::PlanEffect::Kind::kRole;
      if ((effect.*member).IsEmpty() && !(end && ends)) continue;
      out << entry << "." << name << "=\"";
      AppendEscaped(out, effect.*member, m_charset);
      out << "\";";
    }
    if (effect.kind == Core::PlanEffect::Kind::kUnused) out << entry << ".blocks=\"" << effect.blocks << "\";";
    if (effect.data) out << entry << ".data=\"true\";";
  }
}

void COpHandler::WriteResponse(std::ostream& out) {
  out << "var d1=new Object();d1.opReturnAttributes=new Array();";
  if (m_hasPlan) WritePlan(out);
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
