// The display order and the device tree writer over devices built by hand:
// the location order of ports, boxes and bays, what each display list
// holds, and the writer's statements for skipped types, depth, drives shown
// twice and the status roll-up.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "common/BubbleSort.h"
#include "common/TextUtil.h"
#include "core/Capability.h"
#include "tests/core/support/TestTree.h"
#include "tests/presenters/support/PresenterBench.h"
#include "tests/web/support/Node.h"
#include "web/jsproxy/DisplayOrder.h"
#include "web/jsproxy/ScriptBuffer.h"
#include "web/jsproxy/StorageJSProxy.h"

// Its own names, apart from those of the files it is compiled with.
namespace TreeWriterFile {

using PresenterTest::Add;
using PresenterTest::Associate;
using PresenterTest::DevicePtr;
using PresenterTest::Id;
using ZAVOWEBCORE::GetDisplayChildren;
using ZAVOWEBCORE::GetSsdDisplayChildren;
using ZAVOWEBCORE::IsInLocationOrder;
using ZAVOWEBCORE::StorageJSProxy;

namespace {

constexpr char kDrive[] = "ATTR_VALUE_TYPE_PHYSICAL_DRIVE";

DevicePtr Drive(const DevicePtr& parent, const std::string& key, const char* port, const char* box,
                const char* bay) {
  PresenterTest::Attributes attributes;
  if (port != nullptr) attributes.push_back({"ATTR_NAME_PORT", port});
  if (box != nullptr) attributes.push_back({"ATTR_NAME_BOX", box});
  if (bay != nullptr) attributes.push_back({"ATTR_NAME_BAY", bay});
  return Add(parent, key, kDrive, attributes);
}

std::string Keys(const ZAVOWEBCORE::DisplayList& list) {
  std::string out;
  for (const DevicePtr& device : list) {
    const std::string id = Id(device);
    out += (out.empty() ? "" : " ") + id.substr(id.rfind(',') + 1);
  }
  return out;
}

TEST(DisplayOrderTest, PortsBoxesAndBays) {
  const DevicePtr parent = Add(DevicePtr(), "order", "ATTR_VALUE_TYPE_TEST");
  auto sorted = [&](std::vector<std::vector<const char*>> rows) {
    ZAVOWEBCORE::DisplayList list;
    static int n = 0;  // keys stay unique across the calls
    for (const auto& row : rows)
      list.push_back(Drive(parent,
                           std::to_string(n++) + "-" + (row[0] ? row[0] : "") + "/" + (row[1] ? row[1] : "") +
                               "/" + (row[2] ? row[2] : ""),
                           row[0], row[1], row[2]));
    Common::BubbleSort(list.begin(), list.end(), IsInLocationOrder);
    std::string out;
    for (const DevicePtr& device : list) {
      const std::string id = Id(device);
      out += (out.empty() ? "" : " ") + id.substr(id.find('-') + 1);
    }
    return out;
  };
  // Internal before external, each by number; digit ports after both.
  EXPECT_EQ(sorted({{"2E", "1", "1"}, {"1E", "1", "1"}, {"2I", "1", "1"}, {"1I", "1", "1"}}),
            "1I/1/1 2I/1/1 1E/1/1 2E/1/1");
  EXPECT_EQ(sorted({{"12", "1", "1"}, {"1I", "1", "1"}, {"11", "1", "1"}}), "1I/1/1 11/1/1 12/1/1");
  // A shorter port first; same length otherwise by bytes.
  EXPECT_EQ(sorted({{"1I", "1", "1"}, {"3", "1", "1"}, {"ABC", "1", "1"}, {"ABB", "1", "1"}}),
            "3/1/1 1I/1/1 ABB/1/1 ABC/1/1");
  // Boxes and bays as numbers.
  EXPECT_EQ(sorted({{"1I", "10", "1"}, {"1I", "9", "2"}, {"1I", "9", "10"}, {"1I", "9", "9"}}),
            "1I/9/2 1I/9/9 1I/9/10 1I/10/1");
  // A device without a port stays where it is; the runs beside it sort.
  EXPECT_EQ(sorted({{"2I", "1", "1"},
                    {"1I", "1", "1"},
                    {nullptr, nullptr, nullptr},
                    {"1E", "1", "2"},
                    {"1E", "1", "1"}}),
            "1I/1/1 2I/1/1 // 1E/1/1 1E/1/2");

  // Equal locations are out of order both ways, so every pass swaps them.
  const DevicePtr a = Drive(parent, "a", "1I", "1", "1");
  const DevicePtr b = Drive(parent, "b", "1I", "1", "1");
  EXPECT_FALSE(IsInLocationOrder(a, b));
  EXPECT_FALSE(IsInLocationOrder(b, a));
  std::vector<int> values = {1, 1, 2};
  std::vector<int> passes;
  Common::BubbleSort(values.begin(), values.end(), [&](int x, int y) {
    passes.push_back(x);
    return x < y;
  });
  EXPECT_EQ(values, (std::vector<int>{1, 1, 2}));
  EXPECT_EQ(passes.size(), 3u);  // two comparisons, then one
}

TEST(DisplayOrderTest, DisplayListsSortAsTheBubbleSortDoes) {
  // Lists in order, reversed, with equal places (exchanged by every pass
  // that meets them) and with devices without a port among them.
  using Row = std::vector<const char*>;
  const std::vector<std::vector<Row>> lists = {
      {{"1I", "1", "1"}, {"1I", "1", "2"}, {"1I", "1", "3"}, {"2I", "1", "1"}},
      {{"2E", "2", "9"}, {"2E", "2", "8"}, {"1E", "1", "1"}, {"1I", "1", "1"}, {"3", "1", "1"}},
      {{"1I", "1", "1"}, {"1I", "1", "1"}, {"1I", "1", "1"}, {"1I", "1", "2"}},
      {{"1I", "1", "2"}, {"1I", "1", "1"}, {"1I", "1", "1"}, {"1I", "1", "0"}, {"1I", "1", "1"}},
      {{"2I", "1", "1"},
       {nullptr, nullptr, nullptr},
       {"1I", "1", "1"},
       {"1I", nullptr, nullptr},
       {"1I", "2", nullptr},
       {"1I", "1", "1"}},
  };
  int n = 0;
  for (const std::vector<Row>& rows : lists) {
    const DevicePtr parent = Add(DevicePtr(), PresenterTest::Key("list"), "ATTR_VALUE_TYPE_TEST");
    ZAVOWEBCORE::DisplayList expected;
    for (const Row& row : rows)
      expected.push_back(Drive(parent, std::to_string(n++), row[0], row[1], row[2]));
    Common::BubbleSort(expected.begin(), expected.end(), IsInLocationOrder);
    std::vector<std::string> want;
    for (const DevicePtr& device : expected) want.push_back(Id(device));
    std::vector<std::string> got;
    for (const DevicePtr& device : GetDisplayChildren(parent)) got.push_back(Id(device));
    EXPECT_EQ(got, want) << "list " << &rows - lists.data();
  }
}

TEST(DisplayOrderTest, WhatEachListHolds) {
  const DevicePtr controller = Add(DevicePtr(), "ctl", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
  const DevicePtr array = Add(controller, "A", "ATTR_VALUE_TYPE_ARRAY");
  const DevicePtr logical = Add(array, "LD", "ATTR_VALUE_TYPE_LOGICAL_DRIVE");
  const DevicePtr d3 = Drive(controller, "d3", "2I", "1", "1");
  const DevicePtr d1 = Drive(controller, "d1", "1I", "1", "2");
  const DevicePtr d2 = Drive(controller, "d2", "1I", "1", "1");
  const DevicePtr spare = Drive(controller, "sp", "1E", "1", "1");
  const DevicePtr loose = Drive(controller, "un", "1I", "1", "3");
  const DevicePtr enclosure = Add(controller, "enc", "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE");
  const DevicePtr cage = Add(enclosure, "cage", "ATTR_VALUE_TYPE_DRIVE_CAGE");
  Add(cage, "tape", "ATTR_VALUE_TYPE_TAPE_DRIVE");
  Add(controller, "tape2", "ATTR_VALUE_TYPE_TAPE_DRIVE");
  Add(controller, "other", "ATTR_VALUE_TYPE_NON_TESSAR_PHYSICAL_DRIVE");
  for (const DevicePtr& drive : {d3, d1}) Associate(array, "ASSOCIATION_DATA_DRIVE", drive);
  Associate(array, "ASSOCIATION_SPARE_DRIVE", spare);
  Associate(array, "ASSOCIATION_TRANSIENT_DATA_DRIVE", d2);
  Associate(array, "ASSOCIATION_ACTIVE_SPARE", loose);  // not a shown relation
  Associate(controller, "ASSOCIATION_UNASSIGNED_PHYSICAL_DRIVE", loose);
  Associate(logical, "ASSOCIATION_INITIATOR_WITH_ACCESS",
            Add(DevicePtr(), "init", "ATTR_VALUE_TYPE_INITIATOR"));

  // Associated drives sorted; the logical drive (no port) keeps its place after them.
  EXPECT_EQ(Keys(GetDisplayChildren(array)), "d2 d1 d3 sp LD");
  // Unassigned drives, children but drives, every tape drive below.
  EXPECT_EQ(Keys(GetDisplayChildren(controller)), "un A enc other tape tape2");
  EXPECT_EQ(Keys(GetDisplayChildren(logical)), "init");
  EXPECT_EQ(Keys(GetDisplayChildren(cage)), "tape");
  // The SSD lists: unsorted drives; a controller's arrays and other drives.
  EXPECT_EQ(Keys(GetSsdDisplayChildren(array)), "d3 d1 sp d2");
  EXPECT_EQ(Keys(GetSsdDisplayChildren(controller)), "un A other");
  EXPECT_EQ(Keys(GetSsdDisplayChildren(logical)), "");
}

// An array reshaped onto other drives joins the tree after the others; both
// lists show a controller's arrays in its order (their letters), the other
// devices where they were.
TEST(DisplayOrderTest, ArraysInTheControllersOrder) {
  const DevicePtr controller = Add(DevicePtr(), "arrays", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
  auto array = [&](const char* key, const char* number) {
    return Add(controller, key, "ATTR_VALUE_TYPE_ARRAY", {{"ATTR_NAME_ARRAY_NUMBER", number}});
  };
  array("A", "0");
  array("C", "2");
  Add(controller, "enc", "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE");
  array("B", "1");
  Add(controller, "other", "ATTR_VALUE_TYPE_NON_TESSAR_PHYSICAL_DRIVE");
  array("K", "10");
  array("D", "3");
  EXPECT_EQ(Keys(GetDisplayChildren(controller)), "A B enc C other D K");
  EXPECT_EQ(Keys(GetSsdDisplayChildren(controller)), "A B C other D K");
}

// The writer's reply for a tree, rebuilt in node as {id: [child ids]} plus
// what the top device's presenter shows.
std::string Write(const DevicePtr& top, int32_t depth, StorageJSProxy::EnWriteMode mode) {
  std::ostringstream out;
  {
    StorageJSProxy writer(out);
    writer.WriteTree(top, PresenterTest::English(), depth, mode, false);
  }
  return out.str();
}

std::string Rebuild(const std::string& reply) {
  ZavoTest::TempDir dir;
  return WebTest::EvaluateInNode(
      dir, WebTest::kDeviceShim, reply,
      "var out = []; (function walk(d, depth) {"
      "  out.push(depth + ':' + (d.attrs.ATTR_NAME_UNIQUE_ID || '?').split(',').pop() + ':' +"
      "           (d.attrs.GUI_NAME_STATUS_TYPE || ''));"
      "  d.children.forEach(function(c) { walk(c, depth + 1); }); })(d1, 0);"
      "console.log(out.join(' '));");
}

TEST(TreeWriterTest, SkippedTypesDepthAndDrivesShownTwice) {
  const DevicePtr controller = Add(DevicePtr(), "w", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
  const DevicePtr array = Add(controller, "A", "ATTR_VALUE_TYPE_ARRAY");
  const DevicePtr enclosure = Add(controller, "enc", "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE");
  const DevicePtr cage = Add(enclosure, "cage", "ATTR_VALUE_TYPE_DRIVE_CAGE");
  const DevicePtr drive = Drive(cage, "d", "1I", "1", "1");
  PresenterTest::Set(drive, "ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED");
  Associate(array, "ASSOCIATION_DATA_DRIVE", drive);
  Add(array, "pg", "ATTR_VALUE_TYPE_PARITY_GROUP");

  // The drive is written once, under the array (first in display order),
  // and attached again under the cage; the parity group is not written.
  const std::string full = Write(controller, -1, StorageJSProxy::FULL);
  EXPECT_EQ(Rebuild(full),
            "0:w:GUI_VALUE_STATUS_TYPE_ERROR 1:A:GUI_VALUE_STATUS_TYPE_ERROR 2:d:GUI_VALUE_STATUS_TYPE_ERROR "
            "1:enc:GUI_VALUE_STATUS_TYPE_ERROR 2:cage:GUI_VALUE_STATUS_TYPE_ERROR "
            "3:d:GUI_VALUE_STATUS_TYPE_ERROR\n")
      << full;
  EXPECT_EQ(full.find("ATTR_VALUE_TYPE_PARITY_GROUP"), std::string::npos);

  // Where it is attached again, a drive passes on its own status, not what
  // it took from children of its own.
  const DevicePtr other = Add(DevicePtr(), "w2", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
  const DevicePtr otherArray = Add(other, "A2", "ATTR_VALUE_TYPE_ARRAY");
  const DevicePtr otherCage = Add(other, "cage2", "ATTR_VALUE_TYPE_DRIVE_CAGE");
  const DevicePtr holder = Drive(otherCage, "d2", "1I", "1", "2");
  PresenterTest::Set(Drive(holder, "bad2", "1I", "1", "3"), "ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED");
  Associate(otherArray, "ASSOCIATION_DATA_DRIVE", holder);
  EXPECT_EQ(
      Rebuild(Write(other, -1, StorageJSProxy::FULL)),
      "0:w2:GUI_VALUE_STATUS_TYPE_ERROR 1:A2:GUI_VALUE_STATUS_TYPE_ERROR 2:d2:GUI_VALUE_STATUS_TYPE_ERROR "
      "3:bad2:GUI_VALUE_STATUS_TYPE_ERROR 1:cage2:GUI_VALUE_STATUS_TYPE_OK "
      "2:d2:GUI_VALUE_STATUS_TYPE_ERROR 3:bad2:GUI_VALUE_STATUS_TYPE_ERROR\n");

  // Depth 0: the top device alone, its status from everything below.
  EXPECT_EQ(Rebuild(Write(controller, 0, StorageJSProxy::FULL)), "0:w:GUI_VALUE_STATUS_TYPE_ERROR\n");
  EXPECT_EQ(
      Rebuild(Write(controller, 1, StorageJSProxy::FULL)),
      "0:w:GUI_VALUE_STATUS_TYPE_ERROR 1:A:GUI_VALUE_STATUS_TYPE_ERROR 1:enc:GUI_VALUE_STATUS_TYPE_ERROR\n");

  // A top device of a skipped type is declared bare, so its children's
  // attach calls have an object.
  const DevicePtr adapter = Add(DevicePtr(), "hba", "ATTR_VALUE_TYPE_HBA");
  Drive(adapter, "h1", "1I", "1", "1");
  const std::string skipped = Write(adapter, -1, StorageJSProxy::FULL);
  EXPECT_EQ(skipped.rfind("var d1=new Device();var d2=new Device();", 0), 0u) << skipped;
  EXPECT_EQ(Rebuild(skipped), "0:?: 1:h1:GUI_VALUE_STATUS_TYPE_OK\n");

  // The root's presenter does not roll up its children.
  const DevicePtr root = Add(DevicePtr(), "root", "ATTR_VALUE_TYPE_MOD_ROOT");
  PresenterTest::Set(Drive(root, "bad", "1I", "1", "1"), "ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED");
  EXPECT_EQ(Rebuild(Write(root, -1, StorageJSProxy::FULL)),
            "0:root:GUI_VALUE_STATUS_TYPE_OK 1:bad:GUI_VALUE_STATUS_TYPE_ERROR\n");
}

// A reply many times the writer's buffer reaches the stream whole and in
// order, over several trees of one reply: every drive's long text (some with
// bytes to escape) reads back as it is, under the tree it belongs to.
TEST(TreeWriterTest, ALongReplyReachesTheStreamWholeAndInOrder) {
  constexpr int kDrives = 300;
  const auto note = [](int tree, int drive) {
    std::string text = "tree " + std::to_string(tree) + " drive " + std::to_string(drive) + " ";
    while (text.size() < 400) text += drive % 7 == 0 ? "say \"hi\" <b> " : "plain words ";
    return text;
  };
  std::vector<DevicePtr> cages;
  for (int tree = 0; tree < 2; ++tree) {
    const DevicePtr cage = Add(DevicePtr(), "long" + std::to_string(tree), "ATTR_VALUE_TYPE_DRIVE_CAGE");
    for (int drive = 0; drive < kDrives; ++drive) {
      const DevicePtr added = Drive(cage, "t" + std::to_string(tree) + "d" + std::to_string(drive), "1I", "1",
                                    std::to_string(drive + 1).c_str());
      PresenterTest::Set(added, "ATTR_NAME_NOTE", note(tree, drive).c_str());
    }
    cages.push_back(cage);
  }
  std::ostringstream out;
  {
    StorageJSProxy writer(out);
    writer.BeginDeviceArray();
    for (const DevicePtr& cage : cages)
      writer.WriteTree(cage, PresenterTest::English(), -1, StorageJSProxy::FULL, true);
  }
  const std::string reply = out.str();
  ASSERT_GT(reply.size(), 4 * StorageJSProxy::kFlushAt);
  ZavoTest::TempDir dir;
  const std::string read = WebTest::EvaluateInNode(
      dir, WebTest::kDeviceShim, reply,
      "console.log(JSON.stringify(ar.map(function(t) {"
      "  return t.children.map(function(d) { return d.attrs.ATTR_NAME_NOTE; }); })));");
  const nlohmann::json trees = nlohmann::json::parse(read, nullptr, false);
  ASSERT_FALSE(trees.is_discarded()) << read.substr(0, 2000);
  ASSERT_EQ(trees.size(), 2u);
  for (int tree = 0; tree < 2; ++tree) {
    ASSERT_EQ(trees[tree].size(), static_cast<size_t>(kDrives)) << tree;
    for (int drive = 0; drive < kDrives; ++drive) {
      ASSERT_EQ(trees[tree][drive], note(tree, drive)) << tree << " " << drive;
    }
  }
}

TEST(TreeWriterTest, HiddenAttributesAndPrivateOnes) {
  const DevicePtr controller =
      Add(DevicePtr(), "hide", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER",
          {{"ATTR_NAME_CACHE_SIZE_TOTAL_BBBWC", "1"}, {"ATTR_NAME_SERIAL_NUMBER", "s"}});
  PresenterTest::SetPrivate(controller, "ATTR_NAME_RAID_60_ENABLED", "yes");
  PresenterTest::SetPrivate(controller, "ATTR_NAME_SECRET", "no");
  const DevicePtr drive = Drive(controller, "hd", "1I", "1", "1");
  PresenterTest::Set(drive, "ATTR_NAME_MNP_SEEK_COUNT", "5");
  PresenterTest::Set(drive, "ATTR_NAME_DRIVE_ACCESS_NAME", "C:\\");
  Associate(controller, "ASSOCIATION_UNASSIGNED_PHYSICAL_DRIVE", drive);
  const std::string reply = Write(controller, -1, StorageJSProxy::FULL);
  EXPECT_EQ(reply.find("BBBWC"), std::string::npos);
  EXPECT_EQ(reply.find("MNP_SEEK"), std::string::npos);
  EXPECT_EQ(reply.find("SECRET"), std::string::npos);
  EXPECT_NE(reply.find("\"ATTR_NAME_RAID_60_ENABLED\",\"yes\""), std::string::npos);
  EXPECT_NE(reply.find("\"ATTR_NAME_SERIAL_NUMBER\",\"s\""), std::string::npos);
  // One escape, not the doubling on top of it: the page sees "C:\".
  EXPECT_NE(reply.find("\"ATTR_NAME_DRIVE_ACCESS_NAME\",\"C:\\\\\""), std::string::npos) << reply;
}

// What the presenter shows in place of an attribute (a drive waiting for its
// transformation shows the layout it has) is written once, in its place, so
// the page reads one value; the configuration stays on the device for the
// operations. An empty entry leaves the attribute out.
TEST(TreeWriterTest, APresentersEntryStandsForTheAttributeOfItsName) {
  const DevicePtr controller = Add(DevicePtr(), "waits", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
  const DevicePtr array = Add(controller, "a", "ATTR_VALUE_TYPE_ARRAY");
  const DevicePtr drive = Add(array, "l", "ATTR_VALUE_TYPE_LOGICAL_DRIVE",
                              {{"ATTR_NAME_DRIVE_NUMBER", "1"},
                               {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_QUEUED_FOR_EXPANSION"},
                               {"ATTR_NAME_RAID", "ATTR_VALUE_RAID_60"},
                               {"ATTR_NAME_PARITY_GROUP_COUNT", "2"},
                               {"ATTR_NAME_STRIPE_SIZE", "256"},
                               {"ATTR_NAME_USEABLE_BLOCKS", "8388608"}});
  PresenterTest::SetPrivate(drive, "ATTR_NAME_ORIGINAL_RAID", "ATTR_VALUE_RAID_10");
  PresenterTest::SetPrivate(drive, "ATTR_NAME_ORIGINAL_STRIPE_SIZE", "512");
  PresenterTest::SetPrivate(drive, "ATTR_NAME_ORIGINAL_USEABLE_BLOCKS", "4194304");
  const std::string reply = Write(drive, -1, StorageJSProxy::FULL);
  for (const char* name :
       {"\"ATTR_NAME_RAID\"", "\"ATTR_NAME_STRIPE_SIZE\"", "\"ATTR_NAME_USEABLE_BLOCKS\""}) {
    const size_t first = reply.find(name);
    ASSERT_NE(first, std::string::npos) << name;
    EXPECT_EQ(reply.find(name, first + 1), std::string::npos) << name << " twice: " << reply;
  }
  EXPECT_EQ(reply.find("ATTR_NAME_PARITY_GROUP_COUNT"), std::string::npos) << reply;
  // In the attribute's place, as the panel lists the attributes.
  EXPECT_LT(reply.find("\"ATTR_NAME_RAID\""), reply.find("\"ATTR_NAME_STATUS\"")) << reply;
  ZavoTest::TempDir dir;
  const nlohmann::json attrs = nlohmann::json::parse(
      WebTest::EvaluateInNode(dir, WebTest::kDeviceShim, reply, "console.log(JSON.stringify(d1.attrs));"),
      nullptr, false);
  ASSERT_TRUE(attrs.is_object());
  EXPECT_EQ(attrs.value("ATTR_NAME_RAID", ""), "ATTR_VALUE_RAID_10");
  EXPECT_EQ(attrs.value("ATTR_NAME_STRIPE_SIZE", ""), "512");
  EXPECT_EQ(attrs.value("ATTR_NAME_USEABLE_BLOCKS", ""), "4194304");
  EXPECT_EQ(attrs.value("ATTR_NAME_DRIVE_NUMBER", ""), "1");
  EXPECT_EQ(PresenterTest::Text("ATTR_NAME_RAID"), "Fault Tolerance");
  EXPECT_EQ(std::string(drive->GetValueString("ATTR_NAME_RAID").CStr()), "ATTR_VALUE_RAID_60");
}

// An operation that offers a fixed capability tree.
class OfferingOperation : public TestTree::FakeOperation {
 public:
  explicit OfferingOperation(const Common::shared_ptr<Core::Capability>& root)
      : TestTree::FakeOperation("OPERATION_WRITE_TEST_TEXTS", Core::DeviceOperation::TYPE_WRITE, 0),
        m_root(root) {}
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device>) override {
    return m_root;
  }

 private:
  Common::shared_ptr<Core::Capability> m_root;
};

// The first argument of the operation a new leaf offers with the tree, as
// the page reads it from the reply; `out` keeps what the page printed.
nlohmann::json ReadFirstArgument(const Common::shared_ptr<Core::Capability>& root, const char* key,
                                 std::string& out) {
  TestTree::TestRegistry<TestTree::Leaf>::Clear();
  TestTree::TestRegistry<TestTree::Leaf>::Add(TestTree::OperationPtr(new OfferingOperation(root)));
  const DevicePtr device(new TestTree::Leaf(PresenterTest::Key(key)));
  PresenterTest::Root()->AddDevice(device);
  Core::Device::ReenumeratePredicate everything;
  device->Reenumerate(everything);

  const std::string reply = Write(device, -1, StorageJSProxy::FULL);
  TestTree::TestRegistry<TestTree::Leaf>::Clear();
  ZavoTest::TempDir dir;
  out = WebTest::EvaluateInNode(dir, WebTest::kDeviceShim, reply,
                                "console.log(JSON.stringify(d1.ops[0].cap.children[0]));");
  return nlohmann::json::parse(out, nullptr, false);
}

// Every text of a capability tree reaches the page as it is, whether it
// needs no escape (copied whole) or some: the class's own texts, an
// instance whose value is stored under the argument's name, and a further
// attribute; the operation's name goes through the same escaper.
TEST(TreeWriterTest, ShortTextChecksAndCopiesAgreeWithTheEscaper) {
  // Every byte value at the first, a middle and the last place of texts of
  // each length around the sizes that the inline steps treat apart.
  for (size_t length = 1; length <= 50; ++length) {
    for (int byte = 0; byte < 256; ++byte) {
      for (const size_t at : {size_t{0}, length / 2, length - 1}) {
        std::string text(length, 'a');
        for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + i % 26);
        text[at] = static_cast<char>(byte);
        const bool plain = Common::PlainScriptLength(text) == text.size();
        ASSERT_EQ(ZAVOWEBCORE::IsPlainScriptText(text), plain)
            << "length " << length << " byte " << byte << " at " << at;
        // Held in a string whose buffer still holds quotes past the text.
        Common::string held(std::string(Common::string::kInlineLength, '"').c_str());
        held.Assign(text.data(), text.size());
        ASSERT_EQ(ZAVOWEBCORE::IsPlainScriptText(held), plain)
            << "held, length " << length << " byte " << byte << " at " << at;
        std::string copy(length + 2, '#');
        ZAVOWEBCORE::CopyScriptBytes(copy.data() + 1, text.data(), length);
        ASSERT_EQ(copy, "#" + text + "#") << "length " << length;
      }
    }
  }
  EXPECT_TRUE(ZAVOWEBCORE::IsPlainScriptText(std::string_view()));
}

TEST(TreeWriterTest, CapabilityTextsReadBackAsTheyAre) {
  const std::string texts[] = {"ATTR_VALUE_PLAIN",
                               "say \"hi\"",
                               "C:\\dir\\",
                               "a</script>b",
                               "line\nbreak\ttab\rcr",
                               "\x01\x1f control",
                               "sep\xE2\x80\xA8"
                               "ara\xE2\x80\xA9"
                               "tor",
                               "caf\xC3\xA9 < > &",
                               "a plain text long enough for more than one block of sixteen",
                               "\"",
                               "a\\",
                               "<",
                               "ab\x7f",
                               "seven\"x",
                               "fifteen bytes \"",
                               "\"sixteen bytes..",
                               "thirty-two bytes, the last one \\",
                               "thirty-three bytes, the last one\x1f"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const Common::string value(text.c_str());
    const Common::shared_ptr<Core::Capability> root(new Core::Capability());
    const Common::shared_ptr<Core::Capability> argument(
        new CapabilityClass(value, value, Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE, value,
                            Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED));
    argument->SetAttribute(Core::Attribute("ATTR_NAME_NOTE", value));
    argument->AddCapability(Common::shared_ptr<Core::Capability>(new CapabilityInstance(value, true, false)));
    root->AddCapability(argument);
    std::string out;
    const nlohmann::json read = ReadFirstArgument(root, "texts", out);
    ASSERT_FALSE(read.is_discarded()) << out;
    EXPECT_EQ(read["meta"]["ATTR_NAME_ATTRIBUTE_NAME"], text);
    EXPECT_EQ(read["meta"]["ATTR_NAME_ACTION"], text);
    EXPECT_EQ(read["meta"]["ATTR_NAME_INSTANCE_TYPE"], text);
    EXPECT_EQ(read["attrs"]["ATTR_NAME_NOTE"], text);
    ASSERT_EQ(read["children"].size(), 1u) << out;
    EXPECT_EQ(read["children"][0]["attrs"][text], text) << out;
  }
}

// A node's names are told apart by length and bytes: names one byte away
// from a class attribute's (or the level's) stay plain attributes, numbers
// read back as their text, and a node with more attributes than the writer
// keeps in hand still writes them all.
TEST(TreeWriterTest, CapabilityNamesNearTheClassNamesStayAttributes) {
  struct Case {
    const char* what;
    size_t extra;  // numbered notes on top of the near names
  };
  const char* const nearNames[] = {
      "ATTR_NAME_ACTIOX",      "XTTR_NAME_ACTION",         "ATTR_NAME_RAIX",
      "ATTR_NAME_RAID_",       "ATTR_NAME_ATTRIBUTE_NAMX", "ATTR_NAME_ATTRIBUTX_NAME",
      "ATTR_NAME_CARDINALITX", "ATTR_NAME_INSTANCE_TYPX",  "ATTR_NAME_INSTANCE_RANGE",
      "ATTR_NAMEXCARDINALITY", "ATTR_NAME_INSTANCE_TYPE_"};
  for (const Case& test : {Case{"a few", 0}, Case{"more than kept in hand", 40}}) {
    SCOPED_TRACE(test.what);
    const Common::shared_ptr<Core::Capability> root(new Core::Capability());
    const Common::shared_ptr<Core::Capability> argument(new CapabilityClass(
        "ATTR_NAME_NOTE", "ATTR_VALUE_INSTANCE_TYPE_STRING", Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE,
        "ATTR_VALUE_ACTION_ABSOLUTE", Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED));
    for (const char* name : nearNames) argument->SetAttribute(Core::Attribute(name, Common::string(name)));
    argument->SetAttribute(Core::Attribute("ATTR_NAME_COUNT", Core::AttributeValue(uint32_t{42})));
    for (size_t i = 0; i < test.extra; ++i) {
      const std::string name = "ATTR_NAME_NOTE_" + std::to_string(100 + i);
      argument->SetAttribute(Core::Attribute(name.c_str(), Common::string(name.c_str())));
    }
    root->AddCapability(argument);
    std::string out;
    const nlohmann::json read = ReadFirstArgument(root, "near", out);
    ASSERT_FALSE(read.is_discarded()) << out;
    EXPECT_EQ(read["meta"]["ATTR_NAME_ACTION"], "ATTR_VALUE_ACTION_ABSOLUTE");
    EXPECT_EQ(read["meta"]["ATTR_NAME_ATTRIBUTE_NAME"], "ATTR_NAME_NOTE");
    EXPECT_EQ(read["meta"]["ATTR_NAME_CARDINALITY"], Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE);
    EXPECT_EQ(read["meta"]["ATTR_NAME_INSTANCE_TYPE"], "ATTR_VALUE_INSTANCE_TYPE_STRING");
    for (const char* name : nearNames) EXPECT_EQ(read["attrs"].value(name, std::string()), name) << out;
    EXPECT_EQ(read["attrs"].value("ATTR_NAME_COUNT", std::string()), "42") << out;
    EXPECT_EQ(read["attrs"].size(), std::size(nearNames) + 1 + test.extra) << out;
    // No level, so no parity group class in front of the instances.
    EXPECT_TRUE(read["children"].empty()) << out;
  }
}

}  // namespace

}  // namespace TreeWriterFile
