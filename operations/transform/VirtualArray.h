#pragma once

// The planning model of one array: its drive sets and block counts and one
// model per logical drive, each with the geometry the controller has now
// (current) and the geometry a transformation plans (planned). Operations
// that move or resize logical drives take a model (VirtualArray::Get), run
// one planning method, commit the changed logical drives to the controller in
// an order that never overlaps a neighbour's extent, and release the model.
// Planning only computes; a plan the model cannot hold (no data drives, a
// stripe size of 0, parity groups that do not divide) is refused and fails
// the commit with nothing sent. Used from the request thread only.

#include <cstdint>
#include <vector>

#include "commands/ControllerStructures.h"
#include "commands/DeviceInterfaces.h"
#include "commands/DriveMap.h"
#include "common/CopyPtr.h"
#include "common/List.h"
#include "common/SharedPtr.h"
#include "common/String.h"
#include "core/Device.h"
#include "core/OperationReturn.h"

// One copy of a logical drive's geometry. Sizes in blocks of the block size;
// the alignment in bytes.
struct LogicalDriveGeometry {
  LogicalDriveGeometry() : dataDrives(size_t(128)) {}

  uint8_t parityGroups = 0;
  uint16_t blockSize = 0;
  uint64_t blocksPerDrive = 0;
  uint64_t dataOffset = 0;
  uint8_t drivesForFaultTolerance = 0;
  uint16_t stripe = 0;
  uint64_t usableBlocks = 0;
  uint32_t alignment = 0;
  Common::string raid;
  PhysicalDriveMap dataDrives;
  Common::string parityShift;
  Common::string parityDistribution;
  bool ioBypass = false;
};

class VirtualLogicalDrive {
 public:
  // An empty model (no device), for building plans by hand.
  VirtualLogicalDrive();
  // Both copies as the device's attributes give them.
  explicit VirtualLogicalDrive(const Common::shared_ptr<Core::Device>& logicalDrive);

  // ORs the drives into both data-drive maps (a model taken to another
  // array) and sets the physical drive count.
  void MergeDriveMap(const DriveMap& drives, uint16_t physicalDriveCount);
  // The per-logical-drive validity test; a failure leaves one trace line. A
  // changed model without heads and sectors per track is not valid: its size
  // could not be written.
  bool IsValid() const;
  // Heads and sectors per track are known (nonzero).
  bool HasGeometry() const;
  // The controller restripes through its transformation cache, which must
  // hold a common multiple of the full stripes (strip size times data
  // drives) before and after: checked whenever the strip size or the
  // data-drive count changes.
  bool FitsTransformationCache() const;
  // Writes the planned geometry into the block the controller sensed for
  // this logical drive, with the exact planned size. False (block partly
  // written, not to be sent) when the controller cannot hold the planned
  // data offset or the model has no geometry.
  bool WriteConfiguration(BMICDevice& controller, Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& block,
                          const DriveMap& spares, bool gapsPresent) const;
  // Raises the position to the next multiple of the alignment unit: the
  // larger of the given alignment (which then becomes the planned one) and
  // the current alignment, in 512-byte blocks, kept in 32 bits.
  void AlignOffset(uint64_t& position, uint32_t alignment);
  bool IsChanged() const;
  bool HasSameNumber(const VirtualLogicalDrive& other) const { return number == other.number; }
  bool OverlapsOriginalExtent() const;
  bool IsOffsetIncreaseValid() const;

  Common::shared_ptr<Core::Device> device;
  uint16_t number = 0;
  uint16_t physicalDriveCount = 0;
  uint8_t heads = 255;
  uint8_t sectorsPerTrack = 0;
  bool predictiveSpareRebuild = false;
  bool clearDriveTypeMix = false;
  LogicalDriveGeometry planned;
  LogicalDriveGeometry current;
  // The controller's transformation cache ("ATTR_NAME_TRANSFORMATION_CACHE_SIZE",
  // blocks), read when the model is built; the stripe-size test needs it.
  uint32_t transformationCacheSize = 0;
};

class VirtualArray {
 public:
  typedef Common::list<VirtualLogicalDrive> LogicalDriveList;

  // An empty model without a device: it plans but never commits.
  VirtualArray();
  // The model of the array device as the tree shows it, of the caller's own
  // (operations that commit take the cached one from Get).
  explicit VirtualArray(const Common::shared_ptr<Core::Device>& array);

  // The cached model of the array (built when none is cached), after
  // dropping cached models whose array is gone.
  static Common::shared_ptr<VirtualArray> Get(const Common::shared_ptr<Core::Device>& array);
  // Drops the model's cache entry.
  static void Release(const Common::shared_ptr<VirtualArray>& model);
  static void PurgeCache();

  // The planning methods; each lays the logical drives out again in list
  // order. Drive sets are maps of physical-drive numbers, alignments bytes
  // (used only while LD alignment is on).
  void AddPhysicalDrives(const DriveMap& drives, bool adjustParityGroups, uint32_t alignment);
  void RemoveGaps();
  void AlignLogicalDrives();
  void ReplacePhysicalDrives(const DriveMap& dataDrives, const DriveMap& spareDrives, uint32_t alignment,
                             uint64_t limit);
  void RemovePhysicalDrives(const DriveMap& drives, bool adjustParityGroups, uint32_t alignment);
  void MigrateLogicalDrive(uint16_t number, const Common::string& raid, uint8_t parityGroups, uint16_t stripe,
                           const Common::string& parityShift, const Common::string& parityDistribution);
  void ExtendLogicalDrive(uint16_t number, uint64_t usableBlocks);
  void DeleteLogicalDrive(uint16_t number);
  void AppendLogicalDrive(VirtualLogicalDrive model);

  // The changed logical drives in the order they can be written without
  // overlapping a neighbour's current extent. False when no such order
  // exists (the list then holds those that could be placed).
  bool CommitOrder(LogicalDriveList& order);
  // The configurations a commit sends: each changed logical drive's block,
  // in the order they are sent.
  struct Configuration {
    uint16_t number = 0;
    // Set rather than Change: a failed logical drive when healing.
    bool set = false;
    Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> block;
  };
  typedef std::vector<Configuration> CommitPlan;
  // The checking half of a commit: reads each changed logical drive's
  // configuration (and, healing, its status), builds the block it will
  // send, and records the write's plan (operations/create/PlanRecords.h):
  // each logical drive it rewrites and the spares it leaves out. Sends
  // nothing; a failure is the refusal or the failed read.
  Core::OperationReturn PlanCommit(bool heal, CommitPlan& plan);
  // The applying half: sends the plan's configurations in order, stopping
  // at the first failure.
  Core::OperationReturn SendCommit(const CommitPlan& plan);
  // Both, with the write's point (core/WriteRun.h) between them: a write
  // whose commit is all it changes.
  Core::OperationReturn Commit(bool heal);

  bool IsValid(bool skipFitCheck) const;
  // The planned layout ends within the array's capacity.
  bool Fits() const;
  // Whether MigrateLogicalDrive with these choices would leave a plan that is
  // not refused and fits (RefusedPlan empty, Fits), worked out without
  // changing or copying the model.
  bool MigrationFits(uint16_t number, const Common::string& raid, uint8_t parityGroups,
                     uint16_t stripe) const;
  // MigrationFits for one logical drive, level and group count, asked for
  // stripe size after stripe size: what does not depend on the stripe size
  // is worked out once. Valid while the model is neither changed nor gone.
  class MigrationCheck {
   public:
    bool Fits(uint16_t stripe) const;
    // The data-drive count the check plans the logical drive with, when
    // Fits answers from that count and the stripe size alone (the drive is
    // there and no other logical drive has its number); -1 otherwise. Two
    // checks of one drive in one model with the same count answer alike.
    int DataDrivesAlone() const { return m_found && !m_refused && m_alone ? int(m_dataDrives) : -1; }

   private:
    friend class VirtualArray;
    const VirtualArray* m_array = nullptr;
    bool m_refused = false;
    bool m_found = false;
    bool m_aligned = false;
    bool m_alone = false;
    uint16_t m_number = 0;
    Common::string m_raid;
    uint8_t m_groups = 0;
    uint16_t m_dataDrives = 0;
    // Logical drives laid one after the other: where the next starts, and
    // the end of the one that starts highest.
    struct Placement {
      uint64_t position = 0;
      uint64_t highest = 0;
      uint64_t end = 0;
      // Lays one of blocksPerDrive next, at the alignment (bytes) when aligning.
      void Place(bool aligned, uint32_t alignment, uint64_t blocksPerDrive);
    };
    // The layout up to the logical drive (all of it when it is not there).
    Placement m_placed;
    LogicalDriveList::const_iterator m_drive;
  };
  MigrationCheck CheckMigration(uint16_t number, const Common::string& raid, uint8_t parityGroups) const;
  // The failure reason that Commit reports for a plan IsValid refuses
  // ("ATTR_VALUE_OPERATION_FAILURE_REASON_..."), or null when the refusal
  // has no reason a user could act on.
  const char* RefusalReason(bool skipFitCheck) const;
  bool HasArray() const { return arrayDevice.Get() != nullptr; }
  Common::string CacheKey() const;
  LogicalDriveList::iterator LogicalDrivesBegin() { return logicalDrives.Begin(); }
  LogicalDriveList::iterator LogicalDrivesEnd() { return logicalDrives.End(); }
  // Why the plan was refused ("" when it was not).
  const Common::string& RefusedPlan() const { return refusal; }

  Common::shared_ptr<Core::Device> arrayDevice;
  // The array the write's plan names this one by, when it is not the array
  // device's own id: a new array that takes over the id of the array whose
  // logical drives it takes (a replacement). Empty: its own.
  Common::string plannedAs;
  PhysicalDriveMap plannedDrives;
  PhysicalDriveMap currentDrives;
  PhysicalDriveMap spareDrives;
  uint16_t plannedPhysicalDriveBlockSize = 0;
  uint64_t plannedTotalBlocksPerPhysicalDrive = 0;
  uint32_t reservedBlocksPerPhysicalDrive = 0;
  uint16_t physicalDriveBlockSize = 0;
  uint64_t totalBlocksPerPhysicalDrive = 0;
  bool plannedAcceleratedIOPath = false;
  bool currentAcceleratedIOPath = false;
  LogicalDriveList logicalDrives;
  bool raid5Offered = false;
  bool raid6Offered = false;
  uint16_t raid5DefaultStripe = 0;
  uint16_t raid6DefaultStripe = 0;
  uint32_t alignment = 0;

 private:
  // Sets the data-drive count and restripes; refuses the plan when it would
  // divide by zero.
  bool Restripe(VirtualLogicalDrive& model);
  void Refuse(const char* why);
  uint64_t Capacity() const;

  Common::string refusal;
};

// The data-drive count of a RAID level over n drives: the value the table
// computes (also when it rejects the count), 0 when it computes none.
uint16_t DataDriveCountOf(const Common::string& raid, uint16_t drives, uint8_t parityGroups);
// Whether a transformation cache of that many blocks holds the least common
// multiple of the full stripes (strip size times data drives, 32-bit) before
// and after; a full stripe of 0 counts as 1.
bool TransformationCacheHolds(uint32_t cacheBlocks, uint16_t stripeBefore, uint16_t dataDrivesBefore,
                              uint16_t stripeAfter, uint16_t dataDrivesAfter);
// Blocks per drive of a logical drive of the usable size striped over dd
// data drives; 0 when dd or the stripe is 0.
uint64_t StripedBlocksPerDrive(uint64_t usableBlocks, uint16_t stripe, uint16_t dataDrives);
// The size cut to whole cylinders of 255 heads where the cylinder count
// would fit 16 bits (32 or 63 sectors per track); other sizes unchanged.
uint64_t WholeCylinderBlocks(uint64_t blocks, uint8_t sectorsPerTrack);
