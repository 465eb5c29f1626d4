/*
 * Enters the results of an array transformation into the current write plan: changed attributes,
 * ended spare roles and a logical drive absorbed by another. A drive can be a spare of several
 * arrays, so a released spare takes two steps: its role in the given array is entered as ended,
 * then the plan is read back for roles in the other arrays. Calls for several arrays thus build on
 * one another through the plan.
 */
#include "operations/transform/PlanRecords.h"

#include <string>

#include "core/DeviceLookup.h"
#include "core/WritePlan.h"
#include "core/WriteRun.h"
#include "operations/transform/ArrayReshapeSupport.h"
#include "schema/Array.h"
#include "schema/PhysicalDrive.h"

namespace Operations {

namespace {

constexpr char kSpare[] = "ATTR_VALUE_DRIVE_TYPE_SPARE";

Common::string Decimal(uint64_t value) { return Common::string(std::to_string(value).c_str()); }

// Whether the plan ends every spare role of the drive among the arrays of
// the controller.
bool SpareOfNoArrayAfter(const Common::shared_ptr<Core::Device>& controller, size_t number,
                         const Common::string& drive) {
  // Must not be null here: RecordReleasedSpares returns before this call when no plan is current.
  const Core::WritePlan* plan = Core::CurrentWritePlan();
  for (auto child = controller->ChildrenBegin(); child != controller->ChildrenEnd(); ++child) {
    Schema::Array* array = dynamic_cast<Schema::Array*>(child->Get());
    // The array's own map still shows the drive as a spare during planning, so whether the role
    // ends can only be read from the plan.
    if (array == nullptr || !array->GetSpareDriveMap().Test(number)) continue;
    bool ends = false;
    for (const Core::PlanEffect* role : plan->Of(Core::PlanEffect::Kind::kRole))
      ends = ends || (role->device == drive && role->other == array->GetUniqueId() && role->before == kSpare &&
                      role->after.IsEmpty());
    if (!ends) return false;
  }
  return true;
}

}  // namespace

void RecordPlannedChange(const Common::shared_ptr<Core::Device>& logicalDrive,
                         const Common::string& raidBefore, const Common::string& raidAfter,
                         uint16_t stripeBefore, uint16_t stripeAfter, bool relaid) {
  if (logicalDrive.Get() == nullptr) return;
  Core::PlanChange(*logicalDrive, "ATTR_NAME_RAID", raidBefore, raidAfter);
  Core::PlanChange(*logicalDrive, "ATTR_NAME_STRIPE_SIZE", Decimal(stripeBefore), Decimal(stripeAfter));
  if (relaid) Core::PlanRelaid(*logicalDrive);
}

void RecordReleasedSpares(const Common::shared_ptr<Core::Device>& array, const DriveMap& stays) {
  Schema::Array* held = dynamic_cast<Schema::Array*>(array.Get());
  if (Core::CurrentWritePlan() == nullptr || held == nullptr) return;
  const DriveMap& spares = held->GetSpareDriveMap();
  const Common::shared_ptr<Core::Device> controller = FindControllingDevice(array);
  const Core::DeviceList drives = Reshape::PhysicalDrives(controller);
  for (Core::DeviceList::const_iterator it = drives.Begin(); it != drives.End(); ++it) {
    Schema::PhysicalDrive* drive = dynamic_cast<Schema::PhysicalDrive*>(it->Get());
    if (drive == nullptr) continue;
    const size_t number = drive->GetDeviceNumber();
    // With spares 4 and 5 and `stays` holding 5, only drive 4 is released.
    if (!spares.Test(number) || stays.Test(number)) continue;
    // Has to come before the check below, which looks for this very entry among the plan's roles.
    Core::PlanRole(*drive, held->GetUniqueId(), kSpare, Common::string());
    if (SpareOfNoArrayAfter(controller, number, drive->GetUniqueId()))
      Core::PlanChangeTo(*drive, "ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED");
  }
}

void RecordJoin(const Common::shared_ptr<Core::Device>& kept,
                const Common::shared_ptr<Core::Device>& consumed) {
  if (kept.Get() == nullptr || consumed.Get() == nullptr) return;
  Core::PlanAbsorbs(*kept, *consumed);
  Core::PlanGoes(*consumed, true);
}

}  // namespace Operations
