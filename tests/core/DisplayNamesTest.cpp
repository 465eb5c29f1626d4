// Controller display names and attribute value texts (core/DisplayNames),
// tested here because they read devices of the device model.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "common/Capacity.h"
#include "common/StringMapper.h"
#include "core/Device.h"
#include "core/DisplayNames.h"
#include "tests/core/support/TestTree.h"

using namespace TestTree;

namespace {

// Builds small devices from attribute maps, asks for their display texts and compares whole
// strings. Formatting is tried with a null mapper, which gives built-in English, and with a mapper
// whose texts are fixed here, so the rows show which words come from the language tables. One test
// links devices into a tree, because the controller that gives the name may sit above or below the
// device asked about. The remaining tests cover value texts, decimal marks, unit words and the
// filling of argument markers.
typedef Common::shared_ptr<KORVCOMMON::StringMapper> MapperPtr;

// A language whose tables hold the English catalogue texts and the given
// code-name translations.
class FakeMapper : public KORVCOMMON::StringMapper {
 public:
  // The given texts go in first, and a map insert skips keys that are already there, so an entry
  // in extra wins over the English one. The French mapper relies on this: its "STR_MB" row "Mio"
  // stays and "MiB" is dropped.
  explicit FakeMapper(std::map<std::string, std::string> extra) : m_texts(std::move(extra)) {
    m_texts.insert({
        {"STR_CONTROLLER_NAME_BOX", "<0ssName> in <1boxName>"},
        {"STR_CONTROLLER_NAME_SLOT", "<0ctrlName> in Slot <1SlotNumber>"},
        {"STR_CONTROLLER_NAME_UNKNOWN_SLOT", "<0ctrlName> in Unknown Slot"},
        {"STR_CONTROLLER_NAME_EMBEDDED_SLOT", "<0ctrlName> in Embedded Slot"},
        {"STR_CONTROLLER_NAME_BLADE_SLOT", "<0ctrlName> in Blade Bay <1BayNumber> : Slot <2SlotNumber>"},
        {"STR_CONTROLLER_NAME_BLADE_EMBEDDED_SLOT", "<0ctrlName> in Blade Bay <1BayNumber> : Embedded Slot"},
        {"STR_NON_TESSAR_CONTROLLER_NAME", "Non Tessar Controller: <0ctrlDesc>"},
        {"ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER", "Non Tessar Controller"},
        {"STR_MB", "MiB"},
        {"STR_DISABLED", "Disabled"},
        {"STR_UNITS_MINUTES", "min"},
        {"ATTR_VALUE_STATUS_OK", "OK"},
    });
  }

  // A key without a row comes back unchanged, so a missing translation shows as a result equal to
  // its key.
  Common::string MapString(const Common::string& key) override {
    auto found = m_texts.find(Text(key));
    return found != m_texts.end() ? Common::string(found->second.c_str()) : key;
  }

 private:
  std::map<std::string, std::string> m_texts;
};

// "CODE_UNKNOWN" and "SS_OTHER" have no row here, which is what the checks for "Unknown
// Controller" depend on.
MapperPtr Mapper() {
  return MapperPtr(new FakeMapper({{"CODE_Q710", "Tessar Q710"}, {"SS_NAME", "Tessar Box"}}));
}

// The key is "K" for every device made here, so the storage systems placed beside one another
// under a root are built from a ChildSpec with keys of their own.
DevicePtr Device(const char* type, std::map<std::string, std::string> attributes, bool leaf = false) {
  ChildSpec spec;
  spec.leaf = leaf;
  spec.key = "K";
  spec.type = type;
  spec.attributes = std::move(attributes);
  return MakeChild(spec);
}

// The five parts are shown joined as "(1,2,3,4,5)" behind a slot text. Without a slot attribute
// they add nothing: the row with kLocation alone expects just "Tessar Controller".
const std::map<std::string, std::string> kLocation = {{"ATTR_NAME_CABINET", "1"},
                                                      {"ATTR_NAME_CELL", "2"},
                                                      {"ATTR_NAME_IO_CABINET", "3"},
                                                      {"ATTR_NAME_IO_BAY", "4"},
                                                      {"ATTR_NAME_IO_CHASSIS", "5"}};

// The base is taken by value, so shared maps such as kLocation stay unchanged from row to row. On
// a duplicate key insert keeps the value from base, so the second map can add attributes but not
// replace them.
std::map<std::string, std::string> With(std::map<std::string, std::string> base,
                                        const std::map<std::string, std::string>& more) {
  base.insert(more.begin(), more.end());
  return base;
}

}  // namespace

TEST(DisplayNamesTest, ControllerNamesInEnglish) {
  const char* controller = "ATTR_VALUE_TYPE_ARRAY_CONTROLLER";
  // Slot "0" reads as embedded. With a marketing name the text is "in slot 3" with a small s,
  // unlike the "Slot" of the mapper's texts. A storage system with a box name but no marketing
  // name keeps the leading space of " in B". An empty marketing name counts as none, so the
  // non-Tessar text then has no colon.
  struct Case {
    const char* type;
    std::map<std::string, std::string> attributes;
    std::string name;
  } cases[] = {
      {controller, {{"ATTR_NAME_SLOT", "0"}}, "Tessar Controller in Embedded Slot"},
      {controller, With({{"ATTR_NAME_SLOT", "0"}}, kLocation),
       "Tessar Controller in Embedded Slot (1,2,3,4,5)"},
      {controller, {{"ATTR_NAME_SLOT", "ATTR_VALUE_SLOT_UNKNOWN"}}, "Tessar Controller in Unknown Slot"},
      {controller, {{"ATTR_NAME_SLOT", "3"}, {"ATTR_NAME_MARKETING_NAME", "Q710"}}, "Q710 in slot 3"},
      {controller, kLocation, "Tessar Controller"},
      {"ATTR_VALUE_TYPE_STORAGE_SYSTEM", {{"ATTR_NAME_BOX_NAME", "B"}}, " in B"},
      {"ATTR_VALUE_TYPE_STORAGE_SYSTEM", {{"ATTR_NAME_MARKETING_NAME", "MSA"}}, "MSA"},
      {"ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER", {{"ATTR_NAME_MARKETING_NAME", ""}}, "Non Tessar Controller"},
      {"ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER",
       {{"ATTR_NAME_MARKETING_NAME", "X1"}},
       "Non Tessar Controller: X1"},
  };
  for (const Case& c : cases) {
    // The expected name doubles as the failure message, since it tells the rows apart.
    EXPECT_EQ(Text(FormatControllerName(Device(c.type, c.attributes), MapperPtr())), c.name) << c.name;
  }
}

TEST(DisplayNamesTest, ControllerNamesThroughTheMapper) {
  const char* controller = "ATTR_VALUE_TYPE_ARRAY_CONTROLLER";
  const std::map<std::string, std::string> q710 = {{"ATTR_NAME_CONTROLLER_NAME", "CODE_Q710"}};
  // Blade slot "0" counts as no blade, so together with slot "0" it gives a plain "Embedded Slot",
  // while blade slot "7" adds "Blade Bay 7". The last two rows end as "Unknown Controller" for
  // different reasons: one code has no translation, the other device has no slot.
  struct Case {
    std::map<std::string, std::string> attributes;
    std::string name;
  } cases[] = {
      {With(q710, {{"ATTR_NAME_SLOT", "3"}}), "Tessar Q710 in Slot 3"},
      {With(q710, {{"ATTR_NAME_SLOT", "ATTR_VALUE_SLOT_UNKNOWN"}}), "Tessar Q710 in Unknown Slot"},
      {With(q710, {{"ATTR_NAME_SLOT", "0"}, {"ATTR_NAME_BLADE_SLOT", "0"}}), "Tessar Q710 in Embedded Slot"},
      {With(q710, {{"ATTR_NAME_SLOT", "0"}, {"ATTR_NAME_BLADE_SLOT", "7"}}),
       "Tessar Q710 in Blade Bay 7 : Embedded Slot"},
      {With(q710, {{"ATTR_NAME_SLOT", "2"}, {"ATTR_NAME_BLADE_SLOT", "7"}}),
       "Tessar Q710 in Blade Bay 7 : Slot 2"},
      {With(With(q710, {{"ATTR_NAME_SLOT", "2"}}), kLocation), "Tessar Q710 in Slot 2 (1,2,3,4,5)"},
      {{{"ATTR_NAME_CONTROLLER_NAME", "CODE_UNKNOWN"}, {"ATTR_NAME_SLOT", "3"}}, "Unknown Controller"},
      {q710, "Unknown Controller"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(FormatControllerName(Device(controller, c.attributes), Mapper())), c.name) << c.name;
  }
  // This type needs neither a controller code nor a slot, so an empty attribute map still gives a
  // name instead of "Unknown Controller".
  EXPECT_EQ(Text(FormatControllerName(Device("ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER", {}), Mapper())),
            "Non Tessar Controller");
  EXPECT_EQ(
      Text(FormatControllerName(
          Device("ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER", {{"ATTR_NAME_MARKETING_NAME", "X1"}}), Mapper())),
      "Non Tessar Controller: X1");
}

TEST(DisplayNamesTest, TheNamedControllerIsFoundUpAndDownTheTree) {
  Script::Reset();
  DevicePtr root = Root::Make();
  // A drive behind a local controller names that controller.
  DevicePtr local = Device("ATTR_VALUE_TYPE_ARRAY_CONTROLLER",
                           {{"ATTR_NAME_CONTROLLER_NAME", "CODE_Q710"}, {"ATTR_NAME_SLOT", "3"}});
  root->AddDevice(local);
  DevicePtr array = Device("ATTR_VALUE_TYPE_ARRAY", {});
  local->AddDevice(array);
  DevicePtr drive = Device("ATTR_VALUE_TYPE_PHYSICAL_DRIVE", {}, true);
  array->AddDevice(drive);
  // Neither the array nor the drive carries a controller name, so the search climbs two levels.
  // Comparing raw pointers demands the very same device, not merely an equal one.
  EXPECT_EQ(ResolveNamedController(drive).Get(), local.Get());
  EXPECT_EQ(Text(FormatControllerName(drive, Mapper())), "Tessar Q710 in Slot 3");

  // In a box: the storage system's name and the box name, no slot.
  ChildSpec box;
  box.key = "S";
  box.type = "ATTR_VALUE_TYPE_STORAGE_SYSTEM";
  box.attributes = {{"ATTR_NAME_BOX_NAME", "Box 1"}, {"ATTR_NAME_STORAGE_SYSTEM_NAME", "SS_NAME"}};
  DevicePtr storage = MakeChild(box);
  root->AddDevice(storage);
  DevicePtr inside = Device("ATTR_VALUE_TYPE_ARRAY_CONTROLLER",
                            {{"ATTR_NAME_CONTROLLER_NAME", "CODE_Q710"}, {"ATTR_NAME_SLOT", "3"}});
  storage->AddDevice(inside);
  // From a storage system the search goes down instead, to the controller below it.
  EXPECT_EQ(ResolveNamedController(storage).Get(), inside.Get());
  // "SS_NAME" goes through the mapper and becomes "Tessar Box", while "Box 1" is inserted as it
  // stands.
  EXPECT_EQ(Text(FormatControllerName(storage, Mapper())), "Tessar Box in Box 1");
  EXPECT_EQ(Text(FormatControllerName(inside, Mapper())), "Tessar Box in Box 1");

  // Without a translation of the storage system's name nothing is named.
  storage->SetAttribute(Core::Attribute("ATTR_NAME_STORAGE_SYSTEM_NAME", "SS_OTHER"));
  // The changed attribute takes effect on the next call. The controller still has a translatable
  // code and a slot, but they are no fallback once it sits in a box.
  EXPECT_EQ(Text(FormatControllerName(inside, Mapper())), "Unknown Controller");

  // A box without a controller below it names nothing.
  ChildSpec empty = box;
  // The copy keeps the type and attributes of the first box, so what differs is the key and the
  // lack of a controller below it.
  empty.key = "E";
  DevicePtr emptyBox = MakeChild(empty);
  root->AddDevice(emptyBox);
  EXPECT_EQ(ResolveNamedController(emptyBox).Get(), nullptr);
  EXPECT_EQ(Text(FormatControllerName(emptyBox, Mapper())), "Unknown Controller");
  static_cast<Root*>(root.Get())->ReleaseSelf();
}

TEST(DisplayNamesTest, AttributeValueTexts) {
  // The attribute name picks the rule, and for total blocks the device type matters too. Bus "0"
  // reads "1" because such numbers are shown counted from one; "x" is no number, counts as 0 and
  // also reads "1". Blocks are 512 bytes: 36000 are 17.58 MiB, shown as 18, and 35000 are 17.09
  // MiB, shown as 17. A box name is shown raw even when it equals a translatable key.
  struct Case {
    const char* name;
    const char* value;
    const char* type;
    std::string withMapper;
    std::string withoutMapper;
  } cases[] = {
      {"ATTR_NAME_BUS", "0", "", "1", "1"},
      {"ATTR_NAME_DRIVE_NUMBER", "x", "", "1", "1"},
      {"ATTR_NAME_BOX_NAME", "ATTR_VALUE_STATUS_OK", "", "ATTR_VALUE_STATUS_OK", "ATTR_VALUE_STATUS_OK"},
      {"ATTR_NAME_FREE_BLOCKS", "20000", "ATTR_VALUE_TYPE_ARRAY", "0 MiB", "0 MiB"},
      {"ATTR_NAME_FREE_BLOCKS", "36000", "ATTR_VALUE_TYPE_ARRAY", "18 MiB", "18 MiB"},
      {"ATTR_NAME_FREE_BLOCKS", "35000", "ATTR_VALUE_TYPE_ARRAY", "17 MiB", "17 MiB"},
      // An array's free space reads as every other size does.
      {"ATTR_NAME_FREE_BLOCKS", "3145728", "ATTR_VALUE_TYPE_ARRAY", "1.5 GiB", "1.5 GiB"},
      {"ATTR_NAME_FREE_BLOCKS", "20000", "ATTR_VALUE_TYPE_LOGICAL_DRIVE", "0 MiB", "0 MiB"},
      // A physical drive's total blocks are its marketing size, the size
      // it is sold as, decimal and named so.
      {"ATTR_NAME_TOTAL_BLOCKS", "286749488", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE", "146 GB", "146 GB"},
      {"ATTR_NAME_TOTAL_BLOCKS", "3907029168", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE", "2 TB", "2 TB"},
      {"ATTR_NAME_TOTAL_BLOCKS", "1758174768", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE", "900.1 GB", "900.1 GB"},
      {"ATTR_NAME_USEABLE_BLOCKS", "42949672960", "", "20 TiB", "20 TiB"},
      {"ATTR_NAME_TOTAL_BLOCKS", "286749488", "ATTR_VALUE_TYPE_LOGICAL_DRIVE", "286749488", "286749488"},
      {"ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE_EXTENDED", "12.5", "", "12.50%", "12.50%"},
      {"ATTR_NAME_REBUILD_PERCENT_COMPLETE", "45", "", "45%", "45%"},
      {"ATTR_NAME_MNP_DELAY", "0", "", "Disabled", "Disabled"},
      {"ATTR_NAME_MNP_DELAY", "5", "", "5 min", "5 min"},
      {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK", "", "OK", "ATTR_VALUE_STATUS_OK"},
      {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_UNMAPPED", "", "ATTR_VALUE_STATUS_UNMAPPED",
       "ATTR_VALUE_STATUS_UNMAPPED"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(FormatAttributeValue(c.name, c.value, c.type, Mapper())), c.withMapper)
        << c.name << " " << c.value;
    // The same row without a mapper: sizes and "Disabled" keep their English words, and a status
    // falls back to its raw key.
    EXPECT_EQ(Text(FormatAttributeValue(c.name, c.value, c.type, MapperPtr())), c.withoutMapper)
        << c.name << " " << c.value;
  }
  // The capacity rows agree with the capacity formatter.
  EXPECT_EQ(Text(FormatAttributeValue("ATTR_NAME_USEABLE_BLOCKS", "4194304", "", MapperPtr())),
            Text(FormatCapacity(uint64_t(4194304))));
  // 2048 blocks of 512 bytes are 1 MiB, so the cache size is read as blocks, not bytes.
  EXPECT_EQ(Text(FormatAttributeValue("ATTR_NAME_CACHE_SIZE_TOTAL", "2048", "", MapperPtr())),
            Text(FormatCapacityFromUnits(2048.0, CapacityUnit::Blocks)));
}

// Sizes and shares in a language that writes a decimal comma and its own
// unit words; a language without such rows keeps the point and the words.
TEST(DisplayNamesTest, NumbersFollowTheLanguage) {
  const MapperPtr french(new FakeMapper({{"LANG_DECIMAL_SEPARATOR", ","},
                                         {"STR_KB", "Kio"},
                                         {"STR_MB", "Mio"},
                                         {"STR_GB", "Gio"},
                                         {"STR_TB", "Tio"}}));
  // 286749488 blocks are 146815737856 bytes, or 136.73 GiB, shown as "136,7 Gio". The row with
  // 4294967296 blocks is 2 to the power of 32, a count that would wrap to 0 in 32 bits. As a
  // drive's total, 286749489 reads "146,8 GB", while one block less reads "146 GB" in the table
  // above.
  const struct {
    const char* name;
    const char* value;
    const char* type;
    std::string shown;
  } cases[] = {
      {"ATTR_NAME_USEABLE_BLOCKS", "286749488", "", "136,7 Gio"},
      {"ATTR_NAME_USEABLE_BLOCKS", "32640", "", "16 Mio"},
      {"ATTR_NAME_USEABLE_BLOCKS", "3221225472", "", "1,5 Tio"},
      {"ATTR_NAME_USEABLE_BLOCKS", "4294967296", "", "2 Tio"},
      {"ATTR_NAME_STRIPE_SIZE", "512", "", "256 Kio"},
      // A marketing size keeps the decimal words printed on the drive, with
      // the language's decimal mark.
      {"ATTR_NAME_TOTAL_BLOCKS", "286749489", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE", "146,8 GB"},
      {"ATTR_NAME_TOTAL_BLOCKS", "2042808", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE", "1,05 GB"},
      {"ATTR_NAME_FREE_BLOCKS", "36000", "ATTR_VALUE_TYPE_ARRAY", "18 Mio"},
      {"ATTR_NAME_FREE_BLOCKS", "3145728", "ATTR_VALUE_TYPE_LOGICAL_DRIVE", "1,5 Gio"},
      {"ATTR_NAME_CACHE_SIZE_TOTAL", "2048", "", "1 Mio"},
      {"ATTR_NAME_CACHE_SIZE_TOTAL", "1024", "", "512 Kio"},
      {"ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE_EXTENDED", "12.5", "", "12,50%"},
      {"ATTR_NAME_REBUILD_PERCENT_COMPLETE", "45", "", "45%"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Text(FormatAttributeValue(c.name, c.value, c.type, french)), c.shown)
        << c.name << " " << c.value;
  }
  // This mapper has no row for the decimal mark or for "STR_GB" and hands those keys back, so the
  // formatter must take an echoed key as missing instead of printing it.
  EXPECT_EQ(Text(FormatAttributeValue("ATTR_NAME_USEABLE_BLOCKS", "286749488", "", Mapper())), "136.7 GiB");
  EXPECT_EQ(Text(FormatAttributeValue("ATTR_NAME_USEABLE_BLOCKS", "286749488", "", MapperPtr())),
            "136.7 GiB");
}

TEST(DisplayNamesTest, MapperArgumentsReplaceTheirMarkers) {
  // The digit after the bracket picks the argument, counted from 0, and the letters up to the
  // closing bracket are ignored. "<x>" has no digit and "<2 unclosed" no closing bracket, so both
  // stay as text.
  FakeMapper mapper(std::map<std::string, std::string>{{"K", "<0a> and <1b>, <x> stays, <9z> <2 unclosed"}});
  // "Z" is the tenth argument and fills "<9z>". "C" would belong to marker 2, which is not closed,
  // so it appears nowhere.
  EXPECT_EQ(Text(mapper.MapStringWithArguments("K", "A", "B", "C", "", "", "", "", "", "", "Z")),
            "A and B, <x> stays, Z <2 unclosed");
  EXPECT_EQ(Text(mapper.MapStringWithArguments("NO_ENTRY", "A")), "NO_ENTRY");
}
