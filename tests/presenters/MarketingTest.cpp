// The presentation reads' rules: marketed sizes (table, formula and the clamp
// at the top of the range), array letters, location hints and marketing
// names, and the tables' agreement with the code names and model names the
// rest of the system uses.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>

#include "presenters/operations/MarketingBlocks.h"
#include "presenters/operations/MarketingNames.h"
#include "presenters/operations/PresentationOperations.h"
#include "strings/LanguageRegistry.h"
#include "tables/VendorTables.h"
#include "tests/presenters/support/PresenterBench.h"

using namespace PresenterTest;

namespace {

// Takes the block count as text and hands the result back as std::string, so that a failing
// EXPECT_EQ prints both sizes and compares their characters.
std::string Marketed(const std::string& blocks) { return MarketingBlocksOf(blocks.c_str()).CStr(); }

TEST(MarketingBlocks, TableRowsAndFormula) {
  struct Case {
    const char* blocks;
    const char* marketed;
  };
  // The rows marked as table have keys of their own; the others go through the formula. The bytes
  // (blocks x 512) are expressed in decimal units with one decimal kept, that figure is read as
  // binary units and turned back into blocks, and the count moves to the next multiple of 10. For
  // 0143374738 this is 73.4 x 2097152 = 153930956.8, so 153930960. The leading zero matters
  // because keys are matched as text: without it the table gives 150994948. Zero, negative and
  // unreadable counts all end at 10.
  const Case cases[] = {
      {"143374738", "150994948"},    // table
      {"286749488", "306184198"},    // table
      {"1953525168", "2147483648"},  // table
      {"1000000", "1048580"},        // 512 MB: 1024 x 1024, then the next multiple of 10
      {"0", "10"},
      {"1", "10"},
      {"2", "10"},
      {"none", "10"},
      {"0143374738", "153930960"},   // not a key: 73.4 GB by the formula
      {"1758174768", "1887646520"},  // 900.18 GB kept as 900.1: cut, not rounded
      {"-5", "10"},
  };
  for (const Case& c : cases) EXPECT_EQ(Marketed(c.blocks), c.marketed) << c.blocks;
  // Every table key gives its own row, the first of a key.
  for (const MarketingBlocksRow& row : kMarketingBlocksRows)
    EXPECT_EQ(Marketed(row.totalBlocks), row.marketedBlocks);
}

TEST(MarketingBlocks, CountsBeyondTheRangeAreClamped) {
  // A double outside the range of uint64_t has no defined conversion to it, so the limits must be
  // tested before the cast. NaN needs its own care, since every ordered comparison with it is
  // false. The largest uint64_t is not representable as a double and rounds up to 2^64, which is
  // why exactly 2^64 is tried: a plain "greater than" against the converted maximum would let it
  // through.
  const uint64_t largest = std::numeric_limits<uint64_t>::max();
  EXPECT_EQ(ClampToUInt64(-1.0), 0u);
  EXPECT_EQ(ClampToUInt64(std::numeric_limits<double>::quiet_NaN()), 0u);
  // Inside the range the fraction is dropped, not rounded.
  EXPECT_EQ(ClampToUInt64(12.9), 12u);
  EXPECT_EQ(ClampToUInt64(18446744073709551616.0), largest);
  EXPECT_EQ(ClampToUInt64(1e30), largest);
  EXPECT_EQ(ClampToUInt64(std::numeric_limits<double>::infinity()), largest);
  // Sizes whose count passes the 64-bit range, and one that is infinite as a
  // double, end at the largest multiple of 10.
  EXPECT_EQ(Marketed("40000000000000000000"), "18446744073709551610");
  // 1e400 exceeds what a double can hold, so it stands for infinity here. Stepping up from the
  // clamped maximum to the next multiple of 10 would wrap around 64 bits, hence the end at ...610
  // instead of ...620.
  EXPECT_EQ(Marketed("1e400"), "18446744073709551610");
  // The negative counterpart is clamped to zero and then takes the same path as a count of 0.
  EXPECT_EQ(Marketed("-1e400"), "10");
}

TEST(MarketingBlocks, DriveWithoutTotalBlocksGetsNothing) {
  // A missing attribute gives an empty text, unlike an unreadable one, which the formula turns
  // into 10. Callers can therefore tell "no size known" from a tiny size.
  EXPECT_EQ(GetMarketingBlocks(Add(DevicePtr(), Key("d"), "ATTR_VALUE_TYPE_PHYSICAL_DRIVE")), "");
  EXPECT_EQ(GetMarketingBlocks(Add(DevicePtr(), Key("d"), "ATTR_VALUE_TYPE_PHYSICAL_DRIVE",
                                   {{"ATTR_NAME_TOTAL_BLOCKS", "143374738"}})),
            "150994948");
}

TEST(PresentationRules, ArrayLettersAreBijectiveBase26) {
  // There is no zero digit, so each step to the left divides by 26 and subtracts 1. For 702: 702 %
  // 26 = 0 gives A, 702 / 26 - 1 = 26 gives A again, and 26 / 26 - 1 = 0 gives the last A. The
  // cases sit on both sides of each change of length (26, 702, 18278) and at the top of uint16_t,
  // which needs four letters.
  const std::pair<uint16_t, const char*> cases[] = {
      {0, "A"},   {1, "B"},    {25, "Z"},    {26, "AA"},     {27, "AB"},      {51, "AZ"},
      {52, "BA"}, {701, "ZZ"}, {702, "AAA"}, {18277, "ZZZ"}, {18278, "AAAA"}, {65535, "CRXP"}};
  for (const auto& [number, label] : cases) EXPECT_EQ(ArrayLabelOf(number), label) << number;
}

TEST(PresentationRules, LocationHintNeedsBoxZeroBelowTheNamedController) {
  struct Case {
    const char* controllerName;  // null: no array controller above the drive
    const char* box;
    const char* bay;
    const char* hint;
  };
  // A hint needs the named controller, box 0 and bay 6 or 7 together; each later row breaks one of
  // these. Box and bay are compared as text, so "00" and " 6" do not count as 0 and 6.
  const Case cases[] = {
      {"ATTR_VALUE_CONTROLLER_NAME_PETTREL", "0", "6", "ATTR_VALUE_LOCATION_HINT_FARTHEST_FROM_MEMORY"},
      {"ATTR_VALUE_CONTROLLER_NAME_PETTREL", "0", "7", "ATTR_VALUE_LOCATION_HINT_CLOSEST_TO_MEMORY"},
      {"ATTR_VALUE_CONTROLLER_NAME_PETTREL", "0", "5", "ATTR_VALUE_LOCATION_HINT_NONE"},
      {"ATTR_VALUE_CONTROLLER_NAME_PETTREL", "1", "6", "ATTR_VALUE_LOCATION_HINT_NONE"},
      {"ATTR_VALUE_CONTROLLER_NAME_PETTREL", "00", "6", "ATTR_VALUE_LOCATION_HINT_NONE"},
      {"ATTR_VALUE_CONTROLLER_NAME_PETTREL", "0", " 6", "ATTR_VALUE_LOCATION_HINT_NONE"},
      {"ATTR_VALUE_CONTROLLER_NAME_PENRITH", "0", "6", "ATTR_VALUE_LOCATION_HINT_NONE"},
      {nullptr, "0", "6", "ATTR_VALUE_LOCATION_HINT_NONE"},
  };
  for (const Case& c : cases) {
    DevicePtr top;
    if (c.controllerName != nullptr) {
      top = Add(DevicePtr(), Key("ac"), "ATTR_VALUE_TYPE_ARRAY_CONTROLLER",
                {{"ATTR_NAME_CONTROLLER_NAME", c.controllerName}});
    } else {
      // The storage system carries the very controller name that would give a hint. The row thus
      // shows that the type of the device above counts, and not just the attribute found on it.
      top = Add(DevicePtr(), Key("ss"), "ATTR_VALUE_TYPE_STORAGE_SYSTEM",
                {{"ATTR_NAME_CONTROLLER_NAME", "ATTR_VALUE_CONTROLLER_NAME_PETTREL"}});
    }
    // The enclosure and the cage stand between drive and controller, so the controller has to be
    // found by climbing past both of them.
    const DevicePtr cage =
        Add(Add(top, "e", "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE"), "c", "ATTR_VALUE_TYPE_DRIVE_CAGE");
    const DevicePtr drive = Add(cage, "d", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE",
                                {{"ATTR_NAME_BOX", c.box}, {"ATTR_NAME_BAY", c.bay}});
    EXPECT_EQ(GetLocationHint(drive), c.hint);
  }
}

TEST(MarketingNames, ControllersAdaptersSystemsAndProcessors) {
  // Four ways to a name: a remote controller with a row of its own, a remote one whose name has no
  // row and falls back to the remote default, one with neither location nor name, which gets the
  // general default, and a failed controller, which is still looked up by its name.
  const DevicePtr remoteKnown = Add(DevicePtr(), Key("ac"), "ATTR_VALUE_TYPE_ARRAY_CONTROLLER",
                                    {{"ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_REMOTE"},
                                     {"ATTR_NAME_CONTROLLER_NAME", "ATTR_VALUE_CONTROLLER_NAME_KESTREL"}});
  const DevicePtr remoteUnknown = Add(DevicePtr(), Key("ac"), "ATTR_VALUE_TYPE_ARRAY_CONTROLLER",
                                      {{"ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_REMOTE"},
                                       {"ATTR_NAME_CONTROLLER_NAME", "ATTR_VALUE_CONTROLLER_NAME_NOBODY"}});
  const DevicePtr local = Add(DevicePtr(), Key("ac"), "ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
  const DevicePtr failed = Add(DevicePtr(), Key("fc"), "ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER",
                               {{"ATTR_NAME_CONTROLLER_NAME", "ATTR_VALUE_CONTROLLER_NAME_PENRITH"}});
  EXPECT_EQ(GetControllerMarketingName(remoteKnown), "Kestrel");
  EXPECT_EQ(GetControllerMarketingName(remoteUnknown), "Kelpie");
  EXPECT_EQ(GetControllerMarketingName(local), "Tessar");
  EXPECT_EQ(GetControllerMarketingName(failed), "Tessar N850");

  // A known subsystem id wins over the description. With an unknown id the description is used as
  // it stands, and with neither attribute a fixed text remains.
  EXPECT_EQ(GetAdapterMarketingName(Add(
                DevicePtr(), Key("h"), "ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER",
                {{"ATTR_NAME_SUBSYSTEM_ID", "2052983296"}, {"ATTR_NAME_CONTROLLER_DESCRIPTION", "ignored"}})),
            "Tessar H210 Host Bus Adapter");
  EXPECT_EQ(GetAdapterMarketingName(Add(DevicePtr(), Key("h"), "ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER",
                                        {{"ATTR_NAME_SUBSYSTEM_ID", "287454020"},
                                         {"ATTR_NAME_CONTROLLER_DESCRIPTION", "Other RAID controller"}})),
            "Other RAID controller");
  EXPECT_EQ(GetAdapterMarketingName(Add(DevicePtr(), Key("h"), "ATTR_VALUE_TYPE_HBA")), "Host Bus Adapter");

  EXPECT_EQ(GetStorageSystemMarketingName(Add(DevicePtr(), Key("s"), "ATTR_VALUE_TYPE_STORAGE_SYSTEM")),
            "Kelpie");
  EXPECT_EQ(GetStorageSystemMarketingName(
                Add(DevicePtr(), Key("s"), "ATTR_VALUE_TYPE_STORAGE_SYSTEM",
                    {{"ATTR_NAME_STORAGE_SYSTEM_NAME", "ATTR_VALUE_STORAGE_SYSTEM_NAME_KESTREL"}})),
            "Kestrel Storage System");

  EXPECT_EQ(GetSEPMarketingName(Add(DevicePtr(), Key("p"), "ATTR_VALUE_TYPE_SEP")), "SEP");
  // The key is padded with blanks to 16 characters ("BASTRION 12LFF" is 14, plus 2), and the match
  // is exact.
  EXPECT_EQ(GetSEPMarketingName(Add(DevicePtr(), Key("p"), "ATTR_VALUE_TYPE_SEP",
                                    {{"ATTR_NAME_PRODUCT_ID", "BASTRION 12LFF  "}})),
            "BASTRION 12 LFF DRIVE CAGE");
  // Without its trailing blanks a product id matches no row.
  EXPECT_EQ(GetSEPMarketingName(Add(DevicePtr(), Key("p"), "ATTR_VALUE_TYPE_SEP",
                                    {{"ATTR_NAME_PRODUCT_ID", "BASTRION 12LFF"}})),
            "SEP");
}

TEST(MarketingNames, EnclosuresByProductIdThenByFamily) {
  struct Case {
    const char* productId;  // null: none
    const char* name;
  };
  // The lookup goes from the exact product id to the id of its family and then to the default. A
  // model row must win over its family, or the 2600 would lose its more precise name.
  const Case cases[] = {
      {nullptr, "Storage Enclosure"},
      {"VT BAYMOD 2600  ", "BAYMOD 2600 DISK ENCLOSURE"},  // its own row
      {"VT BAYMOD 2800  ", "BAYMOD Disk Enclosure"},       // through its family
      {"VT SASBOX 6G LFF", "SASBOX SAS Enclosure"},
      {"NOBODY BOX      ", "Storage Enclosure"},
  };
  for (const Case& c : cases) {
    const DevicePtr enclosure = Add(DevicePtr(), Key("e"), "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE");
    // The null case leaves the attribute off the enclosure altogether, which is not the same as
    // setting it to an empty text.
    if (c.productId != nullptr) Set(enclosure, "ATTR_NAME_PRODUCT_ID", c.productId);
    EXPECT_EQ(GetEnclosureMarketingName(enclosure), c.name);
  }
}

TEST(MarketingNames, BoardFoldingDependsOnTheControllingDevice) {
  struct Case {
    const char* family;  // private firmware family of the controller; null: none
    const char* controllerName;
    const char* productId;
    std::string folded;
  };
  // The first two rows fold by prefix: TI to the internal family, TX to the external one. The next
  // two change only the controller's name or only its firmware family, and the id comes back
  // untouched, so both conditions are needed.
  const Case cases[] = {
      {"ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_KELPIE_PYREWICK", "ATTR_VALUE_CONTROLLER_NAME_KESTREL",
       "TI 12G BOARD    ", kInternalBoardFamilyId},
      {"ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_KELPIE_PYREWICK", "ATTR_VALUE_CONTROLLER_NAME_KESTREL",
       "TX 12G BOARD    ", kExternalBoardFamilyId},
      {"ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_KELPIE_PYREWICK", "ATTR_VALUE_CONTROLLER_NAME_TALLIS_SAS",
       "TI 12G BOARD    ", "TI 12G BOARD    "},
      {"ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_KELPIE", "ATTR_VALUE_CONTROLLER_NAME_KESTREL",
       "TI 12G BOARD    ", "TI 12G BOARD    "},
      // A prefixed id is not looked up in the list; an unprefixed one is.
      {nullptr, "ATTR_VALUE_CONTROLLER_NAME_KESTREL", "TALLIS EXP 12G  ", kExternalBoardFamilyId},
      {nullptr, "ATTR_VALUE_CONTROLLER_NAME_KESTREL", "TI", "TI"},
  };
  for (const Case& c : cases) {
    const DevicePtr controller = Add(DevicePtr(), Key("ac"), "ATTR_VALUE_TYPE_ARRAY_CONTROLLER",
                                     {{"ATTR_NAME_CONTROLLER_NAME", c.controllerName}});
    // The family is set as a private attribute, so the folding has to read it from there and not
    // from the public ones.
    if (c.family != nullptr) SetPrivate(controller, "ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY", c.family);
    const DevicePtr sep = Add(Add(controller, "e", "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE"), "p",
                              "ATTR_VALUE_TYPE_SEP", {{"ATTR_NAME_PRODUCT_ID", c.productId}});
    EXPECT_EQ(ZavoTest::Bytes(GetEnclosureProductInfo(sep)), c.folded) << c.productId;
  }
  // With no product id, and no controller above either, the result is empty.
  EXPECT_EQ(ZavoTest::Bytes(GetEnclosureProductInfo(Add(DevicePtr(), Key("p"), "ATTR_VALUE_TYPE_SEP"))), "");
}

std::string EnglishText(const char* key) {
  // A key without an entry gives an empty text, so a missing catalogue row shows as a failed
  // comparison and not as a null access.
  const StringEntry* row = FindStringEntry(LanguageTable(LanguageRegistry[0], 2), key);
  return row != nullptr ? row->text : "";
}

TEST(MarketingNames, TablesAgreeWithCodeNamesModelNamesAndFamilies) {
  // Every code name discovery can set has a row named as the catalogue names it.
  std::set<std::string> controllerKeys;
  for (const MarketingNameRow& row : kControllerMarketingNames) {
    // insert reports false for a key already present, so this also checks that no controller key
    // occurs twice.
    EXPECT_TRUE(controllerKeys.insert(row.key).second) << row.key;
    EXPECT_EQ(EnglishText(row.key), row.name) << row.key;
  }
  for (const VendorTables::ControllerModelRow& model : VendorTables::kControllerModelRows) {
    // The check runs one way: each model needs a named row, while a row without a model is
    // allowed.
    EXPECT_TRUE(controllerKeys.count(model.codeName)) << model.codeName;
  }
  std::set<std::string> systemKeys;
  for (const MarketingNameRow& row : kStorageSystemMarketingNames) {
    systemKeys.insert(row.key);
    EXPECT_EQ(EnglishText(row.key), row.name) << row.key;
  }
  for (const VendorTables::StorageSystemModelRow& model : VendorTables::kStorageSystemModelRows) {
    EXPECT_TRUE(systemKeys.count(model.codeName)) << model.codeName;
  }
  // The maker's enclosure models are named alike as enclosures and processors.
  auto lookup = [](const auto& rows, const char* key) -> std::string {
    // The keys are C strings, so one side is made a std::string; comparing the pointers would
    // compare addresses. The first match wins, and an empty result means that no row was found.
    for (const MarketingNameRow& row : rows) {
      if (std::string(row.key) == key) return row.name;
    }
    return "";
  };
  for (const VendorTables::EnclosureModelRow& model : VendorTables::kEnclosureModelRows) {
    EXPECT_EQ(lookup(kEnclosureMarketingNames, model.productId), model.modelName);
    EXPECT_EQ(lookup(kSEPMarketingNames, model.productId), model.modelName);
  }
  // Adapter keys are subsystem ids of the maker's host bus adapters.
  for (const MarketingNameRow& row : kAdapterMarketingNames) {
    // The keys are decimal text. std::stoul throws on a key that does not start with a number,
    // which also fails the test.
    EXPECT_TRUE(VendorTables::IsHostBusAdapterSubsystemId(static_cast<uint32_t>(std::stoul(row.key))))
        << row.key;
  }
  // Product ids are 16 characters; every family has an enclosure name but
  // the board families, whose boards the processor table names.
  int boardRows = 0;
  for (const ProductFamilyRow& row : kProductFamilies) {
    EXPECT_EQ(std::string(row.productId).size(), 16u);
    EXPECT_EQ(std::string(row.familyId).size(), 16u);
    const bool board = std::string(row.familyId) == kInternalBoardFamilyId ||
                       std::string(row.familyId) == kExternalBoardFamilyId;
    if (board) {
      // The count checked after the loop makes sure that this branch was really taken, and that a
      // board row added to the families is noticed here.
      ++boardRows;
      EXPECT_NE(lookup(kSEPMarketingNames, row.productId), "") << row.productId;
    } else {
      EXPECT_NE(lookup(kEnclosureMarketingNames, row.familyId), "") << row.familyId;
    }
  }
  EXPECT_EQ(boardRows, 3);
  // These boards fold to the internal family with no controller above them, so the result comes
  // from the list of product ids and not from the controller's conditions.
  for (const char* board : VendorTables::kEnclosureBoardProductIds) {
    EXPECT_EQ(GetEnclosureProductInfo(
                  Add(DevicePtr(), Key("p"), "ATTR_VALUE_TYPE_SEP", {{"ATTR_NAME_PRODUCT_ID", board}})),
              kInternalBoardFamilyId);
  }
}

}  // namespace
