// The report tree: attribute order and replacement, child order, parents and
// owning pointers, the process's report root, and the dispatch by kind.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/Property.h"
#include "tests/report/support/ReportBench.h"

using namespace ReportTest;
using KORVCOMMON::GetPellamReportRoot;

namespace {

std::vector<std::string> TreeKeysOf(const NodePtr& node) {
  std::vector<std::string> keys;
  for (auto it = node->AttributesBegin(); it != node->AttributesEnd(); ++it) {
    keys.push_back(Std(it->first) + "=" + Std(it->second));
  }
  return keys;
}

std::vector<std::string> TreeChildNamesOf(const NodePtr& node) {
  std::vector<std::string> names;
  for (auto it = node->ChildrenBegin(); it != node->ChildrenEnd(); ++it) {
    names.push_back(Std((*it)->GetAttribute("id")));
  }
  return names;
}

}  // namespace

TEST(ReportPropertyTree, AttributesWalkInByteOrderAndReplace) {
  NodePtr node = MakeNode("MetaProperty", {{"value", "1"}, {"id", "x"}, {"Index", "3"}, {"value", "2"}});
  EXPECT_EQ(TreeKeysOf(node), (std::vector<std::string>{"Index=3", "id=x", "value=2"}));
  EXPECT_EQ(Std(node->GetAttribute("absent")), "");
  EXPECT_EQ(Std(node->GetName()), "MetaProperty");
}

// The attributes share one block per node: each keeps its own bytes (zero
// bytes, empty and long values included) wherever it was put and whatever
// was replaced beside it.
TEST(ReportPropertyTree, AttributesKeepTheirBytesWhereverTheyLie) {
  const std::string zeros("a\0b\0", 4);
  const std::string longText(70000, 'L');
  NodePtr node = MakeNode("MetaProperty", {{"m", "middle"}, {"z", zeros}, {"a", ""}, {"k", longText}});
  node->SetAttribute("m", "replaced in the middle");
  node->SetAttribute("a", "first");
  node->SetAttribute("b", std::string(40, 'x').c_str());
  EXPECT_EQ(TreeKeysOf(node),
            (std::vector<std::string>{"a=first", "b=" + std::string(40, 'x'), "k=" + longText,
                                      "m=replaced in the middle", "z=" + zeros}));
  EXPECT_EQ(Std(node->GetAttribute("z")), zeros);
  EXPECT_EQ(Std(node->GetAttribute("k")), longText);
  // A key that no node ever had, and one that differs only in its length.
  EXPECT_EQ(Std(node->GetAttribute("never a key anywhere")), "");
  EXPECT_EQ(Std(node->GetAttribute(Common::string("m\0", 2))), "");
  // A node without attributes walks none.
  NodePtr bare = MakeNode("Errors");
  EXPECT_TRUE(bare->AttributesBegin() == bare->AttributesEnd());
  EXPECT_EQ(Std(bare->GetAttribute("a")), "");
}

TEST(ReportPropertyTree, ChildrenKeepInsertionOrderAndParents) {
  NodePtr parent = MakeNode("Device", {{"id", "P"}});
  NodePtr early = MakeNode("Device", {{"id", "B"}});
  Add(early, MakeNode("Errors", {{"id", "inner"}}));  // children before being added itself
  EXPECT_TRUE(parent->AddChild(MakeNode("Errors", {{"id", "A"}})));
  EXPECT_TRUE(parent->AddChild(early));
  Add(parent, MakeNode("MetaStructure", {{"id", "C"}}));
  EXPECT_EQ(TreeChildNamesOf(parent), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_TRUE(early->HasParent());
  EXPECT_EQ(early->ParentNode(), parent.Get());
  EXPECT_EQ(TreeChildNamesOf(early), (std::vector<std::string>{"inner"}));
  // A null child is refused and nothing is added.
  EXPECT_FALSE(parent->AddChild(NodePtr()));
  EXPECT_EQ(TreeChildNamesOf(parent).size(), 3u);
}

TEST(ReportPropertyTree, RootIsReplacedOnlyByANamedStart) {
  NodePtr first = FreshRoot("PellamReport");
  EXPECT_EQ(GetPellamReportRoot(Common::string()).Get(), first.Get());
  NodePtr second = FreshRoot("MarrowWearGaugeReport");
  EXPECT_NE(second.Get(), first.Get());
  EXPECT_EQ(Std(second->GetName()), "MarrowWearGaugeReport");
  EXPECT_EQ(GetPellamReportRoot(Common::string()).Get(), second.Get());
  EXPECT_FALSE(second->HasParent());
}

TEST(ReportPropertyTree, SelfAndParentShareTheOwningCount) {
  NodePtr root = FreshRoot("PellamReport");
  NodePtr device = Add(root, MakeNode("Device", {{"id", "D"}}));
  NodePtr section = Add(device, MakeNode("MetaStructure", {{"id", "S"}}));
  EXPECT_EQ(root->GetSelf().Get(), root.Get());
  EXPECT_EQ(device->GetParent().Get(), root.Get());
  NodePtr self = section->GetSelf();
  EXPECT_EQ(self.Get(), section.Get());
  EXPECT_EQ(self.CountCell(), section.CountCell());
  EXPECT_EQ(section->GetParent().CountCell(), device.CountCell());
  // A node added nowhere answers the report root.
  NodePtr loose = MakeNode("Device");
  EXPECT_EQ(loose->GetSelf().Get(), root.Get());
}

TEST(ReportPropertyTree, UnknownKindsWriteNothing) {
  NodePtr root = FreshRoot("PellamReport");
  Add(root, MakeNode("MetaProperty", {{"id", "Time Generated"}, {"value", "now"}}));
  for (int kind : {0, 7, -1, 100}) {
    EXPECT_EQ(Render(root, kind), "") << kind;
  }
  EXPECT_NE(Render(root, KORVCOMMON::kReportXml), "");
}
