#include "operations/transform/PlanRecords.h"

#include "core/DeviceLookup.h"
#include "core/WriteRun.h"
#include "operations/transform/ArrayReshapeSupport.h"
#include "schema/Array.h"
#include "schema/PhysicalDrive.h"

namespace Operations {

namespace {

Common::string IdOf(const Common::shared_ptr<Core::Device>& device) {
  return device.Get() != nullptr ? device->GetUniqueId() : Common::string();
}

}  // namespace

void RecordPlannedChange(const Common::shared_ptr<Core::Device>& logicalDrive,
                         const Common::string& raidBefore, const Common::string& raidAfter,
                         uint16_t stripeBefore, uint16_t stripeAfter, bool relaid) {
  Core::WritePlan* plan = Core::CurrentWritePlan();
  if (plan == nullptr) return;
  Core::PlannedChange change;
  change.uniqueId = IdOf(logicalDrive);
  change.raidBefore = raidBefore;
  change.raidAfter = raidAfter;
  change.stripeBefore = stripeBefore;
  change.stripeAfter = stripeAfter;
  change.relaid = relaid;
  plan->changes.push_back(change);
}

void RecordReleasedSpares(const Common::shared_ptr<Core::Device>& array, const DriveMap& stays) {
  Core::WritePlan* plan = Core::CurrentWritePlan();
  Schema::Array* held = dynamic_cast<Schema::Array*>(array.Get());
  if (plan == nullptr || held == nullptr) return;
  const DriveMap& spares = held->GetSpareDriveMap();
  const Core::DeviceList drives = Reshape::PhysicalDrives(FindControllingDevice(array));
  for (Core::DeviceList::const_iterator it = drives.Begin(); it != drives.End(); ++it) {
    Schema::PhysicalDrive* drive = dynamic_cast<Schema::PhysicalDrive*>(it->Get());
    if (drive == nullptr) continue;
    const size_t number = drive->GetDeviceNumber();
    if (!spares.Test(number) || stays.Test(number)) continue;
    Core::ReleasedSpare released;
    released.uniqueId = IdOf(*it);
    released.arrayId = IdOf(array);
    bool seen = false;
    for (const Core::ReleasedSpare& earlier : plan->released) seen = seen || earlier == released;
    if (!seen) plan->released.push_back(released);
  }
}

void RecordJoin(const Common::shared_ptr<Core::Device>& kept,
                const Common::shared_ptr<Core::Device>& consumed) {
  Core::WritePlan* plan = Core::CurrentWritePlan();
  if (plan == nullptr) return;
  Core::PlannedJoin join;
  join.kept = IdOf(kept);
  join.consumed = IdOf(consumed);
  plan->joins.push_back(join);
}

}  // namespace Operations
