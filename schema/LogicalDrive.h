#pragma once

#include <cstdint>

#include "common/Allocator.h"
#include "common/CloneableInherit.h"
#include "common/String.h"
#include "core/DeviceComposite.h"
#include "core/OperationRegistry.h"
#include "schema/Visitors.h"
#include "selk/Transports.h"

namespace Schema {

// One logical drive of a controller or storage system, under the array that
// holds its data. Its identity is its drive number, unique per controller, so
// its id hangs on the controlling device, not on the array. Controller
// commands travel up to the controller; SCSI commands go to its own volume.
class LogicalDrive
    : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>, LogicalDrive>,
      public BMICForwardDevice,
      public ConcreteSCSIDevice,
      public DeviceOperationRegistry<LogicalDrive>,
      public Common::LocalStaticAllocator<LogicalDrive, 33, 8> {
 public:
  // Publishes the type, the drive number, the four volume ids (empty texts
  // too), the in-use value and, when not empty, the access name.
  LogicalDrive(uint16_t logicalDriveNumber, const Common::string& busId, const Common::string& targetId,
               const Common::string& lunId, const Common::string& diskId, SELK_HANDLE volumeHandle,
               bool inUseByOS, const Common::string& accessName);
  LogicalDrive(const LogicalDrive& other);
  ~LogicalDrive() override;

  // "ATTR_NAME_DRIVE_NUMBER" read as an unsigned 16-bit number.
  uint16_t GetDriveNumber() const;
  bool IsDriveInUseByOS() const;
  // Appends a value to the list-valued "ATTR_NAME_STATE" (no deduplication).
  void AddState(const Common::string& value);
  // Dissolves the drive's SSD caching pair: for a primary LUN the destroy goes
  // to its cache LUN's number, for a cache LUN to its own; nothing is sent for
  // any other drive. Destroy type 2 when forced, 3 (safe) when not. True when
  // the drive is a primary LUN. outcome: the destroy's result, a success when
  // nothing was sent.
  bool DestroySSDCache(bool forced, Core::OperationReturn& outcome);
  bool DestroySSDCache(bool forced);
  // False for the statuses under which the drive's data cannot be read.
  bool IsDataAccessible() const;

  // A logical drive (by type text) with the same drive number text.
  bool IsSameDevice(const Core::Device& other) const override;
  Core::OperationReturn Accept(Core::VisitorDevice& visitor) override;

 private:
  Common::string pUniqueIdImpl() override;
};

}  // namespace Schema
