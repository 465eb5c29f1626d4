#include "operations/transform/PlanPreview.h"

namespace Operations {

namespace {

thread_local PlanPreview* g_active = nullptr;

// The operations whose preview answers with their plan. Each records it
// where it would send: the array model's commit, or the join/split
// commands.
const char* const kCovered[] = {
    "OPERATION_WRITE_EXPAND_ARRAY", "OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE", "OPERATION_WRITE_HEAL_ARRAY",
    "OPERATION_WRITE_MOVE_ARRAY",   "OPERATION_WRITE_SHRINK_ARRAY",          "OPERATION_WRITE_SPLIT_ARRAY",
    "OPERATION_WRITE_JOIN_ARRAY",
};

}  // namespace

PlanPreview::PlanPreview() : m_outer(g_active) { g_active = this; }

PlanPreview::~PlanPreview() { g_active = m_outer; }

PlanPreview* PlanPreview::Active() { return g_active; }

bool PlanPreview::Covers(const Common::string& operationName) {
  for (const char* name : kCovered) {
    if (operationName == name) return true;
  }
  return false;
}

void PlanPreview::Record(const Common::shared_ptr<Core::Device>& logicalDrive,
                         const Common::string& raidBefore, const Common::string& raidAfter,
                         uint16_t stripeBefore, uint16_t stripeAfter) {
  PlannedChange change;
  if (logicalDrive.Get() != nullptr) change.uniqueId = logicalDrive->GetUniqueId();
  change.raidBefore = raidBefore;
  change.raidAfter = raidAfter;
  change.stripeBefore = stripeBefore;
  change.stripeAfter = stripeAfter;
  m_changes.push_back(change);
}

}  // namespace Operations
