// The operation catalogue's three tables and its four functions, over device
// classes and operations of the test's own. The tables are process-wide, so
// every test names its own types and operations and looks at count changes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/OperationRegistry.h"
#include "core/OperationTables.h"

namespace {

// A distinct N makes a distinct type, and so an operation list of its own. The tests use different
// numbers, from 1 to 13, so the lists' absolute sizes can be checked although they outlive a test.
// A new test needs unused numbers.
template <int N>
struct DeviceClass {};

// Hands out the same list that is registered for the type, so a test can see what EnableOperation
// appended without asking the tables.
template <int N>
Core::OperationList* ListOf() {
  return DeviceOperationRegistry<DeviceClass<N>>::GetOperationList();
}

// An operation whose name is chosen per instantiation.
template <const char* kName>
class NamedOperation : public Core::DeviceOperation {
 public:
  NamedOperation() : Core::DeviceOperation(7) {}

 private:
  Common::string pNameImpl() const override { return kName; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
};

// Counts its own destruction, to show whether the catalogue kept it.
template <class Operation>
class WatchedCreator : public DeviceOperationCreator<Operation> {
 public:
  // The flag is written through a bare pointer, so it must still exist when the creator dies. The
  // tests pass a local because they expect the destruction inside the registering call.
  explicit WatchedCreator(bool* destroyed) : m_destroyed(destroyed) {}
  ~WatchedCreator() override { *m_destroyed = true; }

 private:
  bool* m_destroyed;
};

// The initializers read the tables when the object is made, so the place of a declaration decides
// what it measures. A default-constructed temporary takes a fresh reading.
struct Counts {
  uint32_t pairs = GetOperationPairTable().count;
  uint32_t classes = GetDeviceClassTable().count;
  uint32_t creators = GetOperationCreatorTable().count;
};

// Each name is copied within the full expression that asks for it, so the copy holds even if
// Name() returns a temporary.
std::vector<std::string> Names(const Core::OperationList& list) {
  std::vector<std::string> names;
  for (auto it = list.Begin(); it != list.End(); ++it) names.push_back((*it)->Name().CStr());
  return names;
}

// The arrays are template arguments, so they need static storage; a string literal would not do.
// Several tests share the Erase name, but Blink must stay with one test, which expects the creator
// count to grow by exactly one.
constexpr char kBlink[] = "OPERATION_TEST_BLINK";
constexpr char kErase[] = "OPERATION_TEST_ERASE";
constexpr char kDuplicate[] = "OPERATION_TEST_DUPLICATE";
constexpr char kOrderA[] = "OPERATION_TEST_ORDER_A";
constexpr char kOrderB[] = "OPERATION_TEST_ORDER_B";

using Blink = NamedOperation<kBlink>;
using Erase = NamedOperation<kErase>;

TEST(OperationTables, ARepeatedPairChangesNothingAndItsCreatorIsDropped) {
  RegisterDeviceClass("ATTR_VALUE_TYPE_TEST_REPEAT", ListOf<1>());
  RegisterOperationCreator("ATTR_VALUE_TYPE_TEST_REPEAT", new DeviceOperationCreator<Erase>());
  // Taken after the first registration, so it makes no difference whether another test had already
  // brought in a creator for the Erase name.
  const Counts before;
  bool destroyed = false;
  RegisterDeviceClass("ATTR_VALUE_TYPE_TEST_REPEAT", ListOf<1>());
  RegisterOperationCreator("ATTR_VALUE_TYPE_TEST_REPEAT", new WatchedCreator<Erase>(&destroyed));
  const Counts after;
  EXPECT_EQ(before.pairs, after.pairs);
  EXPECT_EQ(before.classes, after.classes);
  EXPECT_EQ(before.creators, after.creators);
  // The flag can be read at once because a creator that is not kept is destroyed before the
  // registering call returns. The caller hands it over and must not delete it.
  EXPECT_TRUE(destroyed);
  // False means that no new pair was entered, as this one is already held.
  EXPECT_FALSE(RegisterOperationPair("ATTR_VALUE_TYPE_TEST_REPEAT", kErase));
}

TEST(OperationTables, OneOperationForTwoTypesHasTwoPairsOneCreatorAndAnInstancePerClass) {
  const Counts before;
  bool secondDestroyed = false;
  RegisterDeviceClass("ATTR_VALUE_TYPE_TEST_CAGE", ListOf<2>());
  RegisterOperationCreator("ATTR_VALUE_TYPE_TEST_CAGE", new DeviceOperationCreator<Blink>());
  RegisterDeviceClass("ATTR_VALUE_TYPE_TEST_DRIVE", ListOf<3>());
  // The pair is new but its creator is still dropped: creators are held by operation name alone,
  // and the name got one from the first type.
  RegisterOperationCreator("ATTR_VALUE_TYPE_TEST_DRIVE", new WatchedCreator<Blink>(&secondDestroyed));
  const Counts after;
  EXPECT_EQ(before.pairs + 2, after.pairs);
  EXPECT_EQ(before.classes + 2, after.classes);
  EXPECT_EQ(before.creators + 1, after.creators);
  EXPECT_TRUE(secondDestroyed);
  ASSERT_NE(nullptr, FindOperationCreator(kBlink));

  EnableOperation("ATTR_VALUE_TYPE_TEST_CAGE", kBlink);
  EnableOperation("ATTR_VALUE_TYPE_TEST_DRIVE", kBlink);
  // These are ASSERTs because the lines below dereference Begin(), which needs an entry to be
  // there.
  ASSERT_EQ(1u, ListOf<2>()->Size());
  ASSERT_EQ(1u, ListOf<3>()->Size());
  // Different addresses show that the one creator made a separate instance for each class, rather
  // than one shared by both lists.
  EXPECT_NE(ListOf<2>()->Begin()->Get(), ListOf<3>()->Begin()->Get());
  EXPECT_EQ(kBlink, std::string((*ListOf<3>()->Begin())->Name().CStr()));

  // Catalogued only for the two types above.
  RegisterDeviceClass("ATTR_VALUE_TYPE_TEST_ARRAY", ListOf<4>());
  // The type and the operation are both known here and just their pair is missing, so the empty
  // list shows that the pair is what EnableOperation goes by.
  EnableOperation("ATTR_VALUE_TYPE_TEST_ARRAY", kBlink);
  EXPECT_EQ(0u, ListOf<4>()->Size());
}

TEST(OperationTables, EnablingTwiceAppendsTwoInstancesInCallOrder) {
  using A = NamedOperation<kOrderA>;
  using B = NamedOperation<kOrderB>;
  RegisterDeviceClass("ATTR_VALUE_TYPE_TEST_ORDER", ListOf<5>());
  RegisterOperationCreator("ATTR_VALUE_TYPE_TEST_ORDER", new DeviceOperationCreator<A>());
  RegisterOperationCreator("ATTR_VALUE_TYPE_TEST_ORDER", new DeviceOperationCreator<B>());
  // B is enabled first although A was registered first, so the result B, A, B follows the calls
  // and not the order of registration.
  EnableOperation("ATTR_VALUE_TYPE_TEST_ORDER", kOrderB);
  EnableOperation("ATTR_VALUE_TYPE_TEST_ORDER", kOrderA);
  EnableOperation("ATTR_VALUE_TYPE_TEST_ORDER", kOrderB);
  EXPECT_EQ((std::vector<std::string>{kOrderB, kOrderA, kOrderB}), Names(*ListOf<5>()));
  auto last = ListOf<5>()->Begin();
  // Two steps from the first entry reach the third, the other B. Both carry the same name, so
  // their addresses have to tell them apart.
  ++(++last);
  EXPECT_NE(ListOf<5>()->Begin()->Get(), last->Get());

  // The registry interface of a device of the class walks the same list.
  DeviceOperationRegistry<DeviceClass<5>> registry;
  Core::OperationRegistry& asInterface = registry;
  std::vector<std::string> seen;
  for (auto it = asInterface.OperationsBegin(); it != asInterface.OperationsEnd(); ++it) {
    seen.push_back((*it)->Name().CStr());
  }
  EXPECT_EQ(Names(*ListOf<5>()), seen);
}

TEST(OperationTables, NamesMatchOnlyExactly) {
  RegisterDeviceClass("ATTR_VALUE_TYPE_TEST_EXACT", ListOf<6>());
  RegisterOperationCreator("ATTR_VALUE_TYPE_TEST_EXACT", new DeviceOperationCreator<Erase>());
  // Each entry misses the registered pair in one way: the operation's letter case, a trailing
  // space, a type one letter short, and the type's letter case. A prefix or case-blind comparison
  // would let one through.
  for (const auto& pair : std::vector<std::pair<const char*, const char*>>{
           {"ATTR_VALUE_TYPE_TEST_EXACT", "operation_test_erase"},
           {"ATTR_VALUE_TYPE_TEST_EXACT", "OPERATION_TEST_ERASE "},
           {"ATTR_VALUE_TYPE_TEST_EXAC", kErase},
           {"attr_value_type_test_exact", kErase},
       }) {
    EXPECT_FALSE(IsOperationCatalogued(pair.first, pair.second)) << pair.first << " " << pair.second;
    EnableOperation(pair.first, pair.second);
  }
  EXPECT_EQ(0u, ListOf<6>()->Size());
  // The exact pair works on the same list, so the zero before it does not come from a failed
  // registration.
  EnableOperation("ATTR_VALUE_TYPE_TEST_EXACT", kErase);
  EXPECT_EQ(1u, ListOf<6>()->Size());
}

TEST(OperationTables, ATypeKeepsTheListItWasFirstRegisteredWith) {
  RegisterDeviceClass("ATTR_VALUE_TYPE_TEST_FIRST", ListOf<7>());
  RegisterDeviceClass("ATTR_VALUE_TYPE_TEST_FIRST", ListOf<8>());
  // The second registration neither replaces list 7 nor adds list 8 beside it, which is why the
  // instance enabled below lands in list 7 alone.
  EXPECT_EQ(ListOf<7>(), FindDeviceClassOperations("ATTR_VALUE_TYPE_TEST_FIRST"));
  RegisterOperationCreator("ATTR_VALUE_TYPE_TEST_FIRST", new DeviceOperationCreator<Erase>());
  EnableOperation("ATTR_VALUE_TYPE_TEST_FIRST", kErase);
  EXPECT_EQ(1u, ListOf<7>()->Size());
  EXPECT_EQ(0u, ListOf<8>()->Size());

  // A pair whose type never entered the class table is catalogued but
  // reaches no list.
  RegisterOperationCreator("ATTR_VALUE_TYPE_TEST_CLASSLESS", new DeviceOperationCreator<Erase>());
  EXPECT_TRUE(IsOperationCatalogued("ATTR_VALUE_TYPE_TEST_CLASSLESS", kErase));
  EXPECT_EQ(nullptr, FindDeviceClassOperations("ATTR_VALUE_TYPE_TEST_CLASSLESS"));
  // There is no list to inspect afterwards; the call just has to return without one.
  EnableOperation("ATTR_VALUE_TYPE_TEST_CLASSLESS", kErase);
}

// Two classes that answer the same name: the first registered serves every
// pair of that name.
class DuplicateOne : public NamedOperation<kDuplicate> {};
// Both inherit one name from the same base yet remain separate types, so a dynamic_cast can tell
// which creator made an instance.
class DuplicateTwo : public NamedOperation<kDuplicate> {};

TEST(OperationTables, TheFirstClassOfANameServesEveryPairOfIt) {
  RegisterDeviceClass("ATTR_VALUE_TYPE_TEST_DUP_A", ListOf<9>());
  RegisterOperationCreator("ATTR_VALUE_TYPE_TEST_DUP_A", new DeviceOperationCreator<DuplicateOne>());
  RegisterDeviceClass("ATTR_VALUE_TYPE_TEST_DUP_B", ListOf<10>());
  RegisterOperationCreator("ATTR_VALUE_TYPE_TEST_DUP_B", new DeviceOperationCreator<DuplicateTwo>());
  EXPECT_TRUE(IsOperationCatalogued("ATTR_VALUE_TYPE_TEST_DUP_B", kDuplicate));
  EnableOperation("ATTR_VALUE_TYPE_TEST_DUP_B", kDuplicate);
  ASSERT_EQ(1u, ListOf<10>()->Size());
  // The pair was registered with a creator for DuplicateTwo, but that name already had one for
  // DuplicateOne, so type B gets a DuplicateOne.
  EXPECT_NE(nullptr, dynamic_cast<DuplicateOne*>(ListOf<10>()->Begin()->Get()));
}

// Names fill fixed fields: the longest that fits with its terminator is
// kept, one more character is refused and its creator dropped.
constexpr char kLongest[] =
    "OPERATION_TEST_"
    "LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL";
constexpr char kTooLong[] =
    "OPERATION_TEST_"
    "LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL";
// sizeof counts the terminator, so 99 characters take 100 bytes and fill the field exactly. If the
// field size changes, these asserts stop the build until both texts are adjusted.
static_assert(sizeof(kLongest) == OperationPairTable::NAME_SIZE, "99 characters");
static_assert(sizeof(kTooLong) == OperationPairTable::NAME_SIZE + 1, "100 characters");

TEST(OperationTables, NamesThatDoNotFitAreRefused) {
  RegisterDeviceClass("ATTR_VALUE_TYPE_TEST_LONG", ListOf<11>());
  RegisterOperationCreator("ATTR_VALUE_TYPE_TEST_LONG",
                           new DeviceOperationCreator<NamedOperation<kLongest>>());
  EXPECT_TRUE(IsOperationCatalogued("ATTR_VALUE_TYPE_TEST_LONG", kLongest));
  const Counts before;
  bool destroyed = false;
  RegisterOperationCreator("ATTR_VALUE_TYPE_TEST_LONG",
                           new WatchedCreator<NamedOperation<kTooLong>>(&destroyed));
  EXPECT_TRUE(destroyed);
  // The pair is refused along with the creator, so no half-made entry is left behind.
  EXPECT_EQ(before.pairs, Counts().pairs);
  EXPECT_EQ(nullptr, FindOperationCreator(kTooLong));

  // The prefix has 16 characters, so 87 letters T bring the type to 103, which fits. One more
  // makes 104, and that type is not entered.
  const std::string type103 = "ATTR_VALUE_TYPE_" + std::string(103 - 16, 'T');
  RegisterDeviceClass(type103.c_str(), ListOf<12>());
  EXPECT_EQ(ListOf<12>(), FindDeviceClassOperations(type103.c_str()));
  const std::string type104 = type103 + "T";
  RegisterDeviceClass(type104.c_str(), ListOf<13>());
  EXPECT_EQ(nullptr, FindDeviceClassOperations(type104.c_str()));
}

}  // namespace
