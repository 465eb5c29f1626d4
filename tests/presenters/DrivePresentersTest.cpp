// The logical-drive, disk-extent, physical-drive, enclosure, drive-cage and
// tape-drive presenters over devices built by hand, as tables of cases.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/EngineOptions.h"
#include "core/PassMemo.h"
#include "presenters/EnclosurePresenters.h"
#include "presenters/LogicalDrivePresenters.h"
#include "presenters/PhysicalDrivePresenters.h"
#include "tests/presenters/support/PresenterBench.h"

using namespace PresenterTest;
using namespace ZAVOWEBCORE;

namespace {

// Cuts a list at its '&' signs and keeps empty pieces, so the position of a field stays
// meaningful: "a&&b" gives "a", "" and "b", and "a&" gives "a" and "". An empty list gives no
// fields at all rather than one empty field, which lets a device without messages compare equal to
// an empty vector.
std::vector<std::string> Fields(const std::string& list) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  // The condition guards just against an empty list, since the list doesn't change in the loop.
  // The way out is the break after the last piece, the one no further '&' follows.
  while (!list.empty()) {
    const std::size_t end = list.find('&', start);
    fields.push_back(list.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return fields;
}

// "type:code:id" of each entry.
std::vector<std::string> Messages(CDevicePresenter& presenter) {
  // The property is a flat list with four fields to a message. The type loses its common prefix,
  // the code and the id are kept and the fourth field is passed over, so these tests don't check
  // it. "GUI_VALUE_STATUS_TYPE_ERROR&271&STR_MSG_LDRIVE_FAILED&..." becomes
  // "ERROR:271:STR_MSG_LDRIVE_FAILED". The order of the list is kept, so a test comparing the
  // result also fixes the order of the messages.
  const std::vector<std::string> fields = Fields(Property(presenter, "GUI_NAME_STATUS_MESSAGES"));
  std::vector<std::string> entries;
  // Asking for i + 3 within the list leaves out an incomplete group at the end. A first field
  // shorter than the prefix would make substr throw, which fails the test rather than hiding a
  // malformed entry.
  for (std::size_t i = 0; i + 3 < fields.size(); i += 4) {
    entries.push_back(fields[i].substr(std::string("GUI_VALUE_STATUS_TYPE_").size()) + ":" + fields[i + 1] +
                      ":" + fields[i + 2]);
  }
  return entries;
}

// Builds an expected label from the same English catalogue the presenter is given, by key and
// arguments. The tests thereby check which template is chosen and what is put in it, and a change
// of wording doesn't break them. Arguments left out are passed as empty strings.
std::string Label(const char* key, const std::string& a0, const std::string& a1 = "",
                  const std::string& a2 = "", const std::string& a3 = "") {
  return English()->MapStringWithArguments(key, a0.c_str(), a1.c_str(), a2.c_str(), a3.c_str()).CStr();
}

// A controller, an array below it and a logical drive in the array (number
// 0, 2 GiB, RAID 5) with the attributes.
DevicePtr LogicalDrive(Attributes attributes, DevicePtr* controllerOut = nullptr) {
  const DevicePtr controller = Add(DevicePtr(), Key("ac"), "ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
  const DevicePtr array = Add(controller, "a", "ATTR_VALUE_TYPE_ARRAY");
  // The labels expected by the tests follow from these defaults: drive number 0 is shown as "1",
  // and 4194304 blocks of 512 bytes are 2147483648 bytes, shown as "2 GiB". Changing a default
  // here changes the expected values of the tests that build on it.
  const DevicePtr drive = Add(array, "l", "ATTR_VALUE_TYPE_LOGICAL_DRIVE",
                              {{"ATTR_NAME_DRIVE_NUMBER", "0"},
                               {"ATTR_NAME_USEABLE_BLOCKS", "4194304"},
                               {"ATTR_NAME_RAID", "ATTR_VALUE_RAID_5"},
                               {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"}});
  // The caller's attributes go in after the defaults so that they win: a case that gives
  // ATTR_VALUE_STATUS_FAILED replaces the OK status above, and an empty list leaves a healthy RAID
  // 5 drive.
  for (const auto& [name, value] : attributes) Set(drive, name, value);
  // Handed out for the tests that must change the controller itself or compare its id; the others
  // leave the pointer null.
  if (controllerOut != nullptr) *controllerOut = controller;
  return drive;
}

TEST(LogicalDrivePresenter, LabelIconsOverlayAndMessagesPerState) {
  // A case names just what differs from the healthy drive of LogicalDrive(), and what must then be
  // shown. The messages are compared as a whole, so an additional message fails a case as surely
  // as a missing one.
  struct Case {
    const char* name;
    Attributes attributes;
    std::string label;
    const char* iconSmall;
    const char* overlay;
    std::vector<std::string> messages;
  };
  const std::string raid5 = Text("ATTR_VALUE_RAID_5");
  // The progress goes in as the fourth label argument: a rebuild at 57 gives "57%", while a parity
  // initialisation that reports no progress gives "0.00%". Finished and failed erases return to
  // the plain name and differ in the type of message 326, INFO against ERROR. The cache drive's
  // label takes no RAID level, and its list has no message 806 although it is hidden, unlike that
  // of the hidden data drive.
  const std::vector<Case> cases = {
      {"healthy", {}, Label("STR_LDRIVE_NAME", "1", "2 GiB", raid5), "images/logdrive20.png", "", {}},
      {"rebuilding at 57 percent",
       {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_RECOVERING"}, {"ATTR_NAME_REBUILD_PERCENT_COMPLETE", "57"}},
       Label("STR_LDRIVE_STATUS_REBUILD", "1", "2 GiB", raid5, "57%"),
       "images/logdriverbld20.gif",
       "",
       {"WARNING:778:STR_MSG_LDRIVE_RECOVERING"}},
      {"failed",
       {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"}},
       Label("STR_LDRIVE_STATUS_FAILED", "1", "2 GiB", raid5),
       "images/logdrive20.png",
       "",
       {"ERROR:271:STR_MSG_LDRIVE_FAILED"}},
      {"failed split-mirror backup",
       {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"},
        {"ATTR_NAME_LOGICAL_DRIVE_TYPE", "ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP"}},
       Label("STR_LDRIVE_STATUS_FAILED", "1", "2 GiB", raid5),
       "images/logdrive20.png",
       "",
       {"ERROR:271:STR_MSG_LDRIVE_FAILED"}},
      {"interim recovery",
       {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_INTERIM_RECOVERY"}},
       Label("STR_LDRIVE_STATUS_INTERIM_RECOVERY", "1", "2 GiB", raid5),
       "images/logdrive20.png",
       "images/interim12.gif",
       {"WARNING:272:STR_MSG_LDRIVE_INTERIM_RECOVERY"}},
      {"erase completed",
       {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_ERASE_COMPLETED"},
        {"ATTR_NAME_ERASE_STATUS", "ATTR_VALUE_ERASE_STATUS_COMPLETED"}},
       Label("STR_LDRIVE_NAME", "1", "2 GiB", raid5),
       "images/logdrive20.png",
       "",
       {"INFO:326:STR_MSG_LDRIVE_ERASING"}},
      {"erase failed",
       {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_ERASE_FAILED"},
        {"ATTR_NAME_ERASE_STATUS", "ATTR_VALUE_ERASE_STATUS_FAILED"}},
       Label("STR_LDRIVE_NAME", "1", "2 GiB", raid5),
       "images/logdrive20.png",
       "",
       {"ERROR:326:STR_MSG_LDRIVE_ERASING"}},
      // Queued or running as asked, an erase is no failure.
      {"queued for erase",
       {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS"},
        {"ATTR_NAME_ERASE_STATUS", "ATTR_VALUE_ERASE_STATUS_QUEUED_FOR_ERASE"}},
       Label("STR_LDRIVE_STATUS_ERASE_QUEUED", "1", "2 GiB", raid5),
       "images/logdrive20.png",
       "images/queued12.png",
       {"INFO:326:STR_MSG_LDRIVE_ERASING"}},
      {"erasing",
       {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS"},
        {"ATTR_NAME_ERASE_STATUS", "ATTR_VALUE_ERASE_STATUS_ERASING"},
        {"ATTR_NAME_ERASE_PERCENT_COMPLETE", "40"}},
       Label("STR_LDRIVE_STATUS_ERASE", "1", "2 GiB", raid5, "40%"),
       "images/logdriveerase20.gif",
       "",
       {"INFO:326:STR_MSG_LDRIVE_ERASING"}},
      {"offline parity initialisation without progress",
       {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_RPI_IN_PROGRESS"},
        {"ATTR_NAME_PARITY_INITIALIZATION_STATUS", "ATTR_VALUE_PARITY_INITIALIZATION_STATUS_IN_PROGRESS"}},
       Label("STR_LDRIVE_STATUS_PARITY_INITIALIZING", "1", "2 GiB", raid5, "0.00%"),
       "images/logdrive20.png",
       "",
       {"WARNING:807:STR_MSG_LD_PARITY_RPI"}},
      {"queued parity initialisation",
       {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_RPI_QUEUED"}},
       Label("STR_LDRIVE_NAME", "1", "2 GiB", raid5),
       "images/logdrive20.png",
       "",
       {"WARNING:810:STR_MSG_LD_PARITY_RPI_QUEUED"}},
      {"background parity initialisation",
       {{"ATTR_NAME_PARITY_INITIALIZATION_STATUS", "ATTR_VALUE_PARITY_INITIALIZATION_STATUS_NOT_STARTED"}},
       Label("STR_LDRIVE_NAME", "1", "2 GiB", raid5),
       "images/logdrive20.png",
       "",
       {"INFO:786:STR_MSG_PARITY_INITIALIZATION_NOT_COMPLETE"}},
      {"hidden data drive",
       {{"ATTR_NAME_IS_VOLUME_HIDDEN", "ATTR_VALUE_IS_VOLUME_HIDDEN_TRUE"}},
       Label("STR_LDRIVE_NAME", "1", "2 GiB", raid5),
       "images/logdrive20.png",
       "",
       {"INFO:806:STR_MSG_LDRIVE_IS_HIDDEN_FROM_OS"}},
      {"failed hidden cache drive",
       {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"},
        {"ATTR_NAME_LOGICAL_DRIVE_TYPE", "ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE"},
        {"ATTR_NAME_IS_VOLUME_HIDDEN", "ATTR_VALUE_IS_VOLUME_HIDDEN_TRUE"},
        {"ATTR_NAME_PRIMARY_LUN", "0"}},
       Label("STR_CACHE_FOR_LDRIVE_NAME", "1", "2 GiB"),
       "images/logdrive20.png",
       "",
       // Without a delete operation the cache drive is also not the last.
       {"INFO:811:STR_MSG_VIREO_NOT_LAST", "ERROR:271:STR_MSG_LDRIVE_FAILED"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new controller, array and drive are built for the case, so no attribute of an earlier case
    // can leak into this one.
    CLogicalDrivePresenter presenter(LogicalDrive(c.attributes), English());
    EXPECT_EQ(Property(presenter, "GUI_NAME_LABEL"), c.label);
    // The short label carries the number alone, so the same text is expected in every state, for
    // the cache drive too.
    EXPECT_EQ(Property(presenter, "GUI_NAME_LABEL_SHORT"), Label("STR_LDRIVE_SHORT_NAME", "1"));
    EXPECT_EQ(Property(presenter, "GUI_NAME_ICON_SMALL"), c.iconSmall);
    EXPECT_EQ(Property(presenter, "GUI_NAME_OVERLAY_ICON_SMALL"), c.overlay);
    EXPECT_EQ(Messages(presenter), c.messages);
  }
}

// A drive waiting for its transformation is configured with its new layout
// already, but its data still lie in the layout it had: its label and its
// properties show that one until it transforms. The parity groups the
// controller reports are those of the configuration: the drive lists them
// only while it shows that layout.
TEST(LogicalDrivePresenter, ADriveWaitingForItsTransformationShowsTheLayoutItHas) {
  // The configuration the drive is to get. 8388608 blocks are 4 GiB, twice the original size, so
  // the size in the label alone tells which of the two layouts was used.
  const Attributes target = {{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_60"},
                             {"ATTR_NAME_PARITY_GROUP_COUNT", "2"},
                             {"ATTR_NAME_STRIPE_SIZE", "256"},
                             {"ATTR_NAME_USEABLE_BLOCKS", "8388608"},
                             {"ATTR_NAME_BLOCKS_PER_DRIVE", "2097152"}};
  // The layout the data still lie in, at 4194304 blocks or 2 GiB. It differs from the target in
  // each value it has, and it has no parity group count; the waiting case therefore expects that
  // property to be empty instead of keeping the target's "2".
  const Attributes original = {{"ATTR_NAME_ORIGINAL_RAID", "ATTR_VALUE_RAID_10"},
                               {"ATTR_NAME_ORIGINAL_STRIPE_SIZE", "512"},
                               {"ATTR_NAME_ORIGINAL_USEABLE_BLOCKS", "4194304"},
                               {"ATTR_NAME_ORIGINAL_BLOCKS_PER_DRIVE", "1048576"}};
  struct Case {
    const char* name;
    const char* status;
    bool heldOriginal;
    std::string label;
    // The properties that stand for the drive's attributes: none, or the
    // layout it has, "" where that has no such value.
    std::vector<std::pair<const char*, const char*>> shown;
    bool groupsListed;
  };
  const std::string raid60 = Label("STR_RAID_WITH_NPG", Text("ATTR_VALUE_RAID_60"), "2");
  // The rows of shown stand in alphabetical order of their names, because they are compared by
  // position with what a walk through Properties() yields. A row added out of that order would
  // fail although the presenter is right.
  const std::vector<Case> cases = {
      {"waiting",
       "ATTR_VALUE_STATUS_QUEUED_FOR_EXPANSION",
       true,
       Label("STR_LDRIVE_STATUS_QUEUED_FOR_EXPANSION", "1", "2 GiB", Text("ATTR_VALUE_RAID_10")),
       {{"ATTR_NAME_BLOCKS_PER_DRIVE", "1048576"},
        {"ATTR_NAME_PARITY_GROUP_COUNT", ""},
        {"ATTR_NAME_RAID", "ATTR_VALUE_RAID_10"},
        {"ATTR_NAME_STRIPE_SIZE", "512"},
        {"ATTR_NAME_USEABLE_BLOCKS", "4194304"}},
       false},
      // The controller did not answer the layout it had: the configuration.
      {"waiting, the original unknown",
       "ATTR_VALUE_STATUS_QUEUED_FOR_EXPANSION",
       false,
       Label("STR_LDRIVE_STATUS_QUEUED_FOR_EXPANSION", "1", "4 GiB", raid60),
       {},
       true},
      // Once it runs, part of its data lies in each: what it becomes.
      {"transforming",
       "ATTR_VALUE_STATUS_EXPANDING",
       true,
       Label("STR_LDRIVE_STATUS_EXPAND", "1", "4 GiB", raid60, "0%"),
       {},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Attributes attributes = target;
    // The status is appended to the target layout, and LogicalDrive() then sets the whole list
    // over its defaults, so RAID 60 and 4 GiB replace RAID 5 and 2 GiB.
    attributes.push_back({"ATTR_NAME_STATUS", c.status});
    // An explicit progress of 0 is expected as "0%" in the label of the transforming drive.
    if (std::string(c.status) == "ATTR_VALUE_STATUS_EXPANDING")
      attributes.push_back({"ATTR_NAME_EXPAND_PERCENT_COMPLETE", "0"});
    const DevicePtr drive = LogicalDrive(attributes);
    // The former layout is set through SetPrivate and not with the other attributes. The case that
    // skips this step has the same status and target as the waiting one, so the missing original
    // is the one reason for its different label.
    if (c.heldOriginal)
      for (const auto& [name, value] : original) SetPrivate(drive, name, value);
    // The groups are present in every case, with a drive in bay 0 and one in bay 1. When the
    // waiting drive lists no groups, that is therefore the presenter's decision and not a lack of
    // devices to list.
    for (int g = 0; g < 2; ++g) {
      const DevicePtr group = Add(drive, "pg" + std::to_string(g), "ATTR_VALUE_TYPE_PARITY_GROUP");
      Associate(group, "ASSOCIATION_DATA_DRIVE",
                Add(DevicePtr(), Key("pd"), "ATTR_VALUE_TYPE_PHYSICAL_DRIVE",
                    {{"ATTR_NAME_PORT", "1I"}, {"ATTR_NAME_BOX", "1"}, {"ATTR_NAME_BAY", std::to_string(g)}}));
    }
    CLogicalDrivePresenter presenter(drive, English());
    EXPECT_EQ(Property(presenter, "GUI_NAME_LABEL"), c.label);
    // Presence is counted instead of reading the value, as a key with an empty value would still
    // be a listed group.
    for (const char* key : {"GUI_NAME_PG_COUNT", "GUI_NAME_PG_1", "GUI_NAME_PG_2"})
      EXPECT_EQ(presenter.Properties().count(key), c.groupsListed ? 1u : 0u) << key;
    // Gathers which of the five layout attributes the presenter puts among its own properties.
    // Other properties are passed over, so the test stays indifferent to what else a logical drive
    // shows.
    std::vector<std::pair<const char*, const char*>> shown;
    for (const auto& [key, value] : presenter.Properties()) {
      if (!std::string(key.CStr()).starts_with("ATTR_")) continue;
      for (const char* name : {"ATTR_NAME_BLOCKS_PER_DRIVE", "ATTR_NAME_PARITY_GROUP_COUNT", "ATTR_NAME_RAID",
                               "ATTR_NAME_STRIPE_SIZE", "ATTR_NAME_USEABLE_BLOCKS"}) {
        if (key == name) shown.push_back({name, value.CStr()});
      }
    }
    // The loop below indexes both lists with one counter, so their lengths must agree first.
    // ASSERT leaves the whole test at a mismatch, and the remaining cases are then not run.
    ASSERT_EQ(shown.size(), c.shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
      EXPECT_STREQ(shown[i].first, c.shown[i].first);
      EXPECT_STREQ(shown[i].second, c.shown[i].second);
    }
  }
}

TEST(LogicalDrivePresenter, GroupsBootOverlayAndPreferredPath) {
  DevicePtr controller;
  const DevicePtr drive = LogicalDrive({{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_50"},
                                        {"ATTR_NAME_PARITY_GROUP_COUNT", "2"},
                                        {"ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER", "VOL-1"}},
                                       &controller);
  // The controller names its secondary boot volume by the identifier given to the drive above. The
  // match holds for both presenters below; the overlay nevertheless appears just in the offline
  // one.
  Set(controller, "ATTR_NAME_BOOT_VOLUME_SECONDARY", "VOL-1");
  // Two groups of two drives, with the bays numbered through by g * 2 + d: bays 0 and 1 in the
  // first group, 2 and 3 in the second. Finding bay 3 under the second group shows that the
  // members were not mixed up.
  for (int g = 0; g < 2; ++g) {
    const DevicePtr group = Add(drive, "pg" + std::to_string(g), "ATTR_VALUE_TYPE_PARITY_GROUP");
    for (int d = 0; d < 2; ++d) {
      Associate(group, "ASSOCIATION_DATA_DRIVE",
                Add(DevicePtr(), Key("pd"), "ATTR_VALUE_TYPE_PHYSICAL_DRIVE",
                    {{"ATTR_NAME_PORT", "1I"},
                     {"ATTR_NAME_BOX", "1"},
                     {"ATTR_NAME_BAY", std::to_string(g * 2 + d)}}));
    }
  }
  {
    CLogicalDrivePresenter online(drive, English());
    EXPECT_EQ(Property(online, "GUI_NAME_OVERLAY_TL_ICON_SMALL"), "");
    EXPECT_EQ(Property(online, "GUI_NAME_PG_COUNT"), "2");
    const std::string first = Property(online, "GUI_NAME_PG_1");
    // Several members of a group are joined by a line break, so its presence shows that more than
    // one drive was listed.
    EXPECT_NE(first.find("<br/>"), std::string::npos);
    EXPECT_NE(first.find("Bay 0"), std::string::npos);
    EXPECT_NE(Property(online, "GUI_NAME_PG_2").find("Bay 3"), std::string::npos);
    // The drive has parity groups and no mirror groups, so the mirror count has to be absent, not
    // zero.
    EXPECT_EQ(online.Properties().count("GUI_NAME_MG_COUNT"), 0u);
    const std::string raid50 = Label("STR_RAID_WITH_NPG", Text("ATTR_VALUE_RAID_50"), "2");
    EXPECT_EQ(Property(online, "GUI_NAME_LABEL"), Label("STR_LDRIVE_NAME", "1", "2 GiB", raid50));
    // With no preferred path associated yet, the controller above the drive stands for it. The
    // association made further down must take precedence over this fallback.
    EXPECT_EQ(Property(online, "GUI_NAME_PREFERRED_PATH_ID"), Id(controller));
  }
  // The option is set outside the presenter and outlasts it, so it is put back as soon as the
  // offline presenter is built. The properties are read after that and must still be the offline
  // ones: the presenter has to settle them while it is constructed. Leaving the option on would
  // carry offline mode into what runs next.
  Core::SetOption(Core::kOptionOffline, true);
  const DevicePtr other = Add(DevicePtr(), Key("ac"), "ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
  Associate(drive, "ASSOCIATION_PREFERRED_PATH", other);
  CLogicalDrivePresenter offline(drive, English());
  Core::SetOption(Core::kOptionOffline, false);
  EXPECT_EQ(Property(offline, "GUI_NAME_OVERLAY_TL_ICON_SMALL"), "images/boot12.png");
  EXPECT_EQ(Property(offline, "GUI_NAME_PREFERRED_PATH_ID"), Id(other));

  CDiskExtentPresenter bare(Add(drive, "x0", "ATTR_VALUE_TYPE_DISK_EXTENT"), English());
  // The exact count pins the whole set of properties of an extent without a size. Adding a
  // property to those shown for every device changes this number too.
  EXPECT_EQ(bare.Properties().size(), 12u);
  EXPECT_EQ(Property(bare, "GUI_NAME_ICON_SMALL"), "images/diskextent20.png");
  EXPECT_EQ(Property(bare, "GUI_NAME_ICON_LARGE"), "images/diskextent60.png");
  // The size attribute counts blocks as the logical drive's does: 4194304 blocks read as "2 GiB".
  CDiskExtentPresenter sized(
      Add(drive, "x1", "ATTR_VALUE_TYPE_DISK_EXTENT", {{"ATTR_NAME_DISK_EXTENT_SIZE", "4194304"}}),
      English());
  EXPECT_EQ(Property(sized, "GUI_NAME_DISK_EXTENT_SIZE"), "2 GiB");
}

// Builds a healthy SAS data drive at port 1I, box 1, bay 4, with 1172123568 blocks, which reads as
// 600 GB. The given attributes are set last and replace these defaults. Without a parent the drive
// stands alone, which is enough for tests that don't look for its enclosure.
DevicePtr Drive(Attributes attributes, const DevicePtr& parent = DevicePtr()) {
  const DevicePtr drive = Add(parent, Key("pd"), "ATTR_VALUE_TYPE_PHYSICAL_DRIVE",
                              {{"ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SAS"},
                               {"ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_DATA"},
                               {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"},
                               {"ATTR_NAME_PORT", "1I"},
                               {"ATTR_NAME_BOX", "1"},
                               {"ATTR_NAME_BAY", "4"},
                               {"ATTR_NAME_TOTAL_BLOCKS", "1172123568"}});
  for (const auto& [name, value] : attributes) Set(drive, name, value);
  return drive;
}

// A group names each member drive as the drive's own presenter labels it,
// whatever the drive's kind; within one reply a label worked out before is
// taken again only while the drive is unchanged and for the same mapper.
TEST(LogicalDrivePresenter, GroupMembersAreNamedAsTheirPresentersLabelThem) {
  // The kinds differ in what goes into a label: the spare and unassigned roles, a running or
  // queued erase, and the number of ports with the interface. The empty first entry is the default
  // drive.
  const Attributes kinds[] = {
      {},
      {{"ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_SPARE"},
       {"ATTR_NAME_IS_ACTIVE_SPARE", "ATTR_VALUE_IS_ACTIVE_SPARE_TRUE"},
       {"ATTR_NAME_ERASE_STATUS", "ATTR_VALUE_ERASE_STATUS_ERASING"},
       {"ATTR_NAME_ERASE_PERCENT_COMPLETE", "37"}},
      {{"ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED"},
       {"ATTR_NAME_ERASE_STATUS", "ATTR_VALUE_ERASE_STATUS_QUEUED_FOR_ERASE"}},
      {{"ATTR_NAME_PHY_COUNT", "2"}},
      {{"ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SATA"}, {"ATTR_NAME_PHY_COUNT", "1"}},
  };
  // Takes a temporary presenter and returns a copy of the property, so the text can be kept after
  // the presenter is gone.
  const auto shown = [](CDevicePresenter&& presenter, const char* key) { return Property(presenter, key); };
  // One mapper is held for the whole loop. A kept label may be reused for the same mapper, so the
  // calls below have to pass the very same one to exercise that reuse.
  const MapperPtr english = English();
  for (const Attributes& kind : kinds) {
    const DevicePtr member = Drive(kind);
    const DevicePtr logical = LogicalDrive({{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_1"}});
    // The member is tied to the mirror group by association and isn't its child, so the group has
    // to follow the association to name it.
    Associate(Add(logical, "mg", "ATTR_VALUE_TYPE_MIRROR_GROUP"), "ASSOCIATION_DATA_DRIVE", member);
    const std::string expected = shown(CPhysicalDrivePresenter(member, english), "GUI_NAME_LABEL");
    SCOPED_TRACE(expected);
    // Checked before the scope below is opened, so the agreement of the two presenters is first
    // tested without it.
    EXPECT_EQ(shown(CLogicalDrivePresenter(logical, english), "GUI_NAME_MG_1"), expected);
    Set(member, "ATTR_NAME_BAY", "9");
    // The label without a mapper, taken with bay 9 because that is the state at the last check. It
    // is worked out before the scope opens, so the value to compare with can't itself come from a
    // label kept there.
    const std::string keys = shown(CPhysicalDrivePresenter(member, MapperPtr()), "GUI_NAME_LABEL");
    Set(member, "ATTR_NAME_BAY", "4");

    // Opens the reply within which labels may be reused, and ends with the loop body. The next
    // kind thus starts with a new scope.
    Core::PassMemo::Scope reply;
    EXPECT_EQ(shown(CLogicalDrivePresenter(logical, english), "GUI_NAME_MG_1"), expected);
    // Results are thrown away here and further down; the calls are made so that a label for this
    // state can be kept before the drive changes.
    shown(CPhysicalDrivePresenter(member, english), "GUI_NAME_LABEL");
    Set(member, "ATTR_NAME_BAY", "9");
    const std::string moved = shown(CPhysicalDrivePresenter(member, english), "GUI_NAME_LABEL");
    // Keeps the checks below meaningful: if the bay didn't alter the label, a stale one would pass
    // unnoticed.
    ASSERT_NE(moved, expected);
    Set(member, "ATTR_NAME_BAY", "4");
    shown(CPhysicalDrivePresenter(member, english), "GUI_NAME_LABEL");
    // The last label worked out was for bay 4, and the drive now moves to bay 9 without its own
    // presenter being asked again. The group must notice the change itself; a label reused without
    // looking at the drive would still say bay 4.
    Set(member, "ATTR_NAME_BAY", "9");
    EXPECT_EQ(shown(CLogicalDrivePresenter(logical, english), "GUI_NAME_MG_1"), moved);
    // Same drive, same state, but no mapper: the English label from the line above must not be
    // reused.
    EXPECT_EQ(shown(CLogicalDrivePresenter(logical, MapperPtr()), "GUI_NAME_MG_1"), keys);
  }
}

TEST(PhysicalDrivePresenter, IconsOverlaysAndMessagesPerState) {
  // An entry leaves out percent when no progress is shown, and shortKey when both labels use the
  // same template.
  struct Case {
    const char* name;
    Attributes attributes;
    const char* iconLarge;
    const char* overlay;
    std::vector<std::string> messages;
    const char* labelKey;
    const char* percent = "";
    const char* shortKey = nullptr;  // of the short label; null: the label's
  };
  // The severity of message 327 depends on the role: an erase is INFO on an unassigned drive but
  // WARNING on a data drive. The pause overlay follows the erase status: it appears for a
  // completed erase, even while the drive's status is still transient, but not for an aborted one.
  // The last case fixes the order of three messages raised together, the warning before the two
  // INFO entries.
  const std::vector<Case> cases = {
      {"healthy data drive", {}, "images/sasdrive60.png", "", {}, "STR_PDRIVE_NAME"},
      {"failed",
       {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"}},
       "images/sasdrive60.png",
       "",
       {"ERROR:274:STR_MSG_PDRIVE_FAILED"},
       "STR_PDRIVE_NAME"},
      {"rebuilding active spare SAS SSD",
       {{"ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SAS_SSD"},
        {"ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_SPARE"},
        {"ATTR_NAME_IS_ACTIVE_SPARE", "ATTR_VALUE_IS_ACTIVE_SPARE_TRUE"},
        {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_REBUILDING"}},
       "images/sasssdasparerbld60.gif",
       "",
       {"WARNING:342:STR_MSG_REBUILDING"},
       "STR_PDRIVE_NAME_ACTIVE_SPARE"},
      {"unassigned erasing SATA",
       {{"ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SATA"},
        {"ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED"},
        {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS"},
        {"ATTR_NAME_ERASE_STATUS", "ATTR_VALUE_ERASE_STATUS_ERASING"},
        {"ATTR_NAME_ERASE_PERCENT_COMPLETE", "40"}},
       "images/sataudriveerase60.gif",
       "",
       {"INFO:327:STR_MSG_PDRIVE_ERASING"},
       "STR_PDRIVE_STATUS_ERASE_UNASSIGNED",
       "40%",
       "STR_PDRIVE_NAME_UNASSIGNED"},
      {"unassigned, erase completed",
       {{"ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED"},
        {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_ERASE_COMPLETED"},
        {"ATTR_NAME_ERASE_STATUS", "ATTR_VALUE_ERASE_STATUS_COMPLETED"}},
       "images/sasudrive60.png",
       "images/pause12.png",
       {"INFO:327:STR_MSG_PDRIVE_ERASING"},
       "STR_PDRIVE_NAME_UNASSIGNED"},
      {"unassigned, erase aborted",
       {{"ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED"},
        {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_ERASE_ABORTED"},
        {"ATTR_NAME_ERASE_STATUS", "ATTR_VALUE_ERASE_STATUS_ABORTED"}},
       "images/sasudrive60.png",
       "",
       {"INFO:327:STR_MSG_PDRIVE_ERASING"},
       "STR_PDRIVE_NAME_UNASSIGNED"},
      {"data drive queued for erase",
       {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS"},
        {"ATTR_NAME_ERASE_STATUS", "ATTR_VALUE_ERASE_STATUS_QUEUED_FOR_ERASE"}},
       "images/sasdrive60.png",
       "images/queued12.png",
       {"WARNING:327:STR_MSG_PDRIVE_ERASING"},
       "STR_PDRIVE_STATUS_ERASE_QUEUED",
       "",
       "STR_PDRIVE_NAME"},
      {"transient then erase completed",
       {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_TRANSIENT_DATA_DRIVE"},
        {"ATTR_NAME_ERASE_STATUS", "ATTR_VALUE_ERASE_STATUS_COMPLETED"}},
       "images/sasdrive60.png",
       "images/pause12.png",
       {"WARNING:327:STR_MSG_PDRIVE_ERASING"},
       "STR_PDRIVE_NAME"},
      {"worn SSD with carrier failure",
       {{"ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING", "ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_2PERCENT"},
        {"ATTR_NAME_EXINFO_HAS_56DAY_WARNING", "ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_TRUE"},
        {"ATTR_NAME_CARRIER_AUTHENTICATION_STATUS", "ATTR_VALUE_CARRIER_AUTHENTICATION_STATUS_FAIL"}},
       "images/sasdrive60.png",
       "",
       {"WARNING:281:STR_MSG_DRIVE_AUTHENTICATION_FAILED", "INFO:277:STR_MSG_PDRIVE_56DAY_WARNING",
        "INFO:279:STR_MSG_PDRIVE_2PERCENT_LIFE_REMAINING"},
       "STR_PDRIVE_NAME"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPhysicalDrivePresenter presenter(Drive(c.attributes), English());
    EXPECT_EQ(Property(presenter, "GUI_NAME_ICON_LARGE"), c.iconLarge);
    EXPECT_EQ(Property(presenter, "GUI_NAME_OVERLAY_ICON_SMALL"), c.overlay);
    EXPECT_EQ(Messages(presenter), c.messages);
    const std::string size = Property(presenter, "GUI_ATTR_NAME_MARKETING_SIZE");
    const std::string location = Property(presenter, "GUI_NAME_DRIVE_LOCATION");
    EXPECT_NE(size, "???");
    EXPECT_EQ(location, "Port 1I : Box 1 : Bay 4");
    EXPECT_EQ(
        Property(presenter, "GUI_NAME_LABEL"),
        Label(c.labelKey, size, Property(presenter, "GUI_ATTR_NAME_DRIVE_INTERFACE"), location, c.percent));
    // The short label never shows the erase.
    EXPECT_EQ(Property(presenter, "GUI_NAME_LABEL_SHORT"),
              Label(c.shortKey != nullptr ? c.shortKey : c.labelKey, size,
                    Property(presenter, "GUI_ATTR_NAME_DRIVE_INTERFACE"), location));
  }
  // The size is the one the drive is sold as, printed on it: 1172123568
  // blocks are 600 GB (558.9 GiB); a size of no well-known drive in
  // decimal GB.
  for (const auto& [blocks, size] : {std::pair<const char*, const char*>{"1172123568", "600 GB"},
                                     {"1758174768", "900.1 GB"}}) {
    // At 512 bytes a block, 1172123568 blocks are 600127266816 bytes, shown as the round 600 GB.
    // 1758174768 blocks are 900185481216 bytes, expected as "900.1 GB": the second decimal is cut
    // off, as rounding would give 900.2.
    CPhysicalDrivePresenter presenter(Drive({{"ATTR_NAME_TOTAL_BLOCKS", blocks}}), English());
    EXPECT_EQ(Property(presenter, "GUI_ATTR_NAME_MARKETING_SIZE"), size);
    // Written out in full, unlike the labels in the table, so this line also pins the English
    // wording and the order of its parts.
    EXPECT_EQ(Property(presenter, "GUI_NAME_LABEL"), std::string(size) + " SAS Drive at Port 1I : Box 1 : Bay 4");
  }
}

TEST(PhysicalDrivePresenter, EnclosureKeptForAReplyFollowsChangesAndParents) {
  // Two drives share a cage inside the enclosure, and a third sits in a cage that has no parent.
  // The siblings allow an answer to be reused; the third shows that it isn't given to a drive with
  // a different parent.
  const DevicePtr enclosure = Add(DevicePtr(), Key("e"), "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE");
  const DevicePtr cage = Add(enclosure, "c", "ATTR_VALUE_TYPE_DRIVE_CAGE");
  const DevicePtr loose = Add(DevicePtr(), Key("l"), "ATTR_VALUE_TYPE_DRIVE_CAGE");
  const DevicePtr first = Drive({}, cage);
  const DevicePtr second = Drive({}, cage);
  const DevicePtr other = Drive({}, loose);
  // Builds a new presenter at each call, so whatever is reused between calls comes from the open
  // scope and not from a presenter.
  const auto shown = [](const DevicePtr& drive) {
    CPhysicalDrivePresenter presenter(drive, English());
    return Property(presenter, "GUI_NAME_STORAGE_ENCLOSURE");
  };
  Core::PassMemo::Scope reply;
  EXPECT_EQ(shown(first), Id(enclosure));
  EXPECT_EQ(shown(second), Id(enclosure));
  EXPECT_EQ(shown(other), "");
  // A device changed within the pass: what was kept no longer holds.
  Set(enclosure, "ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_DRIVE_CAGE");
  // With the enclosure turned into a drive cage, no device above the drive is an enclosure any
  // more. The id found earlier within the same scope must be dropped.
  EXPECT_EQ(shown(second), "");
  Set(loose, "ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE");
  // The opposite change: the empty answer kept for this drive must be dropped as well, once its
  // direct parent becomes an enclosure.
  EXPECT_EQ(shown(other), Id(loose));
  EXPECT_EQ(shown(first), "");
}

TEST(PhysicalDrivePresenter, PortsLinkRatesSparesAndEnclosure) {
  const DevicePtr enclosure = Add(DevicePtr(), Key("e"), "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE");
  const DevicePtr cage = Add(enclosure, "c", "ATTR_VALUE_TYPE_DRIVE_CAGE");
  const DevicePtr dual = Drive({{"ATTR_NAME_PHY_COUNT", "2"}}, cage);
  // The first port is up at 6 Gbps. The second has failed and carries no link rate, so the
  // combined rate checked below has to say something else for it.
  Add(dual, "p0", "ATTR_VALUE_TYPE_PHY",
      {{"ATTR_NAME_PHY_NUMBER", "0"},
       {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"},
       {"ATTR_NAME_NEGOTIATED_LINK_RATE", "ATTR_VALUE_NEGOTIATED_LINK_RATE_6_0_GBPS"}});
  Add(dual, "p1", "ATTR_VALUE_TYPE_PHY",
      {{"ATTR_NAME_PHY_NUMBER", "1"}, {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"}});
  CPhysicalDrivePresenter presenter(dual, English());
  EXPECT_EQ(Property(presenter, "GUI_NAME_PHY_COUNT"), "2");
  EXPECT_EQ(Property(presenter, "GUI_ATTR_NAME_DRIVE_INTERFACE"), Text("STR_PDRIVE_DUAL_PORT") + " SAS");
  // Both ports are put into one text, in the order of their numbers: "6 Gbps" for port 0 and the
  // text for a device not attached for port 1.
  EXPECT_EQ(Property(presenter, "GUI_NAME_NEGOTIATED_LINK_RATE"),
            Label("STR_TRANSFER_RATE_2_PHYS", "6 Gbps", Text("ATTR_VALUE_STATUS_DEVICE_NOT_ATTACHED")));
  // The dual port wording belongs to the long label; the short one has to do without it.
  EXPECT_NE(Property(presenter, "GUI_NAME_LABEL").find(Text("STR_PDRIVE_DUAL_PORT")), std::string::npos);
  EXPECT_EQ(Property(presenter, "GUI_NAME_LABEL_SHORT").find(Text("STR_PDRIVE_DUAL_PORT")),
            std::string::npos);
  // The enclosure is two levels up, as the drive's parent is the cage, so the search has to go on
  // past the first parent.
  EXPECT_EQ(Property(presenter, "GUI_NAME_STORAGE_ENCLOSURE"), Id(enclosure));

  // The drive claims three ports but has no port devices below it. The count is shown as reported,
  // and the link rate is left out altogether.
  CPhysicalDrivePresenter sata(
      Drive({{"ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SATA"}, {"ATTR_NAME_PHY_COUNT", "3"}}), English());
  EXPECT_EQ(Property(sata, "GUI_NAME_PHY_COUNT"), "3");
  EXPECT_EQ(sata.Properties().count("GUI_NAME_NEGOTIATED_LINK_RATE"), 0u);
  EXPECT_EQ(Property(sata, "GUI_NAME_STORAGE_ENCLOSURE"), "");

  const DevicePtr noSize = Drive({});
  // Drive() gives every drive a block count, so it has to be taken away again to reach the case of
  // an unknown size. The label then starts with the placeholder in place of the size.
  noSize->RemoveAttribute("ATTR_NAME_TOTAL_BLOCKS");
  CPhysicalDrivePresenter unknownSize(noSize, English());
  EXPECT_EQ(Property(unknownSize, "GUI_ATTR_NAME_MARKETING_SIZE"), "???");
  EXPECT_EQ(Property(unknownSize, "GUI_NAME_LABEL").substr(0, 4), "??? ");

  // The same spare is associated with two separate arrays, which is what makes it a shared one
  // here; the table above has the spare without such associations.
  const DevicePtr shared = Drive({{"ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_SPARE"}});
  Associate(shared, "ASSOCIATION_SPARE_DRIVE", Add(DevicePtr(), Key("a"), "ATTR_VALUE_TYPE_ARRAY"));
  Associate(shared, "ASSOCIATION_SPARE_DRIVE", Add(DevicePtr(), Key("a"), "ATTR_VALUE_TYPE_ARRAY"));
  CPhysicalDrivePresenter sharedSpare(shared, English());
  EXPECT_NE(Property(sharedSpare, "GUI_NAME_LABEL").find("(Shared Spare)"), std::string::npos);

  const DevicePtr failed = Drive({{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"}});
  const DevicePtr spare = Drive({{"ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_SPARE"}});
  // The link runs from the failed drive to the spare that took its place, and the failed drive
  // shows the spare's id. The failed drive below has no such link and must show nothing.
  Associate(failed, "ASSOCIATION_ACTIVE_SPARE", spare);
  CPhysicalDrivePresenter replaced(failed, English());
  EXPECT_EQ(Property(replaced, "GUI_NAME_MAPPED_SPARE_DRIVE"), Id(spare));
  CPhysicalDrivePresenter lonelyFailed(Drive({{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"}}), English());
  EXPECT_EQ(Property(lonelyFailed, "GUI_NAME_MAPPED_SPARE_DRIVE"), "");
}

TEST(NonTessarPhysicalDrivePresenter, LabelIconAndStatus) {
  const DevicePtr ssd = Add(DevicePtr(), Key("od"), "ATTR_VALUE_TYPE_NON_TESSAR_PHYSICAL_DRIVE",
                            {{"ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SATA_SSD"},
                             {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_PREDICTIVE_FAILURE"}});
  CNonTessarPhysicalDrivePresenter presenter(ssd, English());
  EXPECT_EQ(Property(presenter, "GUI_NAME_ICON_LARGE"), "images/satassddrive60.png");
  EXPECT_EQ(Property(presenter, "GUI_NAME_LABEL"),
            Label("STR_NON_TESSAR_SSD_NAME", "???", Text("STR_SATA_SSD"), Text("STR_UNKNOWN")));
  EXPECT_EQ(Messages(presenter), std::vector<std::string>{"WARNING:341:STR_MSG_PREDICITIVE_FAILURE"});
  // Sized, it reads as it is sold.
  Set(ssd, "ATTR_NAME_TOTAL_BLOCKS", "286749488");
  // A second presenter is built after the size is set. 286749488 blocks are 146815737856 bytes,
  // which must read as the plain 146 GB and not as a decimal 146.8 GB.
  CNonTessarPhysicalDrivePresenter sized(ssd, English());
  EXPECT_EQ(Property(sized, "GUI_ATTR_NAME_MARKETING_SIZE"), "146 GB");
}

TEST(StorageEnclosurePresenter, NameLabelBaysVersionsAndFans) {
  // The kind of parent is part of a case, because an internal enclosure is named differently below
  // a storage system and below a controller.
  struct Case {
    const char* name;
    bool underSystem;
    Attributes attributes;
    std::string label;
    const char* icon;
  };
  const std::string generic = Text("ATTR_VALUE_TYPE_STORAGE_ENCLOSURE");
  const std::string internal = Text("STR_INTERNAL_DRIVE_CAGE");
  // The marketing name "Storage Enclosure" counts as no name: the product id is taken instead,
  // trailing spaces included, and without one the text of the device type. An internal enclosure
  // below a storage system is shown as a drive cage even with a serial number; below a controller
  // the serial number is what keeps its own name and icon. Port and box, where present, choose the
  // label template, and with neither the name stands alone.
  const std::vector<Case> cases = {
      {"generic marketing name falls back to the product id",
       false,
       {{"ATTR_NAME_MARKETING_NAME", "Storage Enclosure"}, {"ATTR_NAME_PRODUCT_ID", "VT BAYMOD 2600  "}},
       "VT BAYMOD 2600  ",
       "images/storenclosure20.png"},
      {"nothing to name it",
       false,
       {{"ATTR_NAME_MARKETING_NAME", "Storage Enclosure"}},
       generic,
       "images/storenclosure20.png"},
      {"internal below a storage system",
       true,
       {{"ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_INTERNAL"},
        {"ATTR_NAME_MARKETING_NAME", "BAYMOD Disk Enclosure"},
        {"ATTR_NAME_SERIAL_NUMBER", "S1"}},
       internal,
       "images/drivecage20.png"},
      {"internal, named, with serial below a controller",
       false,
       {{"ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_INTERNAL"},
        {"ATTR_NAME_MARKETING_NAME", "BAYMOD Disk Enclosure"},
        {"ATTR_NAME_SERIAL_NUMBER", "S1"},
        {"ATTR_NAME_PORT", "1I"}},
       Label("STR_STORAGE_ENCLOSURE_PORT", "BAYMOD Disk Enclosure", "1I"),
       "images/storenclosure20.png"},
      {"internal without serial below a controller",
       false,
       {{"ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_INTERNAL"},
        {"ATTR_NAME_MARKETING_NAME", "BAYMOD Disk Enclosure"},
        {"ATTR_NAME_PORT", "2E"},
        {"ATTR_NAME_BOX", "3"}},
       Label("STR_STORAGE_ENCLOSURE_PORT_BOX", internal, "2E", "3"),
       "images/drivecage20.png"},
      {"box only",
       false,
       {{"ATTR_NAME_MARKETING_NAME", "X"}, {"ATTR_NAME_BOX", "2"}},
       Label("STR_STORAGE_ENCLOSURE_BOX", "X", "2"),
       "images/storenclosure20.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DevicePtr parent =
        Add(DevicePtr(), Key("p"),
            c.underSystem ? "ATTR_VALUE_TYPE_STORAGE_SYSTEM" : "ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
    CStorageEnclosurePresenter presenter(Add(parent, "e", "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE", c.attributes),
                                         English());
    EXPECT_EQ(Property(presenter, "GUI_NAME_LABEL"), c.label);
    EXPECT_EQ(Property(presenter, "GUI_NAME_LABEL_SHORT"), c.label);
    EXPECT_EQ(Property(presenter, "GUI_NAME_ICON_SMALL"), c.icon);
  }

  // A failed fan and a degraded power supply together test that both messages are listed, the
  // error first, and that the error decides the status type of the enclosure.
  const DevicePtr enclosure =
      Add(DevicePtr(), Key("e"), "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE",
          {{"ATTR_NAME_FAN_STATUS", "ATTR_VALUE_FAN_STATUS_FAILURE"},
           {"ATTR_NAME_POWER_SUPPLY_STATUS", "ATTR_VALUE_POWER_SUPPLY_STATUS_REDUNDANT_DEGRADED"}});
  Add(enclosure, "c0", "ATTR_VALUE_TYPE_DRIVE_CAGE", {{"ATTR_NAME_DRIVE_BAYS", "12"}});
  Add(enclosure, "c1", "ATTR_VALUE_TYPE_DRIVE_CAGE", {{"ATTR_NAME_DRIVE_BAYS", "13"}});
  Add(enclosure, "c2", "ATTR_VALUE_TYPE_DRIVE_CAGE");
  Add(enclosure, "s0", "ATTR_VALUE_TYPE_SEP",
      {{"ATTR_NAME_SEP_VERSION", "1.06"}, {"ATTR_NAME_FCM_VERSION", "2"}});
  Add(enclosure, "s1", "ATTR_VALUE_TYPE_SEP", {{"ATTR_NAME_BPM_VERSION", "9"}});
  CStorageEnclosurePresenter presenter(enclosure, English());
  EXPECT_EQ(Messages(presenter),
            (std::vector<std::string>{"ERROR:332:STR_MSG_FAN_FAILURE",
                                      "WARNING:850:STR_WARN_STORAGE_ENCLOSURE_PS_REDUNDANT_DEGRADED"}));
  EXPECT_EQ(Property(presenter, "GUI_NAME_STATUS_TYPE"), "GUI_VALUE_STATUS_TYPE_ERROR");
  // The bays are added up over the cages: 12 + 13 = 25. The third cage reports none and must not
  // spoil the sum.
  EXPECT_EQ(Property(presenter, "ATTR_NAME_DRIVE_BAYS"), "25");
  EXPECT_EQ(Property(presenter, "ATTR_NAME_SEP_VERSION"), "1.06");
  EXPECT_EQ(Property(presenter, "ATTR_NAME_FCM_VERSION"), "2");
  // The version on the second device below the enclosure must not appear: those shown come from
  // the first one, and they aren't merged across the two.
  EXPECT_EQ(presenter.Properties().count("ATTR_NAME_BPM_VERSION"), 0u);

  CStorageEnclosurePresenter bare(Add(DevicePtr(), Key("e"), "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE"), English());
  // With no cages to count, the property is missing instead of being shown as 0.
  EXPECT_EQ(bare.Properties().count("ATTR_NAME_DRIVE_BAYS"), 0u);
}

TEST(CageAndTapePresenters, LabelsAndTapeBootMessage) {
  // A cage without a duplex location falls back to its general name; the one below, with a
  // location, uses the template that takes it as an argument.
  CDriveCagePresenter plain(Add(DevicePtr(), Key("c"), "ATTR_VALUE_TYPE_DRIVE_CAGE"), English());
  EXPECT_EQ(Property(plain, "GUI_NAME_LABEL"), Text("STR_DRIVE_CAGE"));
  EXPECT_EQ(Property(plain, "GUI_NAME_ICON_SMALL"), "drvcagegSm.png");
  CDriveCagePresenter top(Add(DevicePtr(), Key("c"), "ATTR_VALUE_TYPE_DRIVE_CAGE",
                              {{"ATTR_NAME_DUPLEX_LOCATION", "ATTR_VALUE_DUPLEX_LOCATION_TOP"}}),
                          English());
  EXPECT_EQ(Property(top, "GUI_NAME_LABEL"),
            Label("STR_DRIVE_CAGE_NAME", Text("ATTR_VALUE_DUPLEX_LOCATION_TOP")));

  // Runs the same tape drive in both modes. Box 0 and bay 0 are left out of the location, so the
  // label names "Port 2I" alone. Without tape boot there is no message, and the status icon is the
  // spacer instead of the information icon.
  for (bool tapeBoot : {false, true}) {
    const DevicePtr tape =
        Add(DevicePtr(), Key("t"), "ATTR_VALUE_TYPE_TAPE_DRIVE",
            {{"ATTR_NAME_STATUS", tapeBoot ? "ATTR_VALUE_STATUS_OK_TAPEBOOT_MODE" : "ATTR_VALUE_STATUS_OK"},
             {"ATTR_NAME_PORT", "2I"},
             {"ATTR_NAME_BOX", "0"},
             {"ATTR_NAME_BAY", "0"}});
    CTapeDrivePresenter presenter(tape, English());
    EXPECT_EQ(Property(presenter, "GUI_NAME_LABEL"), Label("STR_TDRIVE_NAME", "Port 2I"));
    EXPECT_EQ(Messages(presenter), tapeBoot
                                       ? std::vector<std::string>{"INFO:344:STR_MSG_TDRIVE_TAPEBOOT_MODE"}
                                       : std::vector<std::string>{});
    EXPECT_EQ(Property(presenter, "GUI_NAME_STATUS_ICON_SMALL"),
              tapeBoot ? "images/infostat12.png" : "images/spacer12.gif");
  }
}

}  // namespace
