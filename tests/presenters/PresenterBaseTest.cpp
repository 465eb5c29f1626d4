// The base presenter: default entries, status rules and their order, the
// roll-up of a child's status, and the location text of drives.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "core/DisplayNames.h"
#include "core/PassMemo.h"
#include "presenters/DevicePresenter.h"
#include "tests/presenters/support/PresenterBench.h"

using namespace PresenterTest;
using ZAVOWEBCORE::CDevicePresenter;

namespace {

// Exposes the protected status steps.
class Probe : public CDevicePresenter {
 public:
  // The mapper is fixed to English, so a test names just the device. Several probes may share one
  // device, since each keeps its own status entries.
  Probe(const DevicePtr& device) : CDevicePresenter(device, English()) {}
  using CDevicePresenter::AddStatus;
  using CDevicePresenter::ApplyStatusRules;
  using CDevicePresenter::GetLocationText;
  using CDevicePresenter::MapWithArguments;
};

// Fills the three fields the status steps are tested with; the others keep what the default
// construction gives. Severities 1 to 4 come out as INFO, WARNING, ERROR and FATAL in the tests
// below, and 0 is used there for "no rule".
ZAVOWEBCORE::StatusRule Rule(const char* messageId, int severity, int code) {
  ZAVOWEBCORE::StatusRule rule;
  rule.messageId = messageId;
  rule.severity = severity;
  rule.messageCode = code;
  return rule;
}

TEST(PresenterBase, PresenterOfATypeWithoutClassHasExactlyTheDefaults) {
  CDevicePresenter presenter(Add(DevicePtr(), "plain", "ATTR_VALUE_TYPE_EXPANDER"), English());
  const ZAVOWEBCORE::GuiPropertyMap expected = {
      {"GUI_NAME_ICON_LARGE", ""},
      {"GUI_NAME_ICON_SMALL", ""},
      {"GUI_NAME_LABEL", ""},
      {"GUI_NAME_LABEL_SHORT", ""},
      {"GUI_NAME_OVERLAY_ICON_LARGE", ""},
      {"GUI_NAME_OVERLAY_ICON_SMALL", ""},
      {"GUI_NAME_OVERLAY_TL_ICON_LARGE", ""},
      {"GUI_NAME_OVERLAY_TL_ICON_SMALL", ""},
      {"GUI_NAME_STATUS_ICON_LARGE", "images/spacer12.gif"},
      {"GUI_NAME_STATUS_ICON_SMALL", "images/spacer12.gif"},
      {"GUI_NAME_STATUS_MESSAGES", ""},
      {"GUI_NAME_STATUS_TYPE", "GUI_VALUE_STATUS_TYPE_OK"},
  };
  // The whole map is compared, so a missing default fails as well as an extra key.
  EXPECT_EQ(presenter.Properties(), expected);
  // Reading a key never set adds it, so the writer emits it too.
  EXPECT_EQ(Property(presenter, "GUI_NAME_NEVER_SET"), "");
  // The twelve defaults and the key just read.
  EXPECT_EQ(presenter.Properties().size(), 13u);
}

TEST(PresenterBase, PropertyMapReadsInByteOrderOfItsKeysWhateverTheOrderAdded) {
  // Prefixes, bytes above 0x7F and a key added twice, in several orders.
  const std::vector<std::vector<std::string>> orders = {
      {"GUI_NAME_LABEL_SHORT", "GUI_NAME_LABEL", "A", "GUI_NAME_LABEL", "\xC3\xA9", "GUI_NAME_ICON"},
      {"\xC3\xA9", "GUI_NAME_ICON", "A", "GUI_NAME_LABEL", "GUI_NAME_LABEL_SHORT", "A"},
      {"A", "GUI_NAME_LABEL", "GUI_NAME_LABEL_SHORT", "GUI_NAME_ICON", "\xC3\xA9", "\xC3\xA9"},
  };
  // The order is that of unsigned bytes: 0xC3 comes after the ASCII letters, while a comparison of
  // signed chars would put it before "A". A key that is a prefix of another comes first, as LABEL
  // before LABEL_SHORT.
  const std::vector<std::string> sorted = {"A", "GUI_NAME_ICON", "GUI_NAME_LABEL", "GUI_NAME_LABEL_SHORT",
                                           "\xC3\xA9"};
  for (const std::vector<std::string>& order : orders) {
    ZAVOWEBCORE::GuiPropertyMap map;
    // operator[] creates an empty value for a new key, so the length of the value counts the
    // writes. In the first order GUI_NAME_LABEL comes twice and ends as "xx", while the map still
    // holds one entry for it.
    for (const std::string& key : order) map[key.c_str()] += "x";
    std::vector<std::string> keys;
    for (const auto& [key, value] : map) {
      keys.push_back(key.CStr());
      // Each key's value gathered every write to it.
      const size_t writes = static_cast<size_t>(std::count(order.begin(), order.end(), keys.back()));
      EXPECT_EQ(std::string(value.CStr()), std::string(writes, 'x')) << key.CStr();
    }
    EXPECT_EQ(keys, sorted);
    EXPECT_EQ(map.count("GUI_NAME_LABEL"), 1u);
    // A key that is just the beginning of a stored one must not be found.
    EXPECT_EQ(map.count("GUI_NAME_LABE"), 0u);
    // A copy changes on its own.
    ZAVOWEBCORE::GuiPropertyMap copy = map;
    // One new key and one overwritten value, because a copy that shared its storage could leak
    // either of them into the original.
    copy["B"] = "y";
    copy["A"] = "z";
    EXPECT_EQ(map.size(), sorted.size());
    EXPECT_EQ(std::string(map["A"].CStr()),
              std::string(static_cast<size_t>(std::count(order.begin(), order.end(), "A")), 'x'));
    EXPECT_NE(copy, map);
  }
}

TEST(PresenterBase, ValueTextsKeptForAReplyDependOnNameTypeValueAndMapper) {
  // Marks every key it maps, so that a text of the other mapper shows.
  struct Marking : KORVCOMMON::StringMapper {
    // The mark is what makes the two mappers give different texts for the same attribute.
    Common::string MapString(const Common::string& key) override { return Common::string("~") + key; }
  };
  const MapperPtr mappers[] = {English(), MapperPtr(new Marking())};
  struct Case {
    const char* name;
    const char* value;
    const char* type;
  };
  // Pairs that share all but one part of their key.
  const Case cases[] = {
      {"ATTR_NAME_TOTAL_BLOCKS", "976773168", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"},
      {"ATTR_NAME_TOTAL_BLOCKS", "976773168", ""},
      {"ATTR_NAME_TOTAL_BLOCKS", "1953525168", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"},
      {"ATTR_NAME_SCSI_BUS", "1", ""},
      {"ATTR_NAME_BOX", "1", ""},
      {"ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SAS", ""},
  };
  // These texts are formed before the scope below is opened, so they serve as a reference that
  // owes nothing to texts kept in it.
  std::vector<std::string> expected;
  for (const MapperPtr& mapper : mappers) {
    for (const Case& c : cases)
      expected.push_back(FormatAttributeValue(c.name, c.value, c.type, mapper).CStr());
  }
  // The scope lasts to the end of the test, so both rounds run inside it.
  Core::PassMemo::Scope reply;
  // The first round meets each combination for the first time; the second asks for all of them
  // again, when texts may already be kept. The mappers take turns within a round, so a text kept
  // without regard to its mapper would show up at once.
  for (int round = 0; round < 2; ++round) {
    size_t i = 0;
    for (const MapperPtr& mapper : mappers) {
      for (const Case& c : cases) {
        EXPECT_EQ(ZAVOWEBCORE::FormatAttributeValueText(c.name, c.value, c.type, mapper).CStr(), expected[i])
            << c.name << " " << c.value << " " << c.type << " round " << round;
        ++i;
      }
    }
  }
  // These three make sure that the cases can tell a wrong key at all: if two texts were equal,
  // mixing them up would go unnoticed. The pairs differ only in type (0 and 1), only in name (3
  // and 4) and only in mapper (5 and 5 + 6 = 11).
  EXPECT_NE(expected[0], expected[1]);
  EXPECT_NE(expected[3], expected[4]);
  EXPECT_NE(expected[5], expected[5 + std::size(cases)]);
}

TEST(PresenterBase, ArgumentsFillTextsAsTheMapperFillsThem) {
  // Maps a key to the text after its '=', so that each case names its text.
  struct Templates : KORVCOMMON::StringMapper {
    Common::string MapString(const Common::string& key) override {
      const std::string text = key.CStr();
      // The text begins after the first '='. A key without one would be used whole, since npos + 1
      // wraps to 0.
      return Common::string(text.substr(text.find('=') + 1).c_str());
    }
  };
  const MapperPtr mapper(new Templates());
  // Besides well-formed places, the list has repeated and out-of-order ones, numbers beyond the
  // four arguments, brackets that are never closed, nested brackets and places that do not hold a
  // plain digit. The empty text is there too.
  const char* const keys[] = {"=",
                              "=plain",
                              "=<0> <1> at <2> (<3>)",
                              "=<3><2><1><0><0>",
                              "=<4> and <9> are empty",
                              "=<x> <> << <0",
                              "=<0",
                              "=<",
                              "=<1 <2> >",
                              "=<12> <0abc> tail",
                              "=<<0>>",
                              "=a>b<0>c>"};
  for (const char* key : keys) {
    SCOPED_TRACE(key);
    // The values are chosen for their edges: a long one that makes the result outgrow its
    // template, an empty one, and "<3>", which looks like a place itself and would reveal a filled
    // text being scanned again in a different way.
    const Common::string a0("zero"), a1("one with a longer text than fits inside a string"), a2(""),
        a3("<3>");
    // The mapper's own result is the reference, so the test demands agreement with it even for
    // malformed texts and does not lay down what those should become.
    EXPECT_EQ(std::string(Probe::MapWithArguments(mapper, key, a0, a1, a2, a3).CStr()),
              std::string(mapper->MapStringWithArguments(key, a0, a1, a2, a3).CStr()));
  }
}

TEST(PresenterBase, AnEnclosureProcessorWithoutClassGetsItsIcon) {
  CDevicePresenter presenter(Add(DevicePtr(), "sep", "ATTR_VALUE_TYPE_SEP"), English());
  EXPECT_EQ(Property(presenter, "GUI_NAME_ICON_SMALL"), "images/sep20.png");
  EXPECT_EQ(Property(presenter, "GUI_NAME_ICON_LARGE"), "images/sep60.png");
  // The icons replace values of keys that exist by default, so the count stays at twelve.
  EXPECT_EQ(presenter.Properties().size(), 12u);
}

TEST(PresenterBase, StatusRisesOnlyToHigherSeveritiesButEveryEntryIsKept) {
  const DevicePtr device = Add(DevicePtr(), "status", "ATTR_VALUE_TYPE_EXPANDER");
  Probe presenter(device);
  // The highest severity comes first, so the two that follow would lower the type and the icons if
  // the last one simply won.
  presenter.AddStatus(Rule("STR_MSG_ARRAY_FAILED", 3, 299), "X");
  presenter.AddStatus(Rule("STR_MSG_FAN_DEGRADED", 2, 331), "Y");
  presenter.AddStatus(Rule("STR_MSG_NEGATIVE", 1, -5), "Z");
  EXPECT_EQ(Property(presenter, "GUI_NAME_STATUS_TYPE"), "GUI_VALUE_STATUS_TYPE_ERROR");
  EXPECT_EQ(Property(presenter, "GUI_NAME_STATUS_ICON_SMALL"), "images/critical12.png");
  EXPECT_EQ(Property(presenter, "GUI_NAME_STATUS_ICON_LARGE"), "images/critical36.png");
  // Each entry keeps the type of its own rule, whatever the overall status is. The negative code
  // checks that the sign survives the formatting.
  EXPECT_EQ(Property(presenter, "GUI_NAME_STATUS_MESSAGES"),
            Entry("GUI_VALUE_STATUS_TYPE_ERROR", 299, "STR_MSG_ARRAY_FAILED", "X") + "&" +
                Entry("GUI_VALUE_STATUS_TYPE_WARNING", 331, "STR_MSG_FAN_DEGRADED", "Y") + "&" +
                Entry("GUI_VALUE_STATUS_TYPE_INFO", -5, "STR_MSG_NEGATIVE", "Z"));
}

TEST(PresenterBase, RulesFireByNameOrderThenAdditionOrderAndSkipAPublicOk) {
  // The health attribute is public and the secret state private, but both hold the same OK value.
  // That pair shows the difference in how an OK is treated.
  const DevicePtr device = Add(DevicePtr(), "rules", "ATTR_VALUE_TYPE_EXPANDER",
                               {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"},
                                {"ATTR_NAME_ARRAY_TYPE", "SPLIT"},
                                {"ATTR_NAME_HEALTH", "ATTR_VALUE_STATUS_OK"}});
  SetPrivate(device, "ATTR_NAME_SECRET_STATE", "ATTR_VALUE_STATUS_OK");
  ZAVOWEBCORE::StatusRuleTable table;
  // STATUS is added first although its name sorts last, so the order by name cannot come from the
  // order of addition. FIRST and SECOND share name and value, and both must fire.
  ZAVOWEBCORE::AddStatusRule(table, "ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED", "FIRST", 3, 1);
  ZAVOWEBCORE::AddStatusRule(table, "ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OTHER", "NEVER", 4, 2);
  ZAVOWEBCORE::AddStatusRule(table, "ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED", "SECOND", 2, 3);
  ZAVOWEBCORE::AddStatusRule(table, "ATTR_NAME_ARRAY_TYPE", "SPLIT", "TYPE", 1, 4);
  ZAVOWEBCORE::AddStatusRule(table, "ATTR_NAME_HEALTH", "ATTR_VALUE_STATUS_OK", "PUBLIC_OK", 4, 5);
  ZAVOWEBCORE::AddStatusRule(table, "ATTR_NAME_SECRET_STATE", "ATTR_VALUE_STATUS_OK", "PRIVATE_OK", 1, 6);
  // The attribute is not on the device, and the rule asks for an empty value. A missing attribute
  // must not pass for an empty one.
  ZAVOWEBCORE::AddStatusRule(table, "ATTR_NAME_ABSENT", "", "ABSENT", 4, 7);
  Probe presenter(device);
  presenter.ApplyStatusRules(*device.Get(), table);
  const std::string id = Id(device);
  // The names sort as ARRAY_TYPE, HEALTH, SECRET_STATE, STATUS. HEALTH is skipped as a public OK,
  // and the two STATUS rules follow in the order they were added, although the lower severity
  // comes second. The argument of each entry is the device's id.
  EXPECT_EQ(Property(presenter, "GUI_NAME_STATUS_MESSAGES"),
            Entry("GUI_VALUE_STATUS_TYPE_INFO", 4, "TYPE", id) + "&" +
                Entry("GUI_VALUE_STATUS_TYPE_INFO", 6, "PRIVATE_OK", id) + "&" +
                Entry("GUI_VALUE_STATUS_TYPE_ERROR", 1, "FIRST", id) + "&" +
                Entry("GUI_VALUE_STATUS_TYPE_WARNING", 3, "SECOND", id));
  // NEVER, PUBLIC_OK and ABSENT have severity 4, so one of them firing would have raised this to
  // FATAL.
  EXPECT_EQ(Property(presenter, "GUI_NAME_STATUS_TYPE"), "GUI_VALUE_STATUS_TYPE_ERROR");
}

TEST(PresenterBase, RollUpTakesAHigherTypeAndAppendsTheChildsEntries) {
  struct Case {
    int parent;  // severity raised on the parent first (0: none)
    int child;
    const char* type;
    const char* icon;
    bool appended;
  };
  // Type and entries are handled apart: with 3 and 1 the parent stays at ERROR but still takes the
  // child's entry. FATAL shares its small icon with ERROR, so only the type tells them apart.
  const Case cases[] = {
      {0, 0, "GUI_VALUE_STATUS_TYPE_OK", "images/spacer12.gif", false},
      {2, 0, "GUI_VALUE_STATUS_TYPE_WARNING", "images/degraded12.png", false},
      {0, 2, "GUI_VALUE_STATUS_TYPE_WARNING", "images/degraded12.png", true},
      {2, 2, "GUI_VALUE_STATUS_TYPE_WARNING", "images/degraded12.png", true},
      {3, 1, "GUI_VALUE_STATUS_TYPE_ERROR", "images/critical12.png", true},
      {2, 4, "GUI_VALUE_STATUS_TYPE_FATAL", "images/critical12.png", true},
  };
  const DevicePtr device = Add(DevicePtr(), "rollup", "ATTR_VALUE_TYPE_EXPANDER");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.parent) + " <- " + std::to_string(c.child));
    Probe parent(device);
    Common::shared_ptr<CDevicePresenter> child(new Probe(device));
    std::string expected;
    if (c.parent > 0) {
      parent.AddStatus(Rule("PARENT", c.parent, 1), "P");
      expected = Property(parent, "GUI_NAME_STATUS_MESSAGES");
    }
    // The cast holds because the child was made as a Probe just above; the pointer has the base
    // type because RollUpStatus takes it that way.
    if (c.child > 0) static_cast<Probe&>(*child.Get()).AddStatus(Rule("CHILD", c.child, 2), "C");
    const std::string childMessages = Property(*child.Get(), "GUI_NAME_STATUS_MESSAGES");
    parent.RollUpStatus(child);
    // The separator goes between two lists and not before the first entry, so a parent without
    // messages ends with exactly the child's text.
    if (c.appended) expected += (expected.empty() ? "" : "&") + childMessages;
    EXPECT_EQ(Property(parent, "GUI_NAME_STATUS_TYPE"), c.type);
    EXPECT_EQ(Property(parent, "GUI_NAME_STATUS_ICON_SMALL"), c.icon);
    EXPECT_EQ(Property(parent, "GUI_NAME_STATUS_MESSAGES"), expected);
  }
}

// A drive reached two ways (its enclosure and its drive cage), a rule that
// fires twice, a child that brings an entry the parent names already: each
// message is named once, the first time it comes, and the rest keep their
// order.
TEST(PresenterBase, AMessageIsNamedOnceHoweverManyWaysBringIt) {
  const DevicePtr device = Add(DevicePtr(), "once", "ATTR_VALUE_TYPE_EXPANDER");
  const std::string failed = Entry("GUI_VALUE_STATUS_TYPE_ERROR", 274, "STR_MSG_PDRIVE_FAILED", "PD:12");
  const std::string fan = Entry("GUI_VALUE_STATUS_TYPE_WARNING", 331, "STR_MSG_FAN_DEGRADED", "F:1");
  // Same message and code as the entry above, with another drive as argument. Entries count as
  // equal only as a whole, so this one must be kept.
  const std::string sameMessageOtherDrive =
      Entry("GUI_VALUE_STATUS_TYPE_ERROR", 274, "STR_MSG_PDRIVE_FAILED", "PD:3");

  Probe parent(device);
  parent.AddStatus(Rule("STR_MSG_FAN_DEGRADED", 2, 331), "F:1");
  parent.AddStatus(Rule("STR_MSG_FAN_DEGRADED", 2, 331), "F:1");
  EXPECT_EQ(Property(parent, "GUI_NAME_STATUS_MESSAGES"), fan);
  // Makes a fresh child for each call, with one severity 3 entry for each id and code given.
  const auto child = [&](std::vector<std::pair<std::string, int>> drives) {
    Common::shared_ptr<CDevicePresenter> made(new Probe(device));
    for (const auto& [id, code] : drives)
      static_cast<Probe&>(*made.Get()).AddStatus(Rule("STR_MSG_PDRIVE_FAILED", 3, code), id.c_str());
    return made;
  };
  parent.RollUpStatus(child({{"PD:12", 274}}));  // through the enclosure
  parent.RollUpStatus(child({{"PD:12", 274}}));  // through the drive cage
  // A list known in part: PD:12 is dropped and PD:3 is appended, so the check works entry by entry
  // and not on the child's whole text.
  parent.RollUpStatus(child({{"PD:12", 274}, {"PD:3", 274}}));
  EXPECT_EQ(Property(parent, "GUI_NAME_STATUS_MESSAGES"), fan + "&" + failed + "&" + sameMessageOtherDrive);
  EXPECT_EQ(Property(parent, "GUI_NAME_STATUS_TYPE"), "GUI_VALUE_STATUS_TYPE_ERROR");

  // The map form the writer rolls up with, the same rule.
  ZAVOWEBCORE::GuiPropertyMap map = child({{"PD:12", 274}})->Properties();
  // The map was copied from a child, so here the child's drive entry comes first. The parent then
  // brings fan, PD:12 and PD:3, and of these just the first and the last are added.
  ZAVOWEBCORE::RollUpStatus(map, parent.Properties());
  EXPECT_EQ(std::string(map["GUI_NAME_STATUS_MESSAGES"].CStr()),
            failed + "&" + fan + "&" + sameMessageOtherDrive);
}

TEST(PresenterBase, LocationTextByPortBoxAndBay) {
  struct Case {
    Attributes attributes;
    std::string text;
  };
  // Unknown parts are left out, and the text closes up around them. Bus 2 is shown as port 3. Box
  // 0 appears when the bay is 3, but with box 0 and bay 0 the port stands alone. With the box
  // unknown, the colon follows the port without a blank, unlike in the full form.
  const std::vector<Case> cases = {
      {{{"ATTR_NAME_SCSI_BUS", "2"} /* shown 1-based */, {"ATTR_NAME_SCSI_ID", "5"}}, "Port 3 : SCSI ID 5"},
      {{{"ATTR_NAME_BOX", "0"}, {"ATTR_NAME_BAY", "3"}}, "Box 0 : Bay 3"},
      {{{"ATTR_NAME_PORT", "ATTR_VALUE_PORT_UNKNOWN"}, {"ATTR_NAME_BOX", "0"}, {"ATTR_NAME_BAY", "3"}},
       "Box 0 : Bay 3"},
      {{{"ATTR_NAME_PORT", "1I"}, {"ATTR_NAME_BOX", "0"}, {"ATTR_NAME_BAY", "0"}}, "Port 1I"},
      {{{"ATTR_NAME_PORT", "1I"}, {"ATTR_NAME_BOX", "ATTR_VALUE_BOX_UNKNOWN"}, {"ATTR_NAME_BAY", "4"}},
       "Port 1I: Bay 4"},
      {{{"ATTR_NAME_PORT", "2E"}, {"ATTR_NAME_BOX", "1"}, {"ATTR_NAME_BAY", "12"}},
       "Port 2E : Box 1 : Bay 12"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // The counter gives each case's drive a key of its own.
    const DevicePtr drive =
        Add(DevicePtr(), "location" + std::to_string(n++), "ATTR_VALUE_TYPE_TAPE_DRIVE", c.attributes);
    Probe presenter(drive);
    EXPECT_EQ(presenter.GetLocationText().CStr(), c.text);
  }
}

}  // namespace
