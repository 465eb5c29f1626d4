/*
 * Turns the library's extent objects under a logical drive's volume into DiskExtent children. The
 * visit first makes the library refresh its view, then walks the extents by index, reads each
 * record and publishes it in blocks. A failed call skips that one extent and the walk goes on.
 */
#include "discovery/DiskExtentDiscovery.h"

#include <cstring>

#include "discovery/DiscoveryText.h"
#include "schema/DiskExtent.h"
#include "schema/LogicalDrive.h"
#include "selk/CallCache.h"
#include "selk/Library.h"
#include "tables/Selk.h"

namespace {

constexpr uint32_t kBlockSize = 512;

// The library refreshes its view when these roots are opened with the
// refresh bit (the call cache passes it on once per kind).
void RefreshLibrary() {
  const uint32_t roots[] = {SELK_REFRESH_BIT | SELK_ROOT_HOST_CONTROLLERS,
                            SELK_REFRESH_BIT | SELK_ROOT_FIBRE_DEVICES};
  for (uint32_t root : roots) {
    SELK_HANDLE handle = nullptr;
    // The open is made only for its refresh effect, so the handle is closed at once and a failure
    // is ignored.
    if (CacheOpenObject(nullptr, root, &handle, 0, nullptr) == SELK_STATUS_SUCCESS) {
      Selk::TheLibrary().CloseObject(handle);
    }
  }
}

}  // namespace

namespace Operations {

Core::OperationReturn DiscoverDiskExtent::Visit(Schema::LogicalDrive& logicalDrive) {
  Core::OperationReturn result;
  RefreshLibrary();
  ConcreteSCSIDevice& transport = logicalDrive;
  const SELK_HANDLE volume = transport.GetHandle();
  for (uint32_t index = 0; index < kMaxExtents; ++index) {
    SELK_HANDLE extent = nullptr;
    const uint32_t status = CacheEnumObject(volume, SELK_KIND_DISK_EXTENT, index, &extent, nullptr, nullptr);
    if (status == SELK_STATUS_NO_MORE_OBJECTS) {
      break;
    }
    if (status != SELK_STATUS_SUCCESS) {
      // Only the end-of-list status stops the walk; after another failure the next index may still
      // succeed, and kMaxExtents bounds the loop.
      continue;
    }
    _SELK_DISK_EXTENT_INFO record;
    std::memset(&record, 0, sizeof(record));
    // Preset so that a library which leaves this field unwritten still has its mount point read;
    // the zeroed record then gives an empty text if that was not filled either.
    record.mountPointValid = 1;
    uint32_t length = sizeof(record);
    if (CacheGetObjectInfo(extent, SELK_INFO_DISK_EXTENT, 0, &record, &length) != SELK_STATUS_SUCCESS) {
      continue;
    }
    const Common::string mountPoint =
        record.mountPointValid == 1
            ? Discovery::ReadField(reinterpret_cast<const uint8_t*>(record.mountPoint),
                                   sizeof(record.mountPoint), 0, sizeof(record.mountPoint))
            : Common::string();
    // Integer division drops a partial block: a start of 1048576 bytes gives block 2048, and a
    // length of 1000 bytes gives 1.
    Discovery::PublishChild(logicalDrive,
                            new Schema::DiskExtent(record.extentNumber, record.startBytes / kBlockSize,
                                                   record.lengthBytes / kBlockSize, mountPoint));
  }
  return result;
}

}  // namespace Operations
