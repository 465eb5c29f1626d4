/*
 * Lists the logical drives of a controller and provides the refresh shared with other iterators.
 * Enumerate settles the kind to ask for at index 0, then goes through the remaining indexes; each
 * child found goes to Examine, which reads two records, asks Keep and stores the values already
 * formatted as text. The subclasses differ only in the kind they request and in their Keep.
 */
#include "selk/HandleIterators.h"

#include <cstdio>
#include <cstring>

#include "common/Convert.h"
#include "selk/Library.h"
#include "selk/RecordText.h"

namespace {

Common::string Decimal(uint8_t value) {
  // Room for the longest value, 255: three digits and the NUL.
  char text[4];
  std::snprintf(text, sizeof(text), "%u", value);
  return Common::string(text);
}

}  // namespace

void SelkHandleIterator::Refresh() {
  const uint32_t roots[] = {SELK_REFRESH_BIT | SELK_ROOT_HOST_CONTROLLERS,
                            SELK_REFRESH_BIT | SELK_ROOT_FIBRE_DEVICES};
  for (uint32_t root : roots) {
    SELK_HANDLE handle = nullptr;
    if (CacheOpenObject(nullptr, root, &handle, 0, nullptr) == SELK_STATUS_SUCCESS) {
      Selk::TheLibrary().CloseObject(handle);
    }
  }
}

LogicalDriveIterator::LogicalDriveIterator(SELK_HANDLE* controller) {
  // Runs while the base class is being built, so the Keep called is the one here, which accepts
  // every drive.
  Enumerate(controller, SELK_KIND_LOGICAL_DRIVE);
}

void LogicalDriveIterator::Enumerate(SELK_HANDLE* controller, uint32_t kind) {
  Refresh();
  if (Selk::TheLibrary().InitStatus() != SELK_STATUS_SUCCESS || controller == nullptr) {
    return;
  }
  // The first index decides the kind: a library without the local or remote
  // kinds falls back to all logical drives, which Keep then separates.
  uint32_t first = 0;
  // Each attempt asks for index 0 again. With an unsupported local kind, the first attempt
  // switches to all logical drives and the second examines the first child. Other failures repeat
  // the same question until the attempts run out.
  for (uint32_t attempt = 0; attempt < kMaxWalk; ++attempt) {
    SELK_HANDLE child = nullptr;
    first = CacheEnumObject(*controller, kind, 0, &child, nullptr, nullptr);
    if (first == SELK_STATUS_SUCCESS) {
      Examine(child);
      break;
    }
    if (first == SELK_STATUS_NO_MORE_OBJECTS) {
      return;
    }
    // The second condition lets the switch happen only once; the general kind has no further
    // fallback.
    if (first == SELK_STATUS_NOT_SUPPORTED && kind != SELK_KIND_LOGICAL_DRIVE) {
      kind = SELK_KIND_LOGICAL_DRIVE;
    }
  }
  if (first != SELK_STATUS_SUCCESS) {
    return;
  }
  // Starts at 1 because index 0 was examined above. A failing index is skipped and does not end
  // the walk.
  for (uint32_t index = 1; index < kMaxWalk; ++index) {
    SELK_HANDLE child = nullptr;
    const uint32_t status = CacheEnumObject(*controller, kind, index, &child, nullptr, nullptr);
    if (status == SELK_STATUS_NO_MORE_OBJECTS) {
      return;
    }
    if (status == SELK_STATUS_SUCCESS) {
      Examine(child);
    }
  }
}

bool LogicalDriveIterator::Keep(const _SELK_LOGICAL_DRIVE_INFO&) { return true; }

void LogicalDriveIterator::Examine(SELK_HANDLE child) {
  uint32_t number = 0;
  uint32_t length = sizeof(number);
  if (CacheGetObjectInfo(child, SELK_INFO_NUMBER, 0, &number, &length) != SELK_STATUS_SUCCESS) {
    return;
  }
  _SELK_LOGICAL_DRIVE_INFO record;
  std::memset(&record, 0, sizeof(record));
  // Set again, since the variable still holds the length for the number read before.
  length = sizeof(record);
  if (CacheGetObjectInfo(child, SELK_INFO_LOGICAL_DRIVE, 0, &record, &length) != SELK_STATUS_SUCCESS ||
      !Keep(record)) {
    return;
  }
  Add(child);
  _LOGICAL_DRIVE_INFO info;
  // Keeps the low 16 bits: 0x00010002 gives 2.
  info.volumeNumber = static_cast<uint16_t>(number & 0xFFFF);
  info.inUse = (record.flags & SELK_VOLUME_IN_USE) != 0;
  info.accessName = Selk::FieldText(record.accessName, sizeof(record.accessName));
  info.uniqueIdentifier = Selk::HexText(record.uniqueId, sizeof(record.uniqueId));
  // Takes the field at its full width, with any padding, whereas the access name goes through
  // FieldText.
  info.enclosureProductId = Common::string(record.enclosureProductId, sizeof(record.enclosureProductId));
  info.enclosureWwid = Selk::HexText(record.enclosureWwid, sizeof(record.enclosureWwid));
  info.busId = Decimal(record.busId);
  info.targetId = Decimal(record.targetId);
  info.lunId = Decimal(record.lunId);
  info.diskId = Decimal(record.diskId);
  info.remote = record.remote != 0;
  m_info.insert_or_assign(child, info);
}

LocalLogicalDriveIterator::LocalLogicalDriveIterator(SELK_HANDLE* controller)
    : LogicalDriveIterator(Deferred()) {
  Enumerate(controller, SELK_KIND_LOCAL_LOGICAL_DRIVE);
}

// Exact opposite of the remote iterator's test, so after a fallback a given record passes only one
// of the two.
bool LocalLogicalDriveIterator::Keep(const _SELK_LOGICAL_DRIVE_INFO& record) { return record.remote == 0; }

RemoteLogicalDriveIterator::RemoteLogicalDriveIterator(SELK_HANDLE* controller)
    : LogicalDriveIterator(Deferred()) {
  Enumerate(controller, SELK_KIND_REMOTE_LOGICAL_DRIVE);
}

bool RemoteLogicalDriveIterator::Keep(const _SELK_LOGICAL_DRIVE_INFO& record) { return record.remote != 0; }
