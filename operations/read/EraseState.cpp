/*
 * Turns a controller's erase-progress block into the erase attributes of one drive.
 * ReadDriveEraseState takes the block's layout from the reply memo, or reads the block and leaves
 * its layout there, and picks out the drive's word; PublishEraseState then writes what that word
 * shows. Physical and logical drives of a controller share one kept layout.
 */
#include "operations/read/EraseState.h"

#include <memory>

#include "commands/ControllerCommand.h"
#include "commands/ControllerDriveMaps.h"
#include "commands/ControllerTraits.h"
#include "common/Convert.h"
#include "discovery/PhysicalDriveDiscovery.h"
#include "operations/read/ReadSupport.h"
#include "selk/ReplyMemo.h"

namespace Operations {

namespace {

// Indexed by status codes 1-5. The null at 0 is not reached, because EraseStatusName asks Shows()
// first.
const char* const kEraseStatusNames[] = {
    nullptr,
    "ATTR_VALUE_ERASE_STATUS_QUEUED_FOR_ERASE",
    "ATTR_VALUE_ERASE_STATUS_ERASING",
    "ATTR_VALUE_ERASE_STATUS_COMPLETED",
    "ATTR_VALUE_ERASE_STATUS_FAILED",
    "ATTR_VALUE_ERASE_STATUS_ABORTED",
};

// A controller's erase-state block laid out as its word arrays.
struct KeptEraseWords : SelkCache::ReplyMemoEntry {
  KeptEraseWords(BMICDevice& bmic, const Common::copy_ptr<_ERASE_STATE>& block)
      : physical(bmic, block), logical(bmic, block) {}
  // The drive limits in force when the arrays were laid out; both stay 0 until ReadDriveEraseState
  // fills them in.
  uint16_t maxPhysical = 0;
  uint16_t maxLogical = 0;
  PhysicalEraseWords physical;
  LogicalEraseWords logical;
};

// Only the address matters, as the key of the memo entry.
const char kKeptEraseWordsTag = 0;

DriveEraseState StateOf(KeptEraseWords& words, uint16_t number, bool logical) {
  DriveEraseState state;
  const uint8_t* entry = logical ? words.logical.EntryAddress(number) : words.physical.EntryAddress(number);
  // Without an entry reported stays false, so Shows() is false whatever the word.
  if (entry == nullptr) return state;
  state.reported = true;
  // Low byte first: bytes 0x42, 0x32 give 0x3242, which is status 2 (erasing), pattern code 2 and
  // 50 percent.
  state.word = uint16_t(entry[0] | uint16_t(entry[1]) << 8);
  return state;
}

}  // namespace

DriveEraseState ReadDriveEraseState(BMICDevice& bmic, uint16_t number, bool logical) {
  const SELK_HANDLE handle = CommandHandle(bmic);
  SelkCache::ReplyMemo memo(handle);
  KeptEraseWords* kept = memo.Find<KeptEraseWords>(&kKeptEraseWordsTag);
  // A layout made under other drive limits is not used; the block is then read again.
  if (kept != nullptr && kept->maxPhysical == bmic.GetMaxPhysicalDrives() &&
      kept->maxLogical == bmic.GetMaxLogicalDrives()) {
    return StateOf(*kept, number, logical);
  }
  SenseControllerCommand<SenseDriveEraseProgressTrait> sense(0, 0);
  // A failure is not kept, so the next drive asks the controller again.
  if (!sense.Perform(bmic)) return DriveEraseState();
  auto made = std::make_unique<KeptEraseWords>(bmic, sense.WholeBlock());
  made->maxPhysical = bmic.GetMaxPhysicalDrives();
  made->maxLogical = bmic.GetMaxLogicalDrives();
  // Taken before the move below, which leaves made empty.
  const DriveEraseState state = StateOf(*made, number, logical);
  memo.Store(&kKeptEraseWordsTag, std::move(made));
  return state;
}

const char* EraseStatusName(const DriveEraseState& erase) {
  return erase.Shows() ? kEraseStatusNames[erase.Status()] : "";
}

void PublishEraseState(Core::Device& drive, const DriveEraseState& erase) {
  drive.RemoveAttribute("ATTR_NAME_ERASE_STATUS");
  drive.RemoveAttribute("ATTR_NAME_ERASE_PATTERN");
  drive.RemoveAttribute("ATTR_NAME_ERASE_PERCENT_COMPLETE");
  if (!erase.Shows()) return;
  SetAttributeText(drive, "ATTR_NAME_ERASE_STATUS", EraseStatusName(erase));
  if (erase.Status() != 1 && erase.Status() != 2) return;
  if (erase.Pattern() <= 3) {
    SetAttributeText(
        drive, "ATTR_NAME_ERASE_PATTERN",
        Common::string("ATTR_VALUE_ERASE_PATTERN_") + Common::ToString(uint8_t(erase.Pattern() + 1)));
  }
  SetAttributeText(drive, "ATTR_NAME_ERASE_PERCENT_COMPLETE", Common::ToString(erase.PercentComplete()));
}

}  // namespace Operations
