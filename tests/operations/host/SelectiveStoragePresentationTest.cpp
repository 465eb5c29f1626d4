// Selective storage presentation on a simulated storage system: switching
// the access controls on and off, and granting and revoking access per
// initiator, read back by the next re-enumeration (the storage system's
// state and access list) and from the box's own list.

#include <gtest/gtest.h>

#include <map>

#include "core/DeviceFinder.h"
#include "selk/CacheState.h"
#include "selk/Transports.h"
#include "selksim/Control.h"
#include "tests/operations/host/support/HostBench.h"
#include "tests/support/OperationResults.h"

using namespace HostTest;
using nlohmann::json;
using ZavoTest::Failed;
using ZavoTest::HasStatus;
using ZavoTest::Succeeded;

namespace {

// Switches a box's access controls on and off and changes which initiators may reach the whole
// system or one logical drive. Results are checked twice: in the access list the simulator holds,
// and in what the operation marks as current after a re-enumeration. The access list can be
// changed only once the controls are on, so those tests enable them and re-enumerate first. Each
// change is gathered into one operation and performed as a whole.
constexpr char kState[] = "OPERATION_WRITE_MANAGE_SSP_STATE";
constexpr char kAcl[] = "OPERATION_WRITE_MANAGE_SSP_ACL";
constexpr char kStateName[] = "ATTR_NAME_SSP_STATE";
constexpr char kEnabled[] = "ATTR_VALUE_SSP_STATE_ENABLED";
constexpr char kDisabled[] = "ATTR_VALUE_SSP_STATE_DISABLED";
constexpr char kUniqueId[] = "ATTR_NAME_UNIQUE_ID";
constexpr char kA[] = "10000090FA0A0B01";
constexpr char kB[] = "10000090FA0A0B02";
constexpr char kC[] = "10000090FA0A0B03";

// The order and the login state matter: the first host is the first one online, and the third is
// offline.
json SspHosts() {
  return json::array({{{"wwn", kA}, {"connectionName", "web01"}},
                      {{"wwn", kB}, {"connectionName", "db02"}},
                      {{"wwn", kC}, {"connectionName", "off03"}, {"loggedIn", false}}});
}

DevicePtr SspSystem() { return First("ATTR_VALUE_TYPE_STORAGE_SYSTEM"); }

// Searches downwards from the storage system for a device that has both the type and the drive
// number, which is compared as text.
DevicePtr LogicalDrive(unsigned number) {
  Core::DeviceFinder finder(SspSystem());
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE"));
  finder.AddAttribute(Core::Attribute("ATTR_NAME_DRIVE_NUMBER", std::to_string(number).c_str()));
  return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

// The access list operation takes unique identifiers as arguments, not the port names the tests
// use.
std::string UniqueId(const char* id) { return DiscoveryTest::Text(Initiator(id), kUniqueId); }

// Uses the catalogued operation, so the value reaches it whether or not the operation is offered.
Core::OperationReturn SetState(const char* state) {
  return PerformWith(SspSystem(), Catalogued(SspSystem(), kState), {{kStateName, state}});
}

// The box's own list: identifier -> "all" or the listed drives.
std::map<std::string, std::string> BoxList() {
  std::map<std::string, std::string> list;
  // Held in a local because the loop runs over a reference into it.
  const json model = Model();
  for (const json& entry : model["storageSystems"][0]["access"]["acl"]) {
    // An entry that grants nothing gives empty text, which differs from having no entry at all.
    // Listed drives are joined with commas: drives 1 and 2 give "1,2", and a grant-all entry
    // without drives gives "all".
    std::string drives = entry["grantAll"].get<bool>() ? "all" : "";
    for (const json& lun : entry["luns"])
      drives += (drives.empty() ? "" : ",") + std::to_string(lun.get<unsigned>());
    // The first 16 characters are the port name as the tests write it. The map sorts by it, so the
    // order of the box's entries does not matter.
    list[entry["id"].get<std::string>().substr(0, 16)] = drives;
  }
  return list;
}

// The initiators the operation marks current on the device.
std::vector<std::string> CurrentOn(const DevicePtr& device) {
  const auto capabilities = Catalogued(device, kAcl)->GetCapabilities(device);
  std::vector<std::string> ids;
  // Turns each unique identifier back into the initiator's own, so the result can be compared with
  // the port names. The order is the one the operation gives.
  for (const std::string& uniqueId : DiscoveryTest::Current(capabilities, kUniqueId)) {
    ids.push_back(DiscoveryTest::Text(FindById(uniqueId), "ATTR_NAME_INITIATOR_ID"));
  }
  return ids;
}

// All changes go into one operation that is performed once. If the operation is not offered, the
// reason is recorded and a default result returned.
Core::OperationReturn Change(
    const DevicePtr& device,
    const std::vector<std::pair<const char*, Core::DeviceOperation::EnAction>>& changes) {
  const Common::shared_ptr<Core::DeviceOperation> operation = Offered(device, kAcl);
  EXPECT_NE(nullptr, operation.Get()) << UnavailableReason(device, Catalogued(device, kAcl));
  if (operation.Get() == nullptr) return Core::OperationReturn();
  for (const auto& [id, action] : changes) {
    // A known port name is replaced by its unique identifier; other text is passed on as it is,
    // which lets a test send an initiator that does not exist.
    DiscoveryTest::AddArgument(*operation, kUniqueId, Initiator(id).Get() ? UniqueId(id) : id, action);
  }
  return device->Perform(operation);
}

TEST(WriteManageSSPState, EnablingListsTheFirstOnlineInitiatorAndDisablingOpensTheBox) {
  LoadAndDiscover(BoxEstate("TALLIS SAS 6000 ", SspHosts()));
  EXPECT_EQ(kDisabled, DiscoveryTest::Text(SspSystem(), kStateName));
  EXPECT_EQ(nullptr, Offered(SspSystem(), kAcl).Get());
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_SSP_NOT_ENABLED",
            UnavailableReason(SspSystem(), Catalogued(SspSystem(), kAcl)));

  Core::OperationReturn result = SetState(kEnabled);
  ASSERT_THAT(result, Succeeded()) << Describe(result);
  Reenumerate();
  EXPECT_EQ(kEnabled, DiscoveryTest::Text(SspSystem(), kStateName));
  EXPECT_TRUE(Model()["storageSystems"][0]["access"]["enforced"].get<bool>());
  // The first host is listed but granted nothing. The second is online as well and still gets no
  // entry.
  EXPECT_EQ((std::map<std::string, std::string>{{kA, ""}}), BoxList());
  EXPECT_NE(nullptr, Offered(SspSystem(), kAcl).Get());

  result = SetState(kDisabled);
  ASSERT_THAT(result, Succeeded()) << Describe(result);
  Reenumerate();
  EXPECT_EQ(kDisabled, DiscoveryTest::Text(SspSystem(), kStateName));
  EXPECT_FALSE(Model()["storageSystems"][0]["access"]["enforced"].get<bool>());
}

TEST(WriteManageSSPState, RefusesUnknownStatesAndBoxesWithoutAnOnlineInitiator) {
  LoadAndDiscover(BoxEstate("TALLIS SAS 6000 ", SspHosts()));
  // Near misses: the value without its last letter, the bare word and an empty text. The state has
  // to match in full.
  for (const char* state : {"ATTR_VALUE_SSP_STATE_ENABLE", "enabled", ""}) {
    SCOPED_TRACE(state);
    const Core::OperationReturn result = SetState(state);
    EXPECT_EQ("ATTR_VALUE_STATUS_ARGUMENT_INVALID", ResultText(result, "ATTR_NAME_STATUS"));
    EXPECT_EQ(kStateName, ResultText(result, "ATTR_NAME_ARGUMENT_NAME"));
  }
  EXPECT_FALSE(Model()["storageSystems"][0]["access"]["enforced"].get<bool>());

  // The only host is logged out, so enabling has no initiator to list and the controls must stay
  // off.
  LoadAndDiscover(BoxEstate("TALLIS SAS 6000 ",
                            json::array({{{"wwn", kC}, {"connectionName", "off03"}, {"loggedIn", false}}})));
  const Core::OperationReturn result = SetState(kEnabled);
  EXPECT_THAT(result, Failed());
  EXPECT_EQ("ATTR_VALUE_OPERATION_FAILURE_REASON_NO_ONLINE_INITIATOR",
            ResultText(result, "ATTR_NAME_OPERATION_FAILURE_REASON"));
  EXPECT_FALSE(Model()["storageSystems"][0]["access"]["enforced"].get<bool>());
}

TEST(WriteManageSSPACL, GrantsAndRevokesPerSystemAndPerDrive) {
  LoadAndDiscover(BoxEstate("TALLIS SAS 6000 ", SspHosts()));
  ASSERT_THAT(SetState(kEnabled), Succeeded());
  Reenumerate();
  typedef Core::DeviceOperation Op;
  // The steps build on each other, so their order matters. The box field is the whole list
  // expected after the step, and the other two are the initiators marked current on the system and
  // on drive 1. A grant-all entry counts for the system only: the second host is never current on
  // drive 1, even after being granted it. Revoking leaves an entry with empty text and does not
  // remove it.
  const struct {
    const char* name;
    bool onSystem;
    std::vector<std::pair<const char*, Op::EnAction>> changes;
    std::map<std::string, std::string> box;
    std::vector<std::string> currentOnSystem;
    std::vector<std::string> currentOnDrive1;
  } steps[] = {
      {"grant B everything", true, {{kB, Op::ADD}}, {{kA, ""}, {kB, "all"}}, {kB}, {}},
      {"grant A and C drive 1",
       false,
       {{kA, Op::ADD}, {kC, Op::ADD}},
       {{kA, "1"}, {kB, "all"}, {kC, "1"}},
       {kB},
       {kA, kC}},
      // Granting a drive to a grant-all entry keeps grant-all, which is what
      // the box is told.
      {"grant B drive 1", false, {{kB, Op::ADD}}, {{kA, "1"}, {kB, "all"}, {kC, "1"}}, {kB}, {kA, kC}},
      {"revoke B everything", true, {{kB, Op::REMOVE}}, {{kA, "1"}, {kB, ""}, {kC, "1"}}, {}, {kA, kC}},
      {"revoke C drive 1", false, {{kC, Op::REMOVE}}, {{kA, "1"}, {kB, ""}, {kC, ""}}, {}, {kA}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    // The device is looked up in each pass, because the pass before ended with a re-enumeration.
    const Core::OperationReturn result = Change(step.onSystem ? SspSystem() : LogicalDrive(1), step.changes);
    ASSERT_THAT(result, Succeeded()) << Describe(result);
    // Read before the re-enumeration, so it shows what the operation itself wrote.
    EXPECT_EQ(step.box, BoxList());
    Reenumerate();
    EXPECT_EQ(step.currentOnSystem, CurrentOn(SspSystem()));
    EXPECT_EQ(step.currentOnDrive1, CurrentOn(LogicalDrive(1)));
  }
}

TEST(WriteManageSSPACL, AnUnknownInitiatorIsRefusedAndNothingIsWritten) {
  LoadAndDiscover(BoxEstate("TALLIS SAS 6000 ", SspHosts()));
  ASSERT_THAT(SetState(kEnabled), Succeeded());
  Reenumerate();
  // The first change alone would be valid. Its host must still be absent from the list, which
  // shows that one unknown initiator refuses the whole request.
  const Core::OperationReturn result = Change(
      SspSystem(), {{kB, Core::DeviceOperation::ADD}, {"IN:NO-SUCH-INITIATOR", Core::DeviceOperation::ADD}});
  EXPECT_THAT(result, HasStatus("ATTR_VALUE_STATUS_ARGUMENT_INVALID"));
  EXPECT_EQ("ATTR_NAME_UNIQUE_ID", ResultText(result, "ATTR_NAME_ARGUMENT_NAME"));
  EXPECT_EQ((std::map<std::string, std::string>{{kA, ""}}), BoxList());
}

// The box refuses the new list: the failure is reported and the list stays
// as it was.
TEST(WriteManageSSPACL, ARefusedListIsReportedAndTheOldOneStays) {
  LoadAndDiscover(BoxEstate("TALLIS SAS 6000 ", SspHosts()));
  ASSERT_THAT(SetState(kEnabled), Succeeded());
  Reenumerate();
  const std::map<std::string, std::string> before = BoxList();
  void* handle = dynamic_cast<ConcreteSCSIDevice&>(*SspSystem()).GetHandle();
  // The fault below counts commands. If the list came from a cache, the write would be the first
  // command and would be let through.
  SelkCache::ClearHandleCaches(handle, true);
  SelkSim::Control::Fault fault;
  fault.sense = SelkSim::Control::SenseData(0x05, 0x26);
  fault.passFirst = 1;  // the list is read, its write refused
  ASSERT_TRUE(SelkSim::Control::FailNextCommands(handle, 1, fault));
  const Core::OperationReturn result = Change(SspSystem(), {{kB, Core::DeviceOperation::ADD}});
  EXPECT_THAT(result, Failed());
  EXPECT_EQ(before, BoxList());
  Reenumerate();
  // The first host is still listed but has no grant for the whole system, so an empty result is
  // the old state.
  EXPECT_TRUE(CurrentOn(SspSystem()).empty());
}

}  // namespace
