/*
 * Switches the boot mode of a tape drive with a single mode page and keeps the mode to one drive
 * of the tree. Enabling climbs from the drive's parent to the root device, performs the disable
 * operation on the devices below that offer it, and sends the drive its own page last. Each filter
 * offers its operation only in the opposite state, which is how the search for the disable
 * operation finds the drives whose mode is on.
 */
#include "operations/controller/TapeBootMode.h"

#include "commands/CommandReport.h"
#include "commands/ScsiCommands.h"
#include "core/DeviceFinder.h"
#include "core/WriteRun.h"
#include "schema/TapeDrive.h"

namespace {

constexpr char kMode[] = "ATTR_NAME_TAPEBOOT_MODE";
constexpr char kDisable[] = "OPERATION_WRITE_DISABLE_TAPEBOOT_MODE";

// Sends the mode page with the mode bit as given.
void SendTapeBootMode(Schema::TapeDrive& tape, bool on, Core::OperationReturn& result) {
  // Four zero bytes form the MODE SELECT (6) parameter header, with no block descriptor. The page
  // follows: code 0x3E, length 2, then two data bytes, of which the first carries the mode in bit
  // 0.
  const uint8_t list[8] = {0x00, 0x00, 0x00, 0x00, 0x3E, 0x02, uint8_t(on ? 0x01 : 0x00), 0x00};
  ModeSelect6 select(list, sizeof list);
  PerformScsiCommandAndReport(select, tape, result);
}

// Check 1 tests only that the attribute is there; check 2 wants the state
// the operation leaves.
Core::FilterReturn CheckMode(const Common::shared_ptr<Core::Device>& device, const char* wanted,
                             const char* otherwise) {
  Core::FilterReturn result;
  // A missing attribute is tested first, so that a drive without the feature is not reported as
  // merely being in the wrong state.
  if (!device->HasAttribute(kMode)) {
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_TAPEBOOT_NOT_SUPPORTED");
  } else if (!device->HasAttributeValue(kMode, wanted)) {
    result.SetUnavailable(otherwise);
  }
  return result;
}

class WriteEnableTapebootModeFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    return CheckMode(device, "ATTR_VALUE_TAPEBOOT_MODE_SUPPORTED_DISABLED",
                     "ATTR_VALUE_UNAVAILABLE_REASON_TAPEBOOT_IS_ENABLED");
  }
};

class WriteDisableTapebootModeFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    return CheckMode(device, "ATTR_VALUE_TAPEBOOT_MODE_SUPPORTED_ENABLED",
                     "ATTR_VALUE_UNAVAILABLE_REASON_TAPEBOOT_IS_DISABLED");
  }
};

}  // namespace

namespace Operations {

Core::OperationReturn WriteDisableTapebootMode::Visit(Schema::TapeDrive& tape) {
  Core::OperationReturn result;
  if (!Core::Apply(result)) return result;
  SendTapeBootMode(tape, false, result);
  return result;
}

Common::shared_ptr<Core::Filter> WriteDisableTapebootMode::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteDisableTapebootModeFilter());
}

Core::OperationReturn WriteEnableTapebootMode::Visit(Schema::TapeDrive& tape) {
  Core::OperationReturn result;
  // One tape drive boots: the others' mode goes off first, each a write of
  // its own.
  if (!Core::Apply(result)) return result;
  Core::DeviceFinder up(tape.GetParent());
  up.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_MOD_ROOT"));
  const Common::shared_ptr<Core::Device> root = up.FindFirst(Core::DeviceFinder::DIRECTION_UP);
  // Without a root there is no tree to search, and the drive's own mode is switched on directly.
  if (root.Get() != nullptr) {
    Core::DeviceFinder down(root);
    down.AddOperation(kDisable);
    Core::DeviceList others;
    down.Find(others, Core::DeviceFinder::DIRECTION_DOWN);
    for (Core::DeviceList::iterator it = others.Begin(); it != others.End() && result.IsSuccess(); ++it) {
      // The list was built before the first write, so the offer is tested again at each device's
      // turn. Each result replaces the last, and the loop ends at a failure, so that failure is
      // what the caller gets and this drive's page is not sent.
      if ((*it)->HasOperation(kDisable)) result = (*it)->Perform((*it)->GetOperation(kDisable));
    }
  }
  if (result.IsSuccess()) SendTapeBootMode(tape, true, result);
  return result;
}

Common::shared_ptr<Core::Filter> WriteEnableTapebootMode::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteEnableTapebootModeFilter());
}

}  // namespace Operations
