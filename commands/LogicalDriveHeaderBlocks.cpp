/*
 * Runs the header-block routines for a Schema::LogicalDrive by first gathering its number, size
 * and extra parameter into one DriveValues, built anew from the drive on every call.
 */
#include "commands/LogicalDriveHeaderBlocks.h"

#include <cerrno>
#include <cstdlib>

#include "commands/HeaderBlockWipe.h"
#include "operations/create/DeviceLookup.h"
#include "schema/LogicalDrive.h"

namespace {

struct DriveValues {
  uint16_t number;
  uint32_t extraParameter;
  uint64_t useableBlocks;
};

// An unparsable or missing size reads as 0: no block is then addressed.
uint64_t ParseBlocks(const Common::string& text) {
  const char* begin = text.CStr();
  // strtoull by itself skips blanks and takes a sign, so "-1" would become the largest value;
  // demanding a leading digit refuses both.
  if (text.IsEmpty() || *begin < '0' || *begin > '9') return 0;
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(begin, &end, 10);
  return errno == 0 && end != nullptr && *end == '\0' ? value : 0;
}

DriveValues ValuesOf(Schema::LogicalDrive& drive) {
  DriveValues values{drive.GetDriveNumber(), 0, 0};
  if (drive.HasAttribute("ATTR_NAME_USEABLE_BLOCKS"))
    values.useableBlocks = ParseBlocks(drive.GetValueString("ATTR_NAME_USEABLE_BLOCKS"));
  if (drive.HasParent()) {
    Common::shared_ptr<Core::Device> controlling = FindControllingDevice(drive.GetParent());
    // The extra parameter is 1 only when the controlling device found through the parent is a
    // storage system; a drive without a parent or controlling device keeps 0.
    if (controlling.Get() != nullptr &&
        controlling->HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_STORAGE_SYSTEM"))
      values.extraParameter = 1;
  }
  return values;
}

}  // namespace

void DisableHeaderBlocks(Schema::LogicalDrive& drive) {
  const DriveValues values = ValuesOf(drive);
  WipeHBlkMarkers(drive, values.number, values.extraParameter, values.useableBlocks);
}

bool IsHeaderBlock(Schema::LogicalDrive& drive, uint32_t block) {
  const DriveValues values = ValuesOf(drive);
  return IsHeaderBlock(drive, values.number, values.extraParameter, values.useableBlocks, block);
}
