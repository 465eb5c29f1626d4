// Migrating a logical drive's RAID level and stripe size on the simulated
// controller: the combinations the array can hold, the requests refused
// before anything is planned, and a migration that the controller carries
// out on its clock, read back by re-enumeration while it runs and after.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/Capability.h"
#include "core/DeviceLookup.h"
#include "operations/drive/MigrateLogicalDrive.h"
#include "selksim/Control.h"
#include "tests/operations/drive/support/DriveBench.h"
#include "tests/support/OperationResults.h"

using namespace DriveTest;
using nlohmann::json;
using ZavoTest::Succeeded;

namespace {

constexpr const char* kMigrateKey = "OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE";
// A size of whole cylinders of 255 heads with 32 or 63 sectors a track: the
// size a layout rewrite keeps.
constexpr uint64_t kWholeCylinders = 4 * 514080;

// Copies the attribute's text into a std::string, so that the comparisons below are by content and
// not by pointer.
std::string MigrationText(const DevicePtr& device, const char* name) {
  return device->GetValueString(name).CStr();
}

bool Holds(const std::vector<std::string>& values, const std::string& value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// The node holding the stripe sizes of one RAID level (and group count);
// null when there is none.
Common::shared_ptr<Core::Capability> StripeHolder(const Common::shared_ptr<Core::Capability>& root,
                                                  const std::string& raid, const char* groups = nullptr) {
  // The description alternates between classes and their instances: root, class, RAID level,
  // class, group count. Two nested loops therefore reach a level, and two more reach a group count
  // below it.
  for (auto cls = root->CapabilitiesBegin(); cls != root->CapabilitiesEnd(); ++cls) {
    for (auto level = (*cls)->CapabilitiesBegin(); level != (*cls)->CapabilitiesEnd(); ++level) {
      if (std::string((*level)->GetValueString("ATTR_NAME_RAID").CStr()) != raid) continue;
      // Without a group count the level itself is the answer, since levels such as RAID 5 carry
      // their stripe sizes directly.
      if (groups == nullptr) return *level;
      for (auto c = (*level)->CapabilitiesBegin(); c != (*level)->CapabilitiesEnd(); ++c)
        for (auto g = (*c)->CapabilitiesBegin(); g != (*c)->CapabilitiesEnd(); ++g)
          if (std::string((*g)->GetValueString("ATTR_NAME_PARITY_GROUP_COUNT").CStr()) == groups) return *g;
      // The level was found but not the group count, so the search ends here with null. Asking for
      // RAID 50 with "5" groups on twelve drives takes this path.
      return Common::shared_ptr<Core::Capability>();
    }
  }
  return Common::shared_ptr<Core::Capability>();
}

// The stripe sizes offered under one RAID level (and group count).
std::vector<std::string> StripesOffered(const Common::shared_ptr<Core::Capability>& root,
                                        const std::string& raid, const char* groups = nullptr) {
  const Common::shared_ptr<Core::Capability> holder = StripeHolder(root, raid, groups);
  // An absent level or group count gives the same empty list as one that offers no stripe size, so
  // callers can test for empty without a null check.
  if (holder.Get() == nullptr) return std::vector<std::string>();
  // The qualified Offered lists the values in a description; the unqualified one used in the tests
  // fetches an operation for a device by its key.
  return DiscoveryTest::Offered(holder, "ATTR_NAME_STRIPE_SIZE");
}

// The parity group counts offered under a RAID level, and those marked
// default.
std::vector<std::string> GroupsOffered(const Common::shared_ptr<Core::Capability>& root,
                                       const std::string& raid, bool defaultsOnly = false) {
  std::vector<std::string> found;
  for (auto cls = root->CapabilitiesBegin(); cls != root->CapabilitiesEnd(); ++cls)
    for (auto level = (*cls)->CapabilitiesBegin(); level != (*cls)->CapabilitiesEnd(); ++level)
      if (std::string((*level)->GetValueString("ATTR_NAME_RAID").CStr()) == raid)
        return defaultsOnly ? DiscoveryTest::Defaults(*level, "ATTR_NAME_PARITY_GROUP_COUNT")
                            : DiscoveryTest::Offered(*level, "ATTR_NAME_PARITY_GROUP_COUNT");
  // Reached when the description has no such level: the list is still empty.
  return found;
}

// Loads one array with a single logical drive and returns that drive, which callers check for
// null. The drive count has to cover the highest index used, so the tests over drives 0 to 11 pass
// 12 instead of the default 8.
DevicePtr LoadMigratable(const std::string& serial, const std::vector<unsigned>& drives, const char* raid,
                         uint64_t blocks, unsigned driveCount = 8) {
  LoadAndDiscover(Estate(
      serial,
      json::array({DiscoveryTest::ArrayOf(drives, json::array({{{"raid", raid}, {"blocks", blocks}}}))}),
      driveCount));
  return Find("AC:" + serial + ",LD:0");
}

// The same operation object is asked for its description three times: as discovered, with a tiny
// cache, and with no room. Each edit to the devices has to show in the next description, so
// nothing may be carried over from an earlier one.
TEST(MigrateLogicalDrive, OffersWhatTheArrayCanHold) {
  const DevicePtr drive = LoadMigratable("MIG-01", {0, 1, 2}, "5", 2000000);
  ASSERT_NE(nullptr, drive.Get());
  const Common::shared_ptr<Core::DeviceOperation> migrate = Offered(drive, kMigrateKey);
  ASSERT_NE(nullptr, migrate.Get());
  EXPECT_EQ("", UnavailableReason(drive, migrate));
  const Common::shared_ptr<Core::Capability> root = migrate->GetCapabilities(drive);
  const std::vector<std::string> levels = DiscoveryTest::Offered(root, "ATTR_NAME_RAID");
  EXPECT_TRUE(Holds(levels, "ATTR_VALUE_RAID_5"));
  EXPECT_TRUE(Holds(levels, "ATTR_VALUE_RAID_0"));
  // Three drives hold neither a mirror pair, RAID 10, RAID 6 nor RAID 1E.
  for (const char* never : {"ATTR_VALUE_RAID_1", "ATTR_VALUE_RAID_10", "ATTR_VALUE_RAID_6",
                            "ATTR_VALUE_RAID_1E", "ATTR_VALUE_RAID_50"})
    EXPECT_FALSE(Holds(levels, never)) << never;
  EXPECT_EQ(std::vector<std::string>{"ATTR_VALUE_RAID_5"}, DiscoveryTest::Current(root, "ATTR_NAME_RAID"));
  // Exactly one level is marked as default, and it is the one listed last, which need not be the
  // drive's present level.
  EXPECT_EQ(std::vector<std::string>{levels.back()}, DiscoveryTest::Defaults(root, "ATTR_NAME_RAID"));
  const std::vector<std::string> stripes = StripesOffered(root, "ATTR_VALUE_RAID_5");
  EXPECT_TRUE(Holds(stripes, MigrationText(drive, "ATTR_NAME_STRIPE_SIZE")));
  // More than one size has to be on offer here, or the reduction to a single size below would show
  // nothing.
  EXPECT_GT(stripes.size(), 1u);

  // A transformation cache too small for any other full stripe leaves only
  // the present stripe size of each level.
  const DevicePtr controller = Find("AC:MIG-01");
  // The value counts blocks, so this leaves a cache of one block. It is set on the controller
  // object only and stays in force for the rest of the test.
  controller->SetAttribute(Core::Attribute("ATTR_NAME_TRANSFORMATION_CACHE_SIZE", "1"));
  EXPECT_EQ(std::vector<std::string>{MigrationText(drive, "ATTR_NAME_STRIPE_SIZE")},
            StripesOffered(migrate->GetCapabilities(drive), "ATTR_VALUE_RAID_5"));

  // No room at all: nothing offered, not available.
  drive->SetAttribute(Core::Attribute("ATTR_NAME_TOTAL_BLOCKS", "0"));
  // The drive's own blocks and the array's free blocks are both zero now, so neither can give the
  // new layout any room.
  Find("AC:MIG-01,A:0")->SetAttribute(Core::Attribute("ATTR_NAME_FREE_BLOCKS", "0"));
  EXPECT_TRUE(DiscoveryTest::Offered(migrate->GetCapabilities(drive), "ATTR_NAME_RAID").empty());
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_SPACE_FOR_TRANSFORMATION_NOT_AVAILABLE",
            UnavailableReason(drive, migrate));
}

// A RAID 5 logical drive filling its array in 256-block strips: a larger
// strip rounds each drive's share up past the end of the array. Such stripe
// sizes are not offered, and a request for one is refused naming the stripe
// size, with nothing sent.
TEST(MigrateLogicalDrive, StripeSizesWhoseLayoutPassesTheArrayEndAreNotOffered) {
  const std::string serial = "MIG-FULL";
  // No block count is given, so the logical drive takes up the whole array and leaves no free
  // space to absorb rounding.
  LoadAndDiscover(Estate(serial, json::array({DiscoveryTest::ArrayOf(
                                     {0, 1, 2}, json::array({{{"raid", "5"}, {"stripBlocks", 256}}}))})));
  const DevicePtr drive = Find("AC:" + serial + ",LD:0");
  ASSERT_NE(nullptr, drive.Get());
  const Common::shared_ptr<Core::DeviceOperation> migrate = Offered(drive, kMigrateKey);
  ASSERT_NE(nullptr, migrate.Get());
  const std::vector<std::string> stripes =
      StripesOffered(migrate->GetCapabilities(drive), "ATTR_VALUE_RAID_5");
  // A share made of whole 256-block strips also divides into 128-block strips, but not always into
  // larger ones. A share of 768 blocks, for example, is three strips of 256 or six of 128, yet
  // needs 1,024 blocks in strips of 512.
  EXPECT_TRUE(Holds(stripes, "256"));
  EXPECT_TRUE(Holds(stripes, "128"));
  EXPECT_FALSE(Holds(stripes, "512"));
  EXPECT_FALSE(Holds(stripes, "1024"));

  // Asks for a size the description leaves out, since a caller can pass arguments without having
  // read the description.
  const Core::OperationReturn done = PerformWith(
      drive, migrate, {{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_5"}, {"ATTR_NAME_STRIPE_SIZE", "1024"}});
  EXPECT_EQ("ATTR_VALUE_STATUS_ARGUMENT_INVALID", ResultText(done, "ATTR_NAME_STATUS"));
  EXPECT_EQ("ATTR_NAME_STRIPE_SIZE", ResultText(done, "ATTR_NAME_ARGUMENT_NAME"));
  // The layout is read back from the controller, so an operation that reported the refusal but had
  // already sent the change would be caught here.
  Reenumerate();
  EXPECT_EQ("256", MigrationText(Find("AC:" + serial + ",LD:0"), "ATTR_NAME_STRIPE_SIZE"));
  // Compared against the true value instead of expecting a false one, so an array that does not
  // carry the attribute passes as well.
  EXPECT_NE("ATTR_VALUE_IS_ARRAY_TRANSFORMING_TRUE",
            MigrationText(Find("AC:" + serial + ",A:0"), "ATTR_NAME_IS_ARRAY_TRANSFORMING"));
}

TEST(MigrateLogicalDrive, ParityGroupCountsDivideTheDrives) {
  // Twelve drives divide in several ways: two groups of six, three of four or four of three. That
  // gives RAID 50 three counts to offer and RAID 60 the first two.
  const DevicePtr drive = LoadMigratable("MIG-02", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, "5", 2000000, 12);
  ASSERT_NE(nullptr, drive.Get());
  Common::shared_ptr<Core::DeviceOperation> migrate(new Operations::WriteMigrateLogicalDrive());
  const Common::shared_ptr<Core::Capability> root = migrate->GetCapabilities(drive);
  const std::vector<std::string> levels = DiscoveryTest::Offered(root, "ATTR_NAME_RAID");
  ASSERT_TRUE(Holds(levels, "ATTR_VALUE_RAID_50"));
  // Twelve drives: 2, 3 or 4 groups of at least three; 5 does not divide, 6
  // groups would hold two drives each.
  EXPECT_EQ(std::vector<std::string>({"2", "3", "4"}), GroupsOffered(root, "ATTR_VALUE_RAID_50"));
  // The smallest count that fits is the default, and it is the only one marked.
  EXPECT_EQ(std::vector<std::string>{"2"}, GroupsOffered(root, "ATTR_VALUE_RAID_50", true));
  // RAID 60 needs four drives a group.
  if (Holds(levels, "ATTR_VALUE_RAID_60"))
    EXPECT_EQ(std::vector<std::string>({"2", "3"}), GroupsOffered(root, "ATTR_VALUE_RAID_60"));
  // Four groups of three drives are the tightest split RAID 50 allows here, and stripe sizes still
  // have to be offered under it.
  EXPECT_FALSE(StripesOffered(root, "ATTR_VALUE_RAID_50", "4").empty());
  EXPECT_TRUE(StripesOffered(root, "ATTR_VALUE_RAID_50", "5").empty());
}

// Levels and group counts that offer the same stripe sizes still mark the
// drive's own stripe size current only at its own level, and each marks one
// default.
TEST(MigrateLogicalDrive, EachLevelAndGroupCountMarksItsOwnStripeSizes) {
  // The drive is RAID 5 and has no parity groups, so no group count of another level may claim its
  // stripe size as current, even where the same number is on offer.
  const DevicePtr drive = LoadMigratable("MIG-MARKS", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, "5", 2000000, 12);
  ASSERT_NE(nullptr, drive.Get());
  Common::shared_ptr<Core::DeviceOperation> migrate(new Operations::WriteMigrateLogicalDrive());
  const Common::shared_ptr<Core::Capability> root = migrate->GetCapabilities(drive);
  const std::string own = MigrationText(drive, "ATTR_NAME_STRIPE_SIZE");
  // A null group count means that the stripe sizes hang directly under the level.
  struct Holder {
    const char* raid;
    const char* groups;
  } holders[] = {{"ATTR_VALUE_RAID_5", nullptr}, {"ATTR_VALUE_RAID_0", nullptr},
                 {"ATTR_VALUE_RAID_6", nullptr}, {"ATTR_VALUE_RAID_50", "2"},
                 {"ATTR_VALUE_RAID_50", "3"},    {"ATTR_VALUE_RAID_50", "4"},
                 {"ATTR_VALUE_RAID_60", "2"},    {"ATTR_VALUE_RAID_60", "3"}};
  // Counts the holders that were really checked, because the loop passes over those the controller
  // does not offer.
  size_t described = 0;
  for (const Holder& h : holders) {
    const std::string what = std::string(h.raid) + " " + (h.groups != nullptr ? h.groups : "-");
    const Common::shared_ptr<Core::Capability> holder = StripeHolder(root, h.raid, h.groups);
    if (holder.Get() == nullptr) continue;
    ++described;
    // The drive was loaded as RAID 5, so this is the one row where a current stripe size is
    // expected.
    const bool ownLevel = std::string(h.raid) == "ATTR_VALUE_RAID_5";
    EXPECT_TRUE(Holds(DiscoveryTest::Offered(holder, "ATTR_NAME_STRIPE_SIZE"), own)) << what;
    EXPECT_EQ(ownLevel ? std::vector<std::string>{own} : std::vector<std::string>(),
              DiscoveryTest::Current(holder, "ATTR_NAME_STRIPE_SIZE"))
        << what;
    EXPECT_EQ(1u, DiscoveryTest::Defaults(holder, "ATTR_NAME_STRIPE_SIZE").size()) << what;
  }
  // Keeps the skipping from hiding an almost empty description. RAID 5, RAID 0 and the three RAID
  // 50 counts already make five, so RAID 6 and RAID 60 may be missing.
  EXPECT_GE(described, 5u);
}

TEST(MigrateLogicalDrive, RequestsThePlannerCannotHoldAreRefused) {
  // With six drives RAID 50 can only be two groups of three. Four groups do not divide six, and
  // RAID 60 would need at least eight drives for two groups of four.
  const DevicePtr drive = LoadMigratable("MIG-03", {0, 1, 2, 3, 4, 5}, "5", 2000000);
  ASSERT_NE(nullptr, drive.Get());
  // The drive's present stripe size, used wherever another argument is meant to be the one at
  // fault.
  const std::string stripe = MigrationText(drive, "ATTR_NAME_STRIPE_SIZE");
  // Each row expects a status and the argument it blames. A missing level or stripe size is
  // reported as missing, but RAID 50 without a group count is reported as an invalid group count.
  // The RAID 60 row passes a count and a stripe size, yet the level is blamed, because no count
  // would make it fit.
  const struct {
    Arguments arguments;
    const char* status;
    const char* argument;
  } cases[] = {
      {{{"ATTR_NAME_STRIPE_SIZE", stripe}}, "ATTR_VALUE_STATUS_ARGUMENT_MISSING", "ATTR_NAME_RAID"},
      {{{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_0"}},
       "ATTR_VALUE_STATUS_ARGUMENT_MISSING",
       "ATTR_NAME_STRIPE_SIZE"},
      {{{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_0"}, {"ATTR_NAME_STRIPE_SIZE", "0"}},
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       "ATTR_NAME_STRIPE_SIZE"},
      {{{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_0"}, {"ATTR_NAME_STRIPE_SIZE", "65536"}},
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       "ATTR_NAME_STRIPE_SIZE"},
      {{{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_0"}, {"ATTR_NAME_STRIPE_SIZE", "-128"}},
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       "ATTR_NAME_STRIPE_SIZE"},
      {{{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_50"}, {"ATTR_NAME_STRIPE_SIZE", stripe}},
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       "ATTR_NAME_PARITY_GROUP_COUNT"},
      {{{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_50"},
        {"ATTR_NAME_PARITY_GROUP_COUNT", "4"},
        {"ATTR_NAME_STRIPE_SIZE", stripe}},
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       "ATTR_NAME_PARITY_GROUP_COUNT"},
      // Six drives hold no RAID 60 at all.
      {{{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_60"},
        {"ATTR_NAME_PARITY_GROUP_COUNT", "2"},
        {"ATTR_NAME_STRIPE_SIZE", stripe}},
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       "ATTR_NAME_RAID"},
      {{{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_50"},
        {"ATTR_NAME_PARITY_GROUP_COUNT", "256"},
        {"ATTR_NAME_STRIPE_SIZE", stripe}},
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       "ATTR_NAME_PARITY_GROUP_COUNT"},
      {{{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_1E"}, {"ATTR_NAME_STRIPE_SIZE", stripe}},
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       "ATTR_NAME_RAID"},
      {{{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_1"}, {"ATTR_NAME_STRIPE_SIZE", stripe}},
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       "ATTR_NAME_RAID"},
  };
  for (const auto& c : cases) {
    std::string trace;
    // Puts all the arguments in the trace, since many rows share the same status and blamed
    // argument and could not be told apart by those.
    for (const auto& [name, value] : c.arguments) trace += name + "=" + value + " ";
    SCOPED_TRACE(trace);
    // A new operation for each row, so that nothing an earlier request left in the object can
    // affect the next.
    Common::shared_ptr<Core::DeviceOperation> migrate(new Operations::WriteMigrateLogicalDrive());
    const Core::OperationReturn done = PerformWith(drive, migrate, c.arguments);
    EXPECT_EQ(c.status, ResultText(done, "ATTR_NAME_STATUS"));
    EXPECT_EQ(c.argument, ResultText(done, "ATTR_NAME_ARGUMENT_NAME"));
  }
  // One read after all the rows is enough: if any of the requests had reached the controller, the
  // level or the stripe size would differ from the start.
  Reenumerate();
  const DevicePtr after = Find("AC:MIG-03,LD:0");
  ASSERT_NE(nullptr, after.Get());
  EXPECT_EQ("ATTR_VALUE_RAID_5", MigrationText(after, "ATTR_NAME_RAID"));
  EXPECT_EQ(stripe, MigrationText(after, "ATTR_NAME_STRIPE_SIZE"));
}

// A level or stripe size the description does not offer is refused, naming
// it, with nothing sent: the drive keeps its layout and the array does not
// transform.
TEST(MigrateLogicalDrive, ChoicesTheDescriptionDoesNotOfferAreRefused) {
  const DevicePtr drive = LoadMigratable("MIG-UNOFFERED", {0, 1, 2}, "5", 2000000);
  ASSERT_NE(nullptr, drive.Get());
  const std::string stripe = MigrationText(drive, "ATTR_NAME_STRIPE_SIZE");
  const Common::shared_ptr<Core::Capability> root = Offered(drive, kMigrateKey)->GetCapabilities(drive);
  // Makes sure that 7 really is not on offer; otherwise the refusals below would be testing
  // something else.
  ASSERT_FALSE(Holds(StripesOffered(root, "ATTR_VALUE_RAID_5"), "7"));
  // RAID 4 suits three drives, but the controller's table has no RAID 4.
  ASSERT_FALSE(Holds(DiscoveryTest::Offered(root, "ATTR_NAME_RAID"), "ATTR_VALUE_RAID_4"));
  // The size 7 is tried under the drive's own level and under another, so the refusal does not
  // depend on the level changing. The RAID 4 row uses the present stripe size, which leaves the
  // level as the only thing to blame.
  const struct {
    const char* raid;
    std::string stripe;
    const char* refused;
  } cases[] = {
      {"ATTR_VALUE_RAID_5", "7", "ATTR_NAME_STRIPE_SIZE"},
      {"ATTR_VALUE_RAID_0", "7", "ATTR_NAME_STRIPE_SIZE"},
      {"ATTR_VALUE_RAID_4", stripe, "ATTR_NAME_RAID"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.raid) + " " + c.stripe);
    Common::shared_ptr<Core::DeviceOperation> migrate(new Operations::WriteMigrateLogicalDrive());
    const Core::OperationReturn done =
        PerformWith(drive, migrate, {{"ATTR_NAME_RAID", c.raid}, {"ATTR_NAME_STRIPE_SIZE", c.stripe}});
    EXPECT_EQ("ATTR_VALUE_STATUS_ARGUMENT_INVALID", ResultText(done, "ATTR_NAME_STATUS"));
    EXPECT_EQ(c.refused, ResultText(done, "ATTR_NAME_ARGUMENT_NAME"));
  }
  // Moves the simulated clock on by a day, 86,400,000 milliseconds. A migration started by mistake
  // would have had time to run, and the level and stripe size below would still give it away after
  // the array had stopped transforming.
  SelkSim::Control::AdvanceClock(int64_t(24) * 3600 * 1000);
  Reenumerate();
  const DevicePtr after = Find("AC:MIG-UNOFFERED,LD:0");
  ASSERT_NE(nullptr, after.Get());
  EXPECT_EQ("ATTR_VALUE_RAID_5", MigrationText(after, "ATTR_NAME_RAID"));
  EXPECT_EQ(stripe, MigrationText(after, "ATTR_NAME_STRIPE_SIZE"));
  EXPECT_NE("ATTR_VALUE_IS_ARRAY_TRANSFORMING_TRUE",
            MigrationText(Find("AC:MIG-UNOFFERED,A:0"), "ATTR_NAME_IS_ARRAY_TRANSFORMING"));
}

// A controller with 1 MB of transformation cache (2,048 blocks) and a RAID 5
// of three drives in 256 KB strips: full stripes of 1,024 blocks. Keeping the
// strip size, RAID 0 would take full stripes of 1,536, which needs the
// least common multiple 3,072 in the cache: it is not offered, and a request
// for it is refused with nothing sent. Halving the strip size needs 1,024
// and is offered.
TEST(MigrateLogicalDrive, ALevelChangeOfTheDataDrivesNeedsTheTransformationCache) {
  const std::string serial = "MIG-CACHE";
  json estate = Estate(
      serial,
      json::array({DiscoveryTest::ArrayOf({0, 1, 2}, json::array({{{"raid", "5"}, {"stripBlocks", 512}}}))}));
  // The cache size belongs to the controller's entry in the description, so it is changed there
  // before the estate is loaded and discovered.
  estate["controllers"][0]["cacheMB"] = 1;
  LoadAndDiscover(estate);
  const DevicePtr drive = Find("AC:" + serial + ",LD:0");
  ASSERT_NE(nullptr, drive.Get());
  // Confirms that 1 MB arrives as 2,048 blocks of 512 bytes, the figure on which the rest of the
  // test depends.
  ASSERT_EQ("2048", MigrationText(Find("AC:" + serial), "ATTR_NAME_TRANSFORMATION_CACHE_SIZE"));
  const Common::shared_ptr<Core::DeviceOperation> migrate = Offered(drive, kMigrateKey);
  ASSERT_NE(nullptr, migrate.Get());
  const Common::shared_ptr<Core::Capability> root = migrate->GetCapabilities(drive);
  // Smaller strips do not help RAID 0. With three data drives, strips of 256 blocks make full
  // stripes of 768, and the least common multiple with the present 1,024 is again 3,072, more than
  // the 2,048 available. The factor of three never divides out.
  EXPECT_EQ(std::vector<std::string>{}, StripesOffered(root, "ATTR_VALUE_RAID_0"));
  // Strips of 256 over two data drives make full stripes of 512, which go evenly into the present
  // 1,024, so the cache is large enough.
  EXPECT_TRUE(Holds(StripesOffered(root, "ATTR_VALUE_RAID_5"), "256"));

  // Uses an operation of its own, not the one that built the description, so the refusal cannot
  // rest on a description made earlier.
  const Core::OperationReturn done = PerformWith(
      drive, Common::shared_ptr<Core::DeviceOperation>(new Operations::WriteMigrateLogicalDrive()),
      {{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_0"}, {"ATTR_NAME_STRIPE_SIZE", "512"}});
  EXPECT_FALSE(done.IsSuccess()) << Describe(done);
  Reenumerate();
  EXPECT_EQ("ATTR_VALUE_RAID_5", MigrationText(Find("AC:" + serial + ",LD:0"), "ATTR_NAME_RAID"));
  EXPECT_NE("ATTR_VALUE_IS_ARRAY_TRANSFORMING_TRUE",
            MigrationText(Find("AC:" + serial + ",A:0"), "ATTR_NAME_IS_ARRAY_TRANSFORMING"));
}

// The stripe size class under a RAID level (and group count), or null.
Common::shared_ptr<Core::Capability> StripeSizeClass(const Common::shared_ptr<Core::Capability>& root,
                                                 const std::string& raid) {
  // No group count is passed on, so the class is looked for beneath the level itself.
  const Common::shared_ptr<Core::Capability> holder = StripeHolder(root, raid);
  // The holder is null here, so returning it is how a missing level is passed on to the caller.
  if (holder.Get() == nullptr) return holder;
  Core::CapabilityFinder finder(holder);
  finder.AddAttribute(Core::Attribute(Core::Capability::ATTR_NAME_ATTRIBUTE_NAME, "ATTR_NAME_STRIPE_SIZE"));
  return finder.FindFirst();
}

// Gives an empty string when the class states no reason. The class itself must not be null, so
// callers check it first or ask about a level they know to be offered.
std::string DefaultReason(const Common::shared_ptr<Core::Capability>& stripes) {
  return stripes->HasAttribute("ATTR_NAME_DEFAULT_VALUE_REASON")
             ? stripes->GetValueString("ATTR_NAME_DEFAULT_VALUE_REASON").CStr()
             : "";
}

// Changing the level alone keeps the strip size: each level that offers the
// drive's own strip size starts on it; one that does not says why it starts
// on another.
TEST(MigrateLogicalDrive, EachLevelStartsOnTheDrivesOwnStripSizeWhereItOffersIt) {
  const char* const kNotOffered = "ATTR_VALUE_DEFAULT_VALUE_REASON_STRIPE_SIZE_NOT_OFFERED";
  const DevicePtr drive = LoadMigratable("MIG-KEEP", {0, 1, 2, 3}, "5", 2000000);
  ASSERT_NE(nullptr, drive.Get());
  const std::string own = MigrationText(drive, "ATTR_NAME_STRIPE_SIZE");
  const Common::shared_ptr<Core::Capability> root = Offered(drive, kMigrateKey)->GetCapabilities(drive);
  // Counts the levels that take the first branch below, so that the test cannot pass with each
  // level merely explaining why it starts elsewhere.
  size_t keeping = 0;
  for (const std::string& raid : DiscoveryTest::Offered(root, "ATTR_NAME_RAID")) {
    SCOPED_TRACE(raid);
    const Common::shared_ptr<Core::Capability> stripes = StripeSizeClass(root, raid);
    // Has to stop the test here, because DefaultReason reads through this pointer without a check.
    ASSERT_NE(nullptr, stripes.Get());
    const std::vector<std::string> defaults =
        DiscoveryTest::Defaults(StripeHolder(root, raid), "ATTR_NAME_STRIPE_SIZE");
    // Has to hold before the first element is read below; an assertion ends the test here instead
    // of indexing an empty list.
    ASSERT_EQ(1u, defaults.size());
    // The two outcomes exclude each other: a level either starts on the drive's own size and gives
    // no reason, or starts on another and says why.
    if (Holds(StripesOffered(root, raid), own)) {
      ++keeping;
      EXPECT_EQ(own, defaults[0]);
      EXPECT_EQ("", DefaultReason(stripes));
    } else {
      EXPECT_EQ(kNotOffered, DefaultReason(stripes));
    }
  }
  EXPECT_GE(keeping, 3u);

  // A strip size that only the drive's own level keeps offering.
  drive->SetAttribute(Core::Attribute("ATTR_NAME_STRIPE_SIZE", "96"));
  // Fetched again after the edit, so the description takes 96 as the drive's present size. RAID 5
  // keeps it as the size the drive already has, while RAID 0 does not offer it.
  const Common::shared_ptr<Core::Capability> odd = Offered(drive, kMigrateKey)->GetCapabilities(drive);
  EXPECT_EQ("", DefaultReason(StripeSizeClass(odd, "ATTR_VALUE_RAID_5")));
  const Common::shared_ptr<Core::Capability> raid0 = StripeSizeClass(odd, "ATTR_VALUE_RAID_0");
  ASSERT_NE(nullptr, raid0.Get());
  EXPECT_EQ(kNotOffered, DefaultReason(raid0));
  // Even without the drive's own size, RAID 0 still has to mark exactly one default.
  EXPECT_EQ(1u,
            DiscoveryTest::Defaults(StripeHolder(odd, "ATTR_VALUE_RAID_0"), "ATTR_NAME_STRIPE_SIZE").size());
}

TEST(MigrateLogicalDrive, TheControllerRestripesOnItsClock) {
  const std::string serial = "MIG-04";
  // The size is 2,056,320 blocks: 252 cylinders of 255 heads by 32 sectors, or 128 cylinders of
  // 255 by 63. It is whole under both geometries, so rounding to cylinders takes nothing away.
  DevicePtr drive = LoadMigratable(serial, {0, 1, 2, 3}, "5", kWholeCylinders);
  ASSERT_NE(nullptr, drive.Get());
  const Common::shared_ptr<Core::DeviceOperation> migrate = Offered(drive, kMigrateKey);
  ASSERT_NE(nullptr, migrate.Get());
  const Common::shared_ptr<Core::Capability> root = migrate->GetCapabilities(drive);
  const std::vector<std::string> stripes = StripesOffered(root, "ATTR_VALUE_RAID_6");
  ASSERT_FALSE(stripes.empty());
  const std::string before = MigrationText(drive, "ATTR_NAME_STRIPE_SIZE");
  // Prefers a size other than the present one, so that the level and the stripe size change
  // together. If the first size offered is the present one, the last is taken; the two are equal
  // only when a single size is offered.
  const std::string stripe = stripes.front() != before ? stripes.front() : stripes.back();

  const Core::OperationReturn done = PerformWith(
      drive, migrate, {{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_6"}, {"ATTR_NAME_STRIPE_SIZE", stripe}});
  ASSERT_THAT(done, Succeeded()) << Describe(done);
  Reenumerate();
  // The drive is looked up again after each re-enumeration, so the checks read the object that
  // discovery now holds.
  drive = Find("AC:" + serial + ",LD:0");
  ASSERT_NE(nullptr, drive.Get());
  // The new level and stripe size are reported as soon as the command is accepted, while the data
  // is still being moved. Only the array's transforming flag tells the two phases apart.
  EXPECT_EQ("ATTR_VALUE_RAID_6", MigrationText(drive, "ATTR_NAME_RAID"));
  EXPECT_EQ(stripe, MigrationText(drive, "ATTR_NAME_STRIPE_SIZE"));
  // The usable size has to come through the rewrite unchanged, to the block.
  EXPECT_EQ(std::to_string(kWholeCylinders), MigrationText(drive, "ATTR_NAME_USEABLE_BLOCKS"));
  DevicePtr array = Find("AC:" + serial + ",A:0");
  ASSERT_NE(nullptr, array.Get());
  EXPECT_EQ("ATTR_VALUE_IS_ARRAY_TRANSFORMING_TRUE", MigrationText(array, "ATTR_NAME_IS_ARRAY_TRANSFORMING"));
  // While it runs nothing else may transform the array.
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_IS_TRANSFORMING", UnavailableReason(drive, migrate));

  // A day on the simulated clock is enough for the migration to finish without the test having to
  // wait.
  SelkSim::Control::AdvanceClock(int64_t(24) * 3600 * 1000);
  Reenumerate();
  drive = Find("AC:" + serial + ",LD:0");
  array = Find("AC:" + serial + ",A:0");
  ASSERT_NE(nullptr, drive.Get());
  ASSERT_NE(nullptr, array.Get());
  // The flag must be gone while the level and stripe size stay as requested, so finishing does not
  // fall back to the old layout.
  EXPECT_NE("ATTR_VALUE_IS_ARRAY_TRANSFORMING_TRUE", MigrationText(array, "ATTR_NAME_IS_ARRAY_TRANSFORMING"));
  EXPECT_EQ("ATTR_VALUE_RAID_6", MigrationText(drive, "ATTR_NAME_RAID"));
  EXPECT_EQ(stripe, MigrationText(drive, "ATTR_NAME_STRIPE_SIZE"));
  EXPECT_EQ("ATTR_VALUE_STATUS_OK", MigrationText(drive, "ATTR_NAME_STATUS"));
}

// The instance of one RAID level in the description, or null.
Common::shared_ptr<Core::Capability> LevelInstance(const Common::shared_ptr<Core::Capability>& root,
                                                   const std::string& raid) {
  // Walks from the root through its classes to their instances and returns the first one of this
  // level; the parity choices are then read beneath it.
  for (auto cls = root->CapabilitiesBegin(); cls != root->CapabilitiesEnd(); ++cls)
    for (auto level = (*cls)->CapabilitiesBegin(); level != (*cls)->CapabilitiesEnd(); ++level)
      if (std::string((*level)->GetValueString("ATTR_NAME_RAID").CStr()) == raid) return *level;
  return Common::shared_ptr<Core::Capability>();
}

// Turns the experimental capability switch (and the alignment switch with
// it) on for its life.
class ExperimentalOn {
 public:
  // Has to be created before the description that should show the extra choices is built.
  ExperimentalOn() { Set("ENABLE"); }
  // Runs however the test ends, including when an assertion returns early, so the switches do not
  // stay on for the tests that follow.
  ~ExperimentalOn() {
    Set("DISABLE");
    SetCapabilityMaskSwitch("ATTR_NAME_CAPABILITY_MASK_LD_ALIGNMENT",
                            "ATTR_VALUE_CAPABILITY_MASK_LD_ALIGNMENT_DISABLE");
  }

 private:
  // A function of its own that returns void, because ASSERT_TRUE leaves by a plain return, which a
  // constructor or destructor does not allow. A failure here ends only this function; the test
  // body itself carries on.
  static void Set(const char* what) {
    ASSERT_TRUE(
        SetCapabilityMaskSwitch("ATTR_NAME_CAPABILITY_MASK_EXPERIMENTAL",
                                (std::string("ATTR_VALUE_CAPABILITY_MASK_EXPERIMENTAL_") + what).c_str()));
  }
};

TEST(MigrateLogicalDrive, ParityLayoutChoicesOnlyWithTheExperimentalSwitch) {
  const DevicePtr drive = LoadMigratable("MIG-06", {0, 1, 2}, "5", 2000000);
  ASSERT_NE(nullptr, drive.Get());
  Common::shared_ptr<Core::DeviceOperation> migrate(new Operations::WriteMigrateLogicalDrive());
  const char* kDistribution = "ATTR_NAME_PARITY_DISTRIBUTION";
  const char* kShift = "ATTR_NAME_PARITY_SHIFT";
  // The description with the switch off comes first, to show that the parity choices below come
  // from the switch and not from the drive.
  Common::shared_ptr<Core::Capability> raid5 =
      LevelInstance(migrate->GetCapabilities(drive), "ATTR_VALUE_RAID_5");
  ASSERT_NE(nullptr, raid5.Get());
  EXPECT_TRUE(DiscoveryTest::Offered(raid5, kDistribution).empty());
  EXPECT_TRUE(DiscoveryTest::Offered(raid5, kShift).empty());

  // Stays on until the end of the test, so each description built from here on includes the
  // experimental choices.
  ExperimentalOn experimental;
  // The same operation is asked again: the switch takes effect when a description is built, and
  // the one read above does not change.
  const Common::shared_ptr<Core::Capability> root = migrate->GetCapabilities(drive);
  raid5 = LevelInstance(root, "ATTR_VALUE_RAID_5");
  ASSERT_NE(nullptr, raid5.Get());
  EXPECT_EQ(std::vector<std::string>({"ATTR_VALUE_PARITY_DISTRIBUTION_LEFT_ASYMMETRIC",
                                      "ATTR_VALUE_PARITY_DISTRIBUTION_RIGHT_ASYMMETRIC",
                                      "ATTR_VALUE_PARITY_DISTRIBUTION_LEFT_SYMMETRIC",
                                      "ATTR_VALUE_PARITY_DISTRIBUTION_RIGHT_SYMMETRIC"}),
            DiscoveryTest::Offered(raid5, kDistribution));
  // The default is the first of the four distributions, whereas the default shift below is the
  // middle one of its three, so the default cannot be assumed to come first.
  EXPECT_EQ(std::vector<std::string>{"ATTR_VALUE_PARITY_DISTRIBUTION_LEFT_ASYMMETRIC"},
            DiscoveryTest::Defaults(raid5, kDistribution));
  EXPECT_EQ(
      std::vector<std::string>({"ATTR_VALUE_PARITY_SHIFT_EVERY_STRIPE",
                                "ATTR_VALUE_PARITY_SHIFT_EVERY_16_STRIPES", "ATTR_VALUE_PARITY_SHIFT_NEVER"}),
      DiscoveryTest::Offered(raid5, kShift));
  EXPECT_EQ(std::vector<std::string>{"ATTR_VALUE_PARITY_SHIFT_EVERY_16_STRIPES"},
            DiscoveryTest::Defaults(raid5, kShift));
  // RAID 0 keeps no parity, so even with the switch on it has no distribution to choose.
  const Common::shared_ptr<Core::Capability> raid0 = LevelInstance(root, "ATTR_VALUE_RAID_0");
  ASSERT_NE(nullptr, raid0.Get());
  EXPECT_TRUE(DiscoveryTest::Offered(raid0, kDistribution).empty());
}

// The operation is available exactly when its description offers a level,
// also for a drive whose own stripe size does not settle it.
TEST(MigrateLogicalDrive, AvailableExactlyWhenSomethingIsOffered) {
  const char* const kSpace = "ATTR_VALUE_UNAVAILABLE_REASON_SPACE_FOR_TRANSFORMATION_NOT_AVAILABLE";
  // The four rows combine having or lacking a stripe size with having or lacking room. Only room
  // decides the outcome: without a stripe size of its own the drive can still be migrated.
  const struct {
    const char* what;
    bool ownStripe;
    const char* usableBlocks;  // nullptr: as discovered
    const char* reason;
  } cases[] = {
      {"its own stripe size", true, nullptr, ""},
      {"no stripe size of its own", false, nullptr, ""},
      {"no stripe size of its own and no room for its data", false, "999999999999", kSpace},
      {"no room for its data", true, "999999999999", kSpace},
  };
  int serial = 0;
  // Each row loads an estate under its own serial, MIG-AV0 to MIG-AV3, so an attribute removed or
  // overwritten in one row does not reach the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "MIG-AV" + std::to_string(serial++);
    const DevicePtr drive = LoadMigratable(name, {0, 1, 2}, "5", 2000000);
    ASSERT_NE(nullptr, drive.Get());
    if (!c.ownStripe) drive->RemoveAttribute("ATTR_NAME_STRIPE_SIZE");
    // The usable size is set far beyond what three drives hold, so that no layout has room for the
    // data.
    if (c.usableBlocks != nullptr)
      drive->SetAttribute(Core::Attribute("ATTR_NAME_USEABLE_BLOCKS", c.usableBlocks));
    Common::shared_ptr<Core::DeviceOperation> migrate(new Operations::WriteMigrateLogicalDrive());
    EXPECT_EQ(c.reason, UnavailableReason(drive, migrate));
    // Ties the two answers together: an empty reason has to go with at least one offered level,
    // and a stated reason with none.
    EXPECT_EQ(std::string(c.reason).empty(),
              !DiscoveryTest::Offered(migrate->GetCapabilities(drive), "ATTR_NAME_RAID").empty());
  }
}

TEST(MigrateLogicalDrive, FilterOrder) {
  const DevicePtr drive = LoadMigratable("MIG-05", {0, 1, 2}, "5", 2000000);
  ASSERT_NE(nullptr, drive.Get());
  const DevicePtr array = Find("AC:MIG-05,A:0");
  Common::shared_ptr<Core::DeviceOperation> migrate(new Operations::WriteMigrateLogicalDrive());
  // An array without a status does not stand in the way here, unlike for re-enabling a logical
  // drive, where it counts as not OK. The third and fourth rows share an array status and differ
  // only in the drive's; erasing is the reason then given, so it is checked before the array
  // status.
  const struct {
    const char* arrayStatus;  // nullptr: absent
    const char* driveStatus;
    const char* reason;
  } cases[] = {
      {nullptr, "ATTR_VALUE_STATUS_OK", ""},
      {"ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE", "ATTR_VALUE_STATUS_OK",
       "ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_INITIALIZING_LOGICAL_DRIVE"},
      {"ATTR_VALUE_STATUS_HAS_FAILED_PHYSICAL_DRIVE", "ATTR_VALUE_STATUS_OK",
       "ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK"},
      {"ATTR_VALUE_STATUS_HAS_FAILED_PHYSICAL_DRIVE", "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS",
       "ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_IS_ERASING"},
      {"ATTR_VALUE_STATUS_OK", "ATTR_VALUE_STATUS_FAILED",
       "ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_FAILED_LOGICAL_DRIVE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    if (c.arrayStatus == nullptr) {
      array->RemoveAttribute("ATTR_NAME_STATUS");
    } else {
      array->SetAttribute(Core::Attribute("ATTR_NAME_STATUS", c.arrayStatus));
    }
    // Each row sets or removes the array status and sets the drive status, so no row depends on
    // the one before it.
    drive->SetAttribute(Core::Attribute("ATTR_NAME_STATUS", c.driveStatus));
    EXPECT_EQ(c.reason, UnavailableReason(drive, migrate));
  }
}

}  // namespace
