#pragma once

// Creating logical drives on an array (a configured array, or a pending one
// that the first logical drive makes real), and the SSD cache drive variant
// that pairs a new hidden drive on the caching array with a data drive.
// Sizes are 512-byte blocks.

#include <cstdint>

#include "commands/ControllerStructures.h"
#include "commands/DeviceInterfaces.h"
#include "commands/DriveMap.h"
#include "common/CopyPtr.h"
#include "common/List.h"
#include "common/SharedPtr.h"
#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "core/Filter.h"
#include "schema/Visitors.h"

// Whether a logical drive can be made on the array: array type (data, or
// caching with cachingArray), controller status and mode, array status, free
// space and offset limits, the logical-drive count (unless skipCountCheck)
// and the encryption lockout.
class FilterCreateLogicalDrive : public Core::Filter {
 public:
  FilterCreateLogicalDrive(bool cachingArray, bool skipCountCheck)
      : m_cachingArray(cachingArray), m_skipCountCheck(skipCountCheck) {}

 protected:
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override;

 private:
  bool m_cachingArray;
  bool m_skipCountCheck;
};

// On the size argument of the creation and extend trees, beside its
// "ATTR_NAME_MAXIMUM_VALUE": why the maximum is what it is. The controller's
// limit (4,294,967,295 blocks without large logical drive support) when the
// free space would hold more, otherwise the free space at the level.
inline constexpr char kMaximumReason[] = "ATTR_NAME_MAXIMUM_VALUE_REASON";
inline constexpr char kMaximumByFreeSpace[] = "ATTR_VALUE_MAXIMUM_VALUE_REASON_FREE_SPACE";
inline constexpr char kMaximumByController[] = "ATTR_VALUE_MAXIMUM_VALUE_REASON_CONTROLLER_LIMIT";

// The RAID class of the controlling device's capability table (levels with
// their stripe sizes); empty when there is none. While a pass keeps its memos
// (core/PassMemo.h) callers share one table: read it, never change it.
Common::shared_ptr<Core::Capability> ControllerRaidTable(const Common::shared_ptr<Core::Device>& controlling);

// The planning rules of one request, kept apart from the commands.
namespace LogicalDrivePlan {

// The lowest numbers not used by the drives (ascending by number), count of
// them.
Common::list<uint16_t> FreeNumbers(const Common::list<uint16_t>& used, uint16_t count);

struct VolumeRequest {
  uint8_t sectors = 32;  // 0: not given (32)
  uint64_t blocks = 0;   // total, or per volume
  bool perVolume = false;
  uint16_t count = 1;
  uint16_t maxVolumes = 32;
  uint16_t configured = 0;  // logical drives on the controller
  uint64_t maximum = 0;     // largest size the free space allows
};

// Checks the volume count and size; on success writes the geometry and the
// size into the block. On failure answers false with the reason key.
bool PlanVolumes(_LOGICAL_DRIVE_CONFIG& block, VolumeRequest request, uint16_t& count, const char*& reason);
// The size of each volume of the request, in blocks (count: the volumes).
uint64_t VolumeBlocks(const VolumeRequest& request, uint16_t count);
// The blocks a logical drive of `usableBlocks` takes of each of its data
// drives, striped `stripe` blocks at a time over `dataDrives` of them, as
// the controller lays it out; 0 when either is 0.
uint64_t StripedBlocksPerDrive(uint64_t usableBlocks, uint16_t stripe, uint16_t dataDrives);

// Raises offset to the next multiple of the alignment (bytes; below one block
// counts as one block) and tells whether one more volume of blocksPerDrive on
// the data drives still fits in the free space from start on.
bool AlignNextDataOffset(uint64_t& offset, uint64_t start, uint64_t freeBlocks, uint16_t dataDrives,
                         uint64_t blocksPerDrive, uint32_t alignmentBytes);

// log2(alignment bytes) - 9: 512 gives 0, 1 MiB gives 11.
uint8_t AlignmentExponent(uint32_t alignmentBytes);

// Writes the fault-tolerance fields of the level (n data drives of the array,
// g parity groups).
void ApplyRaidLevel(_LOGICAL_DRIVE_CONFIG& block, const Common::string& raid, uint16_t n, uint8_t g);

// The free blocks less the alignment reserve, 0 when the reserve is not
// below them.
uint64_t UsableFreeBlocks(uint64_t freeBlocks, uint64_t alignmentBlocks);

}  // namespace LogicalDrivePlan

namespace Operations {

class WriteCreateLogicalDrive : public Schema::VisitorArray,
                                public Core::DeviceOperation,
                                public Core::CapabilityPublisher {
 public:
  WriteCreateLogicalDrive() : Core::DeviceOperation(7) {}
  // On success the result carries "ATTR_NAME_DRIVE_NUMBER" of the last drive
  // made. Drives written before a later step fails are deleted again; a
  // deletion that fails is reported with "ATTR_NAME_OPERATION_EXTENDED_INFO"
  // = "ATTR_VALUE_OPERATION_EXTENDED_INFO_UNDO_FAILED".
  Core::OperationReturn Visit(Schema::Array& array) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 protected:
  bool m_caching = false;
  bool m_primaryLunFromArgument = false;
  uint16_t m_primaryLun = 0;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_CREATE_LOGICAL_DRIVE"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Reread RereadAfter(const Common::shared_ptr<Core::Device>& device) const override;
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;

  bool CheckArguments(Schema::Array& array, const Common::shared_ptr<Core::Device>& controlling,
                      Core::OperationReturn& result);
  bool ResolvePrimary(const Common::shared_ptr<Core::Device>& controller, uint16_t& primary,
                      Core::OperationReturn& result);
  void PrepareBlock(Schema::Array& array, const Common::shared_ptr<Core::Device>& controlling,
                    const Common::shared_ptr<Core::Device>& controller,
                    Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& block, Common::string& raid, uint64_t& offset,
                    uint32_t& alignment, bool& offsetMoved);
  uint64_t ComputeMaximumLogicalDriveBlocks(Schema::Array& array,
                                            const Common::shared_ptr<Core::Device>& controller,
                                            const Common::string& raid);
  bool IsRapidParityInitializationAvailable(Schema::Array& array,
                                            const Common::shared_ptr<Core::Device>& controller);
  void SetLogicalDriveAccelerator(Schema::Array& array, uint16_t number, Core::OperationReturn& result);
  // The logical drive a cache drive's pair caches (numbered primary), as
  // commands reach it; null when the controlling device has none.
  static BMICDevice* PrimaryInterface(Schema::Array& array, uint16_t primary);
  bool CreateSsdCacheLun(Schema::Array& array, BMICDevice& primaryInterface, uint16_t primary,
                         uint16_t cacheLun, Core::OperationReturn& result);
  void ReenumerateNewLogicalDrives(Schema::Array& array, const DriveMap& made);
};

class WriteCreateCachingLogicalDrive : public WriteCreateLogicalDrive, public Schema::VisitorLogicalDrive {
 public:
  WriteCreateCachingLogicalDrive() { m_caching = true; }
  // On the caching array: the data drive is named by
  // "ATTR_NAME_PRIMARY_LUN_TO_CACHE".
  Core::OperationReturn Visit(Schema::Array& array) override;
  // On the data drive to cache: the cache drive goes onto the caching array
  // of the same controlling device.
  Core::OperationReturn Visit(Schema::LogicalDrive& drive) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_CREATE_CACHING_LOGICAL_DRIVE"; }
  // The whole top-level device, as for most writes.
  Reread RereadAfter(const Common::shared_ptr<Core::Device>&) const override { return Reread(); }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations

// Free functions of the planning shared with the argument tree.
bool CarriesSpareDrives(const Common::shared_ptr<Core::Device>& controller,
                        const _LOGICAL_DRIVE_CONFIG& block);
bool IsAcceleratedIoPath(Core::Device& array);
bool HasRapidParityInitialization(const _LOGICAL_DRIVE_CONFIG& block);
