/*
 * Both functions read the drive's number, size and extra parameter anew through ValuesOf on each
 * call and pass them on to the header-block command functions. Nothing is kept between calls, so a
 * changed attribute or parent shows in the next one.
 */
#include "schema/LogicalDriveHeaderBlocks.h"

#include "commands/HeaderBlockWipe.h"
#include "core/DeviceLookup.h"
#include "schema/LogicalDrive.h"

namespace {

struct DriveValues {
  uint16_t number;
  uint32_t extraParameter;
  std::optional<uint64_t> useableBlocks;
};

DriveValues ValuesOf(Schema::LogicalDrive& drive) {
  DriveValues values{drive.GetDriveNumber(), 0, std::nullopt};
  if (drive.HasAttribute("ATTR_NAME_USEABLE_BLOCKS"))
    values.useableBlocks = ParseBlockCount(drive.GetValueString("ATTR_NAME_USEABLE_BLOCKS").CStr());
  // A drive without a parent, or under any other type of controlling device, keeps extra parameter
  // 0.
  if (drive.HasParent()) {
    Common::shared_ptr<Core::Device> controlling = FindControllingDevice(drive.GetParent());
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
  // The five-argument overload does the reading, so this is no recursion.
  return IsHeaderBlock(drive, values.number, values.extraParameter, values.useableBlocks, block);
}
