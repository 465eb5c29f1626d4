// The expander ASIC revision of the SAS expander card, read through its
// enclosure processor on the simulated estate: published in the form
// "Rev <letter>", offered only on that card's processor, and a reply
// without the expander's descriptor fails without touching the attribute.

#include <gtest/gtest.h>

#include <string>

#include "core/DeviceLookup.h"
#include "operations/drive/EnclosureProcessorInfo.h"
#include "schema/SEP.h"
#include "selksim/Control.h"
#include "tests/operations/drive/support/DriveBench.h"
#include "tests/support/OperationResults.h"

using namespace DriveTest;
using nlohmann::json;
using ZavoTest::Failed;
using ZavoTest::Succeeded;

namespace {

// Runs the processor info read against a simulated enclosure whose product and ASIC revision the
// test chooses, and checks the letter it publishes. The loader here builds an estate with one
// enclosure, discovers it and hands back the first enclosure processor found below the controller,
// or a null pointer when there is none, so callers check the result before using it. The tests
// then perform the operation on that processor and read the attribute back.
DevicePtr LoadProcessor(const std::string& serial, const char* product, unsigned revision = 0) {
  json estate = Estate(serial, json::array(), 4);
  estate["controllers"][0]["enclosures"] = json::array({{{"port", "1I"},
                                                         {"box", 1},
                                                         {"bays", 8},
                                                         {"product", product},
                                                         {"firmware", "1.20"},
                                                         {"asicRevision", revision}}});
  LoadAndDiscover(estate);
  Core::DeviceList found =
      FindDescendants(Find("AC:" + serial), Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_SEP"));
  // EXPECT rather than ASSERT, because a GoogleTest ASSERT returns without a value and cannot be
  // used in a function that returns one.
  EXPECT_FALSE(found.IsEmpty());
  return found.IsEmpty() ? DevicePtr() : *found.Begin();
}

// The placeholder keeps an attribute that was never published apart from one published with an
// empty text.
std::string Revision(const DevicePtr& sep) {
  return sep->HasAttribute("ATTR_NAME_ASIC_REVISION") ? sep->GetValueString("ATTR_NAME_ASIC_REVISION").CStr()
                                                      : "(none)";
}

TEST(ReadSEPInfo, PublishesTheRevisionLetter) {
  const struct {
    unsigned revision;
    const char* shown;
  } cases[] = {{0, "Rev A"}, {2, "Rev C"}, {25, "Rev Z"}};
  // The letter counts up from A: revision 0 gives A, 2 gives C, and 25 gives Z, the end of the
  // alphabet.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.revision);
    const DevicePtr sep = LoadProcessor("ASIC-" + std::to_string(c.revision), "VT SAS EXP CARD", c.revision);
    ASSERT_NE(nullptr, sep.Get());
    const Common::shared_ptr<Core::DeviceOperation> info = Offered(sep, "OPERATION_READ_SEP_INFO");
    ASSERT_NE(nullptr, info.Get());
    EXPECT_EQ("", UnavailableReason(sep, info));
    // Discovery alone does not publish the revision; it appears only once the operation has run.
    EXPECT_EQ("(none)", Revision(sep));
    // A stale value is replaced, never added to.
    sep->SetAttribute(Core::Attribute("ATTR_NAME_ASIC_REVISION", "Rev Q"));
    // The first pass overwrites the stale text and the second its own result, with the same
    // operation object performed again.
    for (int time = 0; time < 2; ++time) {
      const Core::OperationReturn done = PerformWith(sep, info);
      ASSERT_THAT(done, Succeeded()) << Describe(done);
      EXPECT_EQ(c.shown, Revision(sep));
    }
  }
}

TEST(ReadSEPInfo, OtherProcessorsAndFailures) {
  const DevicePtr other = LoadProcessor("ASIC-OTHER", "VT BAYMOD 2600");
  ASSERT_NE(nullptr, other.Get());
  // Built directly, since the operation does not apply to this processor and the test performs it
  // all the same.
  Common::shared_ptr<Core::DeviceOperation> info(new Operations::ReadSEPInfo());
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE", UnavailableReason(other, info));
  // Its version buffer starts with other records: the descriptor is wrong
  // although the command succeeded.
  const Core::OperationReturn wrong = PerformWith(other, info);
  EXPECT_EQ("ATTR_VALUE_STATUS_FAILURE", ResultText(wrong, "ATTR_NAME_STATUS"));
  EXPECT_EQ("ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_DESCRIPTOR_ID",
            ResultText(wrong, "ATTR_NAME_OPERATION_FAILURE_REASON"));
  EXPECT_EQ("(none)", Revision(other));

  const DevicePtr card = LoadProcessor("ASIC-FAIL", "VT SAS EXP CARD", 1);
  ASSERT_NE(nullptr, card.Get());
  // This read must succeed before the fault is armed: it publishes Rev B, the value the failed
  // read has to leave alone, and run later it would use up the single fault itself.
  ASSERT_THAT(PerformWith(card, info), Succeeded());
  SelkSim::Control::Fault fault;
  // The first argument is the sense key, which the failed result reports below as the text 4.
  fault.sense = SelkSim::Control::SenseData(0x04, 0x44);
  ASSERT_TRUE(
      SelkSim::Control::FailNextCommands(dynamic_cast<Schema::SEP&>(*card).GetTarget().handle, 1, fault));
  const Core::OperationReturn failed = PerformWith(card, info);
  EXPECT_THAT(failed, Failed());
  EXPECT_EQ("4", ResultText(failed, "ATTR_NAME_SCSI_SENSE_KEY"));
  // Revision 1 is still shown as B from the earlier read, so a failed command neither clears nor
  // changes the attribute.
  EXPECT_EQ("Rev B", Revision(card));

  // Without a product id: not applicable.
  card->RemoveAttribute("ATTR_NAME_PRODUCT_ID");
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE", UnavailableReason(card, info));
}

}  // namespace
