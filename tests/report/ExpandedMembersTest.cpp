// Members whose bits or per-drive entries the interpretation tables spelled
// out: the header, the text properties of one bit or entry, flag members,
// per-drive flag arrays, and the device an entry's association names, which
// is looked up within the entry's own controller.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/MemberValueText.h"
#include "report/ReportDeviceNames.h"
#include "tests/report/support/WalkFixtures.h"

using namespace WalkTest;

namespace {

// "id=value(size)" of each text property, checking the fixed type.
std::vector<std::string> ExpandedTexts(const PropertyPtr& instance) {
  // EXPECT rather than ASSERT, because gtest's fatal assertions can't be used in a function that
  // returns a value. A property with a wrong name or type is still listed, so the caller's
  // comparison shows the whole list.
  std::vector<std::string> texts;
  for (const PropertyPtr& property : ChildrenOf(instance)) {
    EXPECT_EQ(Std(property->GetName()), "MetaProperty");
    EXPECT_EQ(AttributeOf(property, "type"), "char []");
    // The size is the attribute as the generator reported it, not recomputed here, so comparing
    // with an expected text also checks the size.
    texts.push_back(AttributeOf(property, "id") + "=" + AttributeOf(property, "value") + "(" +
                    AttributeOf(property, "size") + ")");
  }
  return texts;
}

// Builds the expected side in the format of ExpandedTexts. The size is counted from the value:
// "None" under "Device" gives "Device=None(4)".
std::string ExpandedText(const char* id, const std::string& value) {
  return std::string(id) + "=" + value + "(" + std::to_string(value.size()) + ")";
}

// The expected value comes from GetMetaValueText itself, so a comparison with this text checks the
// label, the size and the place in the list, not the wording of the meaning.
std::string ExpandedMetaText(const char* label, const Core::AttributeValue& meta, const DevicePtr& device) {
  return ExpandedText(label, Std(KORVCOMMON::GetMetaValueText(meta, device)));
}

// Expected wherever a bit or entry has a meaning but no ATTR_NAME_STATUS. The 13 is the length of
// "Informational".
const char kExpandedInformational[] = "Status=Informational(13)";

// Two controllers whose drives have the same device numbers: 0 and 3.
struct ExpandedEstate {
  // Members are initialized in the order they are declared, so the root has to stay ahead of the
  // controllers and each controller ahead of its drives.
  DevicePtr root = MakeFixtureRoot();
  DevicePtr controllerA = AddFixtureController(root, "AC:A");
  DevicePtr driveA0 = AddFixtureDrive(controllerA, "AC:A,PD:0", 0, "1I");
  DevicePtr driveA3 = AddFixtureDrive(controllerA, "AC:A,PD:3", 3, "1I");
  DevicePtr controllerB = AddFixtureController(root, "AC:B");
  DevicePtr driveB0 = AddFixtureDrive(controllerB, "AC:B,PD:0", 0, "2I");
  DevicePtr driveB3 = AddFixtureDrive(controllerB, "AC:B,PD:3", 3, "2I");
};

// The number goes in twice: as the entry's own value and as the device number its association
// looks for. The node has no bits; a test that needs some adds them.
DiagNode ExpandedAssociated(const char* deviceNumber) {
  return Diag("ATTR_NAME_INDEX",
              {{"ATTR_NAME_VALUE", deviceNumber},
               {"ATTR_NAME_ASSOCIATION", Association({{"ATTR_NAME_DEVICE_NUMBER", deviceNumber}})}});
}

}  // namespace

TEST(ExpandedMembers, TextPropertiesOfOneBitOrEntry) {
  ExpandedEstate estate;
  const Core::AttributeValue fan = Meta("ATTR_NAME_FAN_MODULE_STATUS", "ATTR_VALUE_FAN_MODULE_STATUS_OK");
  // The same kind of association appears in two roles: wrapped by Meta it is the meaning of a bit,
  // while the bare driveNumber and nowhere below say which drive an entry belongs to.
  const Core::AttributeValue association =
      Meta("ATTR_NAME_ASSOCIATION", Association({{"ATTR_NAME_DEVICE_NUMBER", "3"}}));
  const Core::AttributeValue parity = Meta("ATTR_NAME_PARITY_GROUP", "2");
  const Core::AttributeValue driveNumber = Association({{"ATTR_NAME_DEVICE_NUMBER", "3"}});
  const Core::AttributeValue nowhere = Association({{"ATTR_NAME_DEVICE_NUMBER", "9"}});
  // Number 3 exists on both controllers. The drive of controllerB is the expected one because the
  // generator's current device is set to controllerB below.
  const std::string driveName = Std(KORVCOMMON::GetReportDeviceName(estate.driveB3));
  // With an empty name the expected text would be "Device=(0)", which could not tell a drive that
  // was found from a blank value.
  ASSERT_FALSE(driveName.empty());

  struct Case {
    const char* what;
    Entries entries;
    std::vector<std::string> expected;
  };
  // The lists are compared in order. A status without a meaning yields no position, and a missing
  // value still yields an empty one. In "entry of a drive with a meaning", position 5 appears
  // twice, once for the entry and once for its meaning, while the device comes from association
  // number 3, not from the 5. Number 9 matches no drive, so that case expects no Device property
  // at all.
  const Case cases[] = {
      {"bit with a meaning",
       {{"ATTR_NAME_VALUE", "3"}, {"ATTR_NAME_META_VALUE", fan}},
       {"Position=3(1)", ExpandedMetaText("Fan Module Status", fan, estate.controllerB),
        kExpandedInformational}},
      {"status only",
       {{"ATTR_NAME_VALUE", "3"}, {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_WARNING"}},
       {"Status=Warning(7)"}},
      {"critical bit",
       {{"ATTR_NAME_VALUE", "12"},
        {"ATTR_NAME_META_VALUE", fan},
        {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_CRITICAL"}},
       {"Position=12(2)", ExpandedMetaText("Fan Module Status", fan, estate.controllerB),
        "Status=Critical(8)"}},
      // An association or parity group as the meaning is its own position.
      {"associated meaning",
       {{"ATTR_NAME_VALUE", "4"}, {"ATTR_NAME_META_VALUE", association}},
       {ExpandedText("Association", driveName), kExpandedInformational}},
      {"parity group",
       {{"ATTR_NAME_VALUE", "4"}, {"ATTR_NAME_META_VALUE", parity}},
       {ExpandedMetaText("Parity Group", parity, estate.controllerB), kExpandedInformational}},
      {"entry of a drive with a meaning",
       {{"ATTR_NAME_VALUE", "5"}, {"ATTR_NAME_ASSOCIATION", driveNumber}, {"ATTR_NAME_META_VALUE", fan}},
       {"Position=5(1)", ExpandedText("Device", driveName), "Position=5(1)",
        ExpandedMetaText("Fan Module Status", fan, estate.controllerB), kExpandedInformational}},
      {"entry of a drive that is not there",
       {{"ATTR_NAME_VALUE", "5"}, {"ATTR_NAME_ASSOCIATION", nowhere}, {"ATTR_NAME_META_VALUE", association}},
       {"Position=5(1)", ExpandedText("Association", driveName), kExpandedInformational}},
      {"no value",
       {{"ATTR_NAME_META_VALUE", fan}},
       {"Position=(0)", ExpandedMetaText("Fan Module Status", fan, estate.controllerB),
        kExpandedInformational}},
  };
  auto generator = MakeGenerator();
  // Must be set before the calls below, since device numbers are resolved relative to the current
  // device.
  generator->currentDevice = estate.controllerB;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new composite for each case, otherwise the properties of earlier cases would pile up in
    // the list.
    const PropertyPtr instance(new KORVCOMMON::PropertyComposite("MetaStructure"));
    // AddMetaProperties takes the attribute map, not the node. The temporary node lives until the
    // end of this statement, so its map stays valid during the call.
    generator->AddMetaProperties(Diag("ATTR_NAME_BIT_POSITION", c.entries)->second.AsMap(), instance);
    EXPECT_EQ(ExpandedTexts(instance), c.expected);
  }
}

TEST(ExpandedMembers, HeaderOfAnExpandedMember) {
  struct Case {
    DiagNode node;
    const char* expected;
  };
  // The id drops the lower-case type prefix and splits at capitals: "wDriveFlags" becomes "Drive
  // Flags". The value is written in lower case, and the size counts its characters, so the WORD
  // 0x1A2B has size 6, not 2. A member without a value still gets a header, with size 0.
  const Case cases[] = {
      {Member("bControllerConfigurationFlags", "0x04"),
       "<MetaPropertyStructure id=\"Controller Configuration Flags\" size=\"4\" type=\"char []\" "
       "value=\"0x04\"/>"},
      {Member("wDriveFlags", "0x1A2B", "0", "WORD"),
       "<MetaPropertyStructure id=\"Drive Flags\" size=\"6\" type=\"char []\" value=\"0x1a2b\"/>"},
      {Diag("ATTR_NAME_MEMBER", {{"ATTR_NAME_NAME", "bFlags"}}),
       "<MetaPropertyStructure id=\"Flags\" size=\"0\" type=\"char []\" value=\"\"/>"},
  };
  auto generator = MakeGenerator();
  for (const Case& c : cases) {
    // Comparing the serialized text also pins the element name and the order of the attributes.
    EXPECT_EQ(Xml(generator->MakeMemberHeader(c.node)), c.expected);
  }
}

TEST(ExpandedMembers, FlagMemberHasOneInstancePerBit) {
  const Core::AttributeValue fan = Meta("ATTR_NAME_FAN_MODULE_STATUS", "ATTR_VALUE_FAN_MODULE_STATUS_OK");
  // 0x05 is 1 + 4, so bits 0 and 2 are set, and the two child nodes describe just those bits.
  const DiagNode flags =
      Member("bFanFlags", "0x05", "2", "BYTE",
             {Diag("ATTR_NAME_BIT_POSITION", {{"ATTR_NAME_VALUE", "0"}, {"ATTR_NAME_META_VALUE", fan}}),
              Diag("ATTR_NAME_BIT_POSITION", {{"ATTR_NAME_VALUE", "2"},
                                              {"ATTR_NAME_META_VALUE", fan},
                                              {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_WARNING"}})});
  auto generator = MakeGenerator();
  const PropertyPtr section = Section("StorageEnclosure");
  generator->WalkNode(flags, section);
  // Fatal, because the next line indexes the first child.
  ASSERT_EQ(ChildrenOf(section).size(), 1u);
  const PropertyPtr header = ChildrenOf(section)[0];
  EXPECT_EQ(AttributeOf(header, "id"), "Fan Flags");
  const std::vector<PropertyPtr> instances = ChildrenOf(header);
  ASSERT_EQ(instances.size(), 2u);
  // This generator was given no current device, so the expected meaning is built with an empty
  // DevicePtr too.
  const std::string meaning = ExpandedMetaText("Fan Module Status", fan, DevicePtr());
  EXPECT_EQ(ExpandedTexts(instances[0]),
            (std::vector<std::string>{"Position=0(1)", meaning, kExpandedInformational}));
  EXPECT_EQ(ExpandedTexts(instances[1]),
            (std::vector<std::string>{"Position=2(1)", meaning, "Status=Warning(7)"}));
  // rfind with position 0 can match only at the start, so this is a prefix test. The tag closes
  // right after its name, which means the instance element has no attributes.
  EXPECT_EQ(Xml(instances[0]).rfind("<MetaStructure>", 0), 0u);
}

TEST(ExpandedMembers, PerDriveFlagsNameTheDriveOfTheirOwnController) {
  ExpandedEstate estate;
  const Core::AttributeValue first = Meta("ATTR_NAME_FAN_MODULE_STATUS", "ATTR_VALUE_FAN_MODULE_STATUS_OK");
  const Core::AttributeValue second =
      Meta("ATTR_NAME_FAN_MODULE_STATUS", "ATTR_VALUE_FAN_MODULE_STATUS_FAILED");
  // The bits agree with the member's bytes: 0x12 is 2 + 16, bits 1 and 4, for drive 0; 0x04 is bit
  // 2 for drive 1; 0x00 has none for drive 3. That makes 2 + 1 + 0 = 3 instances.
  DiagNode driveZero = ExpandedAssociated("0");
  driveZero->Add(Diag("ATTR_NAME_BIT_POSITION", {{"ATTR_NAME_VALUE", "1"}, {"ATTR_NAME_META_VALUE", first}}));
  driveZero->Add(
      Diag("ATTR_NAME_BIT_POSITION", {{"ATTR_NAME_VALUE", "4"}, {"ATTR_NAME_META_VALUE", second}}));
  DiagNode driveOne = ExpandedAssociated("1");
  driveOne->Add(Diag("ATTR_NAME_BIT_POSITION", {{"ATTR_NAME_VALUE", "2"},
                                                {"ATTR_NAME_META_VALUE", second},
                                                {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_WARNING"}}));
  // An entry without bits adds nothing.
  const DiagNode member =
      Member("bDriveFlags", "0x12 0x04 0x00", "8", "BYTE []", {driveZero, driveOne, ExpandedAssociated("3")});

  auto generator = MakeGenerator();
  // Both controllers have a drive 0, so this choice decides which name is expected.
  generator->currentDevice = estate.controllerB;
  const PropertyPtr section = Section("ArrayController");
  generator->WalkNode(member, section);
  ASSERT_EQ(ChildrenOf(section).size(), 1u);
  const PropertyPtr header = ChildrenOf(section)[0];
  EXPECT_EQ(AttributeOf(header, "id"), "Drive Flags");
  const std::vector<PropertyPtr> instances = ChildrenOf(header);
  ASSERT_EQ(instances.size(), 3u);

  const std::string nameB = Std(KORVCOMMON::GetReportDeviceName(estate.driveB0));
  // If both drives had the same name, the checks below could not show which controller was
  // searched.
  ASSERT_NE(nameB, Std(KORVCOMMON::GetReportDeviceName(estate.driveA0)));
  const DevicePtr device = estate.controllerB;
  // Index is the entry in the array and Position the bit within it. Both bits of drive 0 become
  // separate instances that repeat the index and the device.
  EXPECT_EQ(ExpandedTexts(instances[0]),
            (std::vector<std::string>{"Index=0(1)", ExpandedText("Device", nameB), "Position=1(1)",
                                      ExpandedMetaText("Fan Module Status", first, device),
                                      kExpandedInformational}));
  EXPECT_EQ(ExpandedTexts(instances[1]),
            (std::vector<std::string>{"Index=0(1)", ExpandedText("Device", nameB), "Position=4(1)",
                                      ExpandedMetaText("Fan Module Status", second, device),
                                      kExpandedInformational}));
  // Neither controller has a drive 1. The instance is still written, with "None" as its device.
  EXPECT_EQ(
      ExpandedTexts(instances[2]),
      (std::vector<std::string>{"Index=1(1)", "Device=None(4)", "Position=2(1)",
                                ExpandedMetaText("Fan Module Status", second, device), "Status=Warning(7)"}));
}

TEST(ExpandedMembers, AssociatedDeviceIsSearchedWithinTheTopLevelDevice) {
  ExpandedEstate estate;
  // Puts drive 7 one level deeper, under an array, so finding it takes a search through the whole
  // subtree and not just the controller's direct children.
  const DevicePtr array = AddFixtureDevice(estate.controllerB, "AC:B,A", "ATTR_VALUE_TYPE_ARRAY");
  const DevicePtr arrayDrive = AddFixtureDrive(array, "AC:B,A,PD:7", 7, "2I");
  auto byNumber = [](const char* number) { return ExpandedAssociated(number); };
  // Leaves out ATTR_NAME_VALUE, so the unique id is all the lookup has to go on.
  auto byId = [](const char* id) {
    return Diag("ATTR_NAME_INDEX", {{"ATTR_NAME_ASSOCIATION", Association({{"ATTR_NAME_UNIQUE_ID", id}})}});
  };
  struct Case {
    const char* what;
    DevicePtr current;
    DiagNode node;
    DevicePtr expected;
  };
  // The search climbs from the current device to its controller and then goes down: from driveB0,
  // number 7 leads up to controllerB and down through the array to arrayDrive. It stays below that
  // controller even for a unique id, so "AC:B,PD:3" is not found from controllerA. An entry's
  // plain value 3 without an association finds nothing.
  const Case cases[] = {
      {"a drive of the second controller", estate.controllerB, byNumber("3"), estate.driveB3},
      {"from a device below that controller", arrayDrive, byNumber("3"), estate.driveB3},
      {"a drive of the first controller", estate.controllerA, byNumber("3"), estate.driveA3},
      {"deeper in the tree", estate.driveB0, byNumber("7"), arrayDrive},
      {"a drive only the other controller has", estate.controllerA, byNumber("7"), DevicePtr()},
      {"a drive of another controller by id", estate.controllerA, byId("AC:B,PD:3"), DevicePtr()},
      {"a drive of its own controller by id", estate.driveB0, byId("AC:B,PD:3"), estate.driveB3},
      {"no such drive", estate.controllerB, byNumber("9"), DevicePtr()},
      {"empty association", estate.controllerB,
       Diag("ATTR_NAME_INDEX", {{"ATTR_NAME_ASSOCIATION", Association({})}}), DevicePtr()},
      {"no association", estate.controllerB, Diag("ATTR_NAME_INDEX", {{"ATTR_NAME_VALUE", "3"}}),
       DevicePtr()},
      {"no current device", DevicePtr(), byNumber("3"), DevicePtr()},
  };
  auto generator = MakeGenerator();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The generator is shared, so the device is replaced for each case, including the last one,
    // which clears it.
    generator->currentDevice = c.current;
    const DevicePtr found = generator->FindAssociatedDevice(c.node);
    // Compares the raw pointers, so the result must be the very same device object, or null where
    // nothing should be found.
    EXPECT_EQ(found.Get(), c.expected.Get());
  }
}
