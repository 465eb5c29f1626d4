// The packed controller structures against the structure dictionary's rows.

#include <gtest/gtest.h>

#include <cstddef>

#include "commands/ControllerStructures.h"
#include "diagnostics/StructureRows.h"

namespace {

struct Expected {
  const char* structure;
  const char* member;
  size_t offset;
  size_t structureSize;
};

#define ZAVO_MEMBER(S, M) Expected{#S, #M, offsetof(_##S, M), sizeof(_##S)}

TEST(ControllerStructures, MatchTheDictionary) {
  const Expected members[] = {
      ZAVO_MEMBER(LOGICAL_DRIVE_CONFIG, dwDataOffset),
      ZAVO_MEMBER(LOGICAL_DRIVE_CONFIG, pbBigDriveAssignmentMap),
      ZAVO_MEMBER(LOGICAL_DRIVE_CONFIG, qwExtendedBlocksPerDrive),
      ZAVO_MEMBER(LOGICAL_DRIVE_CONFIG, wOffsetToExtendedSpareAssignmentMap),
      ZAVO_MEMBER(IDENTIFY_CONTROLLER, bControllerFlags),
      ZAVO_MEMBER(IDENTIFY_CONTROLLER, dwYetMoreControllerFlags),
      ZAVO_MEMBER(IDENTIFY_CONTROLLER, wMaximumRAID6StripeSize),
      ZAVO_MEMBER(LOGICAL_DRIVE_STATUS, bExpandFailure),
      ZAVO_MEMBER(PHYSICAL_DRIVE_STATUS, dwRPM),
      ZAVO_MEMBER(PHYSICAL_DRIVE_STATUS, bNegotiatedLinkRate),
      ZAVO_MEMBER(REDUNDANT_CONTROLLER_PARAMETERS, dwCurrentLunOwnership),
      ZAVO_MEMBER(REDUNDANT_CONTROLLER_PARAMETERS, wOffsetToExtendedCurrentLunOwnership),
  };
  for (const Expected& m : members) {
    SCOPED_TRACE(std::string(m.structure) + "." + m.member);
    const StructureRows::MemberRow* row = StructureRows::FindMember(m.structure, m.member);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->offset, m.offset);
    const StructureRows::StructureRow* structure = StructureRows::FindStructure(m.structure);
    ASSERT_NE(structure, nullptr);
    EXPECT_LE(structure->size, m.structureSize) << "the block holds the whole structure";
  }
}

}  // namespace
