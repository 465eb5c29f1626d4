// The free-text arguments of a simulated storage system's operations (its
// box name, an initiator's connection name, a new initiator's identifier
// and name): what their fields cannot hold as typed (control bytes, bytes
// outside ASCII, signs no request can carry, too many or too few
// characters) is refused with the argument and the reason, and nothing is
// written; what they hold is stored byte for byte. Each class says its rule.

#include <gtest/gtest.h>

#include "core/Capability.h"
#include "tests/operations/host/support/HostBench.h"
#include "tests/support/OperationResults.h"

using namespace HostTest;
using nlohmann::json;
using ZavoTest::HasStatus;
using ZavoTest::Succeeded;

namespace {

// Control bytes, DEL, bytes above 0x7F and the ampersand all share this one reason in the cases
// below, although & is itself a printable ASCII sign.
constexpr char kNotPrintable[] = "ATTR_VALUE_OPERATION_FAILURE_REASON_TEXT_NOT_PRINTABLE_ASCII";
constexpr char kTextBox[] = "ATTR_NAME_BOX_NAME";
constexpr char kTextConnection[] = "ATTR_NAME_CONNECTION_NAME";
constexpr char kTextId[] = "ATTR_NAME_INITIATOR_ID";

// One host entry, whose wwn equals kLocalPort: the initiator the tests look up is the server's own
// fibre port.
json TextHosts() { return json::array({{{"wwn", "10000090FA0A0B01"}, {"connectionName", "web01"}}}); }

DevicePtr TextSystem() { return First("ATTR_VALUE_TYPE_STORAGE_SYSTEM"); }

// The rule an argument's class publishes: "minimum-maximum characters".
std::string TextRuleOf(const Common::shared_ptr<Core::Capability>& root, const char* argument) {
  // The first capability that names the argument decides. For the box name the joined text reads
  // "0-20 ATTR_VALUE_TEXT_CHARACTERS_PRINTABLE_ASCII".
  for (auto it = root->CapabilitiesBegin(); it != root->CapabilitiesEnd(); ++it) {
    if (!(*it)->HasAttributeValue(Core::Capability::ATTR_NAME_ATTRIBUTE_NAME, argument)) continue;
    return std::string((*it)->GetValueString(Core::Capability::ATTR_NAME_MINIMUM_VALUE).CStr()) + "-" +
           (*it)->GetValueString(Core::Capability::ATTR_NAME_MAXIMUM_VALUE).CStr() + " " +
           (*it)->GetValueString("ATTR_NAME_TEXT_CHARACTERS").CStr();
  }
  // No capability names the argument; the empty text then fails the caller's comparison with a
  // readable difference.
  return "";
}

TEST(StorageSystemTexts, WhatTheFieldCannotHoldIsRefusedAndNothingWritten) {
  LoadAndDiscover(BoxEstate("TALLIS SAS 6000 ", TextHosts()));
  // Some literals are split after a hex escape because the escape takes in all hexadecimal digits
  // that follow it: unsplit, "\x01b" would be the single byte 0x1B, not 0x01 and the letter b.
  const struct {
    const char* what;
    const char* operation;
    // Chooses the device that performs the operation: a connection name is changed on its
    // initiator, while the box name and a new initiator belong to the storage system.
    bool onInitiator;
    Arguments arguments;
    const char* argument;
    const char* reason;
  } cases[] = {
      {"a box name with control bytes",
       "OPERATION_WRITE_MANAGE_BOX_NAME",
       false,
       {{kTextBox,
         "a\x01"
         "b\x1b[31m"}},
       kTextBox,
       kNotPrintable},
      {"a Latin-1 box name",
       "OPERATION_WRITE_MANAGE_BOX_NAME",
       false,
       {{kTextBox, "caf\xe9"}},
       kTextBox,
       kNotPrintable},
      {"a box name with &",
       "OPERATION_WRITE_MANAGE_BOX_NAME",
       false,
       {{kTextBox, "R&D"}},
       kTextBox,
       kNotPrintable},
      {"a connection name with DEL",
       "OPERATION_WRITE_MANAGE_CONNECTION_NAME",
       true,
       {{kTextConnection, "web\x7f"}},
       kTextConnection,
       kNotPrintable},
      {"a UTF-8 connection name",
       "OPERATION_WRITE_MANAGE_CONNECTION_NAME",
       true,
       {{kTextConnection,
         "w\xc3\xa9"
         "b"}},
       kTextConnection,
       kNotPrintable},
      {"a new initiator's name with an escape",
       "OPERATION_WRITE_CREATE_INITIATOR",
       false,
       {{kTextId, "10000090FA0A0BFF"}, {kTextConnection, "new\x1b"}},
       kTextConnection,
       kNotPrintable},
      {"a new initiator without a name",
       "OPERATION_WRITE_CREATE_INITIATOR",
       false,
       {{kTextId, "10000090FA0A0BFF"}, {kTextConnection, ""}},
       kTextConnection,
       "ATTR_VALUE_OPERATION_FAILURE_REASON_TEXT_TOO_SHORT"},
      {"a port name with a byte outside ASCII",
       "OPERATION_WRITE_CREATE_INITIATOR",
       false,
       {{kTextId,
         "10000090FA0A0B\xc6"
         "F"},
        {kTextConnection, "new"}},
       kTextId,
       "ATTR_VALUE_OPERATION_FAILURE_REASON_TEXT_NOT_HEXADECIMAL_DIGITS"},
  };
  // Taken once, before the first case, so a write let through by one case also shows in the cases
  // after it.
  const json before = Model();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DevicePtr device = c.onInitiator ? Initiator("10000090FA0A0B01") : TextSystem();
    ASSERT_NE(nullptr, device.Get());
    // Offered gives null for an operation the device does not have; the assertion after it stops
    // the test before PerformWith dereferences the pointer.
    const auto operation = Offered(device, c.operation);
    ASSERT_NE(nullptr, operation.Get());
    const Core::OperationReturn result = PerformWith(device, operation, c.arguments);
    EXPECT_THAT(result, HasStatus("ATTR_VALUE_STATUS_ARGUMENT_INVALID"));
    // Creating an initiator takes two arguments, so the result has to say which of them was
    // refused: the name in two of those cases, the identifier in the third.
    EXPECT_EQ(c.argument, ResultText(result, "ATTR_NAME_ARGUMENT_NAME"));
    EXPECT_EQ(c.reason, ResultText(result, "ATTR_NAME_OPERATION_FAILURE_REASON"));
    // The whole model is compared, not only the field concerned, so a host entry left behind by a
    // refused creation would show as well.
    EXPECT_EQ(before, Model());
  }
  // The comparisons above look at the simulator's state only; after a new enumeration the tree
  // must still read the old name from the box.
  Reenumerate();
  EXPECT_EQ("web01", DiscoveryTest::Text(Initiator("10000090FA0A0B01"), kTextConnection));

  // Every printable sign the field can hold is kept as typed.
  const std::string signed_ = "Lab #4 (rack/2)!";
  // The text has 16 characters, within the 0-20 that the box name allows.
  ASSERT_THAT(PerformWith(TextSystem(), Offered(TextSystem(), "OPERATION_WRITE_MANAGE_BOX_NAME"),
                          {{kTextBox, signed_}}),
              Succeeded());
  const DevicePtr web = Initiator("10000090FA0A0B01");
  // These 14 characters begin and end with a space, so the comparison at the end also fails if the
  // text is trimmed or padded on its way to the box.
  ASSERT_THAT(PerformWith(web, Offered(web, "OPERATION_WRITE_MANAGE_CONNECTION_NAME"),
                          {{kTextConnection, " db~'web' <1> "}}),
              Succeeded());
  // Needed for the check on the tree's box name below; Model() reads the simulator directly and
  // would show the write without it.
  Reenumerate();
  EXPECT_EQ(signed_, Model()["storageSystems"][0]["controllers"][0]["hardwareName"].get<std::string>());
  EXPECT_EQ(signed_, DiscoveryTest::Text(TextSystem(), kTextBox));
  EXPECT_EQ(" db~'web' <1> ", Model()["storageSystems"][0]["hosts"][0]["connectionName"].get<std::string>());
}

// Runs the same checks over two estates, because the identifier's rule depends on how the storage
// system is connected while the rules for the two names do not.
TEST(StorageSystemTexts, EachTextClassSaysItsRule) {
  for (const bool fibre : {true, false}) {
    SCOPED_TRACE(fibre ? "fibre" : "identifiers as text");
    json estate = BoxEstate("TALLIS SAS 6000 ", TextHosts(), fibre);
    // The estate without fibre also turns the box controller's sas flag off; the identifier's
    // looser rule is checked for the two settings together, not for either alone.
    if (!fibre) estate["storageSystems"][0]["controllers"][0]["sas"] = false;
    LoadAndDiscover(estate);
    const DevicePtr system = TextSystem();
    const auto box = Offered(system, "OPERATION_WRITE_MANAGE_BOX_NAME");
    const auto create = Offered(system, "OPERATION_WRITE_CREATE_INITIATOR");
    ASSERT_NE(nullptr, box.Get());
    ASSERT_NE(nullptr, create.Get());
    // A minimum of 0 means that an empty box name is within the rule.
    EXPECT_EQ("0-20 ATTR_VALUE_TEXT_CHARACTERS_PRINTABLE_ASCII",
              TextRuleOf(box->GetCapabilities(system), kTextBox));
    EXPECT_EQ("1-16 ATTR_VALUE_TEXT_CHARACTERS_PRINTABLE_ASCII",
              TextRuleOf(create->GetCapabilities(system), kTextConnection));
    // Over fibre the identifier must be exactly 16 hexadecimal digits, as in "10000090FA0A0B01";
    // otherwise 1 to 16 letters and digits will do.
    EXPECT_EQ(fibre ? "16-16 ATTR_VALUE_TEXT_CHARACTERS_HEXADECIMAL_DIGITS"
                    : "1-16 ATTR_VALUE_TEXT_CHARACTERS_LETTERS_AND_DIGITS",
              TextRuleOf(create->GetCapabilities(system), kTextId));
    if (fibre) {
      const DevicePtr web = Initiator("10000090FA0A0B01");
      ASSERT_NE(nullptr, web.Get());
      const auto rename = Offered(web, "OPERATION_WRITE_MANAGE_CONNECTION_NAME");
      ASSERT_NE(nullptr, rename.Get());
      // The same argument has another minimum here: renaming accepts an empty connection name,
      // whereas creating an initiator asks for at least one character.
      EXPECT_EQ("0-16 ATTR_VALUE_TEXT_CHARACTERS_PRINTABLE_ASCII",
                TextRuleOf(rename->GetCapabilities(web), kTextConnection));
    }
  }
}

}  // namespace
