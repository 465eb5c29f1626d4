/*
 * Gathers what a transformation would do, so that it can be shown as a plan. An object makes
 * itself the active preview of its thread while it exists; code that is about to send changes can
 * ask for it through Active and record logical drive changes, released spares and joins in it.
 * Covers names the operations that take part.
 */
#include "operations/transform/PlanPreview.h"

#include "core/DeviceLookup.h"
#include "operations/transform/ArrayReshapeSupport.h"
#include "schema/Array.h"
#include "schema/PhysicalDrive.h"

namespace Operations {

namespace {

// One pointer per thread, so a preview on one thread is not seen by work on another.
thread_local PlanPreview* g_active = nullptr;

Common::string IdOf(const Common::shared_ptr<Core::Device>& device) {
  return device.Get() != nullptr ? device->GetUniqueId() : Common::string();
}

// The operations whose preview answers with their plan: the
// transformations, which lay logical drives out again. Each records it
// where it would send: the array model's commit, or the join/split
// commands.
const char* const kCovered[] = {
    "OPERATION_WRITE_EXPAND_ARRAY",         "OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE",
    "OPERATION_WRITE_HEAL_ARRAY",           "OPERATION_WRITE_MOVE_ARRAY",
    "OPERATION_WRITE_SHRINK_ARRAY",         "OPERATION_WRITE_SPLIT_ARRAY",
    "OPERATION_WRITE_JOIN_ARRAY",           "OPERATION_WRITE_REPLACE_ARRAY",
    "OPERATION_WRITE_EXTEND_LOGICAL_DRIVE", "OPERATION_WRITE_MOVE_LOGICAL_DRIVE",
    "OPERATION_WRITE_MIRROR_ARRAY",         "OPERATION_WRITE_REMOVE_ARRAY_GAPS",
    "OPERATION_WRITE_ALIGN_LOGICAL_DRIVES",
};

}  // namespace

// Remembers the preview that was active before, so previews can be nested.
PlanPreview::PlanPreview() : m_outer(g_active) { g_active = this; }

// Puts the outer preview back. Nested previews must end in reverse order of their creation, or the
// pointer would name one that is already gone.
PlanPreview::~PlanPreview() { g_active = m_outer; }

PlanPreview* PlanPreview::Active() { return g_active; }

bool PlanPreview::Covers(const Common::string& operationName) {
  for (const char* name : kCovered) {
    if (operationName == name) return true;
  }
  return false;
}

// Adds one entry per call without looking for earlier ones. A null logical drive is allowed and
// leaves the id unset.
void PlanPreview::Record(const Common::shared_ptr<Core::Device>& logicalDrive,
                         const Common::string& raidBefore, const Common::string& raidAfter,
                         uint16_t stripeBefore, uint16_t stripeAfter, bool relaid) {
  PlannedChange change;
  if (logicalDrive.Get() != nullptr) change.uniqueId = logicalDrive->GetUniqueId();
  change.raidBefore = raidBefore;
  change.raidAfter = raidAfter;
  change.stripeBefore = stripeBefore;
  change.stripeAfter = stripeAfter;
  change.relaid = relaid;
  m_changes.push_back(change);
}

void PlanPreview::RecordReleasedSpares(const Common::shared_ptr<Core::Device>& array, const DriveMap& stays) {
  Schema::Array* held = dynamic_cast<Schema::Array*>(array.Get());
  if (held == nullptr) return;
  const DriveMap& spares = held->GetSpareDriveMap();
  const Core::DeviceList drives = Reshape::PhysicalDrives(FindControllingDevice(array));
  for (Core::DeviceList::const_iterator it = drives.Begin(); it != drives.End(); ++it) {
    Schema::PhysicalDrive* drive = dynamic_cast<Schema::PhysicalDrive*>(it->Get());
    if (drive == nullptr) continue;
    const size_t number = drive->GetDeviceNumber();
    // Only spares that do not stay are released: with spares 4 and 5 and a stays map holding 5,
    // drive 4 alone is recorded.
    if (!spares.Test(number) || stays.Test(number)) continue;
    ReleasedSpare released;
    released.uniqueId = IdOf(*it);
    released.arrayId = IdOf(array);
    bool seen = false;
    // Recording the same plan again adds nothing. The pair of drive and array is compared, so a
    // spare shared by two arrays is entered once for each.
    for (const ReleasedSpare& earlier : m_released)
      seen = seen || (earlier.uniqueId == released.uniqueId && earlier.arrayId == released.arrayId);
    if (!seen) m_released.push_back(released);
  }
}

// Either device may be null; its id is then an empty string.
void PlanPreview::RecordJoin(const Common::shared_ptr<Core::Device>& kept,
                             const Common::shared_ptr<Core::Device>& consumed) {
  PlannedJoin join;
  join.kept = IdOf(kept);
  join.consumed = IdOf(consumed);
  m_joins.push_back(join);
}

}  // namespace Operations
