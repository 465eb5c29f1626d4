// The serial number of an enclosure in a simulated storage system: written
// through the storage system's pass-through into the enclosure's block and
// read back from the simulated enclosure and on the next re-enumeration.

#include <gtest/gtest.h>

#include "core/Capability.h"
#include "platform/Clock.h"
#include "tests/operations/host/support/HostBench.h"
#include "tests/support/OperationResults.h"

using namespace HostTest;
using nlohmann::json;
using ZavoTest::Succeeded;

namespace {

// Writes serial numbers to a storage enclosure and checks them in the simulator's model and, after
// a re-enumeration, in the discovered attribute. An estate has to be loaded first, because the
// helpers look into whatever estate is current. The tests cover values that are accepted, values
// that are refused and must leave the old serial, and what the operation's capabilities offer.
constexpr char kEnclosureSerialOperation[] = "OPERATION_WRITE_SET_STORAGE_ENCLOSURE_SERIAL_NUMBER";
constexpr char kSerial[] = "ATTR_NAME_SERIAL_NUMBER";

// The storage system is built with an empty host list and gets its enclosure added afterwards. The
// ten-character SSBOX00001 is the serial the refusal test expects to find unchanged.
void LoadBoxWithEnclosure(bool fibre = true) {
  json estate = BoxEstate("TALLIS SAS 6000 ", json::array(), fibre);
  estate["storageSystems"][0]["enclosures"] =
      json::array({{{"port", "1I"}, {"box", 1}, {"bays", 12}, {"serialNumber", "SSBOX00001"}}});
  LoadAndDiscover(estate);
}

// Looks the device up at each call instead of keeping a pointer, so checks after Reenumerate() use
// what that discovery found.
DevicePtr Enclosure() { return First("ATTR_VALUE_TYPE_STORAGE_ENCLOSURE"); }

std::string StoredSerial() { return Model()["storageSystems"][0]["enclosures"][0]["serialNumber"]; }

// An attribute of the argument's class in the description.
std::string SerialClassText(const Common::shared_ptr<Core::Capability>& root, const char* argument,
                            const char* attribute) {
  // The first child whose attribute name equals the argument supplies the value. Without a match
  // the result is empty text, so a comparison fails instead of reading a missing class.
  for (auto it = root->CapabilitiesBegin(); it != root->CapabilitiesEnd(); ++it) {
    if ((*it)->HasAttributeValue(Core::Capability::ATTR_NAME_ATTRIBUTE_NAME, argument))
      return (*it)->GetValueString(attribute).CStr();
  }
  return "";
}

TEST(WriteSetStorageEnclosureSerialNumber, WritesTheValueInUpperCaseIntoTheEnclosuresBlock) {
  // The write waits for the enclosure to be ready again.
  Platform::VirtualClock clock;
  // Installed before the estate is loaded and declared after the clock, so it is destroyed before
  // the clock it refers to.
  Platform::ScopedClock useClock(clock);
  LoadBoxWithEnclosure();
  // The lengths are 10, 11 and 12. Ten characters are stored as they are, eleven gain one trailing
  // space that also shows in the attribute, and twelve stay unchanged.
  const struct {
    const char* value;
    const char* stored;  // the serial field up to its first zero byte
    const char* shown;
  } cases[] = {
      {"abc123def4", "ABC123DEF4", "ABC123DEF4"},
      {"abcdefghijk", "ABCDEFGHIJK ", "ABCDEFGHIJK "},
      {"Zz0123456789", "ZZ0123456789", "ZZ0123456789"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    ASSERT_NE(nullptr, Enclosure().Get());
    const Core::OperationReturn result =
        PerformWith(Enclosure(), Catalogued(Enclosure(), kEnclosureSerialOperation), {{kSerial, c.value}});
    ASSERT_THAT(result, Succeeded()) << Describe(result);
    // Read before the re-enumeration, so it shows the effect of the write alone.
    EXPECT_EQ(c.stored, StoredSerial());
    Reenumerate();
    ASSERT_NE(nullptr, Enclosure().Get());
    EXPECT_EQ(c.shown, DiscoveryTest::Text(Enclosure(), kSerial));
  }
}

TEST(WriteSetStorageEnclosureSerialNumber, RefusesBadValuesBeforeSendingAnything) {
  LoadBoxWithEnclosure();
  ASSERT_NE(nullptr, Enclosure().Get());
  const auto operation = Catalogued(Enclosure(), kEnclosureSerialOperation);
  const char* notLetters = "ATTR_VALUE_OPERATION_FAILURE_REASON_TEXT_NOT_LETTERS_AND_DIGITS";
  // Nine characters are too short and thirteen too long. The four values with a bad character are
  // ten long, so their length cannot be the reason. The hexadecimal escapes end at G because G is
  // no hexadecimal digit; a letter from A to F there would become part of the escape.
  const struct {
    const char* value;
    const char* reason;
  } cases[] = {
      {"ABCDEFGHI", "ATTR_VALUE_OPERATION_FAILURE_REASON_TEXT_TOO_SHORT"},
      {"ABCDEFGHIJKLM", "ATTR_VALUE_OPERATION_FAILURE_REASON_TEXT_TOO_LONG"},
      {"ABCDE-GHIJ", notLetters},
      {"ABCDE GHIJ", notLetters},
      {"ABCDE\xc9GHIJ", notLetters},
      {"ABCDE\x01GHIJ", notLetters},
      {"", "ATTR_VALUE_OPERATION_FAILURE_REASON_TEXT_TOO_SHORT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const Core::OperationReturn result = PerformWith(Enclosure(), operation, {{kSerial, c.value}});
    EXPECT_EQ("ATTR_VALUE_STATUS_ARGUMENT_INVALID", ResultText(result, "ATTR_NAME_STATUS"));
    EXPECT_EQ(kSerial, ResultText(result, "ATTR_NAME_ARGUMENT_NAME"));
    EXPECT_EQ(c.reason, ResultText(result, "ATTR_NAME_OPERATION_FAILURE_REASON"));
    EXPECT_EQ("SSBOX00001", StoredSerial());
  }
  // Leaving the argument out is reported as missing, while the empty value in the table counts as
  // invalid and too short.
  const Core::OperationReturn missing = PerformWith(Enclosure(), operation);
  EXPECT_EQ("ATTR_VALUE_STATUS_ARGUMENT_MISSING", ResultText(missing, "ATTR_NAME_STATUS"));
  EXPECT_EQ(kSerial, ResultText(missing, "ATTR_NAME_ARGUMENT_NAME"));
  EXPECT_EQ("SSBOX00001", StoredSerial());
}

TEST(WriteSetStorageEnclosureSerialNumber, OffersThePresentSerialWithinTheLengthBounds) {
  LoadBoxWithEnclosure();
  ASSERT_NE(nullptr, Enclosure().Get());
  const auto operation = Catalogued(Enclosure(), kEnclosureSerialOperation);
  // The operation is therefore taken from Catalogued(). The test of accepted values performs it on
  // the same kind of box, so being unavailable does not stop it from being performed.
  EXPECT_EQ(nullptr, Offered(Enclosure(), kEnclosureSerialOperation).Get()) << "not enabled at start-up";
  const auto capabilities = operation->GetCapabilities(Enclosure());
  EXPECT_EQ(std::vector<std::string>{"SSBOX00001"}, DiscoveryTest::Offered(capabilities, kSerial));
  EXPECT_EQ(std::vector<std::string>{"SSBOX00001"}, DiscoveryTest::Current(capabilities, kSerial));
  EXPECT_EQ(std::vector<std::string>{"SSBOX00001"}, DiscoveryTest::Defaults(capabilities, kSerial));
  EXPECT_EQ("ATTR_VALUE_TEXT_CHARACTERS_LETTERS_AND_DIGITS",
            SerialClassText(capabilities, kSerial, "ATTR_NAME_TEXT_CHARACTERS"));
  // The box has none of the supported drive cages.
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_SUPPORTED_DRIVE_CAGE_NOT_FOUND",
            UnavailableReason(Enclosure(), operation));
}

}  // namespace
