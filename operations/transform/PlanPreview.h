#pragma once

// A write asked for its plan only. A PlanPreview is a preview
// (core/Preview.h): while it is in scope on the request thread, an operation
// checks its arguments and plans exactly as it would for the write, and
// nothing it would change is changed. Where a transformation would send the
// logical-drive configurations, it records each logical drive it would
// rewrite, with its RAID level and strip size before and after and whether
// its data is laid out again (a join or split keeps each half's data where
// it is), and goes on to check the next one as the write would; then the
// commit is withheld.
// It also records what else the write changes: each spare drive it takes
// from an array, and for a join which logical drive keeps its data and which
// one it absorbs. Where any other write would first change something, the
// preview's gate stops it.
//
// Locking: under the engine lock, on the thread that performs the operation.

#include <cstdint>
#include <vector>

#include "commands/DriveMap.h"
#include "common/SharedPtr.h"
#include "common/String.h"
#include "core/Device.h"
#include "core/Preview.h"

namespace Operations {

// One logical drive of a plan. The strip size in blocks. `relaid`: the
// controller writes the drive's data again in its new layout, whether or
// not its level or strip size changes.
struct PlannedChange {
  Common::string uniqueId;
  Common::string raidBefore;
  Common::string raidAfter;
  uint16_t stripeBefore = 0;
  uint16_t stripeAfter = 0;
  bool relaid = false;
};

// A spare drive the write takes from an array.
struct ReleasedSpare {
  Common::string uniqueId;
  Common::string arrayId;
};

// One logical drive of a join: the one whose data the joined drive keeps,
// and its partner, whose own data is lost.
struct PlannedJoin {
  Common::string kept;
  Common::string consumed;
};

class PlanPreview {
 public:
  // Becomes the thread's active preview until it goes out of scope.
  PlanPreview();
  ~PlanPreview();
  PlanPreview(const PlanPreview&) = delete;
  PlanPreview& operator=(const PlanPreview&) = delete;

  // The thread's active preview, or null when writes are to be sent.
  static PlanPreview* Active();
  // Whether the operation's plan is what its preview shows: it records
  // every logical drive it rewrites ("OPERATION_WRITE_..." names).
  static bool Covers(const Common::string& operationName);

  // Whether the write got as far as a change that was withheld.
  bool Reached() const { return m_preview.Reached(); }
  // Whether the write's later steps depend on a change that was withheld.
  bool Undecided() const { return m_preview.Undecided(); }

  void Record(const Common::shared_ptr<Core::Device>& logicalDrive, const Common::string& raidBefore,
              const Common::string& raidAfter, uint16_t stripeBefore, uint16_t stripeAfter, bool relaid);
  // In the order the write would send them.
  const std::vector<PlannedChange>& Changes() const { return m_changes; }

  // The spare drives of the array (a Schema::Array) whose bits `stays` does
  // not hold: the array no longer has them. Each drive once per array,
  // however often the write would release it.
  void RecordReleasedSpares(const Common::shared_ptr<Core::Device>& array, const DriveMap& stays);
  const std::vector<ReleasedSpare>& ReleasedSpares() const { return m_released; }

  void RecordJoin(const Common::shared_ptr<Core::Device>& kept,
                  const Common::shared_ptr<Core::Device>& consumed);
  const std::vector<PlannedJoin>& Joins() const { return m_joins; }

 private:
  Core::Preview m_preview;
  PlanPreview* m_outer;
  std::vector<PlannedChange> m_changes;
  std::vector<ReleasedSpare> m_released;
  std::vector<PlannedJoin> m_joins;
};

}  // namespace Operations
