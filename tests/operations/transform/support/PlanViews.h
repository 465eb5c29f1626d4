#pragma once

// A transformation's plan (core/WritePlan.h) read back as its tests look at
// it: per logical drive it rewrites, its level and strip size before and
// after (the plan changes only what differs, so a value it leaves is the
// drive's own, read from the tree) and whether its data is laid out again;
// the spare roles it ends; its joins.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/WritePlan.h"

namespace TransformTest {

struct PlannedLayout {
  std::string uniqueId;
  std::string raidBefore;
  std::string raidAfter;
  uint16_t stripeBefore = 0;
  uint16_t stripeAfter = 0;
  bool relaid = false;
};

// Each logical drive whose level or strip size the plan changes or whose
// data it lays out again, in the order the plan first names it.
std::vector<PlannedLayout> LayoutChanges(const Core::WritePlan& plan);
// Each spare role the plan ends, as (drive, array).
std::vector<std::pair<std::string, std::string>> ReleasedSpares(const Core::WritePlan& plan);
// Each join, as (the logical drive that keeps its data, the one it absorbs).
std::vector<std::pair<std::string, std::string>> Joins(const Core::WritePlan& plan);

}  // namespace TransformTest
