/*
 * Turns the effects listed in a write plan into small values that tests can compare. Layout
 * changes are gathered into one entry per device, which starts from the device's present RAID
 * level and stripe size and is then overwritten by the plan's change effects. A device that is
 * only relaid thus shows equal values before and after. Released spares and joins come back as
 * pairs of device and counterpart, in plan order.
 */
#include "tests/operations/transform/support/PlanViews.h"

#include <algorithm>

#include "tests/operations/transform/support/TransformBench.h"

namespace TransformTest {

std::vector<PlannedLayout> LayoutChanges(const Core::WritePlan& plan) {
  std::vector<PlannedLayout> found;
  // Returns a reference into the vector, which a later push_back can invalidate, so use it before
  // asking for another entry.
  const auto entry = [&](const std::string& id) -> PlannedLayout& {
    for (PlannedLayout& layout : found)
      if (layout.uniqueId == id) return layout;
    PlannedLayout layout;
    layout.uniqueId = id;
    const DevicePtr drive = Find(id);
    layout.raidBefore = layout.raidAfter = Text(drive, "ATTR_NAME_RAID");
    layout.stripeBefore = layout.stripeAfter = uint16_t(Number(drive, "ATTR_NAME_STRIPE_SIZE"));
    found.push_back(layout);
    return found.back();
  };
  for (const Core::PlanEffect& effect : plan.effects) {
    const std::string id = effect.device.CStr();
    if (effect.kind == Core::PlanEffect::Kind::kRelaid) {
      entry(id).relaid = true;
    } else if (effect.kind == Core::PlanEffect::Kind::kChange && effect.attribute == "ATTR_NAME_RAID") {
      PlannedLayout& layout = entry(id);
      layout.raidBefore = effect.before.CStr();
      layout.raidAfter = effect.after.CStr();
    } else if (effect.kind == Core::PlanEffect::Kind::kChange && effect.attribute == "ATTR_NAME_STRIPE_SIZE") {
      PlannedLayout& layout = entry(id);
      layout.stripeBefore = uint16_t(std::stoul(effect.before.CStr()));
      layout.stripeAfter = uint16_t(std::stoul(effect.after.CStr()));
    }
  }
  return found;
}

std::vector<std::pair<std::string, std::string>> ReleasedSpares(const Core::WritePlan& plan) {
  std::vector<std::pair<std::string, std::string>> found;
  // An empty role afterwards marks the release; a spare that takes on another role is not counted.
  for (const Core::PlanEffect* role : plan.Of(Core::PlanEffect::Kind::kRole))
    if (role->before == "ATTR_VALUE_DRIVE_TYPE_SPARE" && role->after.IsEmpty())
      found.emplace_back(role->device.CStr(), role->other.CStr());
  return found;
}

std::vector<std::pair<std::string, std::string>> Joins(const Core::WritePlan& plan) {
  std::vector<std::pair<std::string, std::string>> found;
  for (const Core::PlanEffect* join : plan.Of(Core::PlanEffect::Kind::kAbsorbs))
    found.emplace_back(join->device.CStr(), join->other.CStr());
  return found;
}

}  // namespace TransformTest
