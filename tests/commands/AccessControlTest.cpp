// Access-control and host-attribute commands against a storage system of the
// simulated library, whose controllers share one access list.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "commands/AccessControlCommands.h"
#include "commands/AccessKeys.h"
#include "commands/ScsiCommands.h"
#include "common/Stream.h"
#include "common/TraceLog.h"
#include "tests/commands/support/RecordingTransports.h"
#include "tests/selksim/support/SelkBench.h"

namespace {

using CommandTest::RecordingScsiDevice;

// Builds one access-list entry. The eight identifier bytes differ between hosts only in the last
// one, so a test can recognise a host by initiatorID[7] after a round trip. The drive numbers go
// in exactly as given, neither sorted nor checked, which leaves ordering and range limits to the
// command and the target under test.
SSP2_ACLENTRY Host(uint8_t protocol, uint8_t last, bool grantAll, std::vector<uint16_t> luns) {
  SSP2_ACLENTRY entry;
  entry.bIdentifierType = 1;
  entry.protocolIdentifier = protocol;
  const uint8_t id[8] = {0x50, 0x01, 0x43, 0x80, 0x06, 0x37, 0xA8, last};
  std::memcpy(entry.initiatorID, id, 8);
  entry.isGrantAll = grantAll ? 1 : 0;
  for (uint16_t lun : luns) entry.wLogicalDriveList.PushBack(lun);
  return entry;
}

// Copies the drive list into a vector so that an expectation can compare content and order in one
// step; an entry without drives gives an empty vector.
std::vector<uint16_t> Luns(const SSP2_ACLENTRY& entry) {
  std::vector<uint16_t> luns;
  for (Common::list<uint16_t>::const_iterator it = entry.wLogicalDriveList.Begin();
       it != entry.wLogicalDriveList.End(); ++it)
    luns.push_back(*it);
  return luns;
}

class AccessControlTest : public testing::Test {
 protected:
  // The keys are reset first because a key set by an earlier test would otherwise still be in
  // force. Both controllers hang below the same fibre device, which is why a change made through
  // one can be read back through the other.
  void SetUp() override {
    AccessKeys::Reset();
    SelkBench::Load(SelkBench::RichEstate());
    SELK_HANDLE fibre = SelkBench::UnderRoot(SELK_ROOT_FIBRE_DEVICES, SELK_KIND_HOST_DEVICE)[0];
    remote_ = SelkBench::Children(fibre, SELK_KIND_REMOTE_DEVICE);
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests index
    // remote_[0] and remote_[1] without checking again.
    ASSERT_EQ(remote_.size(), 2u);
  }

  // The access list as one controller reports it under a key; false when
  // the report failed.
  bool Report(SELK_HANDLE controller, const Common::string& key, Common::list<SSP2_ACLENTRY>& entries,
              uint32_t& generation) {
    // The device is made afresh for each call, so nothing remembered by a transport carries over.
    // The command fills entries and generation through the references it is constructed with.
    RecordingScsiDevice device(controller);
    SSP2ReportACL report(entries, generation);
    report.SetAccessKey(key);
    return report.Perform(device);
  }

  std::vector<SELK_HANDLE> remote_;
};

// Walks one list through its life: unmanaged at generation 0, managed at generation 1, then
// disabled again. Writes go through controller 0 and the reads after them through controller 1,
// which proves that the list is shared and not kept per controller.
TEST_F(AccessControlTest, ManagedListIsEnforcedAndSharedByTheControllers) {
  const Common::string probe = AccessKeys::GetProbeKey();
  const Common::string management = AccessKeys::GetManagementKey();
  Common::list<SSP2_ACLENTRY> entries;
  // Starts at a value the target would not report here, so the 0 expected below shows that the
  // report really wrote it.
  uint32_t generation = 99;
  ASSERT_TRUE(Report(remote_[0], probe, entries, generation)) << "an unmanaged list takes any key";
  EXPECT_EQ(entries.Size(), 0u);
  EXPECT_EQ(generation, 0u);

  Common::list<SSP2_ACLENTRY> wanted;
  wanted.PushBack(Host(0, 0xB0, true, {}));
  wanted.PushBack(Host(6, 0xB1, false, {5, 1, 40}));  // 40: beyond the 32 drives of a plain SCSI target
  RecordingScsiDevice device(remote_[0]);
  // Two keys are in play: the constructor takes the one that will guard the list from now on,
  // while SetAccessKey gives the one that authorises this request. The probe key is enough because
  // the list is still unmanaged. The generation is the 0 just read, and the target accepts the
  // change only if it still matches.
  SSP2ManageACL manage(wanted, management, generation);
  manage.SetAccessKey(probe);
  ASSERT_TRUE(manage.Perform(device));

  EXPECT_FALSE(Report(remote_[1], probe, entries, generation)) << "the list is enforced now";
  EXPECT_EQ(entries.Size(), 0u);
  ASSERT_TRUE(Report(remote_[1], management, entries, generation));
  EXPECT_EQ(generation, 1u);
  ASSERT_EQ(entries.Size(), 2u);
  // The entries come back in the order they were sent, which these two lines depend on. Both
  // references point into entries, so they must not be used once the later Report call has
  // refilled it.
  const SSP2_ACLENTRY& fibreHost = *entries.Begin();
  const SSP2_ACLENTRY& sasHost = *++entries.Begin();
  EXPECT_EQ(fibreHost.isGrantAll, 1);
  EXPECT_EQ(fibreHost.initiatorID[7], 0xB0);
  EXPECT_EQ(sasHost.protocolIdentifier, 6);
  EXPECT_EQ(sasHost.initiatorID[7], 0xB1);
  // Sent as 5, 1, 40 and read back as 1, 5: the order is normalised and 40 is dropped without
  // failing the command.
  EXPECT_EQ(Luns(sasHost), (std::vector<uint16_t>{1, 5})) << "ascending, and only the drives the target has";

  // A stale generation is refused.
  SSP2ManageACL stale(wanted, management, 0);
  // The key is the right one, so the generation alone, 0 against the current 1, causes the
  // refusal. Sense key 5 with code 0x26 is ILLEGAL REQUEST, invalid field in parameter list.
  stale.SetAccessKey(management);
  EXPECT_FALSE(stale.Perform(device));
  EXPECT_EQ(stale.GetSenseKey(), 5);
  EXPECT_EQ(stale.GetASC(), 0x26);

  SSP2DisableACL disable;
  disable.SetAccessKey(management);
  ASSERT_TRUE(disable.Perform(device));
  // The probe key works again and the list is empty, so disabling removes the entries as well as
  // the enforcement.
  ASSERT_TRUE(Report(remote_[0], probe, entries, generation));
  EXPECT_EQ(entries.Size(), 0u);
}

// Host attributes are written through one controller and read through the other, so the test
// covers the encoding of the fields and the sharing between controllers together.
TEST_F(AccessControlTest, HostModesAndAttributesRoundTrip) {
  RecordingScsiDevice device(remote_[0]);
  Common::map<uint8_t, Common::string> modes;
  uint32_t generation = 0;
  ReportHostModes report(modes, generation);
  ASSERT_TRUE(report.Perform(device));
  ASSERT_FALSE(modes.IsEmpty());
  EXPECT_EQ(modes[0], "Default");

  Common::list<HOST_MODE_ATTRIBUTE> hosts;
  HOST_MODE_ATTRIBUTE host;
  host.bHostModeNumber = 2;
  // Set as a single bit here and read back below as the whole status byte, 0x80, which pins the
  // bit's position within the byte.
  host.hostStatusBit7 = 1;
  host.bWWPN[7] = 0x42;
  // Copies the 13 characters without a terminator; the comparison below therefore names the length
  // instead of treating the alias as a C string.
  std::memcpy(host.bHostAlias, "web-server-01", 13);
  hosts.PushBack(host);
  MaintainHostAttributes maintain(hosts, Common::string(), 0);
  ASSERT_TRUE(maintain.Perform(device));

  Common::list<HOST_MODE_ATTRIBUTE> read;
  RecordingScsiDevice other(remote_[1]);
  ReportHostAttributes attributes(read, generation);
  ASSERT_TRUE(attributes.Perform(other));
  ASSERT_EQ(read.Size(), 1u);
  EXPECT_EQ(read.Begin()->bHostModeNumber, 2);
  EXPECT_EQ(read.Begin()->bHostStatus, 0x80);
  EXPECT_EQ(read.Begin()->bWWPN[7], 0x42);
  EXPECT_EQ(std::string(read.Begin()->bHostAlias, 13), "web-server-01");
  // One accepted change has moved the generation from 0 to 1.
  EXPECT_EQ(generation, 1u);
}

// Answers reports from a prepared reply and records what is sent.
class ScriptedStorage : public SCSIDevice, public BMICDevice {
 public:
  std::vector<uint8_t> reply;
  // Each request's 16 command bytes are copied, because the request belongs to the caller and may
  // be gone when the test looks.
  std::vector<std::vector<uint8_t>> cdbs;
  std::vector<std::vector<uint8_t>> lists;
  // Mode 0 is handled as a read and answered from reply; any other mode is taken as a write and
  // recorded. Every request succeeds, so a failing command in these tests has failed by its own
  // judgement of the data.
  bool Send(ScsiRequest& request) override {
    cdbs.emplace_back(request.cdb, request.cdb + 16);
    uint8_t* data = static_cast<uint8_t*>(request.data);
    if (request.mode == 0) {
      // The smaller of the two sizes is copied, so the same prepared reply serves a short header
      // read, which gets just its beginning, and a longer read of the list.
      std::memcpy(data, reply.data(), std::min<size_t>(reply.size(), request.length));
    } else {
      // The recorded size comes from the big-endian length in command bytes 10 to 13, not from
      // request.length, so a wrong length in the command block shows up as a wrong list size.
      lists.emplace_back(data, data + GetBigEndian(request.cdb + 10, 4));
    }
    return true;
  }
  uint32_t GetMaxTransferLength() override { return 0; }
  bool Rescan() override { return false; }
  uint8_t GetFlag() override { return 1; }
  // This limit decides which drives the manage test expects to be sent: 63 is the last one kept,
  // while 64 and 70 are left out.
  uint16_t GetMaxLogicalDrives() override { return 64; }
  uint16_t GetMaxPhysicalDrives() override { return 128; }
  bool Send(BmicRequest&) override { return false; }
  uint32_t GetTransferSize(const uint8_t&) override { return 0; }
  void SetTransferSize(const uint8_t&, const uint32_t&) override {}
};

// Builds a report with an 8-byte header and 32 bytes per page. Descriptors are only claimed in the
// page length and never appended, so a nonzero claim describes data that is not there. One page
// claiming 50 gives a 40-byte reply whose page length says 28 + 20 * 50 = 1028.
std::vector<uint8_t> ListOf(size_t pages, uint32_t claimedDescriptors) {
  std::vector<uint8_t> reply(8 + 32 * pages, 0);
  for (size_t i = 0; i < pages; ++i) {
    uint8_t* page = reply.data() + 8 + 32 * i;
    // The length field does not count the page's first four bytes, hence 28 for a 32-byte page;
    // the header's length below leaves out its own four bytes in the same way.
    PutBigEndian(page + 2, 28 + 20 * claimedDescriptors, 2);
    page[5] = 1;
    page[16] = uint8_t(i);
  }
  PutBigEndian(reply.data(), reply.size() - 4, 4);
  return reply;
}

// The report must succeed in every case and keep what can be used. 100 pages yield 91 entries, and
// a page whose descriptors lie past the end still yields its entry, only without drives.
TEST(AccessListBounds, ReportsAreCutToWhatFits) {
  const struct {
    const char* name;
    size_t pages;
    uint32_t claimed;
    size_t entries;
  } cases[] = {
      {"empty list", 0, 0, 0},
      {"100 pages: the first 91", 100, 0, 91},
      {"descriptors claimed past the reply", 1, 50, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedStorage device;
    device.reply = ListOf(c.pages, c.claimed);
    Common::list<SSP2_ACLENTRY> entries;
    uint32_t generation = 0;
    SSP2ReportACL report(entries, generation);
    EXPECT_TRUE(report.Perform(static_cast<SCSIDevice&>(device)));
    EXPECT_EQ(entries.Size(), c.entries);
    // An empty list has no first entry to dereference, so the drives are checked only when entries
    // are expected.
    if (c.entries != 0) {
      EXPECT_TRUE(Luns(*entries.Begin()).empty());
    }
    ASSERT_FALSE(device.cdbs.empty());
    // No key was set on the command, and bytes 2 to 9 of the command block are where the key
    // travels.
    for (int i = 2; i < 10; ++i) EXPECT_EQ(device.cdbs[0][i], 0) << "an empty key sends zeros";
  }
}

TEST(AccessListBounds, AListLengthNearFourGibibytesIsRefusedBeforeAnyAllocation) {
  // The target answers any transfer length (0: no limit), so only the
  // command's own cap stands between the header's length and an allocation.
  ScriptedStorage device;
  device.reply = std::vector<uint8_t>(8, 0);
  // The reply holds nothing but this header, which claims 4,294,967,280 further bytes.
  PutBigEndian(device.reply.data(), 0xFFFFFFF0u, 4);
  Common::list<SSP2_ACLENTRY> entries;
  uint32_t generation = 0;
  SSP2ReportACL report(entries, generation);
  EXPECT_FALSE(report.Perform(static_cast<SCSIDevice&>(device)));
  EXPECT_EQ(SCSIStatus::kInvalidReply, report.GetLowLevelStatus());
  EXPECT_EQ(1u, device.cdbs.size()) << "the list itself is never asked for";
  EXPECT_EQ(0u, entries.Size());
}

// Each of the 100 hosts asks for drives 70, 63, 64 and 2 on a target with 64 drives. What is sent
// is a 28-byte head and 91 pages of 72 bytes, 6580 bytes in all.
TEST(AccessListBounds, ManageSendsAtMost91EntriesAndTheTargetsDrives) {
  ScriptedStorage device;
  Common::list<SSP2_ACLENTRY> entries;
  for (int i = 0; i < 100; ++i) entries.PushBack(Host(0, uint8_t(i), false, {70, 63, 64, 2}));
  SSP2ManageACL manage(entries, Common::string("NEWKEYAB"), 7);
  manage.SetAccessKey(Common::string("OLDKEYAB"));
  ASSERT_TRUE(manage.Perform(static_cast<SCSIDevice&>(device)));
  ASSERT_EQ(device.lists.size(), 1u);
  const std::vector<uint8_t>& list = device.lists[0];
  // The head carries the authorising key at byte 4, the new key at byte 12 and the expected
  // generation at byte 24; swapping the two keys would lock the list with the old one.
  EXPECT_EQ(std::string(list.begin() + 4, list.begin() + 12), "OLDKEYAB");
  EXPECT_EQ(std::string(list.begin() + 12, list.begin() + 20), "NEWKEYAB");
  EXPECT_EQ(GetBigEndian(list.data() + 24, 4), 7u);
  const size_t pageSize = 32 + 2 * 20;  // drives 2 and 63 of 64
  EXPECT_EQ(list.size(), 28 + 91 * pageSize);
  // The page length again leaves out four bytes: 28 for the fixed part and 40 for two descriptors.
  EXPECT_EQ(GetBigEndian(list.data() + 28 + 2, 2), 28u + 40u);
  // The descriptors start 32 bytes into the page and are 20 bytes apart, with the drive number's
  // low byte at offset 5, so drive 2 precedes drive 63 although 63 was given first.
  EXPECT_EQ(list[28 + 32 + 5], 2);
  EXPECT_EQ(list[28 + 52 + 5], 63);
}

TEST(AccessKeySettings, DefaultsAndOnlyWellFormedKeys) {
  AccessKeys::Reset();
  const Common::string probe = AccessKeys::GetProbeKey();
  EXPECT_EQ(probe.Length(), 8u);
  EXPECT_NE(probe, AccessKeys::GetManagementKey());
  // The first key fails on its length, five characters; the second has the required eight but is
  // in lower case.
  EXPECT_FALSE(AccessKeys::SetManagementKey(Common::string("short")));
  EXPECT_FALSE(AccessKeys::SetManagementKey(Common::string("lowercas")));
  EXPECT_TRUE(AccessKeys::SetManagementKey(Common::string("SITEKEYS")));
  EXPECT_EQ(AccessKeys::GetManagementKey(), "SITEKEYS");
  AccessKeys::Reset();
  EXPECT_NE(AccessKeys::GetManagementKey(), "SITEKEYS");
}

// An administrator sets the keys in the environment; a malformed setting, or
// two equal ones, leave the defaults, and the log names the variable only.
TEST(AccessKeySettings, TheEnvironmentSetsTheKeysAndTheLogNeverShowsThem) {
  // The trace registry takes ownership through the shared pointer, and this raw pointer only looks
  // on. The text must therefore be read before ClearTraceStreams, which may release the last
  // reference.
  auto* log = new Common::OutputStreamToBuffer;
  Common::RegisterTraceStream(Common::shared_ptr<Common::OutputStream>(log));
  AccessKeys::Reset();
  // The defaults are read before the loop changes the environment, and they serve as the expected
  // value wherever a setting is refused.
  const Common::string defaultProbe = AccessKeys::GetProbeKey();
  const Common::string defaultManagement = AccessKeys::GetManagementKey();
  // Each key is judged alone, so a malformed management key leaves a good probe key in force. Two
  // equal keys are the exception: both fall back. The last row unsets both variables, so later
  // tests do not inherit them.
  const struct {
    const char* probe;  // null: unset
    const char* management;
    const char* expectedProbe;  // null: the default
    const char* expectedManagement;
  } cases[] = {
      {nullptr, "SITEKEYS", nullptr, "SITEKEYS"},    {"SITEPROB", "SITEMGMT", "SITEPROB", "SITEMGMT"},
      {"SITEPROB", "sitemgmt", "SITEPROB", nullptr}, {"SHORT", "SITEMGMTX", nullptr, nullptr},
      {"SAMEKEYS", "SAMEKEYS", nullptr, nullptr},    {nullptr, nullptr, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.probe ? c.probe : "-") + " " + (c.management ? c.management : "-"));
    c.probe ? setenv("ZAVO_PROBE_KEY", c.probe, 1) : unsetenv("ZAVO_PROBE_KEY");
    c.management ? setenv("ZAVO_MANAGEMENT_KEY", c.management, 1) : unsetenv("ZAVO_MANAGEMENT_KEY");
    // Reset is what reads the environment, so it has to follow the changes to the variables.
    AccessKeys::Reset();
    EXPECT_EQ(AccessKeys::GetProbeKey(), c.expectedProbe ? Common::string(c.expectedProbe) : defaultProbe);
    EXPECT_EQ(AccessKeys::GetManagementKey(),
              c.expectedManagement ? Common::string(c.expectedManagement) : defaultManagement);
  }
  const std::string logged = log->GetString().CStr();
  EXPECT_NE(logged.find("ZAVO_MANAGEMENT_KEY"), std::string::npos);
  // A substring search is used, so SITEMGMT also catches the refused nine-character SITEMGMTX.
  for (const char* secret : {"SITEKEYS", "SITEPROB", "SITEMGMT", "sitemgmt", "SHORT", "SAMEKEYS"}) {
    EXPECT_EQ(logged.find(secret), std::string::npos) << secret;
  }
  Common::ClearTraceStreams();
  AccessKeys::Reset();
}

}  // namespace
