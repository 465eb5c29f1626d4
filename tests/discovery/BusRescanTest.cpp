// The bus rescan type operation with the library's rescan option, and the
// storage re-enumerate operation's description and availability.

#include <gtest/gtest.h>

#include "discovery/BusRescan.h"
#include "schema/BusRescanSwitch.h"
#include "schema/FailedArrayController.h"
#include "selksim/Control.h"
#include "tables/Selk.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/support/OperationResults.h"

using namespace DiscoveryTest;
using nlohmann::json;
using ZavoTest::HasStatus;
using ZavoTest::Succeeded;

namespace {

// Drives the bus rescan type operation through a root device and checks two pieces of process-wide
// state after each write: the engine's own switch and the library's rescan option. The fixture
// loads a one-controller estate, keeps one operation object for all writes in a test, and reads
// the chosen type back from that operation's capabilities. Because the state outlives a test,
// teardown writes the all-enabled type again. A separate test without the fixture checks which
// re-enumerate types are offered and when the operation is available, by publishing attributes on
// hand-made controllers.
const char kArgument[] = "ATTR_NAME_BUS_RESCAN_TYPE";

class BusRescanType : public ::testing::Test {
 protected:
  void SetUp() override { Load(json{{"controllers", json::array({Controller("PENRITH", "P1", 3)})}}); }
  // The state file is cleared first: while it points at an unwritable path the library refuses the
  // change, and the restoring write would fail and leak the last type into the next test.
  void TearDown() override {
    SelkSim::Control::SetStateFile("");
    Perform("ATTR_VALUE_BUS_RESCAN_TYPE_ALL_ENABLED");
  }

  // A null type sends the request with no argument. The operation object is reused, and the tests
  // count on an earlier call's argument not carrying over to the next one.
  Core::OperationReturn Perform(const char* type) {
    if (type != nullptr) {
      AddArgument(*m_operation, kArgument, type);
    }
    return m_root->Perform(m_operation);
  }

  // Member initialisers run before SetUp, so the root exists before the estate is loaded.
  DevicePtr m_root = MakeRoot();
  Common::shared_ptr<Core::DeviceOperation> m_operation{new Operations::WriteBusRescanType()};
};

TEST_F(BusRescanType, SetsTheSwitchAndTheLibraryOption) {
  struct Case {
    const char* type;
    bool switchOn;
    bool libraryAllowed;
  };
  // The middle type is the one where the two values part: the engine's switch stays on while the
  // library may not rescan.
  const Case cases[] = {{"ATTR_VALUE_BUS_RESCAN_TYPE_ALL_DISABLED", false, false},
                        {"ATTR_VALUE_BUS_RESCAN_TYPE_DISCOVERY_DISABLED", true, false},
                        {"ATTR_VALUE_BUS_RESCAN_TYPE_ALL_ENABLED", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_THAT(Perform(c.type), Succeeded());
    EXPECT_EQ(c.switchOn, Schema::IsBusRescanEnabled());
    EXPECT_EQ(c.libraryAllowed, IsLibraryRescanAllowed());
    EXPECT_EQ(std::vector<std::string>({c.type}), Current(m_operation->GetCapabilities(m_root), kArgument));
  }
  EXPECT_EQ(std::vector<std::string>({"ATTR_VALUE_BUS_RESCAN_TYPE_ALL_ENABLED"}),
            Defaults(m_operation->GetCapabilities(m_root), kArgument));
}

TEST_F(BusRescanType, MissingOrUnknownTypeChangesNothing) {
  // Starting from the mixed state (switch on, library off) makes either wrong fallback visible:
  // all-disabled would turn the switch off, all-enabled would allow the library.
  Perform("ATTR_VALUE_BUS_RESCAN_TYPE_DISCOVERY_DISABLED");
  const Core::OperationReturn missing = Perform(nullptr);
  EXPECT_THAT(missing, HasStatus("ATTR_VALUE_STATUS_ARGUMENT_MISSING"));
  EXPECT_STREQ(kArgument, missing.GetValueString("ATTR_NAME_ARGUMENT_NAME").CStr());
  const Core::OperationReturn invalid = Perform("ATTR_VALUE_BUS_RESCAN_TYPE_SOMETIMES");
  EXPECT_THAT(invalid, HasStatus("ATTR_VALUE_STATUS_ARGUMENT_INVALID"));
  EXPECT_TRUE(Schema::IsBusRescanEnabled());
  EXPECT_FALSE(IsLibraryRescanAllowed());
  Perform("ATTR_VALUE_BUS_RESCAN_TYPE_ALL_ENABLED");
}

// The library takes a change only when it can keep it (here: its state
// cannot be written). A type it refuses is a failure with its status, and
// neither the engine's switch nor the type chosen moves.
TEST_F(BusRescanType, ATypeTheLibraryRefusesFailsAndChangesNothing) {
  struct Case {
    const char* from;
    const char* to;
  };
  // Each pair flips the library option, so each needs the library to accept a change. The second
  // pair leaves the engine's switch on either way, so there only the library option and the
  // current type could show a partial write.
  const Case cases[] = {
      {"ATTR_VALUE_BUS_RESCAN_TYPE_ALL_ENABLED", "ATTR_VALUE_BUS_RESCAN_TYPE_ALL_DISABLED"},
      {"ATTR_VALUE_BUS_RESCAN_TYPE_ALL_ENABLED", "ATTR_VALUE_BUS_RESCAN_TYPE_DISCOVERY_DISABLED"},
      {"ATTR_VALUE_BUS_RESCAN_TYPE_ALL_DISABLED", "ATTR_VALUE_BUS_RESCAN_TYPE_ALL_ENABLED"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    ASSERT_THAT(Perform(c.from), Succeeded());
    const bool switchBefore = Schema::IsBusRescanEnabled();
    const bool libraryBefore = IsLibraryRescanAllowed();
    // Set only after the starting type has been written, since that write has to succeed.
    SelkSim::Control::SetStateFile(::testing::TempDir() + "no-such-folder/state.json");
    const Core::OperationReturn refused = Perform(c.to);
    // Cleared before the checks so that the next round's starting write can be kept.
    SelkSim::Control::SetStateFile("");
    EXPECT_THAT(refused, HasStatus("ATTR_VALUE_STATUS_FAILURE"));
    EXPECT_STREQ("ATTR_VALUE_OPERATION_FAILURE_REASON_BUS_RESCAN_NOT_TAKEN",
                 refused.GetValueString("ATTR_NAME_OPERATION_FAILURE_REASON").CStr());
    // The library's status is carried as signed decimal text; the cast settles width and sign
    // before the conversion.
    EXPECT_EQ(std::to_string(int32_t(SELK_STATUS_FAILURE)),
              refused.GetValueString("ATTR_NAME_LOW_LEVEL_STATUS").CStr());
    EXPECT_EQ(switchBefore, Schema::IsBusRescanEnabled());
    EXPECT_EQ(libraryBefore, IsLibraryRescanAllowed());
    EXPECT_EQ(std::vector<std::string>({c.from}), Current(m_operation->GetCapabilities(m_root), kArgument));
    // As a re-enumeration ends: the type put back is still the one chosen.
    RestoreBusRescanType();
    EXPECT_EQ(std::vector<std::string>({c.from}), Current(m_operation->GetCapabilities(m_root), kArgument));
  }
}

TEST(StorageReenumerate, OffersLogicalAndPhysicalOnlyOnControllersAndSystems) {
  Operations::WriteStorageReenumerate operation;
  DevicePtr controller(new Schema::FailedArrayController("x"));
  Core::AttributePublisher::Publish(*controller,
                                    Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"));
  // This one never gets a type attribute, so it is offered the default alone although its class is
  // the same: the published attribute decides, not the C++ type.
  DevicePtr other(new Schema::FailedArrayController("y"));
  EXPECT_EQ(3u, Offered(operation.GetCapabilities(controller), "ATTR_NAME_REENUMERATE_TYPE").size());
  EXPECT_EQ(std::vector<std::string>({"ATTR_VALUE_REENUMERATE_TYPE_DEFAULT"}),
            Offered(operation.GetCapabilities(other), "ATTR_NAME_REENUMERATE_TYPE"));

  // A remote controller is not offered it; a local one only with status OK.
  Core::AttributePublisher::Publish(*controller,
                                    Core::Attribute("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_REMOTE"));
  Core::FilterReturn remote = operation.Filter()->Apply(controller);
  EXPECT_FALSE(remote.IsAvailable());
  Core::AttributePublisher::Publish(*controller,
                                    Core::Attribute("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_LOCAL"));
  // No status has been published yet, and a missing status counts as not OK. Publishing it below
  // is the only change before the filter accepts the same controller.
  Core::FilterReturn notOk = operation.Filter()->Apply(controller);
  EXPECT_FALSE(notOk.IsAvailable());
  EXPECT_STREQ("ATTR_VALUE_UNAVAILABLE_REASON_UNKNOWN",
               notOk.GetValueString("ATTR_NAME_UNAVAILABLE_REASON").CStr());
  Core::AttributePublisher::Publish(*controller, Core::Attribute("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"));
  EXPECT_TRUE(operation.Filter()->Apply(controller).IsAvailable());
}

}  // namespace
