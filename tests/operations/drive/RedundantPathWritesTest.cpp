// The preferred path of a storage system's logical drives and the pair's
// active-active submode on simulated boxes: each write is read back by the
// next re-enumeration (the storage system's own redundancy read) and by a
// fresh read of the pair's block, which changes nowhere else.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "core/DeviceLookup.h"
#include "discovery/DeviceTree.h"
#include "operations/drive/RedundantPathWrites.h"
#include "schema/StorageSystem.h"
#include "selk/Transports.h"
#include "selksim/Control.h"
#include "tests/operations/drive/support/DriveBench.h"
#include "tests/support/OperationResults.h"

using namespace DriveTest;
using nlohmann::json;
using ZavoTest::Failed;
using ZavoTest::Succeeded;

namespace {

// Runs the two storage-system writes, WriteSetPreferredPath and
// WriteSetAsymmetricalActiveActiveSubmode, against estates built as JSON. A test loads a box,
// finds its devices in the global device tree, performs an operation and calls Reenumerate before
// checking. The outcome is then judged from two sides: the attributes and preferred path map of
// the StorageSystem object, and the raw redundancy block sensed straight from the controller.
// Tests that expect a refusal use the same views to show that nothing moved.
constexpr const char* kAsymmetric = "ATTR_VALUE_REDUNDANCY_MODE_ASYMMETRICAL_ACTIVE_ACTIVE";
constexpr const char* kSubmode = "ATTR_NAME_ASYMMETRICAL_ACTIVE_ACTIVE_SUBMODE";
constexpr const char* kExplicit = "ATTR_VALUE_ASYMMETRICAL_ACTIVE_ACTIVE_SUBMODE_EXPLICIT";
constexpr const char* kImplicit = "ATTR_VALUE_ASYMMETRICAL_ACTIVE_ACTIVE_SUBMODE_IMPLICIT";

// A box with a controller pair and three logical drives 0..2 on one array.
// Every box has serial numbers of its own, so that a box loaded later is
// never taken for one of an earlier estate.
json Box(const char* product, const json& redundancy, unsigned maxLogicalDrives = 32) {
  // The counter outlives each call, so successive boxes are named PAIR1, PAIR2 and so on, and the
  // chassis and controller serial numbers built from the name differ as well.
  static int boxes = 0;
  const std::string name = "PAIR" + std::to_string(++boxes);
  json controllers = json::array();
  // Both controllers get the same redundancy settings, so the pair agrees on its mode whichever of
  // the two is asked.
  for (const std::string& serial : {name + "-A", name + "-B"}) {
    controllers.push_back({{"serialNumber", serial},
                           {"paths", json::array({{{"host", "fibre:0"}}})},
                           {"redundancy", redundancy}});
  }
  json drives = json::array();
  // Four physical drives in bays 1 to 4; the array below takes only 0, 1 and 2, which leaves the
  // fourth outside it.
  for (unsigned i = 0; i < 4; ++i) drives.push_back({{"blocks", 100000000}, {"bay", i + 1}});
  json logical = json::array();
  for (unsigned n = 0; n < 3; ++n) logical.push_back({{"number", n}, {"raid", "5"}, {"blocks", 2000000}});
  return json{
      {"fibreAdapters", json::array({{{"nodeWwn", "2000001B32A0B0C0"}, {"portWwn", "2100001B32A0B0C0"}}})},
      {"storageSystems", json::array({{{"productId", product},
                                       {"chassisSerialNumber", "CH-" + name},
                                       {"maxLogicalDrives", maxLogicalDrives},
                                       {"physicalDrives", drives},
                                       {"arrays", json::array({DiscoveryTest::ArrayOf({0, 1, 2}, logical)})},
                                       {"controllers", controllers}}})}};
}

// The bits of owners stand for logical drive numbers, and a set bit puts that drive on slot 1: 0x1
// starts drive 0 there, 0x4 starts drive 2 there, and 0 leaves all of them on slot 0. Bit 0 of
// moreSlotFlags selects the submode, set for explicit and clear for implicit.
json Asymmetric(unsigned moreSlotFlags = 0, uint64_t owners = 0) {
  return {{"supportedModes", 0x09},
          {"currentMode", 0x08},
          {"moreSlotFlags", moreSlotFlags},
          {"lunOwnership", owners}};
}

std::vector<DevicePtr> All(const char* type) {
  std::vector<DevicePtr> found;
  // The result is kept in a local because both iterators of the loop must come from the same list
  // object; two separate searches would give iterators that cannot be compared.
  Core::DeviceList list = FindDescendants(GetDeviceTreeRoot(), Core::Attribute("ATTR_NAME_TYPE", type));
  for (Core::DeviceList::iterator it = list.Begin(); it != list.End(); ++it) found.push_back(*it);
  return found;
}

// Takes the first storage system in the tree, which is enough because a test works with one loaded
// box at a time. The result is a null pointer when the tree holds none.
DevicePtr System() {
  const std::vector<DevicePtr> systems = All("ATTR_VALUE_TYPE_STORAGE_SYSTEM");
  return systems.empty() ? DevicePtr() : systems.front();
}

// Compares the drive number as text, so 2 finds the drive whose attribute reads "2". The search
// covers the whole tree and is not tied to one storage system; a null pointer means that no drive
// has the number.
DevicePtr LogicalDrive(unsigned number) {
  for (const DevicePtr& drive : All("ATTR_VALUE_TYPE_LOGICAL_DRIVE")) {
    if (DiscoveryTest::Text(drive, "ATTR_NAME_DRIVE_NUMBER") == std::to_string(number)) return drive;
  }
  return DevicePtr();
}

// The pair's block as the controller reports it now, without the
// identifiers of the answering controller and its partner (either controller
// of the pair may answer).
std::vector<uint8_t> RedundantBlock(const DevicePtr& system) {
  SenseControllerCommand<SenseRedundantParameterTrait> sense(0, 0);
  // The dynamic_cast to a reference throws std::bad_cast if the device is not a storage system,
  // and the static_cast then picks the BMICDevice base that Perform works on. A failed command
  // gives an empty vector.
  if (!sense.Perform(static_cast<BMICDevice&>(dynamic_cast<Schema::StorageSystem&>(*system)))) return {};
  std::vector<uint8_t> block(sense.GetData(), sense.GetData() + sense.GetDataSize());
  // Bytes 16 to 79 are blanked because they depend on which controller answers. Left in, two reads
  // of an unchanged block could differ and break the byte-by-byte comparisons.
  std::fill(block.begin() + 16, block.begin() + 80, 0);
  return block;
}

// Lists the drives whose bit is set in the preferred path map, in ascending order, so the expected
// vectors must be sorted too. The map comes from the StorageSystem object and not from a new
// command, which is why the tests re-enumerate after a write before they call this. It tests
// numbers 0 to 2, the ones Box creates.
std::vector<unsigned> SlotOneDrives(const DevicePtr& system) {
  std::vector<unsigned> drives;
  Schema::StorageSystem& box = dynamic_cast<Schema::StorageSystem&>(*system);
  for (unsigned n = 0; n < 3; ++n) {
    if (box.GetPreferredPathMap().Test(n)) drives.push_back(n);
  }
  return drives;
}

// Moves drive 2 to slot 1 and back, once with a limit of 32 logical drives and once with 64, since
// the larger controller keeps extended maps besides the legacy ones.
TEST(SetPreferredPath, MovesOneDriveBetweenSlotsOnSmallAndLargeControllers) {
  for (unsigned maxLogical : {32u, 64u}) {
    SCOPED_TRACE(maxLogical);
    // The mask 0x1 starts drive 0 on slot 1 while drive 2 is on slot 0. The write therefore has a
    // neighbour's bit to preserve, and a map overwritten with only the moved drive would show up.
    LoadAndDiscover(Box("KESTREL 2000    ", Asymmetric(0, 0x1), maxLogical));
    const DevicePtr system = System();
    const DevicePtr drive = LogicalDrive(2);
    ASSERT_NE(nullptr, system.Get());
    ASSERT_NE(nullptr, drive.Get());
    EXPECT_EQ(std::vector<unsigned>{0}, SlotOneDrives(system));
    const std::vector<uint8_t> before = RedundantBlock(system);
    // An empty vector stands for a failed read. Stopping here, together with the size check
    // further down, keeps the fixed offsets from being used on a block that was never read.
    ASSERT_FALSE(before.empty());

    const Common::shared_ptr<Core::DeviceOperation> path =
        Offered(drive, "OPERATION_WRITE_SET_PREFERRED_PATH");
    ASSERT_NE(nullptr, path.Get());
    EXPECT_EQ(std::vector<std::string>({"0", "1"}),
              DiscoveryTest::Offered(path->GetCapabilities(drive), "ATTR_NAME_IO_SLOT"));
    EXPECT_EQ(std::vector<std::string>{"0"},
              DiscoveryTest::Current(path->GetCapabilities(drive), "ATTR_NAME_IO_SLOT"));
    // Drive 2 joins drive 0 on slot 1, so the map must go from 0x01 to 0x01 | 0x04 = 0x05.
    const Core::OperationReturn moved = PerformWith(drive, path, {{"ATTR_NAME_IO_SLOT", "1"}});
    ASSERT_THAT(moved, Succeeded()) << Describe(moved);
    Reenumerate();
    EXPECT_EQ(std::vector<unsigned>({0, 2}), SlotOneDrives(system));
    EXPECT_EQ(std::vector<std::string>{"1"},
              DiscoveryTest::Current(path->GetCapabilities(drive), "ATTR_NAME_IO_SLOT"));
    // Only the drive's bit moved: in the legacy maps and, on the larger
    // controller, in the extended maps the block's offsets name (the
    // controller reports the first 32 drives in the legacy maps too).
    const std::vector<uint8_t> after = RedundantBlock(system);
    ASSERT_EQ(before.size(), after.size());
    // Gathers the offsets of differing bytes in ascending order. Comparing the whole list also
    // catches a change at an offset nobody expected, which checking single bytes would miss.
    std::vector<size_t> changed;
    for (size_t i = 0; i < after.size(); ++i) {
      if (before[i] != after[i]) changed.push_back(i);
    }
    if (maxLogical == 32) {
      EXPECT_EQ(std::vector<size_t>({124, 128}), changed);
      // 0x05 has bits 0 and 2 set: drive 0 from the start and drive 2 from the move. The current
      // and the preferred map have to agree.
      EXPECT_EQ(0x05, after[124]);
      EXPECT_EQ(0x05, after[128]);
    } else {
      // The block stores the place of each extended map as a little-endian word, low byte first:
      // bytes 0x40 and 0x01 would give 0x0140, or 320. The shift binds tighter than the OR, so no
      // parentheses are needed.
      const size_t current = after[136] | after[137] << 8;
      const size_t preferred = after[138] | after[139] << 8;
      // The list of changes is ascending, so this also expects both extended maps to lie beyond
      // byte 128, the current one before the preferred one.
      EXPECT_EQ(std::vector<size_t>({124, 128, current, preferred}), changed);
      EXPECT_EQ(0x05, after[current]);
      EXPECT_EQ(0x05, after[preferred]);
    }

    // The way back must clear only bit 2. Comparing the full block with the first snapshot shows
    // that the round trip leaves nothing behind.
    const Core::OperationReturn back = PerformWith(drive, path, {{"ATTR_NAME_IO_SLOT", "0"}});
    ASSERT_THAT(back, Succeeded()) << Describe(back);
    Reenumerate();
    EXPECT_EQ(std::vector<unsigned>{0}, SlotOneDrives(system));
    EXPECT_EQ(before, RedundantBlock(system));
  }
}

// Refused slots must name the argument at fault and leave the block as it was.
TEST(SetPreferredPath, OnlyTheListedSlotsAreTaken) {
  LoadAndDiscover(Box("KESTREL 2000    ", Asymmetric()));
  const DevicePtr system = System();
  const DevicePtr drive = LogicalDrive(1);
  ASSERT_NE(nullptr, drive.Get());
  Common::shared_ptr<Core::DeviceOperation> path(new Operations::WriteSetPreferredPath());
  // The values "01", " 1" and "-1" resemble numbers, and a lenient parser would read the first two
  // as 1. Expecting them to be refused pins the rule that only the exact texts "0" and "1" count.
  const struct {
    const char* slot;  // nullptr: not given
    const char* status;
  } cases[] = {
      {nullptr, "ATTR_VALUE_STATUS_ARGUMENT_MISSING"}, {"2", "ATTR_VALUE_STATUS_ARGUMENT_INVALID"},
      {"", "ATTR_VALUE_STATUS_ARGUMENT_INVALID"},      {"01", "ATTR_VALUE_STATUS_ARGUMENT_INVALID"},
      {" 1", "ATTR_VALUE_STATUS_ARGUMENT_INVALID"},    {"-1", "ATTR_VALUE_STATUS_ARGUMENT_INVALID"},
  };
  const std::vector<uint8_t> before = RedundantBlock(system);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot == nullptr ? "(none)" : c.slot);
    // A null slot calls PerformWith without arguments, because a missing argument and an empty one
    // must give different statuses.
    const Core::OperationReturn done = c.slot == nullptr
                                           ? PerformWith(drive, path)
                                           : PerformWith(drive, path, {{"ATTR_NAME_IO_SLOT", c.slot}});
    EXPECT_EQ(c.status, ResultText(done, "ATTR_NAME_STATUS"));
    EXPECT_EQ("ATTR_NAME_IO_SLOT", ResultText(done, "ATTR_NAME_ARGUMENT_NAME"));
  }
  Reenumerate();
  // No owner bits were set when the box was loaded, so a single drive in this list would mean that
  // a refused call had written.
  EXPECT_TRUE(SlotOneDrives(system).empty());
  EXPECT_EQ(before, RedundantBlock(system));
}

TEST(SetPreferredPath, OfferedOnlyOnAsymmetricPairs) {
  // The estates are all built when this array is initialised, but each one is loaded only on its
  // own turn in the loop. An empty reason means that the operation is available.
  const struct {
    const char* name;
    json estate;
    const char* reason;
  } cases[] = {
      {"asymmetric", Box("KESTREL 2000    ", Asymmetric()), ""},
      {"not redundant", Box("KESTREL 2000    ", {{"currentMode", 0}}),
       "ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_CONTROLLER_NOT_REDUNDANT"},
      {"alternate algorithm", Box("TALLIS SAS 6000 ", Asymmetric()),
       "ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE"},
      {"host controller",
       Estate("PP-LOCAL",
              json::array({DiscoveryTest::ArrayOf({0, 1}, json::array({{{"number", 0}, {"raid", "1"}}}))})),
       "ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoadAndDiscover(c.estate);
    const DevicePtr drive = LogicalDrive(0);
    ASSERT_NE(nullptr, drive.Get());
    Common::shared_ptr<Core::DeviceOperation> path(new Operations::WriteSetPreferredPath());
    EXPECT_EQ(c.reason, UnavailableReason(drive, path));
  }
  // Another mode of the pair, as the storage system's read reports it.
  LoadAndDiscover(Box("KESTREL 2000    ", Asymmetric()));
  ASSERT_NE(nullptr, System().Get());
  // Changes the attribute in the tree and leaves the simulated controller alone. The new reason
  // shows that the filter goes by this attribute, so there must be no re-enumeration between the
  // change and the check.
  System()->SetAttribute(
      Core::Attribute("ATTR_NAME_REDUNDANCY_MODE", "ATTR_VALUE_REDUNDANCY_MODE_ACTIVE_STANDBY"));
  Common::shared_ptr<Core::DeviceOperation> path(new Operations::WriteSetPreferredPath());
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_REDUNDANCY_MODE_NOT_ASYMMETRICAL_ACTIVE_ACTIVE",
            UnavailableReason(LogicalDrive(0), path));
}

// The operation reads the block before it changes it, so an error in that read has to end it with
// the controller's sense data in the result.
TEST(SetPreferredPath, AFailedReadWritesNothing) {
  LoadAndDiscover(Box("KESTREL 2000    ", Asymmetric()));
  const DevicePtr system = System();
  const DevicePtr drive = LogicalDrive(1);
  ASSERT_NE(nullptr, drive.Get());
  SelkSim::Control::Fault fault;
  fault.sense = SelkSim::Control::SenseData(0x04, 0x44);
  // The fault is armed after discovery, whose own commands would otherwise use it up. With a count
  // of 1 it hits the operation's first command and is spent by the time Reenumerate reads the box
  // again.
  ASSERT_TRUE(SelkSim::Control::FailNextCommands(
      dynamic_cast<ConcreteBMICDevice&>(dynamic_cast<Schema::StorageSystem&>(*system)).GetHandle(), 1,
      fault));
  Common::shared_ptr<Core::DeviceOperation> path(new Operations::WriteSetPreferredPath());
  const Core::OperationReturn done = PerformWith(drive, path, {{"ATTR_NAME_IO_SLOT", "1"}});
  EXPECT_THAT(done, Failed());
  // The result carries the sense key as decimal text, so 0x04 comes back as "4".
  EXPECT_EQ("4", ResultText(done, "ATTR_NAME_SCSI_SENSE_KEY"));
  Reenumerate();
  EXPECT_TRUE(SlotOneDrives(system).empty());
}

TEST(SetAsymmetricalActiveActiveSubmode, SwitchesTheSubmodeAndKeepsTheRestOfTheBlock) {
  // The flags start at 0x0002: bit 0 is clear, which means implicit, and bit 1 is a neighbour that
  // the switch must keep. The owner mask 0x4 puts drive 2 on slot 1 for the check at the end.
  LoadAndDiscover(Box("KESTREL 2000    ", Asymmetric(0x0002, 0x4)));
  const DevicePtr system = System();
  ASSERT_NE(nullptr, system.Get());
  ASSERT_EQ(kImplicit, DiscoveryTest::Text(system, kSubmode));
  const Common::shared_ptr<Core::DeviceOperation> submode =
      Offered(system, "OPERATION_WRITE_SET_ASYMMETRICAL_ACTIVE_ACTIVE_SUBMODE");
  ASSERT_NE(nullptr, submode.Get());
  EXPECT_EQ(std::vector<std::string>({kExplicit, kImplicit}),
            DiscoveryTest::Offered(submode->GetCapabilities(system), kSubmode));
  EXPECT_EQ(std::vector<std::string>{kImplicit},
            DiscoveryTest::Current(submode->GetCapabilities(system), kSubmode));
  EXPECT_EQ(std::vector<std::string>{kImplicit},
            DiscoveryTest::Defaults(submode->GetCapabilities(system), kSubmode));
  const std::vector<uint8_t> implicitBlock = RedundantBlock(system);
  // Only bit 0 may follow the submode. Explicit turns 0x02 into 0x03, explicit again leaves 0x03,
  // and implicit returns to 0x02, so repeating a value is allowed and changes nothing.
  const struct {
    const char* value;
    uint8_t low;  // wMoreSlotControlFlags' low byte afterwards
  } cases[] = {{kExplicit, 0x03}, {kExplicit, 0x03}, {kImplicit, 0x02}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const Core::OperationReturn done = PerformWith(system, submode, {{kSubmode, c.value}});
    ASSERT_THAT(done, Succeeded()) << Describe(done);
    Reenumerate();
    EXPECT_EQ(c.value, DiscoveryTest::Text(system, kSubmode));
    const std::vector<uint8_t> block = RedundantBlock(system);
    ASSERT_EQ(implicitBlock.size(), block.size());
    EXPECT_EQ(c.low, block[114]);
    // Each round is compared with the block from before the first write, so a side effect that
    // builds up over several switches is caught too. Byte 114 is left out because it was checked
    // on its own.
    for (size_t i = 0; i < block.size(); ++i) {
      if (i != 114) EXPECT_EQ(implicitBlock[i], block[i]) << "byte " << i;
    }
  }
  // The preferred paths survive the switch.
  EXPECT_EQ(std::vector<unsigned>{2}, SlotOneDrives(system));
}

TEST(SetAsymmetricalActiveActiveSubmode, ArgumentsAndAvailability) {
  // Starting with bit 0 set makes the box explicit. A refused call that fell back to implicit
  // would therefore be visible after the re-enumeration.
  LoadAndDiscover(Box("KESTREL 2000    ", Asymmetric(1)));
  const DevicePtr system = System();
  ASSERT_NE(nullptr, system.Get());
  Common::shared_ptr<Core::DeviceOperation> submode(
      new Operations::WriteSetAsymmetricalActiveActiveSubmode());
  // The last two values are the bare ending of a valid name and the full name with its ending in
  // lower case. Both must be refused, so the comparison takes the whole text and respects case.
  const struct {
    const char* value;  // nullptr: not given
    const char* status;
  } cases[] = {
      {nullptr, "ATTR_VALUE_STATUS_ARGUMENT_MISSING"},
      {"", "ATTR_VALUE_STATUS_ARGUMENT_INVALID"},
      {"IMPLICIT", "ATTR_VALUE_STATUS_ARGUMENT_INVALID"},
      {"ATTR_VALUE_ASYMMETRICAL_ACTIVE_ACTIVE_SUBMODE_implicit", "ATTR_VALUE_STATUS_ARGUMENT_INVALID"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "(none)" : c.value);
    const Core::OperationReturn done = c.value == nullptr
                                           ? PerformWith(system, submode)
                                           : PerformWith(system, submode, {{kSubmode, c.value}});
    EXPECT_EQ(c.status, ResultText(done, "ATTR_NAME_STATUS"));
    EXPECT_EQ(kSubmode, ResultText(done, "ATTR_NAME_ARGUMENT_NAME"));
  }
  Reenumerate();
  EXPECT_EQ(kExplicit, DiscoveryTest::Text(system, kSubmode));
  EXPECT_EQ("", UnavailableReason(system, submode));

  // Without a submode (the alternate algorithm, another mode): unavailable.
  for (const json& estate : {Box("TALLIS SAS 6000 ", Asymmetric()),
                             Box("KESTREL 2000    ", {{"supportedModes", 1}, {"currentMode", 1}})}) {
    LoadAndDiscover(estate);
    ASSERT_NE(nullptr, System().Get());
    // Both boxes give the same reason here, the alternate algorithm included, whereas the
    // preferred path operation answers NOT_APPLICABLE for that product.
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_REDUNDANCY_MODE_NOT_ASYMMETRICAL_ACTIVE_ACTIVE",
              UnavailableReason(System(), submode));
    // Capabilities can still be asked for while the operation is unavailable; they then name no
    // current submode.
    EXPECT_TRUE(DiscoveryTest::Current(submode->GetCapabilities(System()), kSubmode).empty());
  }
}

}  // namespace
