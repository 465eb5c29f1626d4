// The configuration mode and zoning of enclosure processors on the simulated
// estate, read back with the processor's own configuration-mode read (0x26);
// only the listed values are taken, and zoning shows on the processor only
// once the processor has it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/CdbSend.h"
#include "core/DeviceLookup.h"
#include "operations/drive/EnclosureProcessorWrites.h"
#include "schema/SEP.h"
#include "selksim/Control.h"
#include "tests/operations/drive/support/DriveBench.h"
#include "tests/support/OperationResults.h"

using namespace DriveTest;
using nlohmann::json;
using ZavoTest::Succeeded;

namespace {

// The saved configuration mode, read apart from the operations.
class ReadSavedMode : public ScsiCommand {
 public:
  // Zeroed, and exactly as long as the length the CDB asks for; byte 0 carries the mode that
  // SavedMode returns.
  uint8_t reply[4] = {};

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override {
    // Byte 8 asks for 4 bytes, which has to agree with the size of reply and with the length given
    // to SendCdb. A longer reply needs all three changed together.
    const uint8_t cdb[10] = {0x26, 0, 0, 0, 0, 0, 0x11, 0, 4, 0};
    return CdbSend::SendCdb(device, request, cdb, 10, CdbSend::kIn, reply, 4);
  }
};

// Asks the processor itself through a separate command, so a test can tell what was really stored
// from what the operation reports. A failed read gives -1, which no case expects, so it shows up
// as a mismatch and not as mode 0.
int SavedMode(const DevicePtr& sep) {
  ReadSavedMode read;
  if (!read.Perform(dynamic_cast<Schema::SEP&>(*sep))) return -1;
  return read.reply[0];
}

// Builds an estate with no arrays and a single enclosure, discovers it and returns the first SEP
// device found below the controller. The product string is what the two tests vary to get a
// processor that takes the mode or one that takes zoning.
DevicePtr LoadProcessor(const std::string& serial, const char* product, const char* firmware) {
  json estate = Estate(serial, json::array(), 4);
  estate["controllers"][0]["enclosures"] = json::array({{{"port", "1I"},
                                                         {"box", 1},
                                                         {"bays", 12},
                                                         {"vendor", "VELKA"},
                                                         {"product", product},
                                                         {"firmware", firmware},
                                                         {"serialNumber", "ENC-" + serial}}});
  LoadAndDiscover(estate);
  Core::DeviceList found =
      FindDescendants(Find("AC:" + serial), Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_SEP"));
  // EXPECT and not ASSERT, because gtest's fatal assertions need a function returning void. The
  // test goes on with an empty pointer, so callers check the result with ASSERT_NE before using
  // it.
  EXPECT_FALSE(found.IsEmpty());
  return found.IsEmpty() ? DevicePtr() : *found.Begin();
}

// The rows run in order on one processor, so each expected saved mode depends on the rows before
// it. Mode 7, stored by the second row, must survive the four refused rows until the last row
// stores 0. Reordering the rows means working out the saved column again.
TEST(SEPConfigurationMode, EachListedModeReachesTheProcessorAndOthersAreRefused) {
  const DevicePtr sep = LoadProcessor("SEPMODE-01", "VT BAYMOD 2600", "2.10");
  ASSERT_NE(nullptr, sep.Get());
  Common::shared_ptr<Core::DeviceOperation> mode(new Operations::WriteSetSEPConfigurationMode());
  EXPECT_EQ("", UnavailableReason(sep, mode));
  const struct {
    const char* value;  // nullptr: no argument
    const char* status;
    int saved;  // read back afterwards
  } cases[] = {
      {"ATTR_VALUE_CONFIGURATION_MODE_5", "ATTR_VALUE_STATUS_SUCCESS", 5},
      {"ATTR_VALUE_CONFIGURATION_MODE_7", "ATTR_VALUE_STATUS_SUCCESS", 7},
      {"ATTR_VALUE_CONFIGURATION_MODE_8", "ATTR_VALUE_STATUS_ARGUMENT_INVALID", 7},
      {"attr_value_configuration_mode_1", "ATTR_VALUE_STATUS_ARGUMENT_INVALID", 7},
      {"", "ATTR_VALUE_STATUS_ARGUMENT_INVALID", 7},
      {nullptr, "ATTR_VALUE_STATUS_ARGUMENT_MISSING", 7},
      {"ATTR_VALUE_CONFIGURATION_MODE_0", "ATTR_VALUE_STATUS_SUCCESS", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(none)");
    Arguments arguments;
    // A null value leaves the argument out altogether, while "" sends it empty. The two are
    // refused with different statuses, MISSING and INVALID.
    if (c.value != nullptr) arguments.push_back({"ATTR_NAME_CONFIGURATION_MODE", c.value});
    const Core::OperationReturn result = PerformWith(sep, mode, arguments);
    EXPECT_EQ(c.status, ResultText(result, "ATTR_NAME_STATUS")) << Describe(result);
    // Read back after refused rows too: an error status alone would not show that nothing was
    // written.
    EXPECT_EQ(c.saved, SavedMode(sep));
  }
  // The saved mode marks the current value; with none known no mode is
  // marked, so nothing the user did not choose can be sent back.
  sep->SetAttribute(
      Core::Attribute("ATTR_NAME_NVRAM_CONFIGURATION_MODE", "ATTR_VALUE_NVRAM_CONFIGURATION_MODE_6"));
  // The last row left mode 0 on the processor, yet 6 is expected here, so the current mark comes
  // from the attribute just set and not from a fresh read.
  EXPECT_EQ(std::vector<std::string>{"ATTR_VALUE_CONFIGURATION_MODE_6"},
            DiscoveryTest::Current(mode->GetCapabilities(sep), "ATTR_NAME_CONFIGURATION_MODE"));
  sep->RemoveAttribute("ATTR_NAME_NVRAM_CONFIGURATION_MODE");
  EXPECT_TRUE(DiscoveryTest::Current(mode->GetCapabilities(sep), "ATTR_NAME_CONFIGURATION_MODE").empty());
  // Without a current mark the choice is not narrowed: all eight modes are still offered.
  EXPECT_EQ(8u, DiscoveryTest::Offered(mode->GetCapabilities(sep), "ATTR_NAME_CONFIGURATION_MODE").size());
  // Zoning is another model's.
  Common::shared_ptr<Core::DeviceOperation> zoning(new Operations::WriteSetSEPZoning());
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE", UnavailableReason(sep, zoning));
}

TEST(SEPZoning, TheAttributeFollowsOnlyWhatTheProcessorTook) {
  // Uses a different product from the mode test, since zoning is not applicable to that one.
  const DevicePtr sep = LoadProcessor("SEPZONE-01", "VT SASBOX 12G", "3.20");
  ASSERT_NE(nullptr, sep.Get());
  Common::shared_ptr<Core::DeviceOperation> zoning(new Operations::WriteSetSEPZoning());
  EXPECT_EQ("", UnavailableReason(sep, zoning));
  // A processor that has not said its zoning counts as zoning off; the
  // default stays on.
  ASSERT_FALSE(sep->HasAttribute("ATTR_NAME_ENABLE_SEP_ZONING"));
  // Current and default are checked apart because they differ here: with the attribute absent the
  // current value is FALSE while the default is TRUE.
  EXPECT_EQ(std::vector<std::string>{"ATTR_VALUE_ENABLE_SEP_ZONING_FALSE"},
            DiscoveryTest::Current(zoning->GetCapabilities(sep), "ATTR_NAME_ENABLE_SEP_ZONING"));
  EXPECT_EQ(std::vector<std::string>{"ATTR_VALUE_ENABLE_SEP_ZONING_TRUE"},
            DiscoveryTest::Defaults(zoning->GetCapabilities(sep), "ATTR_NAME_ENABLE_SEP_ZONING"));
  // Zoning is read back through the same byte as the configuration mode: 2 once it is on, 0 once
  // it is off. The rows share one processor, so the two refused values must leave both the 2 and
  // the TRUE of the first row standing.
  const struct {
    const char* value;
    const char* status;
    int saved;
    const char* shown;  // the processor's attribute afterwards, "" none
  } cases[] = {
      {"ATTR_VALUE_ENABLE_SEP_ZONING_TRUE", "ATTR_VALUE_STATUS_SUCCESS", 2,
       "ATTR_VALUE_ENABLE_SEP_ZONING_TRUE"},
      {"yes", "ATTR_VALUE_STATUS_ARGUMENT_INVALID", 2, "ATTR_VALUE_ENABLE_SEP_ZONING_TRUE"},
      {"", "ATTR_VALUE_STATUS_ARGUMENT_INVALID", 2, "ATTR_VALUE_ENABLE_SEP_ZONING_TRUE"},
      {"ATTR_VALUE_ENABLE_SEP_ZONING_FALSE", "ATTR_VALUE_STATUS_SUCCESS", 0,
       "ATTR_VALUE_ENABLE_SEP_ZONING_FALSE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const Core::OperationReturn result = PerformWith(sep, zoning, {{"ATTR_NAME_ENABLE_SEP_ZONING", c.value}});
    EXPECT_EQ(c.status, ResultText(result, "ATTR_NAME_STATUS")) << Describe(result);
    EXPECT_EQ(c.saved, SavedMode(sep));
    EXPECT_EQ(c.shown, std::string(sep->GetValueString("ATTR_NAME_ENABLE_SEP_ZONING").CStr()));
    // The capability tree is built anew after each row, so its current mark must follow the
    // attribute, after a refusal as well as after a success.
    EXPECT_EQ(std::vector<std::string>{c.shown},
              DiscoveryTest::Current(zoning->GetCapabilities(sep), "ATTR_NAME_ENABLE_SEP_ZONING"));
  }
  // A write the processor does not take leaves the attribute as it was.
  const Common::shared_ptr<Core::DeviceOperation> again(new Operations::WriteSetSEPZoning());
  SelkSim::Control::Fault fault;
  fault.sense = SelkSim::Control::SenseData(0x04, 0x44, 0x00);
  // The count of 1 fails just the next command to this processor. The fault is then used up, so
  // the SavedMode read at the end gets a real answer.
  ASSERT_TRUE(
      SelkSim::Control::FailNextCommands(dynamic_cast<Schema::SEP&>(*sep).GetTarget().handle, 1, fault));
  // The last row left zoning off, so this asks to turn it on: an attribute updated in spite of the
  // failed write would read TRUE below.
  const Core::OperationReturn refused =
      PerformWith(sep, again, {{"ATTR_NAME_ENABLE_SEP_ZONING", "ATTR_VALUE_ENABLE_SEP_ZONING_TRUE"}});
  EXPECT_FALSE(refused.IsSuccess()) << Describe(refused);
  EXPECT_EQ("ATTR_VALUE_ENABLE_SEP_ZONING_FALSE",
            std::string(sep->GetValueString("ATTR_NAME_ENABLE_SEP_ZONING").CStr()));
  // The processor must still hold 0 as well, so the attribute and the saved byte agree after the
  // failure.
  EXPECT_EQ(0, SavedMode(sep));
}

}  // namespace
