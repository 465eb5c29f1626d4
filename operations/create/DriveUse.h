#pragma once

// Whether a physical drive can take a new place in an array: as a data
// drive of a new array, of an expansion, a move, a replacement or a heal,
// or as a spare drive. One rule, which every write that lists drives to
// choose offers by and every check of such a write reads (through the
// offer), so that no write offers a drive it would then refuse, and a
// request that names such a drive anyway is told which drive and why.
//
// The rule, in the order its reasons are given:
// - the drive's state: "ATTR_VALUE_STATUS_OK", or a predicted failure while
//   the controller does not rebuild onto spares ahead of one (predictive
//   spare rebuild off). A failed drive, one queued for, in or after an
//   erase, one the controller does not support and any other state (a
//   rebuild, an invalid size, none read) cannot take part;
// - its role: an unassigned drive, or for a spare also another array's
//   spare drive (a drive spares several arrays); never a data drive;
// - its interface: the one the array has, where the write keeps one;
// - its size: at least what the write needs of each drive.
// What a write asks beyond that (how many drives, one interface among the
// chosen, a spare's sharing mode) stays with the write.
//
// Locking: under the engine lock, like everything that walks the tree.

#include <cstdint>
#include <memory>
#include <vector>

#include "common/SharedPtr.h"
#include "common/String.h"
#include "core/Device.h"
#include "core/OperationReturn.h"

namespace Schema {
class PhysicalDrive;
}

namespace DriveUse {

// A drive's state as the rule reads it ("ATTR_NAME_STATUS").
enum class State : uint8_t {
  kOk,
  kPredictiveFailure,
  kFailed,
  // Queued for, in or after an erase.
  kErase,
  kNotSupported,
  // Anything else, none read included.
  kOther,
};

// One physical drive at or below a controlling device with what the writes
// that choose drives ask of it, read once.
struct DriveFacts {
  Core::Device* device = nullptr;
  // Null for a device of another class.
  Schema::PhysicalDrive* physical = nullptr;
  bool hasInterface = false;
  Common::string interfaceName;
  Common::string uniqueId;
  bool unassigned = false;
  bool spare = false;
  State state = State::kOther;
  // Not supported, or queued for, in or after an erase.
  bool refused = false;
  bool predictiveFailure = false;
  bool hasBlockCounts = false;  // "ATTR_NAME_TOTAL_BLOCKS" and "ATTR_NAME_RIS_BLOCKS"
  uint64_t usable = 0;          // total less reserved blocks; 0 without both counts
  uint64_t totalBlocks = 0;     // "ATTR_NAME_TOTAL_BLOCKS", CreateSupport::DecimalAttribute
  // The same as Common::StringToUInt64 reads it (what a spare is weighed by).
  uint64_t totalBlocksAsSpare = 0;

  bool IsRefused(bool predictive) const { return refused || (predictive && predictiveFailure); }
};
typedef std::vector<DriveFacts> DriveFactsList;

// Each attribute of the drive looked up once.
DriveFacts FactsOf(Core::Device& drive);

// The physical drives at or below the controlling device, in walk order.
Core::DeviceList PhysicalDrives(const Common::shared_ptr<Core::Device>& controlling);

// The physical drives at or below the controlling device in walk order (as
// PhysicalDrives finds them), with their facts. Every array of a controller
// asks; while a pass keeps its memos (core/PassMemo.h) they are read once per
// controller, and again after any device changes. Valid while the tree keeps
// its shape.
std::shared_ptr<const DriveFactsList> DrivesBelow(const Common::shared_ptr<Core::Device>& controlling);

// Whether the controller (or the controlling device) rebuilds onto spares
// ahead of a predicted failure ("ATTR_NAME_PREDICTIVE_SPARE_REBUILD").
bool PredictiveSpareRebuild(const Common::shared_ptr<Core::Device>& device);

// Where a write would put the drive.
enum class Place : uint8_t {
  kData,   // an unassigned drive only
  kSpare,  // an unassigned drive or another array's spare
};

// How a write weighs a drive's size.
enum class Measure : uint8_t {
  kUsable,       // DriveFacts::usable
  kTotal,        // DriveFacts::totalBlocks
  kTotalAsSpare  // DriveFacts::totalBlocksAsSpare
};

// What a write asks of a drive it would add.
struct Need {
  Place place = Place::kData;
  // The controller's predictive spare rebuild (PredictiveSpareRebuild).
  bool predictive = false;
  // The interface the drive must have, when the write keeps one.
  bool keepsInterface = false;
  Common::string interfaceName;
  // The blocks the drive must have at least, weighed by `measure`.
  uint64_t minimumBlocks = 0;
  Measure measure = Measure::kTotal;
};

// Why the drive cannot take the place the need describes: a failure reason
// ("ATTR_VALUE_OPERATION_FAILURE_REASON_..."), or null when it can.
const char* Refusal(const DriveFacts& drive, const Need& need);
inline bool CanTakePart(const DriveFacts& drive, const Need& need) { return Refusal(drive, need) == nullptr; }

// For the refusal of a request that names, under a write's drive list, a
// drive that the write does not offer: the drive at or below the
// controlling device with that unique id, and why the rule keeps it out.
// Empty (no reason) for a device that is no physical drive, or a drive the
// rule lets in, which the write leaves out for a reason of its own.
Core::DeviceOperation::Unoffered WhyNotOffered(const Common::shared_ptr<Core::Device>& controlling,
                                               const Common::string& uniqueId, const Need& need);

}  // namespace DriveUse
