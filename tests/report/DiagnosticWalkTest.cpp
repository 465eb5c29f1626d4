// The walk of diagnostic trees into report sections, over trees built in
// code: the general rule, each special handler (failed structures, surface
// status, drive error logs in ring order, hex dumps, lifted blocks, port
// arrays) and the device messages of a section.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "report/MemberValueText.h"
#include "report/ReportDeviceMessages.h"
#include "report/ReportDeviceNames.h"
#include "tests/report/support/WalkFixtures.h"

using namespace WalkTest;

namespace {

// The star takes the number of digits from the argument and pads with zeros, so 10 with two digits
// becomes "0x0A". Eight digits with the prefix and the terminator need 11 characters, which fits
// the buffer.
std::string DiagWalkHex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

// A serial (or parallel) drive error log with `stored` instances, each
// holding its qualifier, its sense code and its own position as "bSlot".
DiagNode DiagWalkErrorLog(unsigned entryCount, unsigned errorsLogged, unsigned stored,
                          const char* structure = "SERIAL_SCSI_PHYSICAL_DRIVE_ERROR_LOG") {
  std::vector<DiagNode> instances;
  for (unsigned i = 0; i < stored; ++i) {
    // Entries lie 20 bytes apart, matching their size, so entry 3 has offset 60.
    const std::string offset = std::to_string(i * 20);
    // The qualifier is placed before the sense code on purpose, as the walk is expected to swap
    // them. The slot has to stay the last member, because DiagWalkLoggedSlots reads the last child
    // of each entry.
    instances.push_back(Diag("ATTR_NAME_MEMBER_STRUCTURE_INSTANCE",
                             {{"ATTR_NAME_OFFSET", offset.c_str()}, {"ATTR_NAME_SIZE", "20"}},
                             {Member("bQualifier", "0x01", "5"), Member("bSenseCode", "0x29", "6"),
                              Member("bSlot", DiagWalkHex(i, 2).c_str(), "7")}));
  }
  // The entry count and the number of errors logged are independent of how many instances are
  // stored, which lets a test build a log that claims more entries than it holds. The declared
  // 1280 bytes are 64 entries of 20 and stay the same for any number stored.
  return Structure(structure, {Member("wEntryCount", DiagWalkHex(entryCount, 4).c_str(), "1", "WORD"),
                               Member("dwErrorsLogged", DiagWalkHex(errorsLogged, 8).c_str(), "4", "DWORD"),
                               Diag("ATTR_NAME_MEMBER_STRUCTURE",
                                    {{"ATTR_NAME_NAME", "PhysicalDriveErrorLogEntries"},
                                     {"ATTR_NAME_OFFSET", "8"},
                                     {"ATTR_NAME_SIZE", "1280"},
                                     {"ATTR_NAME_TYPE", "PHYSICAL_DRIVE_ERROR_LOG_ENTRY"}},
                                    instances)});
}

// The "bSlot" of each entry the walk wrote, in report order.
std::vector<unsigned> DiagWalkLoggedSlots(const PropertyPtr& log) {
  std::vector<unsigned> slots;
  for (const PropertyPtr& child : ChildrenOf(log)) {
    // The two counts in front of the entries are plain properties and are passed over. What
    // remains is the header whose children are the entries.
    if (Std(child->GetName()) != "MetaPropertyStructure") continue;
    for (const PropertyPtr& entry : ChildrenOf(child)) {
      // Base 16 accepts the "0x" prefix, so "0x0A" reads back as 10, the position given to the
      // entry when the log was built.
      slots.push_back(std::stoul(AttributeOf(ChildrenOf(entry).back(), "value"), nullptr, 16));
    }
  }
  return slots;
}

// The upper end is left out: 6 to 64 gives the 58 numbers 6 through 63, and equal ends give an
// empty list.
std::vector<unsigned> DiagWalkRange(unsigned from, unsigned to) {
  std::vector<unsigned> range;
  for (unsigned i = from; i < to; ++i) range.push_back(i);
  return range;
}

// Puts the two halves of a wrapped ring together, the older part first.
std::vector<unsigned> DiagWalkConcat(std::vector<unsigned> first, const std::vector<unsigned>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

}  // namespace

// Walks two structures into one section and compares the complete text, which fixes the order of
// elements and of attributes. The attributes come out in alphabetical order, so "metaValue" stands
// before "size".
TEST(DiagnosticWalk, ControllerSectionOfTheWorkedExample) {
  const Core::AttributeValue rebuild = Meta("ATTR_NAME_REBUILD_PRIORITY", "ATTR_VALUE_REBUILD_PRIORITY_LOW");
  const Core::AttributeValue flag =
      Meta("ATTR_NAME_CONTROLLER_CONFIGURATION_FLAG",
           "ATTR_VALUE_CONTROLLER_CONFIGURATION_FLAG_INCONSISTENCY_REPAIR_POLICY_ENABLED");
  // The first member carries a meaning of its own and becomes a plain property with a meta value.
  // The second has its meaning attached to a bit: 0x04 has bit 2 set, so a bit child with value 2
  // becomes a nested structure.
  const DiagNode parameters = Diag(
      "ATTR_NAME_STRUCTURE", {{"ATTR_NAME_NAME", "CONTROLLER_PARAMETERS"}, {"ATTR_NAME_SIZE", "512"}},
      {Diag("ATTR_NAME_MEMBER", {{"ATTR_NAME_NAME", "bRebuildPriority"},
                                 {"ATTR_NAME_TYPE", "BYTE"},
                                 {"ATTR_NAME_SIZE", "1"},
                                 {"ATTR_NAME_OFFSET", "14"},
                                 {"ATTR_NAME_VALUE", "0x00"},
                                 {"ATTR_NAME_META_VALUE", rebuild}}),
       Member("bControllerConfigurationFlags", "0x04", "5", "BYTE",
              {Diag("ATTR_NAME_BIT_POSITION", {{"ATTR_NAME_VALUE", "2"}, {"ATTR_NAME_META_VALUE", flag}})})});

  auto generator = MakeGenerator();
  const PropertyPtr section = Section("ArrayController");
  generator->WalkNode(parameters, section);
  // The failed structure goes into the same section, so it must appear as a sibling after the
  // parameters.
  generator->WalkNode(FailedStructure("SURFACE_STATUS"), section);

  // The wording is fetched through the same function the report uses, so a changed text does not
  // break this test. The price is that the test says nothing about the wording itself, and an
  // empty text has to be ruled out separately.
  const std::string rebuildText = Std(KORVCOMMON::GetMetaValueText(rebuild, DevicePtr()));
  const std::string flagText = Std(KORVCOMMON::GetMetaValueText(flag, DevicePtr()));
  ASSERT_FALSE(rebuildText.empty());
  // A member shown as a structure reports the length of its value text as the size and "char []"
  // as the type: "0x04" gives 4, although the member was built as a BYTE. The parts of the bit
  // follow the same rule, "2" giving 1 and "Informational" 13. The bit node carries no status, and
  // "Informational" is what appears for it.
  const std::string expected =
      "<MetaStructure id=\"Controller Parameters\" size=\"512\">"
      "<MetaProperty id=\"Rebuild Priority\" metaValue=\"" +
      rebuildText +
      "\" size=\"1\" type=\"BYTE\" value=\"0x00\"/>"
      "<MetaPropertyStructure id=\"Controller Configuration Flags\" size=\"4\" type=\"char []\" "
      "value=\"0x04\">"
      "<MetaStructure>"
      "<MetaProperty id=\"Position\" size=\"1\" type=\"char []\" value=\"2\"/>"
      "<MetaProperty id=\"Controller Configuration Flag\" size=\"" +
      std::to_string(flagText.size()) + "\" type=\"char []\" value=\"" + flagText +
      "\"/>"
      "<MetaProperty id=\"Status\" size=\"13\" type=\"char []\" value=\"Informational\"/>"
      "</MetaStructure></MetaPropertyStructure></MetaStructure>"
      "<MetaStructure id=\"Surface Status\">"
      "<MetaProperty id=\"Command Status\" statusLevel=\"Critical\" type=\"WORD\" value=\"0x0001\"/>"
      "</MetaStructure>";
  EXPECT_EQ(ChildrenXml(section), expected);
}

TEST(DiagnosticWalk, SurfaceStatusIsReportedForArrayControllersOnly) {
  // 0x0064 is 100, which the last check of this test expects to read as 10 seconds, so the delay
  // counts tenths of a second.
  const DiagNode surface = Structure("SURFACE_STATUS", {Member("wSurfaceDelay", "0x0064", "0", "WORD")});
  const DiagNode surfaceWithoutData = Structure("SURFACE_STATUS");
  struct Case {
    const char* deviceType;
    DiagNode node;
    size_t sections;
  };
  // The same node is tried under different sections, so the device type of the section decides and
  // not the node. A section without a device type counts as not being a controller, and a
  // structure without members is still listed for a controller.
  const Case cases[] = {
      {"ArrayController", surface, 1},
      {"StorageSystem", surface, 0},
      {"PhysicalDrive", surface, 0},
      {nullptr, surface, 0},
      {"ArrayController", surfaceWithoutData, 1},
      {"StorageSystem", surfaceWithoutData, 0},
      // A failed read is reported for every kind of device.
      {"StorageSystem", FailedStructure("SURFACE_STATUS"), 1},
      {nullptr, FailedStructure("SURFACE_STATUS"), 1},
  };
  auto generator = MakeGenerator();
  for (const Case& c : cases) {
    // A null pointer must not be streamed as text, so the case without a device type gets a
    // readable label.
    SCOPED_TRACE(c.deviceType != nullptr ? c.deviceType : "(no device type)");
    const PropertyPtr section = Section(c.deviceType);
    generator->WalkNode(c.node, section);
    ASSERT_EQ(ChildrenOf(section).size(), c.sections);
    // The element can be looked at only where one is expected. For the other cases the count of
    // zero above is the whole check.
    if (c.sections == 1) EXPECT_EQ(AttributeOf(ChildrenOf(section)[0], "id"), "Surface Status");
  }
  const PropertyPtr section = Section("ArrayController");
  generator->WalkNode(surface, section);
  EXPECT_EQ(
      ChildrenXml(section),
      "<MetaStructure id=\"Surface Status\"><MetaProperty id=\"Surface Delay\" metaValue=\"10 second(s)\" "
      "size=\"2\" type=\"WORD\" value=\"0x0064\"/></MetaStructure>");
}

// The log is a ring: once more errors were logged than it has entries, the oldest one sits at the
// logged count modulo the entry count. The walk starts there, runs to the end and continues from
// slot 0.
TEST(DiagnosticWalk, ErrorLogEntriesInTheOrderTheyWereLogged) {
  struct Case {
    unsigned entryCount, errorsLogged, stored;
    std::vector<unsigned> expected;
  };
  // With 70 errors in 64 entries the oldest is at 70 modulo 64, slot 6, so 6 to 63 come before 0
  // to 5. With 128 the remainder is 0 and the stored order is already right. With 25 in 20 entries
  // the start is slot 5. With 10 the ring has not wrapped, and the 54 unused slots are left out.
  const Case cases[] = {
      {64, 0, 64, {}},
      {64, 10, 64, DiagWalkRange(0, 10)},
      {64, 70, 64, DiagWalkConcat(DiagWalkRange(6, 64), DiagWalkRange(0, 6))},
      {64, 128, 64, DiagWalkRange(0, 64)},
      {20, 25, 20, DiagWalkConcat(DiagWalkRange(5, 20), DiagWalkRange(0, 5))},
      // Fewer entries stored than counted: those there are.
      {64, 40, 30, DiagWalkRange(0, 30)},
      {64, 70, 30, DiagWalkConcat(DiagWalkRange(6, 30), DiagWalkRange(0, 6))},
      // No entry count: the ring's start is unknown, entries show as stored.
      {0, 5, 8, DiagWalkRange(0, 5)},
      {0, 70, 8, DiagWalkRange(0, 8)},
  };
  // One generator serves all the cases while each gets a new section, so anything it kept from an
  // earlier log would show in a later result.
  auto generator = MakeGenerator();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.entryCount) + " entries, " + std::to_string(c.errorsLogged) + " logged");
    const PropertyPtr section = Section("PhysicalDrive");
    generator->WalkNode(DiagWalkErrorLog(c.entryCount, c.errorsLogged, c.stored), section);
    // Stops the case before the first child is taken from a list that might be empty.
    ASSERT_EQ(ChildrenOf(section).size(), 1u);
    const PropertyPtr log = ChildrenOf(section)[0];
    EXPECT_EQ(AttributeOf(log, "id"), "Serial SCSI Physical Drive Error Log");
    // The counts and the entries' header are reported as members are.
    ASSERT_EQ(ChildrenOf(log).size(), 3u);
    EXPECT_EQ(AttributeOf(ChildrenOf(log)[0], "id"), "Entry Count");
    EXPECT_EQ(AttributeOf(ChildrenOf(log)[1], "id"), "Errors Logged");
    EXPECT_EQ(Std(ChildrenOf(log)[2]->GetName()), "MetaPropertyStructure");
    // Compares slot numbers in report order, so a lost, repeated or misplaced entry all show up.
    EXPECT_EQ(DiagWalkLoggedSlots(log), c.expected);
  }
}

TEST(DiagnosticWalk, ErrorLogEntryShowsTheSenseCodeBeforeItsQualifier) {
  auto generator = MakeGenerator();
  const PropertyPtr section = Section("PhysicalDrive");
  // One error logged in 20 stored entries leaves just slot 0, which keeps the expected text short.
  // The parallel log is used here so that both log structures are covered between this test and
  // the one above.
  generator->WalkNode(DiagWalkErrorLog(20, 1, 20, "PARALLEL_SCSI_PHYSICAL_DRIVE_ERROR_LOG"), section);
  // The third child, after the entry count and the errors logged, is the header that holds the
  // entries.
  const PropertyPtr entries = ChildrenOf(ChildrenOf(section)[0])[2];
  ASSERT_EQ(ChildrenOf(entries).size(), 1u);
  // The entry was built with the qualifier first, yet the sense code "0x29" is expected ahead of
  // it. The slot keeps its place after the pair.
  EXPECT_EQ(Xml(ChildrenOf(entries)[0]),
            "<MetaStructure size=\"20\">"
            "<MetaProperty id=\"ASC\" size=\"1\" type=\"BYTE\" value=\"0x29\"/>"
            "<MetaProperty id=\"ASCQ\" size=\"1\" type=\"BYTE\" value=\"0x01\"/>"
            "<MetaProperty id=\"Slot\" size=\"1\" type=\"BYTE\" value=\"0x00\"/></MetaStructure>");

  // Outside that pair, and when the qualifier comes last, members stay in place.
  const PropertyPtr plain = Section("PhysicalDrive");
  // The first qualifier already follows its sense code, and the second has no member after it.
  // Neither may move, so the swap applies just to a qualifier directly followed by a sense code.
  generator->WalkNode(Structure("ANY", {Member("bSenseCode", "0x29"), Member("bQualifier", "0x01"),
                                        Member("bOther", "0x02"), Member("bQualifier", "0x03")}),
                      plain);
  std::vector<std::string> ids;
  for (const PropertyPtr& child : ChildrenOf(ChildrenOf(plain)[0])) ids.push_back(AttributeOf(child, "id"));
  EXPECT_EQ(ids, (std::vector<std::string>{"ASC", "ASCQ", "Other", "ASCQ"}));
}

// The log handler looks for counts and entries, and here it finds none. The empty log must still
// give its named structure, and the failed one must show the command status instead of an empty
// list of errors.
TEST(DiagnosticWalk, ErrorLogWithoutMembersOrFailedIsItsStructureAlone) {
  auto generator = MakeGenerator();
  const PropertyPtr section = Section("PhysicalDrive");
  generator->WalkNode(Structure("SERIAL_SCSI_PHYSICAL_DRIVE_ERROR_LOG"), section);
  generator->WalkNode(FailedStructure("SERIAL_SCSI_PHYSICAL_DRIVE_ERROR_LOG"), section);
  EXPECT_EQ(ChildrenXml(section),
            "<MetaStructure id=\"Serial SCSI Physical Drive Error Log\"/>"
            "<MetaStructure id=\"Serial SCSI Physical Drive Error Log\">"
            "<MetaProperty id=\"Command Status\" statusLevel=\"Critical\" type=\"WORD\" value=\"0x0001\"/>"
            "</MetaStructure>");
}

TEST(DiagnosticWalk, HexDumpMembersShowTheirBytesAsDigits) {
  struct Case {
    const char* member;
    std::string value;
    std::string expected;
  };
  // The first element has no leading blank and the loop adds 63 more, which makes the 64 zero
  // bytes named in the expected text.
  std::string zeroes = "0x00";
  for (int i = 1; i < 64; ++i) zeroes += " 0x00";
  // A raw memory dump of 64 KiB, bytes counting up.
  std::string memory, memoryDigits;
  // The mask makes the bytes run from 0x00 to 0xFF again and again. The source text has five
  // characters for each byte and the expected one three, less the blank missing at the front, so
  // the walk has to cope with a value of 327679 characters.
  for (unsigned i = 0; i < 65536; ++i) {
    memory += (i > 0 ? " " : "") + DiagWalkHex(i & 0xFF, 2);
    // Dropping two characters removes the "0x" and leaves the digits.
    memoryDigits += (i > 0 ? " " : "") + DiagWalkHex(i & 0xFF, 2).substr(2);
  }
  // The digits were made in upper case and the dump is expected in lower case. The cast is there
  // because tolower is undefined for negative values, which a plain char can hold.
  for (char& c : memoryDigits) c = char(std::tolower(static_cast<unsigned char>(c)));
  // Conversion depends on the text: three bytes take 14 characters and are converted, while two
  // bytes with nine stay as they are. Twelve letters are long enough but do not have the form of
  // byte elements, so they also stay.
  const Case cases[] = {
      {"bBuffer", "0x01 0x02 0x03", "01 02 03"},
      {"bNVRAMRawHexDump", "0x01 0x0A 0xFF", "01 0a ff"},
      {"bBuffer", "0x01 0x02", "0x01 0x02"},  // nine characters: unchanged
      {"bBuffer", "ABCDEFGHIJKL", "ABCDEFGHIJKL"},
      {"bBuffer", zeroes, "All Zeroes (64 x [0x00])"},
      // A text cut inside its last element ends at the last whole one.
      {"bBuffer", "0x01 0x02 0x3", "01 02"},
      {"bNVRAMRawHexDump", memory, memoryDigits},
  };
  auto generator = MakeGenerator();
  for (const Case& c : cases) {
    // Cuts the trace to 40 characters, since one of the values is hundreds of thousands long.
    SCOPED_TRACE(c.value.substr(0, 40));
    const PropertyPtr section = Section("PhysicalDrive");
    generator->WalkNode(Member(c.member, c.value.c_str(), "16", "BYTE []"), section);
    ASSERT_EQ(ChildrenOf(section).size(), 1u);
    const PropertyPtr dump = ChildrenOf(section)[0];
    EXPECT_EQ(Std(dump->GetName()), "MetaProperty");
    EXPECT_EQ(AttributeOf(dump, "value"), c.expected);
  }
  // Every entry is an attribute, the offset under its own key; no meta value.
  const PropertyPtr section = Section("PhysicalDrive");
  // The value shrinks to eight characters, but the size still says 3, the number of bytes. The
  // offset 16 is passed on here, whereas the ordinary members in the other tests show none.
  generator->WalkNode(Member("bBuffer", "0x01 0x02 0x03", "16", "BYTE []"), section);
  EXPECT_EQ(ChildrenXml(section),
            "<MetaProperty ATTR_NAME_OFFSET=\"16\" id=\"RIS Hex Dump\" size=\"3\" type=\"BYTE []\" "
            "value=\"01 02 03\"/>");
}

// These two blocks get no element of their own. The members of the inquiry block move up into the
// enclosing structure at the place where the block stood.
TEST(DiagnosticWalk, InquiryAndAlarmBlocksStandAmongTheEnclosingMembers) {
  // The inquiry block has two instances and an index child between its members, and the alarm
  // block has no instance at all. These are the parts that must leave no trace in the result.
  const DiagNode structure = Structure(
      "ENCLOSURE_DATA",
      {Member("bFirst", "0x01"),
       Diag("ATTR_NAME_MEMBER_STRUCTURE",
            {{"ATTR_NAME_NAME", "boxInquiryData"}, {"ATTR_NAME_OFFSET", "1"}, {"ATTR_NAME_SIZE", "2"}},
            {Diag("ATTR_NAME_MEMBER_STRUCTURE_INSTANCE", {{"ATTR_NAME_OFFSET", "0"}},
                  {Member("bVendor", "0x02"), Diag("ATTR_NAME_INDEX", {{"ATTR_NAME_VALUE", "1"}}),
                   Member("bProduct", "0x03")}),
             Diag("ATTR_NAME_MEMBER_STRUCTURE_INSTANCE", {{"ATTR_NAME_OFFSET", "2"}},
                  {Member("bIgnored", "0x09")})}),
       Diag("ATTR_NAME_MEMBER_STRUCTURE", {{"ATTR_NAME_NAME", "alarmData"}}), Member("bLast", "0x04")});
  auto generator = MakeGenerator();
  const PropertyPtr section = Section("StorageEnclosure");
  generator->WalkNode(structure, section);
  std::vector<std::string> ids;
  for (const PropertyPtr& child : ChildrenOf(ChildrenOf(section)[0])) ids.push_back(AttributeOf(child, "id"));
  // Vendor and Product come from the first instance and keep their place between First and Last.
  // The second instance's member is missing, as are the index child and the empty alarm block.
  EXPECT_EQ(ids, (std::vector<std::string>{"First", "Vendor", "Product", "Last"}));
}

TEST(DiagnosticWalk, PortInformationInstancesAreNumbered) {
  // Each instance also carries an index child with value 7. That number must not appear in the
  // output, where the index is worked out from offset and size.
  auto instance = [](const char* offset, const char* size) {
    return Diag("ATTR_NAME_MEMBER_STRUCTURE_INSTANCE",
                {{"ATTR_NAME_OFFSET", offset}, {"ATTR_NAME_SIZE", size}},
                {Member("bPortNumber", "0x01"), Diag("ATTR_NAME_INDEX", {{"ATTR_NAME_VALUE", "7"}})});
  };
  const DiagNode ports = Diag("ATTR_NAME_MEMBER_STRUCTURE",
                              {{"ATTR_NAME_NAME", "internalPortInfo"},
                               {"ATTR_NAME_OFFSET", "64"},
                               {"ATTR_NAME_SIZE", "48"},
                               {"ATTR_NAME_TYPE", "PORT_INFO"}},
                              {instance("0", "48"), instance("96", "48"), instance("5", "0")});
  // The instances are the walk's input in the order 0, 96 and 5, and they are reported in that
  // order without sorting.
  auto generator = MakeGenerator();
  const PropertyPtr section = Section("ArrayController");
  generator->WalkNode(ports, section);
  // Ends with the closing tag of the instance, so each use below completes the structure opened
  // just before it.
  const std::string port =
      "<MetaProperty id=\"Port Number\" size=\"1\" type=\"BYTE\" value=\"0x01\"/></MetaStructure>";
  // The index is the offset divided by the size: 0 / 48 gives 0 and 96 / 48 gives 2, although that
  // instance is the second in the list. A size of zero cannot be divided by, and the offset 5
  // itself is then shown. The header has no value, so its size is 0, the length of the empty text,
  // and not the 48 it was built with.
  EXPECT_EQ(
      ChildrenXml(section),
      "<MetaPropertyStructure id=\"Internal Port Info\" size=\"0\" type=\"char []\" value=\"\">"
      "<MetaStructure size=\"48\"><MetaProperty id=\"Index\" size=\"1\" type=\"char []\" value=\"0\"/>" +
          port +
          "<MetaStructure size=\"48\"><MetaProperty id=\"Index\" size=\"1\" type=\"char []\" value=\"2\"/>" +
          port +
          "<MetaStructure size=\"0\"><MetaProperty id=\"Index\" size=\"1\" type=\"char []\" value=\"5\"/>" +
          port + "</MetaPropertyStructure>");
}

// Index and bit children are not members, so the general walk must not list them. They show only
// where a handler for the member's name, or for bits, expands them.
TEST(DiagnosticWalk, ExpansionChildrenShowOnlyThroughTheirHandlers) {
  auto generator = MakeGenerator();
  const DiagNode index =
      Diag("ATTR_NAME_INDEX", {{"ATTR_NAME_VALUE", "0"}, {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_WARNING"}});
  const DiagNode bit = Diag("ATTR_NAME_BIT_POSITION", {{"ATTR_NAME_VALUE", "1"}});
  struct Case {
    const char* what;
    DiagNode node;
    const char* element;  // of the one property the walk appends
    size_t children;
  };
  // The same index child is used under several names, so a differing result comes from the name. A
  // paired drive member without entries stays a plain property, and two index children under the
  // device number give two structures. In the last case one child remains, the real member.
  const Case cases[] = {
      // Index children without bits, under a name the walk does not expand.
      {"plain indexed member", Member("wSomeArray", "0x0001 0x0000", "0", "WORD []", {index}), "MetaProperty",
       0},
      {"paired drives without entries", Member("pwPairedDrive", "0x0001"), "MetaProperty", 0},
      {"paired drives", Member("pwPairedDrive", "0x0001", "0", "WORD", {index}), "MetaPropertyStructure", 1},
      {"device numbers", Member("wDeviceNumber", "0x0001", "0", "WORD", {index, index}),
       "MetaPropertyStructure", 2},
      {"flag bits", Member("bFlags", "0x02", "0", "BYTE", {bit}), "MetaPropertyStructure", 1},
      {"structure with stray expansion children", Structure("ANY", {index, bit, Member("bOne", "0x01")}),
       "MetaStructure", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PropertyPtr section = Section("ArrayController");
    generator->WalkNode(c.node, section);
    // The element name and the child count below both read the first child, so its presence is
    // asserted first.
    ASSERT_EQ(ChildrenOf(section).size(), 1u);
    EXPECT_EQ(Std(ChildrenOf(section)[0]->GetName()), c.element);
    EXPECT_EQ(ChildrenOf(ChildrenOf(section)[0]).size(), c.children);
  }
}

// Checks the property made for a single node, without a walk, so the attributes can be compared
// apart from any children.
TEST(DiagnosticWalk, NodePropertyAttributes) {
  auto generator = MakeGenerator();
  // The root of a device's tree: its type as the device type, no "type".
  const DiagNode root = Diag("ATTR_NAME_DIAGNOSTIC_DATA",
                             {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"},
                              {"ATTR_NAME_ASSOCIATION", Association({{"ATTR_NAME_UNIQUE_ID", "AC:1"}})}});
  // The second argument marks the node as the root of a device's tree. It alone changes the
  // attribute from "type" to "deviceType", and the association is written in neither form.
  EXPECT_EQ(Xml(generator->MakeNodeProperty(root, true)), "<Device deviceType=\"ArrayController\"/>");
  EXPECT_EQ(Xml(generator->MakeNodeProperty(root, false)), "<Device type=\"ArrayController\"/>");

  // A member's own value text, unless the tables interpreted it.
  EXPECT_EQ(Xml(generator->MakeNodeProperty(Member("wBlockSize", "0x0200", "4", "WORD"), false)),
            "<MetaProperty id=\"Block Size\" metaValue=\"512 Bytes Per Block\" size=\"2\" type=\"WORD\" "
            "value=\"0x0200\"/>");
  // The value 0x0200 would read as 512 bytes per block by the member's name. A meaning already
  // attached to the node wins over that, and rotational speed is chosen because its text cannot be
  // confused with the other.
  const Core::AttributeValue speed = Meta("ATTR_NAME_ROTATIONAL_SPEED", "15000");
  const DiagNode interpreted = Diag("ATTR_NAME_MEMBER", {{"ATTR_NAME_NAME", "wBlockSize"},
                                                         {"ATTR_NAME_VALUE", "0x0200"},
                                                         {"ATTR_NAME_META_VALUE", speed},
                                                         {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_WARNING"}});
  // The node was built without size and type, and the walk adds neither. Its warning status
  // appears as the status level.
  EXPECT_EQ(
      Xml(generator->MakeNodeProperty(interpreted, false)),
      "<MetaProperty id=\"Block Size\" metaValue=\"15000 RPM\" statusLevel=\"Warning\" value=\"0x0200\"/>");

  // An error node is critical whatever status it carries; other keys
  // (a variation) are carried through under their tags.
  const DiagNode error = Diag("ATTR_NAME_ERROR", {{"ATTR_NAME_NAME", "bScsiStatus"},
                                                  {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_INFORMATIONAL"},
                                                  {"ATTR_NAME_VARIATION", "Since Reset"},
                                                  {"ATTR_NAME_VALUE", "0x02"}});
  // The node says informational, but the error kind decides the level. The variation has no
  // special handling and keeps its value under a key of its own.
  EXPECT_EQ(
      Xml(generator->MakeNodeProperty(error, false)),
      "<MetaProperty id=\"SCSI Status\" statusLevel=\"Critical\" value=\"0x02\" variation=\"Since Reset\"/>");

  // The lookup answers a pair of key and value. The tests below cover a key that is there and one
  // that is not.
  const KORVCOMMON::CPellamGen::Node member = Member("bOne", "0x01");
  EXPECT_EQ(Std(KORVCOMMON::CPellamGen::FindNodeAttribute(member, "ATTR_NAME_VALUE").first),
            "ATTR_NAME_VALUE");
  EXPECT_EQ(Std(KORVCOMMON::CPellamGen::FindNodeAttribute(member, "ATTR_NAME_VALUE").second.ToString()),
            "0x01");
  // A missing key gives an empty name and an empty value, so a caller can test the name to tell a
  // missing entry from one whose value is empty.
  const auto absent = KORVCOMMON::CPellamGen::FindNodeAttribute(member, "ATTR_NAME_STATUS");
  EXPECT_TRUE(absent.first.IsEmpty());
  EXPECT_TRUE(absent.second.ToString().IsEmpty());
}

// Builds a small tree in which the failed drives sit at different depths, then compares the
// messages with a list collected device by device.
TEST(DiagnosticWalk, DeviceMessagesOfASectionAndEveryDeviceBelow) {
  const DevicePtr root = MakeFixtureRoot();
  const DevicePtr controller = AddFixtureController(root, "AC:1");
  static_cast<FixtureDevice*>(controller.Get())->Set("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_NOT_OK");
  static_cast<FixtureDevice*>(controller.Get())
      ->Set("ATTR_NAME_CONTROLLER_STATE", "ATTR_VALUE_CONTROLLER_STATE_CONTROLLER_COMMUNICATION_ERROR");
  // The array gets no status of its own and serves to put one failed drive a level deeper than the
  // others.
  const DevicePtr array = AddFixtureDevice(controller, "AC:1,A", "ATTR_VALUE_TYPE_ARRAY");
  const DevicePtr failed = AddFixtureDrive(array, "AC:1,PD:1", 1);
  static_cast<FixtureDevice*>(failed.Get())->Set("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED");
  const DevicePtr healthy = AddFixtureDrive(controller, "AC:1,PD:2", 2);
  const DevicePtr failedToo = AddFixtureDrive(controller, "AC:1,PD:3", 3);
  static_cast<FixtureDevice*>(failedToo.Get())->Set("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED");

  // Expected: each device's own messages in text order, the device before
  // its children, depth first.
  std::vector<std::string> expected;
  // The order is written out by hand as the expected traversal: the drive below the array comes
  // before the drives directly on the controller, because a child's subtree is finished before its
  // next sibling.
  for (const DevicePtr& device : {controller, array, failed, healthy, failedToo}) {
    KORVCOMMON::ReportMessageMap messages;
    KORVCOMMON::CollectDeviceMessages(device, messages);
    for (auto it = messages.Begin(); it != messages.End(); ++it) {
      // The map is keyed by the message text and holds the severity as its value, so the second
      // part is put before the first to match the order built from the report below.
      expected.push_back(Std(device->GetValueString("ATTR_NAME_UNIQUE_ID")) + "|" +
                         Std(KORVCOMMON::GetReportDeviceName(device)) + "|" + Std(it->second) + "|" +
                         Std(it->first));
    }
  }
  // Guards against two empty lists comparing equal, and makes the call to back below valid.
  ASSERT_GE(expected.size(), 3u);
  // The last expected message has to belong to the third drive. Its id and the separator are
  // exactly ten characters, so the separator rules out a longer id with the same beginning.
  EXPECT_EQ(expected.back().substr(0, 10), "AC:1,PD:3|");

  auto generator = MakeGenerator();
  const PropertyPtr errors(new KORVCOMMON::PropertyComposite("Errors"));
  generator->AddDeviceMessages(controller, errors);
  std::vector<std::string> actual;
  for (const PropertyPtr& message : ChildrenOf(errors)) {
    EXPECT_EQ(Std(message->GetName()), "Message");
    // Joins the four attributes in the same order as the expected lines, so one comparison covers
    // device, name, severity, text and sequence.
    actual.push_back(AttributeOf(message, "id") + "|" + AttributeOf(message, "marketingName") + "|" +
                     AttributeOf(message, "severity") + "|" + AttributeOf(message, "message"));
  }
  EXPECT_EQ(actual, expected);

  // A device without messages or children adds nothing.
  const PropertyPtr none(new KORVCOMMON::PropertyComposite("Errors"));
  // This drive was given no failed status, and an empty result also shows that the walk starts at
  // the device passed in and not at its parent.
  generator->AddDeviceMessages(healthy, none);
  EXPECT_TRUE(ChildrenOf(none).empty());
}
