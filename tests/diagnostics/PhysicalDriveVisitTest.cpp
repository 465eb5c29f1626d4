// The physical-drive and tape-drive visits over simulated controllers with and
// without SAS numbering: the nodes in order with their variations, the index
// every command carries (read back from the library's call log), the cached
// MNP reads of a failed drive, reads that fail inside the library, and the
// rule that decides whether a drive's SCSI pages are read.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/PhysicalDriveVisit.h"
#include "diagnostics/ReadDeviceDiagnosticInfo.h"
#include "diagnostics/StructureDump.h"
#include "discovery/DiscoveryText.h"
#include "schema/ArrayController.h"
#include "schema/PhysicalDrive.h"
#include "schema/TapeDrive.h"
#include "selksim/CallLog.h"
#include "selksim/Control.h"
#include "tests/diagnostics/support/DiagnosticTree.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/support/OperationResults.h"

using namespace DiagnosticTest;
using DiscoveryTest::DevicePtr;
using nlohmann::json;
namespace Control = SelkSim::Control;

namespace {

// Holds the three fields of a command that the tests compare. A drive's index is spread over two
// of them: its low byte goes into the top byte of blockNumber and its high byte into the top byte
// of address. Index 130 (0x0082) therefore shows as 0x82 in blockNumber and 0x00 in address, and
// 300 (0x012C) as 0x2C and 0x01.
struct PdvCommand {
  uint8_t opcode;
  uint32_t blockNumber;
  uint16_t address;
};

// The controller commands sent since the log was cleared.
std::vector<PdvCommand> PdvCommands() {
  std::vector<PdvCommand> commands;
  for (const Control::LibraryCall& call : Control::CallLog()) {
    // The log also records library calls that are not controller commands, so kind and code are
    // both checked. The entries keep the order in which they were sent, which the tests rely on
    // when they index the result.
    if (call.kind == Control::CallKind::Control && call.code == 0x8001)
      commands.push_back({call.opcode, call.blockNumber, call.address});
  }
  return commands;
}

// One controller (with or without SAS numbering) with drives 0 to 3 and a
// tape drive; answers the controller as discovery publishes it.
DevicePtr PdvController(bool sas, const json& drives = DiscoveryTest::NumberedDrives(4)) {
  InitialiseDictionary();
  json controller = DiscoveryTest::Controller("PENRITH", "PDV-CTRL", 3);
  controller["sas"] = sas;
  controller["physicalDrives"] = drives;
  controller["tapeDrives"] = json::array({{{"number", 5}}});
  return DiscoveryTest::LoadOneController(DiscoveryTest::OneControllerEstate(controller));
}

// Puts the drive below the controller by hand instead of running a drive discovery, then looks it
// up by its device number, so that callers work with the published child. They check the answer
// for null before using it.
DevicePtr PdvDrive(const DevicePtr& controller, uint16_t number) {
  Discovery::PublishChild(*controller, new Schema::PhysicalDrive(nullptr, number, 2));
  return DiscoveryTest::ChildWith(controller, "ATTR_NAME_DEVICE_NUMBER", std::to_string(number));
}

// Each child of the root as "name[/variation]".
std::vector<std::string> PdvNodes(const NodePtr& root) {
  std::vector<std::string> nodes;
  for (const NodePtr& child : Children(root)) {
    std::string text = Attr(child, "ATTR_NAME_NAME");
    // The variation is added only where the node carries one, so a plain structure shows as its
    // bare name.
    if (Has(child, "ATTR_NAME_VARIATION")) text += "/" + Attr(child, "ATTR_NAME_VARIATION");
    // A failed read is recognised by its first child being an error node. The mark comes after the
    // variation, as in "SENSE_MNP_STATISTICS/ATTR_VALUE_VARIATION_MNP_SINCE_RESET (failed)". A
    // node without children is not marked.
    if (!Children(child).empty() && Kind(Children(child)[0]) == "ATTR_NAME_ERROR") text += " (failed)";
    nodes.push_back(text);
  }
  return nodes;
}

// Written in the form PdvNodes answers. The variation is the last part of the text, so a test gets
// the cached form by appending "_CACHED" and the failed form by appending " (failed)".
const std::string kFactory = "SENSE_MNP_STATISTICS/ATTR_VALUE_VARIATION_MNP_SINCE_FACTORY";
const std::string kReset = "SENSE_MNP_STATISTICS/ATTR_VALUE_VARIATION_MNP_SINCE_RESET";
// A drive made here has no library handle: its own SCSI pages fail.
const std::string kNoPages[] = {"MODE_SENSE_10 (failed)", "VPD_PAGE_80 (failed)", "VPD_PAGE_83 (failed)"};

// The same drive, number 2, is visited under both numberings. With SAS numbering its index stays
// 2; without it the index is 128 + 2 = 130, and two more structures are read between the
// statistics and the error log, with opcodes 0xA3 and 0xA4.
TEST(PhysicalDriveVisit, ReadsInOrderAddressedByTheControllersNumbering) {
  const struct {
    const char* what;
    bool sas;
    std::vector<std::string> nodes;
    std::vector<uint8_t> opcodes;
    uint16_t index;
  } cases[] = {
      {"sas numbering",
       true,
       {"PHYSICAL_DRIVE_STATUS", kFactory, kReset, "SERIAL_SCSI_PHYSICAL_DRIVE_ERROR_LOG", kNoPages[0],
        kNoPages[1], kNoPages[2]},
       {0x15, 0xA0, 0xA0, 0xA6},
       2},
      {"numbered from 128",
       false,
       {"PHYSICAL_DRIVE_STATUS", kFactory, kReset, "SENSE_MNP_VIOLATIONS", "MNP_PARAMETER_CONTROL",
        "PARALLEL_SCSI_PHYSICAL_DRIVE_ERROR_LOG", kNoPages[0], kNoPages[1], kNoPages[2]},
       {0x15, 0xA0, 0xA0, 0xA3, 0xA4, 0xA6},
       130},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DevicePtr drive = PdvDrive(PdvController(c.sas), 2);
    ASSERT_NE(nullptr, drive.Get());
    // Cleared after the controller and the drive are set up, so that whatever was sent while
    // loading them stays out of the log. The checks below take commands by position and need the
    // visit's first command at position 0.
    Control::ClearCallLog();
    const Core::OperationReturn result = DiscoveryTest::Perform<Operations::ReadDeviceDiagnosticInfo>(drive);
    EXPECT_THAT(result, ZavoTest::Succeeded());
    const NodePtr root = DiagnosticRoot(result);
    ASSERT_NE(nullptr, root.Get());
    EXPECT_EQ("ATTR_VALUE_TYPE_PHYSICAL_DRIVE", Attr(root, "ATTR_NAME_TYPE"));
    EXPECT_EQ(c.nodes, PdvNodes(root));

    const std::vector<PdvCommand> commands = PdvCommands();
    std::vector<uint8_t> opcodes;
    for (const PdvCommand& command : commands) {
      // The controller's violation flags of every drive (its length probe may
      // send it twice).
      if (command.opcode == 0xA3) {
        // Neighbouring 0xA3 commands collapse into one entry, so the expected list holds whether
        // it was sent once or twice. One sent later, after a different opcode, would still add an
        // entry and fail the comparison. The index checks are skipped because this command is not
        // addressed to a single drive.
        if (opcodes.empty() || opcodes.back() != 0xA3) opcodes.push_back(0xA3);
        continue;
      }
      opcodes.push_back(command.opcode);
      // For index 130 this expects 0x82 in the top byte of blockNumber and, on the next line, 0 in
      // the top byte of address. Both indexes in the table fit in one byte, so the high half is
      // zero here. The cast to int makes a failure message print the opcode as a number and not as
      // a character.
      EXPECT_EQ(c.index & 0xFF, command.blockNumber >> 24) << int(command.opcode);
      EXPECT_EQ(c.index >> 8, command.address >> 8) << int(command.opcode);
    }
    EXPECT_EQ(c.opcodes, opcodes);
    // Stops the case before commands[1] and commands[2] are read, because the failed comparison
    // above would let the test run on.
    ASSERT_GE(commands.size(), 3u);
    // Commands 1 and 2 are the two 0xA0 reads that follow the 0x15. The mask takes off the drive
    // index in the top byte, so one expected value serves both numberings: 0x82000200 and
    // 0x02000200 both leave 0x000200. The two reads differ only in the bit 0x00010000.
    EXPECT_EQ(0x00000200u, commands[1].blockNumber & 0x00FFFFFFu);  // since the factory
    EXPECT_EQ(0x00010200u, commands[2].blockNumber & 0x00FFFFFFu);  // since the last reset

    // The statistics nodes keep only their name and variation; the
    // parameter controls keep what the dump wrote; values come through.
    const std::vector<NodePtr> nodes = Children(root);
    EXPECT_EQ((std::vector<std::string>{"ATTR_NAME_NAME", "ATTR_NAME_VARIATION"}), Keys(nodes[1]));
    EXPECT_FALSE(Children(nodes[1]).empty());
    // The three SCSI page nodes end the list, so the error log is fourth from the end under either
    // numbering: position 3 of 7 nodes with SAS numbering, position 5 of 9 without.
    const NodePtr log = nodes[nodes.size() - 4];
    EXPECT_EQ("0x14", Attr(FindMemberByName(log, "bEntrySize"), "ATTR_NAME_VALUE"));
    EXPECT_EQ("0x0000", Attr(FindMemberByName(log, "wEntryCount"), "ATTR_NAME_VALUE"));
    if (!c.sas) {
      // Position 4 is the parameter control only when drives are numbered from 128; with SAS
      // numbering that place belongs to a page node. Unlike the statistics nodes it keeps its size
      // attribute.
      const NodePtr control = nodes[4];
      EXPECT_EQ((std::vector<std::string>{"ATTR_NAME_NAME", "ATTR_NAME_SIZE"}), Keys(control));
      EXPECT_EQ("128", Attr(control, "ATTR_NAME_SIZE"));
      EXPECT_EQ("0x0000", Attr(FindMemberByName(control, "wSerialNumber"), "ATTR_NAME_VALUE"));
      EXPECT_EQ("0x0001", Attr(FindMemberByName(control, "wSectorsRead"), "ATTR_NAME_VALUE"));
    }
  }
}

// The controller cannot reach a failed drive's reserved sectors and answers
// from its cached copy: the status node, then the data with the cached
// variation. The error log has no cached form.
TEST(PhysicalDriveVisit, AFailedDrivesMnpReadsComeFromTheCache) {
  json drives = DiscoveryTest::NumberedDrives(4);
  // Entry 1 is the drive visited below. The others keep their state, so the failure belongs to
  // that drive alone.
  drives[1]["state"] = "failed";
  const DevicePtr drive = PdvDrive(PdvController(false, drives), 1);
  ASSERT_NE(nullptr, drive.Get());
  const Core::OperationReturn result = DiscoveryTest::Perform<Operations::ReadDeviceDiagnosticInfo>(drive);
  EXPECT_THAT(result, ZavoTest::Succeeded());
  const NodePtr root = DiagnosticRoot(result);
  ASSERT_NE(nullptr, root.Get());
  // Twelve nodes against the nine of a working drive: the two statistics reads and the parameter
  // control each leave a failed node followed by a cached one. The violations stay a single node,
  // since that command asks the controller for the flags of its drives and does not go to the
  // failed drive.
  EXPECT_EQ((std::vector<std::string>{
                "PHYSICAL_DRIVE_STATUS", kFactory + " (failed)", kFactory + "_CACHED", kReset + " (failed)",
                kReset + "_CACHED", "SENSE_MNP_VIOLATIONS", "MNP_PARAMETER_CONTROL (failed)",
                "MNP_PARAMETER_CONTROL/ATTR_VALUE_VARIATION_MNP_PARAMETER_CONTROL_CACHED",
                "PARALLEL_SCSI_PHYSICAL_DRIVE_ERROR_LOG", kNoPages[0], kNoPages[1], kNoPages[2]}),
            PdvNodes(root));
  const std::vector<NodePtr> nodes = Children(root);
  // The fourth child of the status node is the additional sense code. 0x3A is the SCSI code for
  // "medium not present", and the read that ended with it is followed by a cached node. Using at()
  // turns a shorter status node into a test failure instead of a read past the end.
  EXPECT_EQ("0x3A", Attr(Children(nodes[1]).at(3), "ATTR_NAME_VALUE"));
  EXPECT_EQ("bASC", Attr(Children(nodes[1]).at(3), "ATTR_NAME_NAME"));
  // Position 7 is the cached parameter control. It carries a variation and no size, the reverse of
  // the node a working drive gives, while its values still come through.
  EXPECT_EQ((std::vector<std::string>{"ATTR_NAME_NAME", "ATTR_NAME_VARIATION"}), Keys(nodes[7]));
  EXPECT_EQ("0x0001", Attr(FindMemberByName(nodes[7], "wSectorsRead"), "ATTR_NAME_VALUE"));
}

// Failures inside the library carry no sense data, so nothing counts as
// cached: each read leaves its status node alone.
TEST(PhysicalDriveVisit, ReadsFailingInTheLibraryLeaveTheirStatusNodesAlone) {
  const DevicePtr controller = PdvController(true);
  const DevicePtr drive = PdvDrive(controller, 3);
  ASSERT_NE(nullptr, drive.Get());
  // The fault names no opcode, so it hits the next four commands whatever they are. That number
  // fits SAS numbering, which this test uses; numbering from 128 adds the 0xA3 and 0xA4 commands,
  // and four faults would then run out before the error log.
  Control::Fault fault;
  fault.libraryStatus = 0x80000010u;
  // Four commands: the identify, two statistics reads and the error log.
  ASSERT_TRUE(
      Control::FailNextCommands(dynamic_cast<ConcreteBMICDevice&>(*controller).GetHandle(), 4, fault));
  const Core::OperationReturn result = DiscoveryTest::Perform<Operations::ReadDeviceDiagnosticInfo>(drive);
  EXPECT_THAT(result, ZavoTest::Succeeded());
  const NodePtr root = DiagnosticRoot(result);
  ASSERT_NE(nullptr, root.Get());
  EXPECT_EQ((std::vector<std::string>{"PHYSICAL_DRIVE_STATUS (failed)", kFactory + " (failed)",
                                      kReset + " (failed)", "SERIAL_SCSI_PHYSICAL_DRIVE_ERROR_LOG (failed)",
                                      kNoPages[0], kNoPages[1], kNoPages[2]}),
            PdvNodes(root));
  for (const NodePtr& node : Children(root)) {
    // The loop includes the three page nodes, which fail because the drive has no library handle.
    // They have the same shape as the failed commands: a single child with the low-level status
    // and no sense bytes beside it.
    ASSERT_EQ(1u, Children(node).size());
    EXPECT_EQ("i32LowLevelStatus", Attr(Children(node)[0], "ATTR_NAME_NAME"));
  }
}

// Tape drive 5 is addressed as 5 with SAS numbering and as 5 + 128 = 133 (0x85) without. Its visit
// reads no MNP data, no error log and no mode page, so two commands go through the controller, and
// the two VPD pages fail for want of a library handle.
TEST(TapeDriveVisit, ReadsStatusAndSpecialInquiryByTheDrivesIndex) {
  for (const bool sas : {true, false}) {
    SCOPED_TRACE(sas ? "sas numbering" : "numbered from 128");
    const DevicePtr controller = PdvController(sas);
    ASSERT_NE(nullptr, controller.Get());
    Discovery::PublishChild(*controller, new Schema::TapeDrive(nullptr, 5));
    const DevicePtr tape = DiscoveryTest::ChildrenOfType(controller, "ATTR_VALUE_TYPE_TAPE_DRIVE").at(0);
    Control::ClearCallLog();
    const Core::OperationReturn result = DiscoveryTest::Perform<Operations::ReadDeviceDiagnosticInfo>(tape);
    EXPECT_THAT(result, ZavoTest::Succeeded());
    const NodePtr root = DiagnosticRoot(result);
    ASSERT_NE(nullptr, root.Get());
    EXPECT_EQ("ATTR_VALUE_TYPE_TAPE_DRIVE", Attr(root, "ATTR_NAME_TYPE"));
    EXPECT_EQ((std::vector<std::string>{"PHYSICAL_DRIVE_STATUS", "PASS_THROUGH_SPECIAL_INQUIRY", kNoPages[1],
                                        kNoPages[2]}),
              PdvNodes(root));
    const NodePtr inquiry = Children(root).at(1);
    EXPECT_EQ("802", Attr(inquiry, "ATTR_NAME_SIZE"));
    EXPECT_EQ("0x00000003", Attr(FindMemberByName(inquiry, "dwNumberInquiryCommands"), "ATTR_NAME_VALUE"));
    const std::vector<PdvCommand> commands = PdvCommands();
    ASSERT_EQ(2u, commands.size());
    EXPECT_EQ(0x92, commands[1].opcode);
    // The whole block number is compared, so the lower 24 bits must be zero as well: 0x05000000 or
    // 0x85000000.
    EXPECT_EQ(uint32_t(sas ? 0x05 : 0x85) << 24, commands[1].blockNumber);
    EXPECT_EQ(0, commands[1].address);

    // A failed inquiry: its status node in its place.
    Control::Fault fault;
    fault.sense = Control::SenseData(4, 0x44);
    // Ties the fault to the inquiry. The status read is sent first and would otherwise use up the
    // single fault, and the wrong node would show as failed.
    fault.bmicOpcode = 0x92;
    ASSERT_TRUE(
        Control::FailNextCommands(dynamic_cast<ConcreteBMICDevice&>(*controller).GetHandle(), 1, fault));
    const NodePtr failed = DiagnosticRoot(DiscoveryTest::Perform<Operations::ReadDeviceDiagnosticInfo>(tape));
    ASSERT_NE(nullptr, failed.Get());
    EXPECT_EQ((std::vector<std::string>{"PHYSICAL_DRIVE_STATUS", "PASS_THROUGH_SPECIAL_INQUIRY (failed)",
                                        kNoPages[1], kNoPages[2]}),
              PdvNodes(failed));
  }
}

// Indexes above 255 put their high byte in the drive byte.
TEST(TapeDriveVisit, AHighDeviceNumberSplitsIntoBlockNumberAndDriveByte) {
  const DevicePtr controller = PdvController(true);
  ASSERT_NE(nullptr, controller.Get());
  EXPECT_EQ(300, DiagnosticDriveIndex(controller, 300));
  // The command is built directly with index 300, without publishing a drive of that number. The
  // outcome of Perform is therefore not looked at, only the addressing that went out and the size
  // of the data buffer.
  SensePhysicalDriveCommand<PassThroughSpecialInquiryTrait, 0> inquiry(300, 0);
  Control::ClearCallLog();
  inquiry.Perform(dynamic_cast<BMICDevice*>(controller.Get()));
  const std::vector<PdvCommand> commands = PdvCommands();
  ASSERT_EQ(1u, commands.size());
  // 300 is 0x012C: the low byte 0x2C lands in the top byte of the block number, and the high byte
  // 0x01 in the top byte of the address, giving 0x0100.
  EXPECT_EQ(0x2Cu << 24, commands[0].blockNumber);
  EXPECT_EQ(0x0100, commands[0].address);
  EXPECT_EQ(802u, inquiry.GetDataSize());
}

// A storage system name, where there is one, decides alone: the two names listed as not read
// exclude the pages, and another name allows them even with the excluded firmware family. The
// family counts only without such a name, and is compared with regard to case.
TEST(PhysicalDriveVisit, ScsiPagesAreSkippedBehindTwoBoxesAndOneFirmwareFamily) {
  const struct {
    const char* what;
    const char* storageSystemName;  // null: none
    const char* family;             // null: none
    bool read;
  } cases[] = {
      {"plain controller", nullptr, nullptr, true},
      {"large-form box", "ATTR_VALUE_STORAGE_SYSTEM_NAME_TALLIS_SAS_LFF", nullptr, false},
      {"small-form box", "ATTR_VALUE_STORAGE_SYSTEM_NAME_TALLIS_SAS_SFF", nullptr, false},
      {"other box, family ignored", "ATTR_VALUE_STORAGE_SYSTEM_NAME_KESTREL",
       "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_KELPIE_PYREWICK", true},
      {"excluded family", nullptr, "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_KELPIE_PYREWICK", false},
      {"family in another case", nullptr, "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_Kelpie_Pyrewick", true},
      {"other family", nullptr, "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_CORRIN", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DevicePtr device(new Schema::ArrayController(nullptr, 0, 32, 128, "PDV-PAGES"));
    // A null in the table leaves the attribute off the device altogether, which is a different
    // input from an attribute with an empty value.
    if (c.storageSystemName != nullptr) {
      device->SetAttribute(
          Core::Attribute("ATTR_NAME_STORAGE_SYSTEM_NAME", Core::AttributeValue(c.storageSystemName)));
    }
    if (c.family != nullptr) {
      device->SetPrivateAttribute(Core::PrivateAttribute("ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY",
                                                         Common::Any(Common::string(c.family))));
    }
    EXPECT_EQ(c.read, ReadsDriveScsiPages(device));
  }
  // Without a device there is nothing to exclude the pages, so the answer is that they are read.
  EXPECT_TRUE(ReadsDriveScsiPages(DevicePtr()));
}

}  // namespace
