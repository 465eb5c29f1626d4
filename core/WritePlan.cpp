/*
 * Builds the list of side effects of the write running on this thread. The recorders fill in a
 * PlanEffect and pass it to PlanRecord, which finds the plan through CurrentWritePlan and merges
 * the effect with earlier ones; PlanAssume fills a separate list of assumed changes instead.
 * PlanTasksHeldBack belongs after the write's own recording, because it turns both lists into
 * assumptions, asks the operations' filters again and records the tasks that drop out. Without a
 * current write nothing is recorded.
 */
#include "core/WritePlan.h"

#include <algorithm>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/AssumedAttributes.h"
#include "core/Device.h"
#include "core/DeviceOperation.h"
#include "core/Filter.h"
#include "core/OperationRegistry.h"
#include "core/WriteRun.h"

namespace Core {

const char* PlanKindName(PlanEffect::Kind kind) {
  switch (kind) {
    case PlanEffect::Kind::kChange:
      return "change";
    case PlanEffect::Kind::kRole:
      return "role";
    case PlanEffect::Kind::kComes:
      return "comes";
    case PlanEffect::Kind::kGoes:
      return "goes";
    case PlanEffect::Kind::kErases:
      return "erases";
    case PlanEffect::Kind::kRelaid:
      return "relaid";
    case PlanEffect::Kind::kAbsorbs:
      return "absorbs";
    case PlanEffect::Kind::kUnused:
      return "unused";
    case PlanEffect::Kind::kHeldBack:
      return "heldBack";
    case PlanEffect::Kind::kAsk:
      return "ask";
    case PlanEffect::Kind::kNote:
      return "note";
  }
  return "";
}

// The pointers lead into `effects` itself, so they hold only until the plan next gains or loses an
// effect.
std::vector<const PlanEffect*> WritePlan::Of(PlanEffect::Kind kind) const {
  std::vector<const PlanEffect*> found;
  for (const PlanEffect& effect : effects)
    if (effect.kind == kind) found.push_back(&effect);
  return found;
}

// A merged change stays at the place of the first one. "A" to "B" followed by "B" to "C" leaves a
// single "A" to "C", and a further change back to "A" removes it. Kinds other than kChange and
// kRole are compared only as a whole.
void PlanRecord(const PlanEffect& effect) {
  WritePlan* plan = CurrentWritePlan();
  if (plan == nullptr) return;
  std::vector<PlanEffect>& effects = plan->effects;
  for (size_t i = 0; i < effects.size(); ++i) {
    PlanEffect& earlier = effects[i];
    // Two devices that come alike are two.
    if (earlier == effect && effect.kind != PlanEffect::Kind::kComes) return;
    // One change per attribute of a device (and one role per array of a
    // drive): from where it was before the write to where it ends.
    const bool same = earlier.kind == effect.kind && earlier.device == effect.device &&
                      ((effect.kind == PlanEffect::Kind::kChange && earlier.attribute == effect.attribute) ||
                       (effect.kind == PlanEffect::Kind::kRole && earlier.other == effect.other));
    if (!same) continue;
    // The later effect's own `before` is ignored, since it may be an intermediate value.
    earlier.after = effect.after;
    if (earlier.before == earlier.after) effects.erase(effects.begin() + std::ptrdiff_t(i));
    return;
  }
  // Tested only after the loop: with "A" to "B" planned, PlanChangeTo back to "A" passes "A" and
  // "A", and must reach the earlier entry to cancel it.
  if ((effect.kind == PlanEffect::Kind::kChange || effect.kind == PlanEffect::Kind::kRole) &&
      effect.before == effect.after)
    return;
  effects.push_back(effect);
}

namespace {

PlanEffect Effect(PlanEffect::Kind kind, Device* device) {
  PlanEffect effect;
  effect.kind = kind;
  if (device != nullptr) effect.device = device->GetUniqueId();
  return effect;
}

}  // namespace

void PlanChange(Device& device, const char* attribute, const Common::string& before, const Common::string& after) {
  PlanEffect effect = Effect(PlanEffect::Kind::kChange, &device);
  effect.attribute = attribute;
  effect.before = before;
  effect.after = after;
  PlanRecord(effect);
}

// A missing attribute counts as "", so setting one the device lacks to "" adds no entry.
void PlanChangeTo(Device& device, const char* attribute, const Common::string& after) {
  PlanChange(device, attribute, device.HasAttribute(attribute) ? device.GetValueString(attribute) : Common::string(),
             after);
}

// The array goes into `other`, the field by which PlanRecord tells roles apart: a drive that
// leaves one array and joins another keeps two role effects.
void PlanRole(Device& drive, const Common::string& array, const Common::string& before, const Common::string& after) {
  PlanEffect effect = Effect(PlanEffect::Kind::kRole, &drive);
  effect.other = array;
  effect.attribute = "ATTR_NAME_DRIVE_TYPE";
  effect.before = before;
  effect.after = after;
  PlanRecord(effect);
}

Common::string PlanComes(Device& under, const char* type, const char* name, const Common::string& label) {
  return PlanComes(under.GetUniqueId(), type, name, label);
}

// The reference is counted before the effect is added: with two arrivals already recorded, the new
// one is "#2". The numbers stay right because PlanRecord neither merges nor erases kComes effects
// and PlanGoes leaves them in place.
Common::string PlanComes(const Common::string& under, const char* type, const char* name, const Common::string& label) {
  const WritePlan* plan = CurrentWritePlan();
  if (plan == nullptr) return Common::string();
  PlanEffect effect = Effect(PlanEffect::Kind::kComes, nullptr);
  effect.device = under;
  effect.type = type;
  effect.name = name;
  effect.label = label;
  const size_t index = plan->Of(PlanEffect::Kind::kComes).size();
  PlanRecord(effect);
  return Common::string(("#" + std::to_string(index)).c_str());
}

// Clears the changes and held back tasks planned so far for the device from both lists, then
// records that it goes. Its role effects stay, as they also speak of the array.
void PlanGoes(Device& device, bool data) {
  PlanEffect effect = Effect(PlanEffect::Kind::kGoes, &device);
  effect.data = data;
  // A device that goes changes in nothing else.
  if (WritePlan* plan = CurrentWritePlan()) {
    for (std::vector<PlanEffect>* list : {&plan->effects, &plan->assumed}) {
      list->erase(std::remove_if(list->begin(), list->end(),
                                 [&](const PlanEffect& earlier) {
                                   return earlier.device == effect.device &&
                                          (earlier.kind == PlanEffect::Kind::kChange ||
                                           earlier.kind == PlanEffect::Kind::kHeldBack);
                                 }),
                  list->end());
    }
  }
  PlanRecord(effect);
}

void PlanErases(Device& device) { PlanRecord(Effect(PlanEffect::Kind::kErases, &device)); }

void PlanRelaid(Device& logicalDrive, const Common::string& array) {
  PlanEffect effect = Effect(PlanEffect::Kind::kRelaid, &logicalDrive);
  effect.other = array;
  PlanRecord(effect);
}

void PlanAbsorbs(Device& kept, Device& consumed) {
  PlanEffect effect = Effect(PlanEffect::Kind::kAbsorbs, &kept);
  effect.other = consumed.GetUniqueId();
  PlanRecord(effect);
}

void PlanUnused(Device& drive, const Common::string& array, uint64_t blocks) {
  if (blocks == 0) return;
  PlanEffect effect = Effect(PlanEffect::Kind::kUnused, &drive);
  effect.other = array;
  effect.blocks = blocks;
  PlanRecord(effect);
}

void PlanHeldBack(Device& device, const Common::string& operation, const Common::string& reason) {
  PlanEffect effect = Effect(PlanEffect::Kind::kHeldBack, &device);
  effect.operation = operation;
  effect.reason = reason;
  PlanRecord(effect);
}

void PlanAsk(const char* question, Device* device) {
  PlanEffect effect = Effect(PlanEffect::Kind::kAsk, device);
  effect.reason = question;
  PlanRecord(effect);
}

void PlanNote(const char* note, Device* device, Device* other) {
  PlanEffect effect = Effect(PlanEffect::Kind::kNote, device);
  effect.reason = note;
  if (other != nullptr) effect.other = other->GetUniqueId();
  PlanRecord(effect);
}

// As a kNote it is not merged like a change: notes with different values both stay, and equal
// `before` and `after` are still recorded.
void PlanNoteValues(const char* note, Device& device, const char* attribute, const Common::string& before,
                    const Common::string& after, const char* operation) {
  PlanEffect effect = Effect(PlanEffect::Kind::kNote, &device);
  effect.reason = note;
  effect.operation = operation;
  effect.attribute = attribute;
  effect.before = before;
  effect.after = after;
  PlanRecord(effect);
}

// Keeps one entry per device and attribute, with the first `before` and the latest `after`. Unlike
// in PlanRecord, an entry whose value returns to `before` stays in the list.
void PlanAssume(Device& device, const char* attribute, const Common::string& after) {
  WritePlan* plan = CurrentWritePlan();
  if (plan == nullptr) return;
  const Common::string before = device.HasAttribute(attribute) ? device.GetValueString(attribute) : Common::string();
  const Common::string id = device.GetUniqueId();
  for (PlanEffect& earlier : plan->assumed) {
    if (earlier.device == id && earlier.attribute == attribute) {
      earlier.after = after;
      return;
    }
  }
  if (before == after) return;
  PlanEffect effect = Effect(PlanEffect::Kind::kChange, &device);
  effect.attribute = attribute;
  effect.before = before;
  effect.after = after;
  plan->assumed.push_back(effect);
}

namespace {

void Subtree(const Common::shared_ptr<Device>& device, std::vector<Common::shared_ptr<Device>>& found) {
  found.push_back(device);
  for (auto child = device->ChildrenBegin(); child != device->ChildrenEnd(); ++child) Subtree(*child, found);
}

}  // namespace

// Both ends count for effects that link two devices. A kComes below another arrival puts its
// reference, such as "#0", in the set as well.
std::set<std::string> PlanNamedDevices(const WritePlan& plan) {
  std::set<std::string> named;
  for (const PlanEffect& effect : plan.effects) {
    switch (effect.kind) {
      case PlanEffect::Kind::kRole:
      case PlanEffect::Kind::kAbsorbs:
      case PlanEffect::Kind::kUnused:
      case PlanEffect::Kind::kRelaid:
        named.insert(effect.other.CStr());
        named.insert(effect.device.CStr());
        break;
      case PlanEffect::Kind::kChange:
      case PlanEffect::Kind::kComes:
      case PlanEffect::Kind::kGoes:
      case PlanEffect::Kind::kErases:
        named.insert(effect.device.CStr());
        break;
      case PlanEffect::Kind::kHeldBack:
      case PlanEffect::Kind::kAsk:
      case PlanEffect::Kind::kNote:
        break;
    }
  }
  // An optional field left empty ends up here as "", such as the array of a logical drive laid out
  // again in place.
  named.erase("");
  return named;
}

// Asks the filters twice, first with the devices as they stand and then with the plan's outcome
// assumed, and records the operations available the first time but not the second. An operation
// that was already unavailable is thus not blamed on the write.
void PlanTasksHeldBack(Device& top, DeviceOperation* performing) {
  WritePlan* plan = CurrentWritePlan();
  if (plan == nullptr) return;
  std::vector<Common::shared_ptr<Device>> devices;
  Subtree(top.GetSelf(), devices);
  std::unordered_map<std::string, Device*> byId;
  // Raw pointers are enough here and in `held`, because `devices` keeps a shared pointer to each
  // device until the function ends.
  for (const Common::shared_ptr<Device>& device : devices) byId[device->GetUniqueId().CStr()] = device.Get();
  AssumedAttributes assumed;
  for (const std::vector<PlanEffect>* list : {&plan->effects, &plan->assumed}) {
    for (const PlanEffect& effect : *list) {
      // Roles are skipped too, although they carry an attribute: their values belong to a drive
      // within one array, not to the drive alone.
      if (effect.kind != PlanEffect::Kind::kChange) continue;
      const auto device = byId.find(effect.device.CStr());
      if (device != byId.end()) assumed.Assume(*device->second, effect.attribute.CStr(), effect.after);
    }
  }
  // A device the write takes away holds back nothing afterwards, and
  // nothing meets it.
  std::set<std::string> gone;
  for (const PlanEffect* effect : plan->Of(PlanEffect::Kind::kGoes)) {
    gone.insert(effect->device.CStr());
    const auto device = byId.find(effect->device.CStr());
    if (device != byId.end()) assumed.AssumeGone(*device->second);
  }
  // A plan of questions and notes alone, for example, ends here, before a list is made or a filter
  // asked.
  if (assumed.IsEmpty()) return;
  // The lists made as the devices stand (a filter may read them), and the
  // write's own arguments as they were.
  std::vector<DeviceOperation::Argument> arguments;
  if (performing != nullptr) {
    for (auto it = performing->ArgumentsBegin(); it != performing->ArgumentsEnd(); ++it) arguments.push_back(*it);
  }
  for (const Common::shared_ptr<Device>& device : devices) device->OperationsBegin();
  // A device the plan names changes before the page's eyes, and what it
  // offers afterwards follows from that: the tasks held back are said of
  // every other device (a logical drive counts as named with its array).
  const std::set<std::string> named = PlanNamedDevices(*plan);
  std::vector<std::pair<Common::shared_ptr<Device>, Common::shared_ptr<DeviceOperation>>> asked;
  for (const Common::shared_ptr<Device>& device : devices) {
    OperationRegistry* registry = dynamic_cast<OperationRegistry*>(device.Get());
    if (registry == nullptr || gone.count(device->GetUniqueId().CStr()) != 0) continue;
    if (named.count(device->GetUniqueId().CStr()) != 0) continue;
    if (device->HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE") && device->HasParent() &&
        named.count(device->GetParent()->GetUniqueId().CStr()) != 0)
      continue;
    // This first asking runs without assumptions. The shared pointers in `asked` keep the
    // operations alive for the second one.
    for (auto operation = registry->OperationsBegin(); operation != registry->OperationsEnd(); ++operation)
      if ((*operation)->Type() == DeviceOperation::TYPE_WRITE && (*operation)->Filter()->Apply(device).IsAvailable())
        asked.emplace_back(device, *operation);
  }
  std::vector<std::pair<Device*, std::pair<Common::string, Common::string>>> held;
  {
    // The assumptions hold until the end of this block, so the filters answer as if the write were
    // done, though no device has changed.
    AssumedAttributes::Scope scope(assumed);
    for (const auto& [device, operation] : asked) {
      const FilterReturn verdict = operation->Filter()->Apply(device);
      if (!verdict.IsAvailable())
        held.push_back({device.Get(), {operation->Name(), verdict.GetValueString(FilterReturn::ATTR_NAME_UNAVAILABLE_REASON)}});
    }
  }
  // The saved arguments go back only if the list now differs. With two saved and the list cleared,
  // the loop does not run, `kept` stays 0, and 0 against 2 triggers the restore; an extra argument
  // fails the bound check on `kept`.
  if (performing != nullptr) {
    size_t kept = 0;
    bool same = true;
    for (auto it = performing->ArgumentsBegin(); it != performing->ArgumentsEnd() && same; ++it, ++kept) {
      same = kept < arguments.size() && it->first == arguments[kept].first &&
             it->second.first == arguments[kept].second.first &&
             it->second.second.ToString() == arguments[kept].second.second.ToString();
    }
    if (!same || kept != arguments.size()) {
      performing->ClearArguments();
      for (const DeviceOperation::Argument& argument : arguments) performing->AddArgument(argument);
    }
  }
  // Recorded after the scope has closed, so PlanHeldBack reads the devices without the
  // assumptions.
  for (const auto& [device, task] : held) PlanHeldBack(*device, task.first, task.second);
}

}  // namespace Core
