// A write's plan (core/WritePlan.h): what a write records of its effects in
// its checking phase, kept by the rules that make it one statement (one
// change per attribute, from where it was to where it ends; each effect
// once), the attributes assumed while the engine's own filters are asked
// what a plan's changes hold back, and the tasks held back worked out at the
// write's point, alike in its preview and in its write.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/AssumedAttributes.h"
#include "core/OperationReturn.h"
#include "core/WritePlan.h"
#include "core/WriteRun.h"
#include "tests/core/support/TestTree.h"

namespace {

using Core::OperationReturn;
using Core::PlanEffect;
using namespace TestTree;

std::string Text(const Common::string& text) { return std::string(text.CStr(), text.Length()); }

// Each effect as one line.
std::vector<std::string> Lines(const Core::WritePlan& plan) {
  std::vector<std::string> lines;
  for (const PlanEffect& effect : plan.effects) {
    std::string line = std::string(Core::PlanKindName(effect.kind)) + " " + Text(effect.device);
    for (const Common::string* field : {&effect.other, &effect.attribute, &effect.type, &effect.label,
                                        &effect.operation, &effect.reason})
      if (!field->IsEmpty()) line += " " + Text(*field);
    if (effect.kind == PlanEffect::Kind::kChange || effect.kind == PlanEffect::Kind::kRole)
      line += " " + Text(effect.before) + ">" + Text(effect.after);
    lines.push_back(line);
  }
  return lines;
}

class WritePlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Script::Reset();
    root = Root::Make();
    top = MakeChild({false, "C", kNodeType, false, {{"ATTR_NAME_COUNT", "0"}}});
    root->AddDevice(top);
    for (const char* key : {"L1", "L2"}) {
      DevicePtr leaf = MakeChild({true, key, kLeafType, false, {{"ATTR_NAME_LEVEL", "5"}}});
      top->AddDevice(leaf);
      leaves.push_back(leaf);
    }
  }
  void TearDown() override {
    static_cast<Root*>(root.Get())->ReleaseSelf();
    Script::Reset();
  }

  // The write, its body the test's, performed on the first leaf as a
  // preview or a write; answers the plan.
  Core::WritePlan Planned(const FakeOperation::Body& body, bool preview) {
    FakeHandle operation = MakeOperation("OPERATION_WRITE_UNDER_TEST", Core::DeviceOperation::TYPE_WRITE);
    operation->SetBody(body);
    Core::WriteRun run(preview ? Core::WriteRun::Purpose::kPreview : Core::WriteRun::Purpose::kWrite);
    EXPECT_TRUE(leaves[0]->Perform(operation).IsSuccess());
    return run.Plan();
  }

  DevicePtr root;
  DevicePtr top;
  std::vector<DevicePtr> leaves;
};

// One change per attribute of a device, from its first `before` to its last
// `after`, and none where it ends where it began; each other effect once,
// but two devices that come alike are two, each named by its place.
TEST_F(WritePlanTest, APlanStatesEachEffectOnceFromWhereItWasToWhereItEnds) {
  std::vector<std::string> references;
  const Core::WritePlan plan = Planned(
      [&](Core::Device& device, FakeOperation&) {
        OperationReturn result;
        Core::PlanChangeTo(device, "ATTR_NAME_LEVEL", "6");
        Core::PlanChangeTo(device, "ATTR_NAME_LEVEL", "10");
        Core::PlanChange(*top, "ATTR_NAME_COUNT", "0", "1");
        Core::PlanChange(*top, "ATTR_NAME_COUNT", "1", "0");
        Core::PlanChange(*top, "ATTR_NAME_NAME", "same", "same");
        Core::PlanGoes(*leaves[1], true);
        Core::PlanGoes(*leaves[1], true);
        references.push_back(Text(Core::PlanComes(*top, "ATTR_VALUE_TYPE_ARRAY", "STR_ARRAY_SHORT_NAME", "C")));
        references.push_back(Text(Core::PlanComes(*top, "ATTR_VALUE_TYPE_ARRAY", "STR_ARRAY_SHORT_NAME", "C")));
        Core::PlanRole(*leaves[1], references[1].c_str(), "", "ATTR_VALUE_DRIVE_TYPE_DATA");
        Core::PlanRole(*leaves[1], references[1].c_str(), "", "ATTR_VALUE_DRIVE_TYPE_SPARE");
        if (!Core::Apply(result)) return result;
        return result;
      },
      true);
  EXPECT_EQ(references, (std::vector<std::string>{"#0", "#1"}));
  EXPECT_EQ(Lines(plan), (std::vector<std::string>{
                             "change MR:0,C,L1 ATTR_NAME_LEVEL 5>10",
                             "goes MR:0,C,L2",
                             "comes MR:0,C ATTR_VALUE_TYPE_ARRAY C",
                             "comes MR:0,C ATTR_VALUE_TYPE_ARRAY C",
                             "role MR:0,C,L2 #1 ATTR_NAME_DRIVE_TYPE >ATTR_VALUE_DRIVE_TYPE_SPARE",
                         }));
  // Outside a write nothing is recorded.
  Core::PlanGoes(*leaves[0], true);
  EXPECT_EQ(nullptr, Core::CurrentWritePlan());
}

// While a set is assumed, the devices it names answer it (a value, or none)
// and nothing else does; what they hold is never touched.
TEST_F(WritePlanTest, AnAssumedAttributeAnswersOnlyWhileItIsAssumed) {
  const uint64_t version = leaves[0]->AttributeVersion();
  Core::AssumedAttributes assumed;
  assumed.Assume(*leaves[0], "ATTR_NAME_LEVEL", "6");
  assumed.Assume(*leaves[0], "ATTR_NAME_NEW", "yes");
  assumed.Assume(*top, "ATTR_NAME_COUNT", "");
  {
    Core::AssumedAttributes::Scope scope(assumed);
    EXPECT_EQ(Text(leaves[0]->GetValueString("ATTR_NAME_LEVEL")), "6");
    EXPECT_TRUE(leaves[0]->HasAttributeValue("ATTR_NAME_NEW", "yes"));
    EXPECT_FALSE(top->HasAttribute("ATTR_NAME_COUNT"));
    EXPECT_EQ(Text(leaves[1]->GetValueString("ATTR_NAME_LEVEL")), "5");
    EXPECT_EQ(Text(leaves[0]->GetValueString(Core::Device::ATTR_NAME_TYPE)), kLeafType);
  }
  EXPECT_EQ(Text(leaves[0]->GetValueString("ATTR_NAME_LEVEL")), "5");
  EXPECT_FALSE(leaves[0]->HasAttribute("ATTR_NAME_NEW"));
  EXPECT_TRUE(top->HasAttributeValue("ATTR_NAME_COUNT", "0"));
  EXPECT_EQ(version, leaves[0]->AttributeVersion());
}

// At the write's point, every task a device below the top-level device
// offers that its filter holds back once the plan's changes hold (a shown
// one, or one the tree keeps for itself) is a task held back, with the
// filter's reason: the same in the preview and in the write. A device the
// write takes away holds back nothing, and a plan that changes no
// attribute asks no filter.
TEST_F(WritePlanTest, TheTasksAPlansChangesHoldBackAreWorkedOutAtItsPoint) {
  FakeHandle other = MakeOperation("OPERATION_WRITE_OTHER", Core::DeviceOperation::TYPE_WRITE);
  int asked = 0;
  other->SetVerdict([&](Core::Device& device) -> const char* {
    ++asked;
    Core::Device* controller = device.GetParent().Get();
    if (controller->HasAttributeValue("ATTR_NAME_COUNT", "1")) return "ATTR_VALUE_UNAVAILABLE_REASON_COUNTED";
    if (device.HasAttributeValue("ATTR_NAME_HIDDEN", "on")) return "ATTR_VALUE_UNAVAILABLE_REASON_HIDDEN";
    return nullptr;
  });
  Leaf::Add(other);
  for (bool preview : {true, false}) {
    SCOPED_TRACE(preview ? "preview" : "write");
    const Core::WritePlan plan = Planned(
        [&](Core::Device&, FakeOperation&) {
          OperationReturn result;
          Core::PlanChange(*top, "ATTR_NAME_COUNT", "0", "1");
          Core::PlanGoes(*leaves[1], true);
          Core::PlanAsk("STR_WARNING_TEST");
          Core::Apply(result);
          return result;
        },
        preview);
    EXPECT_EQ(Lines(plan), (std::vector<std::string>{
                               "change MR:0,C ATTR_NAME_COUNT 0>1",
                               "goes MR:0,C,L2",
                               "ask  STR_WARNING_TEST",
                               "heldBack MR:0,C,L1 OPERATION_WRITE_OTHER ATTR_VALUE_UNAVAILABLE_REASON_COUNTED",
                           }));
    EXPECT_TRUE(top->HasAttributeValue("ATTR_NAME_COUNT", "0"));
  }
  // A change the tree keeps for itself, alone.
  const Core::WritePlan hidden = Planned(
      [&](Core::Device& device, FakeOperation&) {
        OperationReturn result;
        Core::PlanAssume(device, "ATTR_NAME_HIDDEN", "on");
        Core::Apply(result);
        return result;
      },
      true);
  EXPECT_EQ(Lines(hidden), (std::vector<std::string>{
                               "heldBack MR:0,C,L1 OPERATION_WRITE_OTHER ATTR_VALUE_UNAVAILABLE_REASON_HIDDEN"}));
  asked = 0;
  const Core::WritePlan none = Planned(
      [&](Core::Device&, FakeOperation&) {
        OperationReturn result;
        Core::PlanNote("STR_NOTE_TEST");
        Core::Apply(result);
        return result;
      },
      true);
  EXPECT_EQ(Lines(none), (std::vector<std::string>{"note  STR_NOTE_TEST"}));
  EXPECT_EQ(asked, 0);
}

}  // namespace
