// The array-controller diagnostic visit over simulated controllers: the
// order of its reads by where the controller sits, its family and its erase
// support, the local NVRAM of each generation, the identify data and the
// expansion ability interpreted from the simulator's model, and a failed
// identify command that leaves its status and lets the visit go on.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "common/Any.h"
#include "core/Device.h"
#include "diagnostics/ReadDeviceDiagnosticInfo.h"
#include "diagnostics/StructureDump.h"
#include "discovery/ArrayDiscovery.h"
#include "discovery/LogicalDriveDiscovery.h"
#include "selk/Transports.h"
#include "selksim/Control.h"
#include "tests/diagnostics/support/DiagnosticTree.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/support/OperationResults.h"

using namespace DiagnosticTest;
using namespace DiscoveryTest;
namespace Control = SelkSim::Control;

namespace {

typedef std::vector<std::string> VisitNames;

DevicePtr VisitController(const char* model, unsigned drives = 4) {
  // One array over drives 0 and 1 carries two RAID 1 logical drives, numbers 0 and 1. Drives
  // beyond those two are left out of the array, so the count must be at least 2. The model is
  // written into the estate before loading, because the controller is built from it.
  nlohmann::json estate = ControllerEstate(
      nlohmann::json::array(
          {ArrayOf({0, 1}, nlohmann::json::array({{{"raid", "1"}, {"number", 0}, {"blocks", 100000}},
                                                  {{"raid", "1"}, {"number", 1}, {"blocks", 100000}}}))}),
      drives);
  estate["controllers"][0]["model"] = model;
  return LoadOneController(estate);
}

void VisitSetPrivateText(const DevicePtr& device, const char* name, const char* text) {
  // The text is wrapped as a Common::string, so the Any holds that type and not a bare character
  // pointer.
  device->SetPrivateAttribute(Core::PrivateAttribute(name, Common::Any(Common::string(text))));
}

NodePtr VisitRoot(const DevicePtr& controller) {
  InitialiseDictionary();
  const Core::OperationReturn result = Perform<Operations::ReadDeviceDiagnosticInfo>(controller);
  // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and cannot be used
  // in a function that returns one. Callers that go on to read the tree check the root themselves.
  // Each call performs a new visit, so calling again after a change shows the new state.
  EXPECT_THAT(result, ZavoTest::Succeeded());
  return DiagnosticRoot(result);
}

NodePtr VisitChild(const NodePtr& root, const char* name) {
  for (const NodePtr& child : Children(root)) {
    if (Attr(child, "ATTR_NAME_NAME") == name) return child;
  }
  // An empty pointer means that no direct child has the name; deeper levels are not searched.
  return NodePtr();
}

TEST(ArrayControllerVisit, ALocalControllerReadsInItsFixedOrderWithItsGenerationsNvram) {
  // The NVRAM name follows the board's generation and not its model name: GARVIN gives
  // TARROW_LOCAL_NVRAM and LOWRY gives MIREFOLD_LOCAL_NVRAM.
  const struct {
    const char* model;
    const char* nvram;  // null: a board of no known generation
  } cases[] = {
      {"DUNMORE", "DUNMORE_LOCAL_NVRAM"}, {"QUORN", "QUORN_LOCAL_NVRAM"}, {"GARVIN", "TARROW_LOCAL_NVRAM"},
      {"LOWRY", "MIREFOLD_LOCAL_NVRAM"},  {"PENRITH", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    const DevicePtr controller = VisitController(c.model);
    ASSERT_NE(nullptr, controller.Get());
    NodePtr root = VisitRoot(controller);
    ASSERT_NE(nullptr, root.Get());
    EXPECT_EQ("ATTR_VALUE_TYPE_ARRAY_CONTROLLER", Attr(root, "ATTR_NAME_TYPE"));
    // Eleven reads are common to all the models. A known generation adds its NVRAM read at the
    // very end, so DUNMORE expects twelve names and PENRITH eleven.
    VisitNames full = {"IDENTIFY_CONTROLLER",   "CACHE_CONFIG_STATUS", "CONTROLLER_PARAMETERS",
                       "MAINTENANCE_OPERATION", "MNP_STATUS",          "SENSE_MNP_VIOLATIONS",
                       "SUBSYSTEM_PARAMETERS",  "SURFACE_STATUS",      "SENSE_EXPANSION_ABILITY",
                       "VPD_PAGE_80",           "VPD_PAGE_83"};
    if (c.nvram != nullptr) full.push_back(c.nvram);
    EXPECT_EQ(full, ChildNames(root));
    for (const NodePtr& child : Children(root)) {
      // A read that failed holds error nodes.
      EXPECT_NE("ATTR_NAME_ERROR", Kind(Children(child).empty() ? child : Children(child)[0]))
          << Attr(child, "ATTR_NAME_NAME");
    }
    // PENRITH is done here, as it has no NVRAM node to look into.
    if (c.nvram == nullptr) continue;
    // The image comes from the simulated board: its id as the identify data
    // gave it, the configuration signature, the raw dump last.
    NodePtr identify = VisitChild(root, "IDENTIFY_CONTROLLER");
    NodePtr nvram = VisitChild(root, c.nvram);
    ASSERT_NE(nullptr, nvram.Get());
    EXPECT_EQ(Attr(FindMemberByName(identify, "dwConfigurationSignature"), "ATTR_NAME_VALUE"),
              Attr(FindMemberByName(nvram, "dwGlobalConfigurationSignature"), "ATTR_NAME_VALUE"));
    // The DUNMORE image is compared by its configuration signature alone; the other three
    // generations are also matched by board id.
    if (std::string(c.nvram) != "DUNMORE_LOCAL_NVRAM") {
      EXPECT_EQ(Attr(FindMemberByName(identify, "dwBoardID"), "ATTR_NAME_VALUE"),
                Attr(FindMemberByName(nvram, "dwBoardID"), "ATTR_NAME_VALUE"));
    }
    EXPECT_EQ("bNVRAMRawHexDump", Attr(Children(nvram).back(), "ATTR_NAME_NAME"));
  }
}

// The simulated controller serves no logged-in initiators (only storage
// systems do): that read leaves the status of its command.
TEST(ArrayControllerVisit, FamilyLocationAndEraseSupportChooseTheReads) {
  const struct {
    const char* name;
    bool kelpie;
    bool remote;
    const char* erase;  // null: no such attribute
    VisitNames full;
    // Rows that leave this last field out get null, and the controller then keeps the name it was
    // loaded with.
    const char* controllerName = nullptr;
  } cases[] = {
      {"local, erase supported",
       false,
       false,
       "ATTR_VALUE_DRIVE_ERASE_SUPPORTED_TRUE",
       {"IDENTIFY_CONTROLLER", "CACHE_CONFIG_STATUS", "CONTROLLER_PARAMETERS", "MAINTENANCE_OPERATION",
        "MNP_STATUS", "SENSE_MNP_VIOLATIONS", "SUBSYSTEM_PARAMETERS", "SURFACE_STATUS",
        "SENSE_EXPANSION_ABILITY", "ERASE_STATE", "VPD_PAGE_80", "VPD_PAGE_83", "TARROW_LOCAL_NVRAM"}},
      {"local, erase not supported",
       false,
       false,
       "ATTR_VALUE_DRIVE_ERASE_SUPPORTED_FALSE",
       {"IDENTIFY_CONTROLLER", "CACHE_CONFIG_STATUS", "CONTROLLER_PARAMETERS", "MAINTENANCE_OPERATION",
        "MNP_STATUS", "SENSE_MNP_VIOLATIONS", "SUBSYSTEM_PARAMETERS", "SURFACE_STATUS",
        "SENSE_EXPANSION_ABILITY", "VPD_PAGE_80", "VPD_PAGE_83", "TARROW_LOCAL_NVRAM"}},
      {"local, external-enclosure family",
       true,
       false,
       nullptr,
       {"IDENTIFY_CONTROLLER", "CACHE_CONFIG_STATUS", "CONTROLLER_PARAMETERS", "MAINTENANCE_OPERATION",
        "SUBSYSTEM_PARAMETERS", "SURFACE_STATUS", "SENSE_EXPANSION_ABILITY",
        "REDUNDANT_CONTROLLER_PARAMETERS", "HOST_MODE_ATTRIBUTES", "HOST_MODE_ELEMENTS",
        "GET_LOGGED_IN_DEVICES", "VPD_PAGE_80", "VPD_PAGE_83"}},
      {"local, external-enclosure family, the name with access lists",
       true,
       false,
       nullptr,
       {"IDENTIFY_CONTROLLER", "CACHE_CONFIG_STATUS", "CONTROLLER_PARAMETERS", "MAINTENANCE_OPERATION",
        "SUBSYSTEM_PARAMETERS", "SURFACE_STATUS", "SENSE_EXPANSION_ABILITY",
        "REDUNDANT_CONTROLLER_PARAMETERS", "HOST_MODE_ATTRIBUTES", "HOST_MODE_ELEMENTS", "SSP2_ACLENTRIES",
        "GET_LOGGED_IN_DEVICES", "VPD_PAGE_80", "VPD_PAGE_83"},
       "ATTR_VALUE_CONTROLLER_NAME_TALLIS_SAS"},
      {"not local",
       false,
       true,
       "ATTR_VALUE_DRIVE_ERASE_SUPPORTED_TRUE",
       {"IDENTIFY_CONTROLLER", "REDUNDANT_CONTROLLER_PARAMETERS", "GET_LOGGED_IN_DEVICES", "ERASE_STATE",
        "VPD_PAGE_80", "VPD_PAGE_83"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row starts from a freshly loaded GARVIN, so attributes set for one row cannot leak
    // into the next. Left alone, this model is local and ends with TARROW_LOCAL_NVRAM; the family
    // and remote rows expect no NVRAM on the same board, so it is the attributes that take that
    // read away.
    const DevicePtr controller = VisitController("GARVIN");
    ASSERT_NE(nullptr, controller.Get());
    // The overrides go in before VisitRoot, because the visit picks its reads from them. This
    // family loses the two MNP reads and gains the redundant-controller, host-mode and logged-in
    // reads.
    if (c.kelpie) {
      VisitSetPrivateText(controller, "ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY",
                          "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_KELPIE_PYREWICK");
    }
    // Being remote outweighs the rest: only six reads remain, and ERASE_STATE is among them
    // because that row also sets erase support.
    if (c.remote) {
      controller->SetAttribute(Core::Attribute("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_REMOTE"));
    }
    if (c.erase != nullptr) VisitSetPrivateText(controller, "ATTR_NAME_DRIVE_ERASE_SUPPORTED", c.erase);
    // This name adds one read, SSP2_ACLENTRIES, between HOST_MODE_ELEMENTS and
    // GET_LOGGED_IN_DEVICES.
    if (c.controllerName != nullptr) {
      controller->SetAttribute(Core::Attribute("ATTR_NAME_CONTROLLER_NAME", c.controllerName));
    }
    // The whole ordered list is compared, so an extra, missing or moved read fails the row.
    EXPECT_EQ(c.full, ChildNames(VisitRoot(controller)));
  }
}

TEST(ArrayControllerVisit, InterpretsTheSimulatedIdentifyDataAndExpansionAbility) {
  const DevicePtr controller = VisitController("LOWRY", 6);
  ASSERT_NE(nullptr, controller.Get());
  // The logical drives whose status the expansion ability lists.
  Perform<Operations::DiscoverArray>(controller);
  for (const DevicePtr& array : ChildrenOfType(controller, "ATTR_VALUE_TYPE_ARRAY")) {
    Perform<Operations::DiscoverLogicalDrive>(array);
  }
  controller->RemoveAttribute("ATTR_NAME_DRIVES_PER_PORT");
  NodePtr root = VisitRoot(controller);
  NodePtr identify = VisitChild(root, "IDENTIFY_CONTROLLER");
  ASSERT_NE(nullptr, identify.Get());
  // The six drives of the model, by position and device number.
  std::vector<std::string> present;
  for (const NodePtr& node : Children(FindMemberByName(identify, "pbBigDrivePresentMap"))) {
    present.push_back(Attr(node, "ATTR_NAME_VALUE"));
    // Each entry's value must match the second half of its first association pair. A node with no
    // pair makes at(0) throw, which gtest reports as a failure of this test.
    EXPECT_EQ(Attr(node, "ATTR_NAME_VALUE"), SubMap(node, "ATTR_NAME_ASSOCIATION").at(0).second);
  }
  EXPECT_EQ((std::vector<std::string>{"0", "1", "2", "3", "4", "5"}), present);
  // The simulated controller supports SAS and split mirrors.
  std::vector<std::string> more = Positions(FindMemberByName(identify, "bMoreControllerFlags"));
  // Positions gives "position:value" texts, so this asks for the SAS flag at position 5. It is
  // searched for and not compared as a full list, since other flags may be set as well.
  EXPECT_NE(more.end(), std::find(more.begin(), more.end(), "5:ATTR_VALUE_CONTROLLER_FLAG_SAS_SUPPORTED"));

  // Logical drives 0 and 1 exist on a controller of 64: fixed and extended
  // status bytes both list them.
  NodePtr expansion = VisitChild(root, "SENSE_EXPANSION_ABILITY");
  ASSERT_NE(nullptr, expansion.Get());
  // Each text is the logical drive's number and then its status. The 62 other places of the 64
  // must not show up, as the lists are compared whole.
  const std::vector<std::string> ok = {"0:ATTR_VALUE_TRANSFORMATION_CAPABILITY_STATUS_OK",
                                       "1:ATTR_VALUE_TRANSFORMATION_CAPABILITY_STATUS_OK"};
  EXPECT_EQ(ok, Positions(FindMemberByName(expansion, "pbTransformationCapabilityStatus")));
  EXPECT_EQ(ok, Positions(FindMemberByName(expansion, "bExtendedTransformationCapabilityStatus")));
  EXPECT_EQ("64",
            Attr(FindMemberByName(expansion, "bExtendedTransformationCapabilityStatus"), "ATTR_NAME_SIZE"));

  // A failed drive of logical drive 0 shows in its status.
  ASSERT_TRUE(Control::FailDrive(0, 1));
  // The visit has to run again, since the nodes read above came from before the failure.
  expansion = VisitChild(VisitRoot(controller), "SENSE_EXPANSION_ABILITY");
  // A status other than OK carries a third part, its severity, after a second colon.
  EXPECT_EQ((std::vector<std::string>{"0:ATTR_VALUE_TRANSFORMATION_CAPABILITY_STATUS_DRIVE_FAILED:"
                                      "ATTR_VALUE_STATUS_INFORMATIONAL",
                                      "1:ATTR_VALUE_TRANSFORMATION_CAPABILITY_STATUS_DRIVE_FAILED:"
                                      "ATTR_VALUE_STATUS_INFORMATIONAL"}),
            Positions(FindMemberByName(expansion, "pbTransformationCapabilityStatus")));
}

TEST(ArrayControllerVisit, AFailedIdentifyLeavesItsStatusAndTheVisitGoesOnWithoutNvram) {
  const DevicePtr controller = VisitController("LOWRY");
  ASSERT_NE(nullptr, controller.Get());
  // Commands are failed per device handle, and the generic device pointer does not offer it, hence
  // the cast.
  ConcreteBMICDevice* bmic = dynamic_cast<ConcreteBMICDevice*>(controller.Get());
  ASSERT_NE(nullptr, bmic);
  Control::Fault fault;
  fault.bmicOpcode = 0x11;
  // Armed after the controller is loaded, so that loading cannot use it up. It covers one command
  // with the chosen opcode, which the identify read at the start of the visit meets.
  ASSERT_TRUE(Control::FailNextCommands(bmic->GetHandle(), 1, fault));
  NodePtr root = VisitRoot(controller);
  // The first test shows LOWRY ending with MIREFOLD_LOCAL_NVRAM. Here that read is gone, because
  // the board id that selects it comes from the identify data; the other eleven names keep their
  // order.
  EXPECT_EQ((VisitNames{"IDENTIFY_CONTROLLER", "CACHE_CONFIG_STATUS", "CONTROLLER_PARAMETERS",
                        "MAINTENANCE_OPERATION", "MNP_STATUS", "SENSE_MNP_VIOLATIONS", "SUBSYSTEM_PARAMETERS",
                        "SURFACE_STATUS", "SENSE_EXPANSION_ABILITY", "VPD_PAGE_80", "VPD_PAGE_83"}),
            ChildNames(root));
  NodePtr identify = Children(root).at(0);
  // Without a size the node holds no structure data. Its five members are the status of a command
  // that the controller answered with an error, unlike the single library status in the next test.
  EXPECT_FALSE(Has(identify, "ATTR_NAME_SIZE"));
  EXPECT_EQ((VisitNames{"wCommandStatus", "bScsiStatus", "bSenseKey", "bASC", "bASCQ"}),
            ChildNames(identify));
}

// Every command fails before reaching the controller: the read is still a
// success, and each of its reads left a status node with the library status
// alone.
TEST(ArrayControllerVisit, WhenEveryCommandFailsTheRootHoldsStatusNodesOnly) {
  const DevicePtr controller = VisitController("LOWRY");
  ASSERT_NE(nullptr, controller.Get());
  // Turns on the ERASE_STATE read as well, so that its failure is covered too and the list below
  // has twelve names.
  VisitSetPrivateText(controller, "ATTR_NAME_DRIVE_ERASE_SUPPORTED", "ATTR_VALUE_DRIVE_ERASE_SUPPORTED_TRUE");
  ConcreteBMICDevice* bmic = dynamic_cast<ConcreteBMICDevice*>(controller.Get());
  ASSERT_NE(nullptr, bmic);
  Control::Fault fault;
  // No opcode is set this time, so the fault is not tied to one kind of command.
  fault.libraryStatus = 0x8000000Du;
  // A thousand is far more than twelve reads should need, about 83 commands for each, so the
  // failures do not run out before the visit ends.
  ASSERT_TRUE(Control::FailNextCommands(bmic->GetHandle(), 1000, fault));
  // VisitRoot itself expects success, which is where this test checks that failed reads do not
  // fail the operation.
  NodePtr root = VisitRoot(controller);
  // No identify data: no board id, so no NVRAM read.
  EXPECT_EQ(
      (VisitNames{"IDENTIFY_CONTROLLER", "CACHE_CONFIG_STATUS", "CONTROLLER_PARAMETERS",
                  "MAINTENANCE_OPERATION", "MNP_STATUS", "SENSE_MNP_VIOLATIONS", "SUBSYSTEM_PARAMETERS",
                  "SURFACE_STATUS", "SENSE_EXPANSION_ABILITY", "ERASE_STATE", "VPD_PAGE_80", "VPD_PAGE_83"}),
      ChildNames(root));
  for (const NodePtr& child : Children(root)) {
    SCOPED_TRACE(Attr(child, "ATTR_NAME_NAME"));
    EXPECT_FALSE(Has(child, "ATTR_NAME_SIZE"));
    // One member and no more: SCSI status and sense fields would mean that the controller had
    // answered.
    EXPECT_EQ((VisitNames{"i32LowLevelStatus"}), ChildNames(child));
  }
}

}  // namespace
