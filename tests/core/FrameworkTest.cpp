// The device factory, the framework start-up switches and the XML tree dump.
// The factory's root lives for the whole process, so this binary installs
// its root maker once.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "common/Stream.h"
#include "core/Capability.h"
#include "core/DeviceAssociation.h"
#include "core/DeviceFactory.h"
#include "core/EventSource.h"
#include "core/Framework.h"
#include "tests/core/support/TestTree.h"
#include "tests/support/TempDir.h"

using Core::Attribute;
using Core::Capability;
using namespace TestTree;

namespace {

// Checks the device factory, the start-up switches and the written tree dump, all of which are
// state of the whole process. The tests therefore lean on their order: the first expects no root
// before MakeRoot is installed, and the last adds a child, an attribute and operations to the root
// the factory already holds. Script supplies the operations and the log, and is reset around the
// tests that use it. An environment registered at start-up releases the root after the last test.
Core::Device* MakeRoot() { return Root::Make().Get(); }

// Lets the factory's root go at exit (see TestTree::Root).
class FactoryRootRelease : public ::testing::Environment {
 public:
  void TearDown() override {
    // With no maker installed the factory returns null, as when the version test is run by itself,
    // so there may be nothing to release.
    DevicePtr root = Core::DeviceFactory().GetRootDevice();
    if (root.Get() != nullptr) {
      static_cast<Root*>(root.Get())->ReleaseSelf();
    }
  }
};

// The variable exists so that the registration runs before main. The test framework takes
// ownership of the environment and deletes it, so nothing here may do so.
const ::testing::Environment* const g_release = ::testing::AddGlobalTestEnvironment(new FactoryRootRelease());

// Links the visited device to its first child.
class LinkFirstChild : public Core::DeviceAssociationOperation, public TestVisitor {
 public:
  LinkFirstChild() : Core::DeviceAssociationOperation(kLeafType) {}
  Core::OperationReturn VisitTest(Core::Device& device) override {
    // Takes the first child without asking whether there is one, so this operation may be added
    // only where the visited device has a child.
    AddAssociation("ASSOCIATION_X", device.GetSelf(), *device.ChildrenBegin());
    return Core::OperationReturn();
  }

 private:
  Common::string pNameImpl() const override { return "OPERATION_ASSOCIATION_X"; }
};

// A write operation that describes its options, so the dump has nested elements to write inside an
// Operation; the plain operation beside it gives an empty one.
class DescribedOperation : public FakeOperation {
 public:
  DescribedOperation() : FakeOperation("OPERATION_WRITE_DESCRIBED", TYPE_WRITE, 7) {}
  Common::shared_ptr<Capability> GetCapabilities(DevicePtr) override {
    Common::shared_ptr<Capability> root(new Capability());
    Common::shared_ptr<Capability> raid(
        new CapabilityClass("ATTR_NAME_RAID", Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
                            Capability::ATTR_VALUE_CARDINALITY_SINGLE, Capability::ATTR_VALUE_ACTION_ABSOLUTE,
                            Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED));
    // The instance carries just the value "5". In the dump that value appears under
    // ATTR_NAME_RAID, the attribute name of the class it is added to.
    raid->AddCapability(Common::shared_ptr<Capability>(new CapabilityInstance("5", true, false)));
    root->AddCapability(raid);
    return root;
  }
};

// A file that cannot be opened gives an empty string, so a dump that was not written fails the
// comparison instead of stopping the test.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

TEST(FrameworkTest, TheFactoryMakesOneRootAndRefreshesItOnce) {
  Script::Reset();
  // This holds only while no maker has been installed in the process, so the test has to run
  // before those that call SetRootMaker.
  EXPECT_EQ(Core::DeviceFactory().GetRootDevice().Get(), nullptr) << "no root before a maker is installed";

  // Both operations are added before the root exists, so the refresh that comes with its making
  // can meet them. The log then shows which of the two kinds ran.
  Root::Add(MakeOperation("OPERATION_READ_ROOT", Core::DeviceOperation::TYPE_READ));
  Root::Add(MakeOperation("OPERATION_DISCOVER_ROOT", Core::DeviceOperation::TYPE_DISCOVER));
  Core::DeviceFactory::SetRootMaker(MakeRoot);
  DevicePtr first = Core::DeviceFactory().GetRootDevice();
  // The log is read after this second request, so a second refresh would show up as a second read
  // entry.
  DevicePtr second = Core::DeviceFactory().GetRootDevice();
  ASSERT_NE(first.Get(), nullptr);
  EXPECT_EQ(first.Get(), second.Get());
  EXPECT_EQ(Text(first->GetValueString(Core::Device::ATTR_NAME_UNIQUE_ID)), "MR:0");
  EXPECT_TRUE(first->ChildrenBegin() == first->ChildrenEnd());
  // Refreshed once: reads run, nothing is discovered.
  EXPECT_EQ(Script::TakeLog(), (std::vector<std::string>{"OPERATION_READ_ROOT@MR:0"}));
  Script::Reset();
}

TEST(FrameworkTest, VersionsSwitchesAndStartUp) {
  const std::string version = std::to_string(Core::CairnModVersionMajor()) + "." +
                              std::to_string(Core::CairnModVersionMinor()) + "." +
                              std::to_string(Core::CairnModVersionBuild()) + "." +
                              std::to_string(Core::CairnModVersionRevision());
  // The expected text is fixed, so a change of version has to be made here as well.
  EXPECT_EQ(version, "6.2.25.0");
  EXPECT_FALSE(Core::IsTreeDumpEnabled());
  EXPECT_FALSE(Core::IsOperationTimingEnabled());
  // Both switches are off, yet the event source must be registered afterwards: that part of the
  // start-up does not depend on them.
  Core::InitializeFramework(false, false);
  EventSourceEntry* entry = nullptr;
  EXPECT_TRUE(FindEventSource("EVENT_SOURCE_CAIRNMOD_TREE_DELTA", entry));

  const std::string path = Text(Core::GetTreeDumpPath());
  // Expects the default path, built from the module's own path, so no test may have left another
  // path set before this one.
  EXPECT_EQ(path, Text(Common::GetModulePath()) + ".xml");
  EXPECT_EQ(Text(Core::FormatSeconds(1.5f)), "1.500000");
}

TEST(FrameworkTest, TheTreeDumpIsWrittenEscapedAfterEveryRun) {
  Script::Reset();
  // Lets this test run alone as well. After the first test the factory keeps the root it has, and
  // that root has no children yet.
  Core::DeviceFactory::SetRootMaker(MakeRoot);
  DevicePtr root = Core::DeviceFactory().GetRootDevice();
  ASSERT_NE(root.Get(), nullptr);
  ChildSpec leaf;
  leaf.leaf = true;
  leaf.key = "L";
  // The child has to be there before the refresh, because LinkFirstChild links the root to its
  // first child.
  root->AddDevice(MakeChild(leaf));
  // Holds the five characters that XML escapes, each of which must come out as its entity in the
  // expected text.
  root->SetAttribute(Attribute("ATTR_NAME_NOTE", "a\"b<c>&d'"));
  Root::Add(FakeHandle(new DescribedOperation()));
  Root::Add(MakeOperation("OPERATION_WRITE_PLAIN", Core::DeviceOperation::TYPE_WRITE));
  auto blocked = MakeOperation("OPERATION_WRITE_BLOCKED", Core::DeviceOperation::TYPE_WRITE);
  blocked->SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE");
  Root::Add(blocked);
  Root::Add(OperationPtr(new LinkFirstChild()));

  // Has to outlive both dumps, since the file is written and read inside it.
  ZavoTest::TempDir directory;
  const std::string path = directory.Path() + "/tree.xml";
  Core::SetTreeDumpPath(path.c_str());
  // The dump is switched on just for the refresh and off again, so the steps that follow do not
  // write the file.
  Core::InitializeFramework(true, false);
  root->Refresh();
  Core::InitializeFramework(false, false);
  Core::SetTreeDumpPath("");

  // The comparison is byte for byte, down to the two spaces after UnavailableOperation. Within a
  // device come attributes sorted by name, operations, unavailable ones, associations and last the
  // children.
  const std::string expected =
      "<ATTR_VALUE_TYPE_MOD_ROOT>"
      "<Attribute ATTR_NAME_NOTE=\"a&quot;b&lt;c&gt;&amp;d&apos;\" />"
      "<Attribute ATTR_NAME_TYPE=\"ATTR_VALUE_TYPE_MOD_ROOT\" />"
      "<Attribute ATTR_NAME_UNIQUE_ID=\"MR:0\" />"
      "<Operation Name=\"OPERATION_WRITE_DESCRIBED\">"
      "<ATTR_NAME_CAPABILITY>"
      "<ATTR_NAME_CAPABILITY_CLASS ATTR_NAME_ACTION=\"ATTR_VALUE_ACTION_ABSOLUTE\""
      " ATTR_NAME_ATTRIBUTE_NAME=\"ATTR_NAME_RAID\" ATTR_NAME_CARDINALITY=\"ATTR_VALUE_CARDINALITY_SINGLE\""
      " ATTR_NAME_INSTANCE_RANGE=\"ATTR_VALUE_INSTANCE_RANGE_CLOSED\""
      " ATTR_NAME_INSTANCE_TYPE=\"ATTR_VALUE_INSTANCE_TYPE_STRING\">"
      "<ATTR_NAME_CAPABILITY_INSTANCE ATTR_NAME_DEFAULT_VALUE=\"ATTR_VALUE_DEFAULT_VALUE_TRUE\" "
      "ATTR_NAME_RAID=\"5\">"
      "</ATTR_NAME_CAPABILITY_INSTANCE>"
      "</ATTR_NAME_CAPABILITY_CLASS>"
      "</ATTR_NAME_CAPABILITY>"
      "</Operation>"
      "<Operation Name=\"OPERATION_WRITE_PLAIN\"></Operation>"
      "<UnavailableOperation  ATTR_NAME_OPERATION_NAME=\"OPERATION_WRITE_BLOCKED\""
      " ATTR_NAME_UNAVAILABLE_REASON=\"ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE\"/>"
      "<Association name=\"ASSOCIATION_X\"><device ATTR_NAME_UNIQUE_ID=\"MR:0,L\" /></Association>"
      "<ATTR_VALUE_TYPE_TEST_LEAF>"
      "<Attribute ATTR_NAME_TYPE=\"ATTR_VALUE_TYPE_TEST_LEAF\" />"
      "<Attribute ATTR_NAME_UNIQUE_ID=\"MR:0,L\" />"
      "</ATTR_VALUE_TYPE_TEST_LEAF>"
      "</ATTR_VALUE_TYPE_MOD_ROOT>";
  EXPECT_EQ(ReadFile(path), expected);

  // A run below the root also dumps the whole tree, afresh each time.
  Core::SetTreeDumpPath(path.c_str());
  Core::InitializeFramework(true, false);
  (*root->ChildrenBegin())->Refresh();
  Core::InitializeFramework(false, false);
  Core::SetTreeDumpPath("");
  // A dump that appended would leave the document twice, and one that began at the refreshed leaf
  // would hold the leaf alone; the same expected text rules out both.
  EXPECT_EQ(ReadFile(path), expected);
  Script::Reset();
}
