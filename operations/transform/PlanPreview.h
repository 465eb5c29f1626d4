#pragma once

// A write asked for its plan only. A PlanPreview is a preview
// (core/Preview.h): while it is in scope on the request thread, an operation
// checks its arguments and plans exactly as it would for the write, and
// nothing it would change is changed. Where a transformation would send the
// logical-drive configurations, it records each logical drive it would
// rewrite, with its RAID level and strip size before and after, and goes on
// to check the next one as the write would; then the commit is withheld.
// Where any other write would first change something, the preview's gate
// stops it.
//
// Locking: under the engine lock, on the thread that performs the operation.

#include <cstdint>
#include <vector>

#include "common/SharedPtr.h"
#include "common/String.h"
#include "core/Device.h"
#include "core/Preview.h"

namespace Operations {

// One logical drive of a plan. The strip size in blocks.
struct PlannedChange {
  Common::string uniqueId;
  Common::string raidBefore;
  Common::string raidAfter;
  uint16_t stripeBefore = 0;
  uint16_t stripeAfter = 0;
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
              const Common::string& raidAfter, uint16_t stripeBefore, uint16_t stripeAfter);
  // In the order the write would send them.
  const std::vector<PlannedChange>& Changes() const { return m_changes; }

 private:
  Core::Preview m_preview;
  PlanPreview* m_outer;
  std::vector<PlannedChange> m_changes;
};

}  // namespace Operations
