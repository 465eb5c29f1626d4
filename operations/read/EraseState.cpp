#include "operations/read/EraseState.h"

#include "common/Convert.h"
#include "operations/read/ReadSupport.h"

namespace Operations {

namespace {

const char* const kEraseStatusNames[] = {
    nullptr,
    "ATTR_VALUE_ERASE_STATUS_QUEUED_FOR_ERASE",
    "ATTR_VALUE_ERASE_STATUS_ERASING",
    "ATTR_VALUE_ERASE_STATUS_COMPLETED",
    "ATTR_VALUE_ERASE_STATUS_FAILED",
    "ATTR_VALUE_ERASE_STATUS_ABORTED",
};

}  // namespace

void PublishEraseState(Core::Device& drive, const DriveEraseState& erase) {
  drive.RemoveAttribute("ATTR_NAME_ERASE_STATUS");
  drive.RemoveAttribute("ATTR_NAME_ERASE_PATTERN");
  drive.RemoveAttribute("ATTR_NAME_ERASE_PERCENT_COMPLETE");
  if (!erase.Shows()) return;
  SetAttributeText(drive, "ATTR_NAME_ERASE_STATUS", kEraseStatusNames[erase.Status()]);
  if (erase.Status() != 1 && erase.Status() != 2) return;
  if (erase.Pattern() <= 3) {
    SetAttributeText(
        drive, "ATTR_NAME_ERASE_PATTERN",
        Common::string("ATTR_VALUE_ERASE_PATTERN_") + Common::ToString(uint8_t(erase.Pattern() + 1)));
  }
  SetAttributeText(drive, "ATTR_NAME_ERASE_PERCENT_COMPLETE", Common::ToString(erase.PercentComplete()));
}

}  // namespace Operations
