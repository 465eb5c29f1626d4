// SENSE EXPANSION ABILITY and the local NVRAM image, answered from the model:
// the transformation status of each logical drive number (in the fixed bytes
// and the extended bytes of a controller of more than 32 logical drives),
// and the NVRAM layout of the controller's generation.

#include <gtest/gtest.h>

#include <string>

#include "selksim/Control.h"
#include "tables/VendorTables.h"
#include "tests/selksim/support/SelkBench.h"

namespace {

using namespace SelkBench;

const char* const kExpansionStructure = "SENSE_EXPANSION_ABILITY";

// The first two drives carry logical drives 0 and 2 while the third is in no array, so the gap at
// number 1 and every number above 2 stand for logical drives that don't exist.
TEST(DiagnosticImages, ExpansionAbilityGivesEachLogicalDriveNumbersState) {
  nlohmann::json controller = ControllerWith({Drive(), Drive(), Drive()});
  controller["arrays"] =
      nlohmann::json::array({Array({0, 1}, {}, {Logical(0, "1", 100000), Logical(2, "1", 100000)})});
  Load({{"controllers", {controller}}});
  SELK_HANDLE handle = Controllers()[0];
  // The first read asks for the 512 fixed bytes alone, enough to learn the full length; the second
  // then asks for exactly that length.
  Reply probe = Bmic(handle, 0x59, 0, 0, 512);
  ASSERT_TRUE(probe.Good()) << probe;
  const uint64_t total = Field(probe.data, kExpansionStructure, "dwTotalStructureLength");
  EXPECT_EQ(512u + 64u, total) << "64 logical drives: one extended byte each";
  Reply reply = Bmic(handle, 0x59, 0, 0, uint32_t(total));
  ASSERT_TRUE(reply.Good()) << reply;
  const std::vector<uint8_t>& d = reply.data;
  EXPECT_EQ(0x0Fu, Field(d, kExpansionStructure, "dwSupportFlags"));
  EXPECT_EQ(512u, Field(d, kExpansionStructure, "wOffsetToExtendedTransformationCapabilityStatus"));
  EXPECT_EQ(64u, Field(d, kExpansionStructure, "wMaximumLogicalDevicesSupported"));
  const size_t fixed = Offset(kExpansionStructure, "pbTransformationCapabilityStatus");
  // Status 0 is expected for the two logical drives that exist and 1 for numbers without one. The
  // cases include the last number of each area, 31 and 63.
  const struct {
    size_t number;
    uint8_t status;
  } cases[] = {{0, 0}, {1, 1}, {2, 0}, {31, 1}, {40, 1}, {63, 1}};
  for (const auto& c : cases) {
    // Numbers below 32 are reported twice and both copies must agree: number 2 is at fixed + 2 and
    // again at byte 514. Number 40 has no fixed byte and is found only at byte 552.
    if (c.number < 32) EXPECT_EQ(c.status, d.at(fixed + c.number)) << c.number;
    EXPECT_EQ(c.status, d.at(512 + c.number)) << c.number;
  }

  // A data drive fails: both logical drives on it report it.
  ASSERT_TRUE(SelkSim::Control::FailDrive(0, 1));
  // 576 is the 512 + 64 found above. Status 2 now marks numbers 0 and 2, while number 1 keeps its
  // 1 because no logical drive there can be affected.
  reply = Bmic(handle, 0x59, 0, 0, 576);
  ASSERT_TRUE(reply.Good()) << reply;
  EXPECT_EQ(2u, reply.data.at(fixed + 0));
  EXPECT_EQ(2u, reply.data.at(fixed + 2));
  EXPECT_EQ(1u, reply.data.at(fixed + 1));
}

TEST(DiagnosticImages, LocalNvramFollowsTheGenerationOfTheBoard) {
  // Each model is paired with the layout its image must follow, and the two names can differ, as
  // for GARVIN. A null structure means the read must be refused.
  const struct {
    const char* model;
    const char* structure;
    uint32_t size;
  } cases[] = {{"DUNMORE", "DUNMORE_LOCAL_NVRAM", 1024},
               {"QUORN", "QUORN_LOCAL_NVRAM", 1024},
               {"GARVIN", "TARROW_LOCAL_NVRAM", 1024},
               {"LOWRY", "MIREFOLD_LOCAL_NVRAM", 8192},
               {"PENRITH", nullptr, 1024}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    nlohmann::json controller = ControllerWith({Drive(), Drive()});
    controller["model"] = c.model;
    controller["arrays"] = nlohmann::json::array({Array({0, 1}, {}, {Logical(0, "1", 100000)})});
    Load({{"controllers", {controller}}});
    // Each pass loads a new estate, so the handle has to be fetched again.
    SELK_HANDLE handle = Controllers()[0];
    Reply reply = Bmic(handle, 0x43, 0, 0, c.size);
    // The continue also keeps the null structure name from reaching Field and std::string below.
    if (c.structure == nullptr) {
      EXPECT_FALSE(reply.Good());
      EXPECT_EQ(0x20u, reply.Asc()) << "a board of no known generation keeps no image";
      continue;
    }
    ASSERT_TRUE(reply.Good()) << reply;
    ASSERT_EQ(c.size, reply.data.size());
    // Expected values come from the controller's own identify data, so the image has to agree with
    // what the same controller reports elsewhere.
    Reply identify = Bmic(handle, 0x11, 0, 0, 512);
    ASSERT_TRUE(identify.Good()) << identify;
    EXPECT_EQ(Field(identify.data, "IDENTIFY_CONTROLLER", "dwConfigurationSignature"),
              Field(reply.data, c.structure, "dwGlobalConfigurationSignature"));
    // The board ID is compared for every layout in the table but DUNMORE's; the signature above is
    // compared for all of them.
    if (std::string(c.structure) != "DUNMORE_LOCAL_NVRAM") {
      EXPECT_EQ(Field(identify.data, "IDENTIFY_CONTROLLER", "dwBoardID"),
                Field(reply.data, c.structure, "dwBoardID"));
    }
  }
}

}  // namespace
