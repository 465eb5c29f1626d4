#pragma once

// The arrays of a controller or storage system, built from its logical-drive
// configuration: logical drives that share data drives form one array, and
// arrays that configuration operations created before any logical drive
// exists are carried over from the device's current children.

#include <cstdint>

#include "commands/DeviceInterfaces.h"
#include "commands/DriveMap.h"
#include "common/List.h"
#include "core/DeviceOperation.h"
#include "core/Filter.h"
#include "schema/Array.h"
#include "schema/Visitors.h"

// The host volume of one logical drive, as the array carries it to
// logical-drive discovery.
typedef LogicalDriveVolumeRecord _VolumeInfo;

// One array being assembled. Every map is sized for the controller the info
// was built for; copies are deep.
struct _ArrayInfo {
  // Maps for 32 logical and 128 physical drives.
  _ArrayInfo();
  explicit _ArrayInfo(BMICDevice& controller);

  LogicalDriveMap logicalDrives;
  PhysicalDriveMap dataDrives;
  PhysicalDriveMap transientDataDrives;
  PhysicalDriveMap spareDrives;
  PhysicalDriveMap activeSpareDrives;
  PhysicalDriveMap failedDrives;
  Common::list<_VolumeInfo> volumes;
  int32_t spareRebuildMode = 0;  // 0 dedicated, 1 roaming
  bool ioBypass = false;
};

typedef Common::list<_ArrayInfo> ArrayInfoList;

// Whether an array that configuration operations made and that holds no
// logical drive yet (it lives only in the tree, until its first logical
// drive is written) lives on at a read of its controller: while the
// controller still has each of its drives, data and spare, among the drives
// present (IDENTIFY CONTROLLER's). One that lost a drive goes at that read,
// and its other drives are free again: nothing of it reached the controller.
bool KeepsPendingArray(Schema::Array& array, const DriveMap& present);

// Merges the info into the first array of the list that shares a data drive
// with it: its maps are ORed in, a roaming mode wins, the I/O-bypass flag
// stays only when both have it. A carried-over info changes nothing there.
// Without such an array a copy is appended. Answers the array's position.
ArrayInfoList::iterator MergeArrayInfo(ArrayInfoList& arrays, const _ArrayInfo& info, bool carriedOver);

namespace Operations {

// Available on storage systems whose first path is usable and on local
// controllers that are healthy and not in HBA mode. A failed controller
// command ends the reading and is the result; nothing is published then, so
// the re-enumeration drops the device's arrays.
//
// A local controller's logical drive under parity initialisation is
// deconfigured (its configuration written back with no drives) only when the
// controller's information says that the controller does not support rapid
// parity initialisation; while that is not known the drive is kept and the
// reason logged. A storage system's logical drives are never deconfigured.
class DiscoverArray : public Core::DeviceOperation,
                      public Schema::VisitorStorageSystem,
                      public Schema::VisitorArrayController {
 public:
  DiscoverArray() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::StorageSystem& system) override;
  Core::OperationReturn Visit(Schema::ArrayController& controller) override;

 private:
  Core::OperationReturn BuildArrays(Core::Device& device, BMICDevice& transport, SELK_HANDLE handle,
                                    bool mayDeconfigure);

  Common::string pNameImpl() const override { return "OPERATION_DISCOVER_ARRAYS"; }
  int32_t pTypeImpl() const override { return TYPE_DISCOVER; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations

class DiscoverArrayFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override;
};
