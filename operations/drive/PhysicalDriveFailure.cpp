/*
 * Builds a zeroed 512-byte block that names one physical drive, raises the cannot-undo question,
 * and sends the fail command only when Core::Apply answers true.
 */
#include "operations/drive/PhysicalDriveFailure.h"

#include <cstring>

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "core/DeviceLookup.h"
#include "core/WritePlan.h"
#include "core/WriteRun.h"
#include "operations/drive/DriveFilters.h"
#include "schema/ControllerFeatureFilters.h"
#include "schema/PhysicalDrive.h"

namespace {

class WriteFailPhysicalDriveFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    return FilterIsVirtualStateCacheEmpty().Apply(device);
  }
};

}  // namespace

namespace Operations {

Core::OperationReturn WriteFailPhysicalDrive::Visit(Schema::PhysicalDrive& drive) {
  Core::OperationReturn result;
  const Common::shared_ptr<Core::Device> controller = FindControllingDevice(drive.GetParent());
  // Device number 5 goes out as 133, or as plain 5 when the controller passes the SAS feature
  // filter. The controller is looked up from the drive's parent, not from the drive itself.
  uint16_t number = uint16_t(drive.GetDeviceNumber() + 128);
  if (FilterSASControllerFeatures().Apply(controller).IsAvailable()) number = drive.GetDeviceNumber();
  ControllerBlock<512> block{};
  // wPhysicalDrive; the command puts it in wire order.
  std::memcpy(block.bytes, &number, sizeof number);
  // Has to come before Core::Apply, because the command goes out as soon as that returns true.
  Core::PlanAsk("STR_WARNING_CANNOT_UNDO", &drive);
  if (!Core::Apply(result)) return result;
  SetControllerCommand<FailPhysicalDriveTrait> fail(block, 0, 0);
  PerformBmicCommandAndReport(fail, drive, result);
  return result;
}

Common::shared_ptr<Core::Filter> WriteFailPhysicalDrive::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteFailPhysicalDriveFilter());
}

}  // namespace Operations
