/*
 * Checks the filters that decide from a controller's flags, names and firmware whether a feature
 * is offered, and the packing of a version number. Most tests build a small tree through System,
 * which sets the attributes before a filter is applied, and compare the text from Verdict with
 * "available" or a refusal reason. The table tests build a new System for each case, so no
 * attribute carries over from one case to the next. The filters are asked at different levels of
 * the tree, because where the search for a controller starts is part of their behaviour.
 */
#include <gtest/gtest.h>

#include <string>

#include "schema/ArrayController.h"
#include "schema/ControllerFeatureFilters.h"
#include "schema/StorageSystem.h"
#include "tests/schema/support/SchemaTree.h"

namespace {

using SchemaTest::Attach;
using SchemaTest::DevicePtr;
using SchemaTest::MakeRoot;
using SchemaTest::SetText;

std::string Verdict(Core::Filter&& filter, const DevicePtr& device) {
  Core::FilterReturn result = filter.Apply(device);
  // The reason lives in a temporary that ends with this statement. Building the returned string
  // copies the characters before that happens.
  return result.IsAvailable() ? "available" : result.GetValueString("ATTR_NAME_UNAVAILABLE_REASON").CStr();
}

// Returns a bare pointer that the caller has to hand to Attach, as System does.
Schema::ArrayController* NewController(const char* key, bool sas) {
  Schema::ArrayController* controller = new Schema::ArrayController(nullptr, 1, 32, 128, key);
  _IDENTIFY_CONTROLLER identify{};
  // All other identify fields are zero, so this one bit is the whole difference between a
  // controller that passes the SAS check and one that is refused.
  identify.bMoreControllerFlags = sas ? 0x20 : 0;
  controller->SetFeatureFlags(identify);
  return controller;
}

// A storage system with one controller, named and versioned as given (an
// empty text leaves the attribute out).
struct System {
  DevicePtr root = MakeRoot();
  DevicePtr system;
  DevicePtr controller;
  DevicePtr logicalDrive;

  // The texts are tested by their first character, so an attribute is left out by passing "" and
  // never a null pointer.
  System(const char* systemName, const char* controllerName, const char* firmware, bool sas = true) {
    StorageSystemPath path;
    path.active = true;
    system = Attach(root, new Schema::StorageSystem(path, 32, 128, "BOX", "PRODUCT", "B"));
    if (*systemName != '\0') SetText(system, "ATTR_NAME_STORAGE_SYSTEM_NAME", systemName);
    controller = Attach(system, NewController("C1", sas));
    if (*controllerName != '\0') SetText(controller, "ATTR_NAME_CONTROLLER_NAME", controllerName);
    if (*firmware != '\0') SetText(controller, "ATTR_NAME_FIRMWARE_VERSION", firmware);
  }
};

constexpr char kSasNotSupported[] = "ATTR_VALUE_UNAVAILABLE_REASON_SAS_FEATURES_NOT_SUPPORTED";
constexpr char kSspNotSupported[] = "ATTR_VALUE_UNAVAILABLE_REASON_SSP_NOT_SUPPORTED";
constexpr char kHostModes[] = "ATTR_VALUE_UNAVAILABLE_REASON_HOST_MODES_NOT_SUPPORTED";
constexpr char kNotDiscovered[] = "ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_YET_DISCOVERED";

TEST(ControllerFeatureFilters, SasFeaturesAreJudgedOnlyDownwardFromTheDevice) {
  System sas("", "", "");
  EXPECT_EQ("available", Verdict(FilterSASControllerFeatures(), sas.controller));
  EXPECT_EQ("available", Verdict(FilterSASControllerFeatures(), sas.system));
  // The drive hangs directly below a controller that passes the check itself. A search that
  // climbed to the parent would answer "available" here.
  DevicePtr drive = Attach(sas.controller, SchemaTest::NewLogicalDrive(1));
  EXPECT_EQ(kSasNotSupported, Verdict(FilterSASControllerFeatures(), drive)) << "the search never climbs";
  EXPECT_EQ(kSasNotSupported, Verdict(FilterSASControllerFeatures(), DevicePtr()));

  System plain("", "", "", false);
  EXPECT_EQ(kSasNotSupported, Verdict(FilterSASControllerFeatures(), plain.system));
}

TEST(ControllerFeatureFilters, SecondGenerationAccessControlByControllerName) {
  const struct {
    const char* name;
    const char* verdict;
  } cases[] = {
      {"", "available"},  // no name: not refused
      {"ATTR_VALUE_CONTROLLER_NAME_BRAMBLE_CL", "available"},
      {"ATTR_VALUE_CONTROLLER_NAME_KESTREL", "available"},
      {"ATTR_VALUE_CONTROLLER_NAME_BRAMBLE_EL", "available"},
      {"ATTR_VALUE_CONTROLLER_NAME_TALLIS_SAS", "available"},
      {"ATTR_VALUE_CONTROLLER_NAME_OMBREL", kSspNotSupported},
  };
  // The system and its controller must give the same verdict, which shows that the filter finds
  // the controller from either starting point.
  for (const auto& c : cases) {
    System s("", c.name, "");
    EXPECT_EQ(c.verdict, Verdict(FilterIsSSP2Controller(), s.system)) << c.name;
    EXPECT_EQ(c.verdict, Verdict(FilterIsSSP2Controller(), s.controller)) << c.name;
  }
  StorageSystemPath path;
  DevicePtr root = MakeRoot();
  // With no controller below the system, the reason is that none is discovered, not that the
  // feature is unsupported. A controller without a name, by contrast, passes.
  DevicePtr empty = Attach(root, new Schema::StorageSystem(path, 32, 128, "BOX", "PRODUCT", "B"));
  EXPECT_EQ(kNotDiscovered, Verdict(FilterIsSSP2Controller(), empty));
}

// The verdict needs a fitting system name, controller name and firmware together; leaving out any
// one refuses. The firmware rows show that versions compare as decimal numbers: 2.14 is refused,
// 2.15 passes, and 2.2 passes as well although 2 is less than 15 when taken part by part. "v3"
// does not begin with a number and is refused. The same controller name passes in one system and
// is refused in another.
TEST(ControllerFeatureFilters, HostModesBySystemNameControllerNameAndFirmware) {
  const struct {
    const char* system;
    const char* controller;
    const char* firmware;
    const char* verdict;
  } cases[] = {
      {"ATTR_VALUE_STORAGE_SYSTEM_NAME_BRAMBLE_EL", "ATTR_VALUE_CONTROLLER_NAME_BRAMBLE_EL", "2.14",
       kHostModes},
      {"ATTR_VALUE_STORAGE_SYSTEM_NAME_BRAMBLE_EL", "ATTR_VALUE_CONTROLLER_NAME_BRAMBLE_EL", "2.15",
       "available"},
      {"ATTR_VALUE_STORAGE_SYSTEM_NAME_BRAMBLE_EL", "ATTR_VALUE_CONTROLLER_NAME_BRAMBLE_EL", "2.2",
       "available"},
      {"ATTR_VALUE_STORAGE_SYSTEM_NAME_BRAMBLE_EL", "ATTR_VALUE_CONTROLLER_NAME_BRAMBLE_EL", "v3",
       kHostModes},
      {"ATTR_VALUE_STORAGE_SYSTEM_NAME_TALLIS_SAS_LFF", "ATTR_VALUE_CONTROLLER_NAME_TALLIS_SAS", "0.1",
       "available"},
      {"ATTR_VALUE_STORAGE_SYSTEM_NAME_OMBREL", "ATTR_VALUE_CONTROLLER_NAME_KESTREL", "1.0", "available"},
      {"ATTR_VALUE_STORAGE_SYSTEM_NAME_OMBREL", "ATTR_VALUE_CONTROLLER_NAME_KESTREL", "", kHostModes},
      {"ATTR_VALUE_STORAGE_SYSTEM_NAME_OMBREL", "", "1.0", kHostModes},
      {"", "ATTR_VALUE_CONTROLLER_NAME_TALLIS_SAS", "1.0", kHostModes},
      {"ATTR_VALUE_STORAGE_SYSTEM_NAME_KESTREL", "ATTR_VALUE_CONTROLLER_NAME_KESTREL", "9.0", kHostModes},
  };
  for (const auto& c : cases) {
    System s(c.system, c.controller, c.firmware);
    EXPECT_EQ(c.verdict, Verdict(FilterIsHostModeController(), s.controller))
        << c.system << " " << c.controller << " " << c.firmware;
  }
}

// Each argument fills one byte, the first the highest: 128, 0, 36, 0 become 80, 00, 24, 00 in
// hexadecimal. Only the low byte of an argument counts, so 0x1FF gives FF and nothing spills over.
TEST(ControllerFeatureFilters, VersionNumberPacksLowBytesMostSignificantFirst) {
  EXPECT_EQ(0x80002400u, MakeVersionNumber(128, 0, 36, 0));
  EXPECT_EQ(0x01020304u, MakeVersionNumber(1, 2, 3, 4));
  EXPECT_EQ(0xFF000000u, MakeVersionNumber(0x1FF, 0, 0, 0));
}

}  // namespace
