// The registration lists and the enabling lists as tables: what each list
// catalogues, for which device types, what the catalogue holds after the
// registries are filled, and the order in which the enabling lists put the
// operations of each class. Nothing is enabled in this process.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "commands/ScsiStatus.h"
#include "core/DeviceOperation.h"
#include "core/EventSource.h"
#include "core/OperationTables.h"
#include "registry/DiagnosticCatalogue.h"
#include "registry/DiscoveryCatalogue.h"
#include "registry/EnableLists.h"
#include "registry/PresentationCatalogue.h"
#include "registry/Startup.h"
#include "registry/WriteCatalogue.h"
#include "schema/Array.h"
#include "schema/ArrayController.h"
#include "schema/DezOraz.h"
#include "schema/DiskExtent.h"
#include "schema/DriveCage.h"
#include "schema/DriveGroup.h"
#include "schema/ExternalArrayController.h"
#include "schema/FailedArrayController.h"
#include "schema/HostBusAdapter.h"
#include "schema/Initiator.h"
#include "schema/LogicalDrive.h"
#include "schema/NonTessarDevices.h"
#include "schema/PairedController.h"
#include "schema/Phy.h"
#include "schema/PhysicalDrive.h"
#include "schema/RemoteVolume.h"
#include "schema/SEP.h"
#include "schema/StorageEnclosure.h"
#include "schema/StorageSystem.h"
#include "schema/TapeDrive.h"
#include "tests/registry/support/Catalogue.h"

namespace {

using RegistryTest::Pair;
using RegistryTest::PairsOf;

// The four kinds are copied into int32_t constants so the expected table below can hold kind and
// pass flags in one std::pair<int32_t, int32_t> and compare them directly with what Type() and
// PassFlags() return.
constexpr int32_t kRead = Core::DeviceOperation::TYPE_READ;
constexpr int32_t kWrite = Core::DeviceOperation::TYPE_WRITE;
constexpr int32_t kDiscover = Core::DeviceOperation::TYPE_DISCOVER;
constexpr int32_t kAssociation = Core::DeviceOperation::TYPE_ASSOCIATION;

// The fixture holds no members of its own: the tests share the process-wide registries, so what
// one test registers stays there for the tests that run after it.
class CatalogueTest : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite, and each test reads the tables this call fills.
  // No test here enables a pair afterwards, and the check that each registered class list has size
  // 0 depends on that, in whatever order the tests run.
  static void SetUpTestSuite() { InitialiseRegistries(false); }
};

// Takes the type without its prefix: Type("SEP") gives "ATTR_VALUE_TYPE_SEP", the spelling used in
// the lists' rows. The suffix must not be null, since it is appended to a std::string.
std::string Type(const char* suffix) { return std::string("ATTR_VALUE_TYPE_") + suffix; }

// A type gets an entry only when some pair names it, starting from zero at its first pair.
// Comparing the result with a literal map therefore fails on a wrong count, on a missing type and
// on a type nobody expected.
std::map<std::string, unsigned> PairsPerType(const std::vector<Pair>& pairs) {
  std::map<std::string, unsigned> counts;
  for (const Pair& pair : pairs) ++counts[pair.type];
  return counts;
}

// Repeats of a name under several device types collapse into one, so the size is the number of
// distinct operations: the 91 write pairs give 66 names.
std::set<std::string> Names(const std::vector<Pair>& pairs) {
  std::set<std::string> names;
  for (const Pair& pair : pairs) names.insert(pair.operation);
  return names;
}

// The kind and pass flags of every operation class of the discovery list.
TEST_F(CatalogueTest, DiscoveryRowsMakeTheOperationsTheyName) {
  // Each value is the kind first, then the pass flags. The key is the operation name alone, so
  // rows that list one operation for several device types are all held to the same entry.
  const std::map<std::string, std::pair<int32_t, int32_t>> expected = {
      {"OPERATION_ASSOCIATION_ARRAY_CONTROLLER_HOST_BUS_ADAPTER", {kAssociation, 7}},
      {"OPERATION_ASSOCIATION_ARRAY_CONTROLLER_LOGICAL_DRIVE", {kAssociation, 7}},
      {"OPERATION_ASSOCIATION_ARRAY_CONTROLLER_PHYSICAL_DRIVE", {kAssociation, 7}},
      {"OPERATION_DISCOVER_DISK_EXTENTS", {kDiscover, 7}},
      {"OPERATION_ASSOCIATION_LOGICAL_DRIVE_INITIATOR", {kAssociation, 7}},
      {"OPERATION_DISCOVER_ARRAY_CONTROLLERS", {kDiscover, 7}},
      {"OPERATION_DISCOVER_FAILED_ARRAY_CONTROLLERS", {kDiscover, 7}},
      {"OPERATION_DISCOVER_NON_TESSAR_CONTROLLERS", {kDiscover, 7}},
      {"OPERATION_DISCOVER_HOST_BUS_ADAPTERS", {kDiscover, 7}},
      {"OPERATION_WRITE_ALLOWED_CONTROLLER_DISCOVERY", {kWrite, 7}},
      {"OPERATION_WRITE_BUS_RESCAN_TYPE", {kWrite, 7}},
      {"OPERATION_WRITE_SET_CAPABILITY_MASK", {kWrite, 7}},
      {"OPERATION_ASSOCIATION_STORAGE_SYSTEM_INITIATOR", {kAssociation, 7}},
      {"OPERATION_DISCOVER_INITIATORS", {kDiscover, 7}},
      {"OPERATION_ASSOCIATION_ARRAY_PHYSICAL_DRIVE", {kAssociation, 7}},
      {"OPERATION_DISCOVER_LOGICAL_DRIVES", {kDiscover, 7}},
      {"OPERATION_READ_ARRAY_INFO", {kRead, 15}},
      {"OPERATION_DISCOVER_REMOTE_VOLUMES", {kDiscover, 7}},
      {"OPERATION_DISCOVER_ARRAYS", {kDiscover, 7}},
      {"OPERATION_DISCOVER_EXPANDERS", {kDiscover, 7}},
      {"OPERATION_DISCOVER_PHYSICAL_DRIVES", {kDiscover, 7}},
      {"OPERATION_DISCOVER_SEPS", {kDiscover, 7}},
      {"OPERATION_DISCOVER_STORAGE_ENCLOSURES", {kDiscover, 7}},
      {"OPERATION_DISCOVER_TAPE_DRIVES", {kDiscover, 7}},
      {"OPERATION_DISCOVER_PAIRED_CONTROLLERS", {kDiscover, 7}},
      {"OPERATION_READ_ARRAY_CONTROLLER_INFO", {kRead, 15}},
      {"OPERATION_READ_BMIC_COMMAND", {kRead, 0}},
      {"OPERATION_WRITE_BMIC_COMMAND", {kWrite, 7}},
      {"OPERATION_WRITE_REENUMERATE", {kWrite, 7}},
      {"OPERATION_READ_ARRAY_CONTROLLER_BOOTABLE_STATUS", {kRead, 7}},
      {"OPERATION_DISCOVER_EXTERNAL_ARRAY_CONTROLLERS", {kDiscover, 7}},
      {"OPERATION_READ_SCSI_COMMAND", {kRead, 0}},
      {"OPERATION_WRITE_SCSI_COMMAND", {kWrite, 7}},
      {"OPERATION_DISCOVER_NON_TESSAR_PHYSICAL_DRIVES", {kDiscover, 7}},
      {"OPERATION_DISCOVER_PHYS", {kDiscover, 7}},
      {"OPERATION_DISCOVER_MIRROR_GROUPS", {kDiscover, 7}},
      {"OPERATION_DISCOVER_PARITY_GROUPS", {kDiscover, 7}},
      {"OPERATION_READ_EXPAND_REBUILD_INFO", {kRead, 0}},
      {"OPERATION_READ_LOGICAL_DRIVE_INFO", {kRead, 15}},
      {"OPERATION_ASSOCIATION_MIRROR_GROUP_PHYSICAL_DRIVE", {kAssociation, 7}},
      {"OPERATION_DISCOVER_STORAGE_SYSTEMS", {kDiscover, 7}},
      {"OPERATION_ASSOCIATION_PARITY_GROUP_PHYSICAL_DRIVE", {kAssociation, 7}},
      {"OPERATION_READ_PHYSICAL_DRIVE_INFO", {kRead, 7}},
      {"OPERATION_READ_EXTENDED_INFO", {kRead, 7}},
      {"OPERATION_ASSOCIATION_PHYSICAL_DRIVE_PHYSICAL_DRIVE", {kAssociation, 7}},
      {"OPERATION_DISCOVER_DRIVE_CAGES", {kDiscover, 7}},
      {"OPERATION_ASSOCIATION_STORAGE_SYSTEM_PHYSICAL_DRIVE", {kAssociation, 7}},
      {"OPERATION_READ_STORAGE_SYSTEM_INFO", {kRead, 7}},
  };
  // A std::map drops a repeated key without complaint, so this count shows that no name was
  // entered twice above and thereby hid one of its two values.
  ASSERT_EQ(48u, expected.size());
  for (std::size_t i = 0; i < kDiscoveryCatalogueSize; ++i) {
    const CatalogueRow& row = kDiscoveryCatalogue[i];
    // Stops the test rather than going on, because the next step calls through this pointer. Each
    // discovery row must have a creator here, while the catalogue test further down accepts rows
    // of any list without one.
    ASSERT_NE(nullptr, row.newCreator) << row.operationName;
    // The creator made by the row belongs to this loop and is deleted as soon as it has made one
    // operation. The checks after that use only the operation, which must therefore work without
    // its creator.
    DeviceOperationCreatorBase* creator = row.newCreator();
    const Common::shared_ptr<Core::DeviceOperation> made = creator->Create();
    delete creator;
    EXPECT_STREQ(row.operationName, made->Name().CStr()) << "row " << i + 1;
    const auto found = expected.find(row.operationName);
    // The iterator is dereferenced in the next two checks, so a name that is not in the table must
    // end the test here.
    ASSERT_NE(expected.end(), found) << row.operationName;
    EXPECT_EQ(found->second.first, made->Type()) << row.operationName;
    EXPECT_EQ(found->second.second, made->PassFlags()) << row.operationName;
  }
  // The loop showed that each name of the list is in the table, and the table has 48 entries. With
  // 48 distinct names in the list as well, no expected entry can be left without a row.
  EXPECT_EQ(48u, Names(PairsOf(kDiscoveryCatalogue, kDiscoveryCatalogueSize)).size());
}

// Totals, distinct names and counts per type are checked separately because each catches a
// different slip: a row moved to another type keeps the total, and a row with a wrong name keeps
// the counts per type.
TEST_F(CatalogueTest, EachListCataloguesItsPairsPerDeviceType) {
  const std::vector<Pair> discovery = PairsOf(kDiscoveryCatalogue, kDiscoveryCatalogueSize);
  EXPECT_EQ(69u, discovery.size());
  // The parentheses around the map keep the macro from splitting its braces at the commas. The
  // counts add up to the total above: 19 + 11 + 8 + 8 + 6 + 3 + 3 + 3 + 2, and six types with one
  // pair each, make 69.
  EXPECT_EQ((std::map<std::string, unsigned>{{Type("ARRAY_CONTROLLER"), 19},
                                             {Type("STORAGE_SYSTEM"), 11},
                                             {Type("MOD_ROOT"), 8},
                                             {Type("LOGICAL_DRIVE"), 8},
                                             {Type("PHYSICAL_DRIVE"), 6},
                                             {Type("ARRAY"), 3},
                                             {Type("SEP"), 3},
                                             {Type("STORAGE_ENCLOSURE"), 3},
                                             {Type("DRIVE_CAGE"), 2},
                                             {Type("NON_TESSAR_CONTROLLER"), 1},
                                             {Type("EXPANDER"), 1},
                                             {Type("MIRROR_GROUP"), 1},
                                             {Type("PARITY_GROUP"), 1},
                                             {Type("NON_TESSAR_PHYSICAL_DRIVE"), 1},
                                             {Type("HBA"), 1}}),
            PairsPerType(discovery));

  const std::vector<Pair> writes = PairsOf(kWriteCatalogue, kWriteCatalogueSize);
  EXPECT_EQ(91u, writes.size());
  EXPECT_EQ(66u, Names(writes).size());
  // Catalogued for types the operation does not visit; never enabled.
  for (const Pair& odd : std::vector<Pair>{{Type("MOD_ROOT"), "OPERATION_WRITE_SET_BOOT_VOLUME"},
                                           {Type("ARRAY"), "OPERATION_WRITE_ERASE_DRIVE"},
                                           {Type("ARRAY_CONTROLLER"), "OPERATION_WRITE_ERASE_DRIVE"}}) {
    EXPECT_NE(writes.end(), std::find(writes.begin(), writes.end(), odd)) << odd.type << " " << odd.operation;
    // The check before this one finds the pair in the list's rows, this one in the filled
    // catalogue. Both are needed, because a row without a creator is in the list but is not
    // catalogued.
    EXPECT_TRUE(IsOperationCatalogued(odd.type.c_str(), odd.operation.c_str()))
        << odd.type << " " << odd.operation;
  }
  // The literal is signed because std::count_if returns a signed difference. As no pair occurs
  // twice, seven matches mean seven different device types.
  EXPECT_EQ(7, std::count_if(writes.begin(), writes.end(),
                             [](const Pair& p) { return p.operation == "OPERATION_WRITE_DEVICE_BLINK"; }));

  const std::vector<Pair> diagnostics = PairsOf(kDiagnosticCatalogue, kDiagnosticCatalogueSize);
  EXPECT_EQ(25u, diagnostics.size());
  EXPECT_EQ(10u, Names(diagnostics).size());
  // Six types with more than one pair give 16 and nine types with a single pair give 9, which
  // together are the 25 pairs counted above.
  EXPECT_EQ((std::map<std::string, unsigned>{{Type("ARRAY_CONTROLLER"), 5},
                                             {Type("STORAGE_SYSTEM"), 3},
                                             {Type("ARRAY"), 2},
                                             {Type("LOGICAL_DRIVE"), 2},
                                             {Type("PHYSICAL_DRIVE"), 2},
                                             {Type("SEP"), 2},
                                             {Type("NON_TESSAR_CONTROLLER"), 1},
                                             {Type("EXTERNAL_ARRAY_CONTROLLER"), 1},
                                             {Type("DRIVE_CAGE"), 1},
                                             {Type("EXPANDER"), 1},
                                             {Type("STORAGE_ENCLOSURE"), 1},
                                             {Type("NON_TESSAR_PHYSICAL_DRIVE"), 1},
                                             {Type("HBA"), 1},
                                             {Type("INITIATOR"), 1},
                                             {Type("TAPE_DRIVE"), 1}}),
            PairsPerType(diagnostics));
  // Fifteen is also the number of types in the map above, so with no pair repeated each of those
  // types has this read exactly once. The other 10 pairs are shared among the nine remaining
  // names, so just one of those names serves two types.
  EXPECT_EQ(15, std::count_if(diagnostics.begin(), diagnostics.end(), [](const Pair& p) {
              return p.operation == "OPERATION_READ_DEVICE_DIAGNOSTIC_INFO";
            }));
  // The external array controller enters the class table through this list.
  EXPECT_EQ(Type("EXTERNAL_ARRAY_CONTROLLER"), diagnostics[7].type);

  // One pair per type; two names are catalogued for two types each.
  const std::vector<Pair> presentation = PairsOf(kPresentationCatalogue, kPresentationCatalogueSize);
  EXPECT_EQ(10u, presentation.size());
  EXPECT_EQ(8u, Names(presentation).size());
  EXPECT_EQ((std::map<std::string, unsigned>{{Type("ARRAY"), 1},
                                             {Type("ARRAY_CONTROLLER"), 1},
                                             {Type("FAILED_ARRAY_CONTROLLER"), 1},
                                             {Type("HBA"), 1},
                                             {Type("NON_TESSAR_PHYSICAL_DRIVE"), 1},
                                             {Type("PHYSICAL_DRIVE"), 1},
                                             {Type("SEP"), 1},
                                             {Type("STORAGE_SYSTEM"), 1},
                                             {Type("STORAGE_ENCLOSURE"), 1},
                                             {Type("NON_TESSAR_CONTROLLER"), 1}}),
            PairsPerType(presentation));

  // No pair twice, within or across the lists.
  std::set<Pair> all(discovery.begin(), discovery.end());
  // Inserting into a set ignores a pair that is already there, so any repeat leaves the set
  // smaller than the sum of the list sizes, which is 69 + 91 + 25 + 10 = 195.
  all.insert(writes.begin(), writes.end());
  all.insert(diagnostics.begin(), diagnostics.end());
  all.insert(presentation.begin(), presentation.end());
  EXPECT_EQ(discovery.size() + writes.size() + diagnostics.size() + presentation.size(), all.size());
}

// A row is catalogued exactly when its operation class is built, and each
// name has one creator.
TEST_F(CatalogueTest, TheCatalogueHoldsEveryBuiltRowWithOneCreatorPerName) {
  // Collects the names of the rows that have a creator, across the four lists. Rows without one
  // stay out, since nothing is expected of them in the creator table.
  std::set<std::string> built;
  for (const auto& list : {std::make_pair(kDiscoveryCatalogue, kDiscoveryCatalogueSize),
                           std::make_pair(kPresentationCatalogue, kPresentationCatalogueSize),
                           std::make_pair(kWriteCatalogue, kWriteCatalogueSize),
                           std::make_pair(kDiagnosticCatalogue, kDiagnosticCatalogueSize)}) {
    for (std::size_t i = 0; i < list.second; ++i) {
      const CatalogueRow& row = list.first[i];
      // Tested in both directions: a row with a creator must be found, and a row without one must
      // not be. The second half works because no pair stands in two lists, so no other row can
      // have catalogued it.
      EXPECT_EQ(row.newCreator != nullptr, IsOperationCatalogued(row.deviceType, row.operationName))
          << row.deviceType << " " << row.operationName;
      if (row.newCreator == nullptr) continue;
      built.insert(row.operationName);
      // Compares addresses, not contents: the list that the row's own function returns must be the
      // very object the class table gives for the row's type name. A row that joins a type name to
      // the list of another class fails here.
      EXPECT_EQ(row.classList(), FindDeviceClassOperations(row.deviceType)) << row.deviceType;
    }
  }
  const OperationCreatorTable& creators = GetOperationCreatorTable();
  // A multiset keeps repeats, so a name with two creators counts as 2 in the check below, where a
  // plain set would hide the second one.
  std::multiset<std::string> kept;
  for (uint32_t i = 0; i < creators.count; ++i) {
    kept.insert(creators.entries[i].operationName);
    // The creator stays with the table and is not deleted, unlike the ones made from rows in the
    // first test. The operation is a temporary that lives until the comparison is done, which
    // keeps the pointer from CStr() valid for it.
    EXPECT_STREQ(creators.entries[i].operationName, creators.entries[i].creator->Create()->Name().CStr());
  }
  // Goes from the built rows to the table and not back, so creators of names outside the four
  // lists are allowed. The cache settings operation is one that is catalogued through a list of
  // its own.
  for (const std::string& name : built) EXPECT_EQ(1u, kept.count(name)) << name;
  // The second rows of a name add its pair, not a creator.
  EXPECT_TRUE(
      IsOperationCatalogued("ATTR_VALUE_TYPE_PHYSICAL_DRIVE", "OPERATION_READ_PHYSICAL_DRIVE_PRESENTATION"));
  EXPECT_TRUE(IsOperationCatalogued("ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER",
                                    "OPERATION_READ_HOST_BUS_ADAPTER_PRESENTATION"));
}

// Nineteen types; the failed array controller enters the table with its
// presentation read.
TEST_F(CatalogueTest, EveryCataloguedTypeHasItsClassListAndFourClassesNone) {
  // Each type name is matched with the list of the class that should own it, taken straight from
  // the class's registry template and not from the table under test. The pointers are compared by
  // address.
  const std::map<std::string, Core::OperationList*> expected = {
      {Type("MOD_ROOT"), DeviceOperationRegistry<Schema::DezOraz>::GetOperationList()},
      {Type("STORAGE_SYSTEM"), DeviceOperationRegistry<Schema::StorageSystem>::GetOperationList()},
      {Type("ARRAY_CONTROLLER"), DeviceOperationRegistry<Schema::ArrayController>::GetOperationList()},
      {Type("NON_TESSAR_CONTROLLER"),
       DeviceOperationRegistry<Schema::NonTessarController>::GetOperationList()},
      {Type("HBA"), DeviceOperationRegistry<Schema::HostBusAdapter>::GetOperationList()},
      {Type("EXTERNAL_ARRAY_CONTROLLER"),
       DeviceOperationRegistry<Schema::ExternalArrayController>::GetOperationList()},
      {Type("INITIATOR"), DeviceOperationRegistry<Schema::Initiator>::GetOperationList()},
      {Type("ARRAY"), DeviceOperationRegistry<Schema::Array>::GetOperationList()},
      {Type("LOGICAL_DRIVE"), DeviceOperationRegistry<Schema::LogicalDrive>::GetOperationList()},
      {Type("PHYSICAL_DRIVE"), DeviceOperationRegistry<Schema::PhysicalDrive>::GetOperationList()},
      {Type("NON_TESSAR_PHYSICAL_DRIVE"),
       DeviceOperationRegistry<Schema::NonTessarPhysicalDrive>::GetOperationList()},
      {Type("TAPE_DRIVE"), DeviceOperationRegistry<Schema::TapeDrive>::GetOperationList()},
      {Type("STORAGE_ENCLOSURE"), DeviceOperationRegistry<Schema::StorageEnclosure>::GetOperationList()},
      {Type("DRIVE_CAGE"), DeviceOperationRegistry<Schema::DriveCage>::GetOperationList()},
      {Type("SEP"), DeviceOperationRegistry<Schema::SEP>::GetOperationList()},
      {Type("EXPANDER"), DeviceOperationRegistry<Schema::Expander>::GetOperationList()},
      {Type("MIRROR_GROUP"), DeviceOperationRegistry<Schema::MirrorGroup>::GetOperationList()},
      {Type("PARITY_GROUP"), DeviceOperationRegistry<Schema::ParityGroup>::GetOperationList()},
      {Type("FAILED_ARRAY_CONTROLLER"),
       DeviceOperationRegistry<Schema::FailedArrayController>::GetOperationList()},
  };
  // The table is copied into a map so that its order does not matter and one comparison covers
  // both sides: a type missing from the table and a type too many both fail.
  std::map<std::string, Core::OperationList*> registered;
  const DeviceClassTable& table = GetDeviceClassTable();
  for (uint32_t i = 0; i < table.count; ++i) {
    registered[table.entries[i].deviceTypeName] = table.entries[i].operationList;
  }
  EXPECT_EQ(expected, registered);
  for (Core::OperationList* unlisted : {DeviceOperationRegistry<Schema::PairedController>::GetOperationList(),
                                        DeviceOperationRegistry<Schema::Phy>::GetOperationList(),
                                        DeviceOperationRegistry<Schema::RemoteVolume>::GetOperationList(),
                                        DeviceOperationRegistry<Schema::DiskExtent>::GetOperationList()}) {
    // These four classes have operation lists of their own but no entry in the table. Checking
    // their addresses against each entry also catches one that was registered under the type name
    // of another class.
    for (const auto& entry : registered) EXPECT_NE(unlisted, entry.second) << entry.first;
  }
  // Registration alone offers nothing.
  for (const auto& entry : registered) EXPECT_EQ(0u, entry.second->Size()) << entry.first;
}

// Shows that registering a name a second time keeps the first creator. The attempt is made on the
// shared registry.
TEST_F(CatalogueTest, TheLibraryEventSourceIsRegisteredWithoutAnInstance) {
  EventSourceEntry* entry = nullptr;
  // FindEventSource reports through `entry`, which the following lines dereference, so a failed
  // lookup has to end the test.
  ASSERT_TRUE(FindEventSource("EVENT_SOURCE_SELK", entry));
  EXPECT_NE(nullptr, entry->creator);
  EXPECT_EQ(nullptr, entry->instance);
  // Remembered before the second registration, because `entry` is filled again afterwards and the
  // two creators are then compared by address.
  EventSourceCreatorBase* first = entry->creator;
  RegisterEventSource("EVENT_SOURCE_SELK", new EventSourceCreator<Core::EventSource>());
  // Looked up again so that the comparison reads the registry as it is after the second
  // registration, not through the pointer obtained before it.
  ASSERT_TRUE(FindEventSource("EVENT_SOURCE_SELK", entry));
  EXPECT_EQ(first, entry->creator);
  EXPECT_TRUE(FindEventSource("EVENT_SOURCE_CAIRNMOD_TREE_DELTA", entry));
}

// A status as a failed command leaves it.
class Outcome : public SCSIStatus {
 public:
  // A static member of a derived class, so it can set the status fields of SCSIStatus directly
  // without sending a command. The delivered flag and the low-level status keep what the base
  // constructor gave them.
  static Outcome Delivered(uint16_t commandStatus, uint8_t scsiStatus, uint8_t senseKey, uint8_t asc,
                           uint8_t ascq) {
    Outcome outcome;
    outcome.m_commandStatus = commandStatus;
    outcome.m_scsiStatus = scsiStatus;
    outcome.m_senseKey = senseKey;
    outcome.m_asc = asc;
    outcome.m_ascq = ascq;
    return outcome;
  }
  // The counterpart for a command that never reached the device: only the delivered flag and the
  // low-level status are set, and the SCSI fields stay as constructed.
  static Outcome Undelivered(uint32_t libraryStatus) {
    Outcome outcome;
    outcome.m_delivered = 0;
    // The library statuses used below have the top bit set and do not fit a positive int32_t. The
    // cast keeps the bits, so 0x8000000D is stored as -2147483635.
    outcome.m_lowLevelStatus = int32_t(libraryStatus);
    return outcome;
  }
};

TEST_F(CatalogueTest, TheAddedStatusRowsNameTwoSenseConditionsAndTwoLibraryStatuses) {
  // Each named status stands beside near misses. Additional sense code 0x24 gives the same name
  // with qualifier 0x00 and 0x7F, so the qualifier does not count there. Sense code 0x25, or 0x24
  // under sense key 0x06, falls back to the general failure, so both key and code must match.
  // Library status 0x8000000E, next to the two named ones, gives the communication error.
  const struct {
    Outcome outcome;
    const char* name;
  } cases[] = {
      {Outcome::Delivered(1, 0x02, 0x05, 0x24, 0x00), "ATTR_VALUE_STATUS_INVALID_FIELD_IN_CDB"},
      {Outcome::Delivered(1, 0x02, 0x05, 0x24, 0x7F), "ATTR_VALUE_STATUS_INVALID_FIELD_IN_CDB"},
      {Outcome::Delivered(1, 0x02, 0x05, 0x26, 0x01), "ATTR_VALUE_STATUS_INVALID_FIELD_IN_PARAMETER_LIST"},
      {Outcome::Delivered(1, 0x02, 0x05, 0x25, 0x00), "ATTR_VALUE_STATUS_FAILURE"},
      {Outcome::Delivered(1, 0x02, 0x06, 0x24, 0x00), "ATTR_VALUE_STATUS_FAILURE"},
      {Outcome::Undelivered(0x8000000D), "ATTR_VALUE_STATUS_LOW_LEVEL_BUFFER_OVERRUN"},
      {Outcome::Undelivered(0x8000000C), "ATTR_VALUE_STATUS_LOW_LEVEL_BUFFER_UNDERRUN"},
      {Outcome::Undelivered(0x8000000E), "ATTR_VALUE_STATUS_COMMUNICATION_ERROR"},
  };
  for (const auto& c : cases) {
    // The message prints in hexadecimal, so a negative low-level status reads as in the table. The
    // sense code is cast to int because a uint8_t would be streamed as a character.
    EXPECT_STREQ(c.name, c.outcome.GetStatusName())
        << std::hex << c.outcome.GetCommandStatus() << " " << int(c.outcome.GetASC()) << " "
        << c.outcome.GetLowLevelStatus();
  }
}

// What the enabling lists do with the pairs of each registration list.
TEST_F(CatalogueTest, TheEnablingListsNameOnlyCataloguedPairsEachOnce) {
  const std::vector<Pair> reads = PairsOf(kStartupReads, kStartupReadsSize);
  const std::vector<Pair> writes = PairsOf(kStartupWrites, kStartupWritesSize);
  const std::vector<Pair> diagnostics = PairsOf(kStartupDiagnostics, kStartupDiagnosticsSize);
  const std::vector<Pair> offline = PairsOf(kOfflinePairs, kOfflinePairsSize);
  EXPECT_EQ(62u, reads.size());
  EXPECT_EQ(63u, writes.size());
  EXPECT_EQ(18u, diagnostics.size());
  EXPECT_EQ(6u, offline.size());

  // Left non-const while the three start lists are merged into it. The loop at the end needs both
  // sets as the same pointer type in one braced list, hence the std::as_const there.
  std::set<Pair> atStart(reads.begin(), reads.end());
  atStart.insert(writes.begin(), writes.end());
  atStart.insert(diagnostics.begin(), diagnostics.end());
  // 62 + 63 + 18 = 143, so a full-sized set proves that no pair is named twice within or across
  // the three start lists.
  EXPECT_EQ(143u, atStart.size());
  const std::set<Pair> whenOffline(offline.begin(), offline.end());
  // The two sets must not overlap, because the counting below tries the start set first and would
  // count a shared pair as enabled at start only.
  for (const Pair& pair : whenOffline)
    EXPECT_EQ(0u, atStart.count(pair)) << pair.type << " " << pair.operation;

  // start, offline, never per registration list.
  const struct {
    // The three numbers of a row add up to the size of its list, for example 49 + 2 + 18 = 69 for
    // discovery. A pair that changes group therefore shows in two of the counts.
    const CatalogueRow* rows;
    std::size_t size;
    unsigned start, offline, never;
  } lists[] = {
      {kDiscoveryCatalogue, kDiscoveryCatalogueSize, 49, 2, 18},
      {kWriteCatalogue, kWriteCatalogueSize, 63, 4, 24},
      {kDiagnosticCatalogue, kDiagnosticCatalogueSize, 18, 0, 7},
      // The adapter's pair is never enabled.
      {kPresentationCatalogue, kPresentationCatalogueSize, 9, 0, 1},
  };
  std::set<Pair> registered;
  for (const auto& list : lists) {
    unsigned start = 0, off = 0, never = 0;
    for (const Pair& pair : PairsOf(list.rows, list.size)) {
      // Gathers the pairs of all four registration lists, enabled or not, so that the last loop
      // can single out enabled pairs that come from none of them.
      registered.insert(pair);
      if (atStart.count(pair))
        ++start;
      else if (whenOffline.count(pair))
        ++off;
      else
        ++never;
    }
    EXPECT_EQ(list.start, start);
    EXPECT_EQ(list.offline, off);
    EXPECT_EQ(list.never, never);
  }
  // The rest are the cache operations' own list, catalogued by now.
  for (const std::set<Pair>* enabled : {&std::as_const(atStart), &whenOffline}) {
    for (const Pair& pair : *enabled) {
      // The table above accounts for 49 + 63 + 18 + 9 = 139 of the 143 start pairs and for all 6
      // offline pairs. Four start pairs remain, and those must be cache settings.
      if (registered.count(pair)) continue;
      EXPECT_EQ("OPERATION_WRITE_CACHE_SETTINGS", pair.operation) << pair.type;
      EXPECT_TRUE(IsOperationCatalogued(pair.type.c_str(), pair.operation.c_str()))
          << pair.type << " " << pair.operation;
    }
  }
}

// Per device type: the pairs each group enables, so each class list's length
// once every operation is built.
TEST_F(CatalogueTest, EachClassGetsItsShareOfEveryGroup) {
  // The order of the groups must match the order of the counts in the table and in the array built
  // from it, since one index runs through both.
  const std::vector<Pair> groups[] = {
      PairsOf(kStartupReads, kStartupReadsSize), PairsOf(kStartupWrites, kStartupWritesSize),
      PairsOf(kStartupDiagnostics, kStartupDiagnosticsSize), PairsOf(kOfflinePairs, kOfflinePairsSize)};
  // Each column adds up to the size of its list. For ARRAY_CONTROLLER the row means 13 + 10 + 2 =
  // 25 operations after start and 30 once the offline pairs are enabled too.
  const struct {
    const char* type;
    unsigned reads, writes, diagnostics, offline;
  } cases[] = {
      {"MOD_ROOT", 9, 0, 0, 0},
      {"STORAGE_SYSTEM", 11, 14, 2, 1},
      {"STORAGE_ENCLOSURE", 4, 1, 1, 0},
      {"DRIVE_CAGE", 2, 1, 1, 0},
      {"ARRAY_CONTROLLER", 13, 10, 2, 5},
      {"NON_TESSAR_CONTROLLER", 3, 0, 1, 0},
      {"ARRAY", 4, 16, 1, 0},
      {"PHYSICAL_DRIVE", 4, 4, 1, 0},
      {"NON_TESSAR_PHYSICAL_DRIVE", 2, 0, 1, 0},
      {"LOGICAL_DRIVE", 6, 15, 2, 0},
      {"MIRROR_GROUP", 1, 0, 0, 0},
      {"PARITY_GROUP", 1, 0, 0, 0},
      {"FAILED_ARRAY_CONTROLLER", 1, 0, 0, 0},
      {"SEP", 1, 0, 2, 0},
      {"INITIATOR", 0, 2, 1, 0},
      {"HBA", 0, 0, 1, 0},
      {"TAPE_DRIVE", 0, 0, 1, 0},
      {"EXPANDER", 0, 0, 1, 0},
  };
  unsigned total = 0;
  for (const auto& c : cases) {
    const unsigned counts[] = {c.reads, c.writes, c.diagnostics, c.offline};
    for (int g = 0; g < 4; ++g) {
      EXPECT_EQ(counts[g], RegistryTest::OperationsOf(groups[g], Type(c.type)).size())
          << c.type << " group " << g;
      total += counts[g];
    }
  }
  // Adds the table's own numbers, not the ones found. Since each number matched its group, a
  // device type left out of the table would make the sum fall short of the 149 pairs in the lists.
  EXPECT_EQ(62u + 63u + 18u + 6u, total);
}

// Positions that the device model relies on: a class runs its operations in
// list order, so reads that gate discovery come first, discoveries come
// before the associations that link what they found, presentation reads after
// everything they present, and the cache settings at the end of the reads.
TEST_F(CatalogueTest, TheStartupReadsRunInTheOrderDiscoveryNeeds) {
  const std::vector<Pair> reads = PairsOf(kStartupReads, kStartupReadsSize);
  // The names need not be neighbours, and others may stand between them: MOD_ROOT lists 6 of its 9
  // reads and ARRAY_CONTROLLER 10 of its 13. For types such as ARRAY and LOGICAL_DRIVE the order
  // is complete.
  const struct {
    const char* type;
    std::vector<const char*> order;  // each before the next
  } cases[] = {
      {"ARRAY_CONTROLLER",
       {"OPERATION_READ_ARRAY_CONTROLLER_INFO", "OPERATION_DISCOVER_SEPS", "OPERATION_DISCOVER_EXPANDERS",
        "OPERATION_DISCOVER_STORAGE_ENCLOSURES", "OPERATION_DISCOVER_ARRAYS",
        "OPERATION_DISCOVER_PHYSICAL_DRIVES", "OPERATION_DISCOVER_TAPE_DRIVES",
        "OPERATION_ASSOCIATION_ARRAY_CONTROLLER_PHYSICAL_DRIVE",
        "OPERATION_READ_ARRAY_CONTROLLER_PRESENTATION", "OPERATION_WRITE_CACHE_SETTINGS"}},
      {"STORAGE_SYSTEM",
       {"OPERATION_READ_STORAGE_SYSTEM_INFO", "OPERATION_DISCOVER_STORAGE_ENCLOSURES",
        "OPERATION_DISCOVER_ARRAY_CONTROLLERS", "OPERATION_DISCOVER_ARRAYS",
        "OPERATION_ASSOCIATION_STORAGE_SYSTEM_PHYSICAL_DRIVE", "OPERATION_DISCOVER_PHYSICAL_DRIVES",
        "OPERATION_DISCOVER_INITIATORS", "OPERATION_ASSOCIATION_STORAGE_SYSTEM_INITIATOR",
        "OPERATION_READ_STORAGE_SYSTEM_PRESENTATION", "OPERATION_WRITE_CACHE_SETTINGS"}},
      {"MOD_ROOT",
       {"OPERATION_DISCOVER_HOST_BUS_ADAPTERS", "OPERATION_DISCOVER_ARRAY_CONTROLLERS",
        "OPERATION_WRITE_ALLOWED_CONTROLLER_DISCOVERY", "OPERATION_DISCOVER_STORAGE_SYSTEMS",
        "OPERATION_WRITE_SET_CAPABILITY_MASK", "OPERATION_WRITE_CACHE_SETTINGS"}},
      {"STORAGE_ENCLOSURE",
       {"OPERATION_DISCOVER_SEPS", "OPERATION_DISCOVER_EXPANDERS", "OPERATION_DISCOVER_DRIVE_CAGES",
        "OPERATION_READ_STORAGE_ENCLOSURE_PRESENTATION"}},
      {"DRIVE_CAGE", {"OPERATION_DISCOVER_PHYSICAL_DRIVES", "OPERATION_DISCOVER_TAPE_DRIVES"}},
      {"ARRAY",
       {"OPERATION_READ_ARRAY_INFO", "OPERATION_DISCOVER_LOGICAL_DRIVES",
        "OPERATION_ASSOCIATION_ARRAY_PHYSICAL_DRIVE", "OPERATION_READ_ARRAY_PRESENTATION"}},
      {"LOGICAL_DRIVE",
       {"OPERATION_READ_LOGICAL_DRIVE_INFO", "OPERATION_READ_EXPAND_REBUILD_INFO",
        "OPERATION_DISCOVER_MIRROR_GROUPS", "OPERATION_DISCOVER_PARITY_GROUPS",
        "OPERATION_DISCOVER_DISK_EXTENTS", "OPERATION_ASSOCIATION_LOGICAL_DRIVE_INITIATOR"}},
      {"PHYSICAL_DRIVE",
       {"OPERATION_READ_PHYSICAL_DRIVE_INFO", "OPERATION_DISCOVER_PHYS",
        "OPERATION_ASSOCIATION_PHYSICAL_DRIVE_PHYSICAL_DRIVE", "OPERATION_READ_PHYSICAL_DRIVE_PRESENTATION"}},
      {"NON_TESSAR_CONTROLLER",
       {"OPERATION_DISCOVER_NON_TESSAR_PHYSICAL_DRIVES", "OPERATION_READ_HOST_BUS_ADAPTER_PRESENTATION",
        "OPERATION_WRITE_CACHE_SETTINGS"}},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> operations = RegistryTest::OperationsOf(reads, Type(c.type));
    // Must stop the test, because front() on an empty vector in the next line is undefined.
    ASSERT_FALSE(operations.empty()) << c.type;
    // Stricter than the loop below, which checks relative order only: the first name must really
    // open the list, with no unlisted operation in front of it. One side is a std::string, so the
    // text is compared and not the pointer.
    EXPECT_EQ(c.order.front(), operations.front()) << c.type << " starts with it";
    // Starts at -1 so that an operation at position 0 passes the strict comparison, and is signed
    // for that reason.
    std::ptrdiff_t previous = -1;
    for (const char* name : c.order) {
      const auto at = std::find(operations.begin(), operations.end(), name);
      ASSERT_NE(operations.end(), at) << c.type << " " << name;
      // The positions must rise strictly. For NON_TESSAR_CONTROLLER, which has just three reads,
      // they are 0, 1 and 2, tested as -1 < 0, 0 < 1 and 1 < 2.
      EXPECT_LT(previous, at - operations.begin()) << c.type << ": " << name << " out of order";
      previous = at - operations.begin();
    }
  }
  // Every presentation read follows every other read of the whole group, and
  // the cache settings close it.
  std::size_t lastOther = 0, firstPresentation = reads.size(), firstCache = reads.size();
  // One pass over the whole group, regardless of type. The two "first" positions begin at
  // reads.size(), past any index, so that std::min takes the first real one, while the last other
  // read is simply overwritten as the index grows.
  for (std::size_t i = 0; i < reads.size(); ++i) {
    const std::string& name = reads[i].operation;
    if (name == "OPERATION_WRITE_CACHE_SETTINGS") {
      firstCache = std::min(firstCache, i);
    } else if (name.find("_PRESENTATION") != std::string::npos) {
      firstPresentation = std::min(firstPresentation, i);
      // Until a cache settings row has been seen, the position still lies past the end and the
      // check passes. Once one has been seen, any later presentation read fails here.
      EXPECT_GT(firstCache, i) << name;
    } else {
      lastOther = i;
    }
  }
  EXPECT_LT(lastOther, firstPresentation);
  // With 62 reads the first cache settings row must be at index 58. The checks before this one
  // rule out other kinds of read after it, so the last four rows are all cache settings, as many
  // as the types whose order above ends with them.
  EXPECT_EQ(reads.size() - 4, firstCache);
}

}  // namespace
