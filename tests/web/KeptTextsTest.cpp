// What the tree writer keeps from one reply to the next, over devices built
// by hand: an unchanged tree is written again from what was kept, without
// asking any operation for its description, and a value set again as it
// was keeps it; a real change, of the device or of any other, is written
// afresh; a description that asked the device library is made again at
// every reply, the device's others (for the charset they were made in) and
// its parent's property list kept; a presentation that asked it is written
// again at every reply; a language keeps its own presentation; equal
// descriptions are one text, written once a reply and referred to by each
// device that offers it.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "core/Capability.h"
#include "core/EngineState.h"
#include "selk/Library.h"
#include "tests/core/support/TestTree.h"
#include "tests/presenters/support/PresenterBench.h"
#include "tests/web/support/Node.h"
#include "web/jsproxy/KeptTexts.h"
#include "web/jsproxy/StorageJSProxy.h"

// Its own names, apart from those of the files it is compiled with.
namespace KeptTextsFile {

using PresenterTest::DevicePtr;
using ZAVOWEBCORE::KeptTexts;
using ZAVOWEBCORE::StorageJSProxy;

namespace {

typedef Common::shared_ptr<Core::Capability> CapabilityPtr;

// An operation whose one argument offers the value that `read` gives for the
// device, counting the descriptions asked of it.
class DescribedOperation : public TestTree::FakeOperation {
 public:
  DescribedOperation(const char* name, std::function<std::string(Core::Device&)> read)
      : TestTree::FakeOperation(name, Core::DeviceOperation::TYPE_WRITE, 0), m_read(std::move(read)) {}
  CapabilityPtr GetCapabilities(Common::shared_ptr<Core::Device> device) override {
    ++described;
    const Common::string value(m_read(*device.Get()).c_str());
    CapabilityPtr root(new Core::Capability());
    CapabilityPtr argument(new CapabilityClass("ATTR_NAME_NOTE", Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
                                               Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE,
                                               "ATTR_VALUE_ACTION_ABSOLUTE",
                                               Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED));
    argument->AddCapability(CapabilityPtr(new CapabilityInstance(value, true, false)));
    root->AddCapability(argument);
    return root;
  }
  int described = 0;

 private:
  std::function<std::string(Core::Device&)> m_read;
};

std::string Note(Core::Device& device, const char* name = "ATTR_NAME_NOTE") {
  return std::string(device.GetValueString(name).CStr());
}

// One mapper for English: a presentation is kept for the mapper it was made
// with.
const PresenterTest::MapperPtr& English() {
  static const PresenterTest::MapperPtr* const english = new PresenterTest::MapperPtr(PresenterTest::English());
  return *english;
}

std::string Write(const DevicePtr& top, const PresenterTest::MapperPtr& mapper = English()) {
  std::ostringstream out;
  {
    StorageJSProxy writer(out);
    writer.WriteTree(top, mapper, -1, StorageJSProxy::FULL, false);
  }
  return out.str();
}

// The reply written afresh, nothing kept.
std::string WriteAfresh(const DevicePtr& top, const PresenterTest::MapperPtr& mapper = English()) {
  KeptTexts::Current().Drop();
  return Write(top, mapper);
}

size_t Count(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

// Each leaf's note as its operation offers it, as the page reads the reply.
std::string OfferedNotes(const std::string& reply) {
  ZavoTest::TempDir dir;
  std::string printed = WebTest::EvaluateInNode(
      dir, WebTest::kDeviceShim, reply,
      "console.log(d1.children.map(function(c) { return c.ops.map(function(o) {"
      "  return o.name.slice(-4) + '=' + o.cap.children[0].children[0].attrs.ATTR_NAME_NOTE; }).join(); })"
      "  .join(' '));");
  if (!printed.empty() && printed.back() == '\n') printed.pop_back();
  return printed;
}

class KeptTextsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each case on an engine of its own: nothing kept by the one before.
    Core::EngineState::Current().StartAfresh();
    TestTree::TestRegistry<TestTree::Leaf>::Clear();
    own = new DescribedOperation("OPERATION_WRITE_TEST_OWN", [](Core::Device& d) { return Note(d); });
    parents = new DescribedOperation("OPERATION_WRITE_TEST_PARENT",
                                     [](Core::Device& d) { return Note(*d.GetParent().Get()); });
    TestTree::TestRegistry<TestTree::Leaf>::Add(TestTree::OperationPtr(own));
    TestTree::TestRegistry<TestTree::Leaf>::Add(TestTree::OperationPtr(parents));
    top = PresenterTest::Add(DevicePtr(), PresenterTest::Key("kept"), "ATTR_VALUE_TYPE_TEST",
                             {{"ATTR_NAME_NOTE", "top"}});
    // The tree the pages see: only its devices' texts are kept.
    top->ShowAsTree();
    for (const char* note : {"same", "same", "other"}) {
      const DevicePtr leaf(new TestTree::Leaf(PresenterTest::Key("leaf")));
      leaf->SetAttribute(Core::Attribute("ATTR_NAME_NOTE", note));
      top->AddDevice(leaf);
      Core::Device::ReenumeratePredicate everything;
      leaf->Reenumerate(everything);
      leaves.push_back(leaf);
    }
  }
  void TearDown() override { TestTree::TestRegistry<TestTree::Leaf>::Clear(); }

  int Described() const { return own->described + parents->described; }

  DescribedOperation* own = nullptr;
  DescribedOperation* parents = nullptr;
  DevicePtr top;
  std::vector<DevicePtr> leaves;
};

TEST_F(KeptTextsTest, AnUnchangedTreeIsWrittenAgainFromWhatWasKept) {
  const std::string first = Write(top);
  EXPECT_EQ(Described(), 6);
  EXPECT_EQ(OfferedNotes(first), "_OWN=same,RENT=top _OWN=same,RENT=top _OWN=other,RENT=top");
  // Equal descriptions are one text, written once: the two "same" leaves'
  // own operation, and the three leaves' parent operation.
  EXPECT_EQ(KeptTexts::Current().Count(*top.Get()).texts, 3u);
  EXPECT_EQ(Count(first, "=new Operation();"), 3u);
  EXPECT_EQ(Count(first, ".AO("), 6u);

  // Written again: nothing described, the same reply.
  EXPECT_EQ(Write(top), first);
  EXPECT_EQ(Described(), 6);
  // A value set again as it was changes nothing.
  leaves[0]->SetAttribute(Core::Attribute("ATTR_NAME_NOTE", "same"));
  top->SetAttribute(Core::Attribute("ATTR_NAME_NOTE", "top"));
  EXPECT_EQ(Write(top), first);
  EXPECT_EQ(Described(), 6);
}

// The device's own value, its parent's, and an unrelated device's: each
// real change is written, the reply the same as one written afresh.
TEST_F(KeptTextsTest, EveryChangeIsWrittenAsIfAfresh) {
  const DevicePtr elsewhere = PresenterTest::Add(DevicePtr(), PresenterTest::Key("elsewhere"), "ATTR_VALUE_TYPE_TEST");
  struct Case {
    const char* what;
    std::function<void()> change;
    const char* offered;
  };
  const Case cases[] = {
      {"the device's own value", [&] { leaves[1]->SetAttribute(Core::Attribute("ATTR_NAME_NOTE", "own")); },
       "_OWN=same,RENT=top _OWN=own,RENT=top _OWN=other,RENT=top"},
      {"its parent's value", [&] { top->SetAttribute(Core::Attribute("ATTR_NAME_NOTE", "parent")); },
       "_OWN=same,RENT=parent _OWN=own,RENT=parent _OWN=other,RENT=parent"},
      {"another device's value", [&] { elsewhere->SetAttribute(Core::Attribute("ATTR_NAME_NOTE", "x")); },
       "_OWN=same,RENT=parent _OWN=own,RENT=parent _OWN=other,RENT=parent"},
      {"a status that rolls up",
       [&] { leaves[2]->SetAttribute(Core::Attribute("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED")); },
       "_OWN=same,RENT=parent _OWN=own,RENT=parent _OWN=other,RENT=parent"},
  };
  Write(top);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    const std::string after = Write(top);
    EXPECT_EQ(OfferedNotes(after), c.offered);
    EXPECT_EQ(after, WriteAfresh(top));
    // Kept again for the next case.
    EXPECT_EQ(Write(top), after);
  }
}

// What a device shows depends on its controller (the device below the root
// that holds it, with everything below that) and on what every device
// depends on: a change below one controller makes that controller's devices
// and the root again, and leaves what is kept of another controller's.
TEST_F(KeptTextsTest, AChangeBelowOneControllerKeepsWhatIsKeptOfAnother) {
  TestTree::TestRegistry<TestTree::Leaf>::Clear();
  std::vector<std::string> described;
  DescribedOperation* noting = new DescribedOperation("OPERATION_WRITE_TEST_NOTE", [&](Core::Device& d) {
    described.push_back(Note(d, "ATTR_NAME_UNIQUE_ID"));
    return Note(d);
  });
  TestTree::TestRegistry<TestTree::Leaf>::Add(TestTree::OperationPtr(noting));
  std::vector<DevicePtr> controllers;
  std::vector<std::vector<DevicePtr>> drives(2);
  for (int c = 0; c < 2; ++c) {
    controllers.push_back(PresenterTest::Add(top, PresenterTest::Key("controller"), "ATTR_VALUE_TYPE_TEST"));
    for (int d = 0; d < 2; ++d) {
      const DevicePtr leaf(new TestTree::Leaf(PresenterTest::Key("drive")));
      leaf->SetAttribute(Core::Attribute("ATTR_NAME_NOTE", "n"));
      controllers[c]->AddDevice(leaf);
      Core::Device::ReenumeratePredicate everything;
      leaf->Reenumerate(everything);
      drives[c].push_back(leaf);
    }
  }
  Write(top);
  ASSERT_EQ(described.size(), 4u);
  const KeptTexts::Counts before = KeptTexts::Current().Count(*controllers[1].Get());
  ASSERT_EQ(before.devices, 3u);

  // The progress of the first controller's work, say.
  described.clear();
  drives[0][1]->SetAttribute(Core::Attribute("ATTR_NAME_NOTE", "progress"));
  const std::string after = Write(top);
  std::sort(described.begin(), described.end());
  std::vector<std::string> first{Note(*drives[0][0], "ATTR_NAME_UNIQUE_ID"), Note(*drives[0][1], "ATTR_NAME_UNIQUE_ID")};
  std::sort(first.begin(), first.end());
  EXPECT_EQ(described, first) << "described again beyond the controller that changed";
  const KeptTexts::Counts kept = KeptTexts::Current().Count(*controllers[1].Get());
  EXPECT_EQ(kept.devices, before.devices);
  EXPECT_EQ(kept.pairs, before.pairs);
  EXPECT_EQ(kept.descriptions, before.descriptions);
  EXPECT_NE(after.find("\"progress\""), std::string::npos);
  EXPECT_EQ(after, WriteAfresh(top));

  // A status that rolls up to the root is the root's again, the other
  // controller's parts still kept.
  Write(top);
  described.clear();
  drives[0][0]->SetAttribute(Core::Attribute("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"));
  const std::string failed = Write(top);
  EXPECT_EQ(std::count(described.begin(), described.end(), Note(*drives[1][0], "ATTR_NAME_UNIQUE_ID")), 0);
  EXPECT_EQ(failed, WriteAfresh(top));
}

// A description that changes at every reply (the progress of work, say)
// makes a text each time: those no kept description holds any more are
// forgotten, so what is kept does not grow with the replies.
TEST_F(KeptTextsTest, TextsNoDescriptionHoldsAreForgotten) {
  const std::string first = Write(top);
  const size_t texts = KeptTexts::Current().Count(*top.Get()).texts;
  for (int step = 0; step < 500; ++step) {
    leaves[2]->SetAttribute(Core::Attribute("ATTR_NAME_NOTE", std::to_string(step).c_str()));
    Write(top);
  }
  EXPECT_LT(KeptTexts::Current().Count(*top.Get()).texts, texts + 100);
  leaves[2]->SetAttribute(Core::Attribute("ATTR_NAME_NOTE", "other"));
  EXPECT_EQ(Write(top), first);
  EXPECT_EQ(first, WriteAfresh(top));
}

// What an operation reads from the device itself is not the engine's state:
// a description that asked the device library is made at every reply, and
// shows what the device says now.
TEST_F(KeptTextsTest, ADescriptionThatAskedTheDeviceLibraryIsMadeAtEveryReply) {
  static std::string held = "first";
  TestTree::TestRegistry<TestTree::Leaf>::Clear();
  DescribedOperation* reading = new DescribedOperation("OPERATION_WRITE_TEST_READ", [](Core::Device&) {
    Selk::TheLibrary();  // where a description's read of the device goes
    return held;
  });
  TestTree::TestRegistry<TestTree::Leaf>::Add(TestTree::OperationPtr(reading));
  const DevicePtr leaf(new TestTree::Leaf(PresenterTest::Key("reading")));
  top->AddDevice(leaf);
  Core::Device::ReenumeratePredicate everything;
  leaf->Reenumerate(everything);

  const std::string first = Write(leaf);
  EXPECT_NE(first.find("\"first\""), std::string::npos) << first;
  held = "second";
  const std::string second = Write(leaf);
  EXPECT_NE(second.find("\"second\""), std::string::npos) << second;
  EXPECT_EQ(reading->described, 2);
}

// Each description is kept on its own: beside one that asks the device
// library at every reply, the device's other descriptions are kept, and
// what its parent writes of itself is kept too.
TEST_F(KeptTextsTest, ADeviceKeepsItsOtherDescriptionsBesideOneThatAskedTheDeviceLibrary) {
  static std::string held = "first";
  DescribedOperation* reading = new DescribedOperation("OPERATION_WRITE_TEST_READ", [](Core::Device&) {
    Selk::TheLibrary();  // where a description's read of the device goes
    return held;
  });
  TestTree::TestRegistry<TestTree::Leaf>::Add(TestTree::OperationPtr(reading));
  const DevicePtr leaf(new TestTree::Leaf(PresenterTest::Key("reading")));
  leaf->SetAttribute(Core::Attribute("ATTR_NAME_NOTE", "mine"));
  top->AddDevice(leaf);
  Core::Device::ReenumeratePredicate everything;
  leaf->Reenumerate(everything);

  const std::string first = Write(top);
  EXPECT_EQ(OfferedNotes(first),
            "_OWN=same,RENT=top _OWN=same,RENT=top _OWN=other,RENT=top _OWN=mine,RENT=top,READ=first");
  EXPECT_EQ(Described(), 8);
  EXPECT_EQ(reading->described, 1);
  // Every device's property list is kept, the top's too.
  EXPECT_EQ(KeptTexts::Current().Count(*top.Get()).pairs, 1 + leaves.size() + 1);

  held = "second";
  const std::string second = Write(top);
  EXPECT_EQ(OfferedNotes(second),
            "_OWN=same,RENT=top _OWN=same,RENT=top _OWN=other,RENT=top _OWN=mine,RENT=top,READ=second");
  EXPECT_EQ(reading->described, 2);
  EXPECT_EQ(Described(), 8);
  EXPECT_EQ(second, WriteAfresh(top));

  // A change of what a kept description reads is still written.
  leaf->SetAttribute(Core::Attribute("ATTR_NAME_NOTE", "changed"));
  held = "third";
  const std::string third = Write(top);
  EXPECT_EQ(OfferedNotes(third),
            "_OWN=same,RENT=top _OWN=same,RENT=top _OWN=other,RENT=top _OWN=changed,RENT=top,READ=third");
  EXPECT_EQ(third, WriteAfresh(top));
}

// A text kept for one charset, beside one made at every reply, is not
// written in another: each charset's reply is the one written afresh.
TEST_F(KeptTextsTest, ATextKeptBesideOneMadeAtEveryReplyKeepsItsCharset) {
  DescribedOperation* reading = new DescribedOperation("OPERATION_WRITE_TEST_READ", [](Core::Device&) {
    Selk::TheLibrary();
    return std::string("plain");
  });
  TestTree::TestRegistry<TestTree::Leaf>::Add(TestTree::OperationPtr(reading));
  const DevicePtr leaf(new TestTree::Leaf(PresenterTest::Key("reading")));
  // A lead byte with no trail: a replacement character in a double-byte
  // reply, the byte itself in a single-byte one.
  leaf->SetAttribute(Core::Attribute("ATTR_NAME_NOTE", "note\x82"));
  top->AddDevice(leaf);
  Core::Device::ReenumeratePredicate everything;
  leaf->Reenumerate(everything);
  const auto write = [&](Common::ScriptCharset charset) {
    std::ostringstream out;
    {
      StorageJSProxy writer(out, charset);
      writer.WriteTree(leaf, English(), -1, StorageJSProxy::FULL, false);
    }
    return out.str();
  };
  const Common::ScriptCharset charsets[] = {Common::ScriptCharset::kSingleByte, Common::ScriptCharset::kShiftJis,
                                            Common::ScriptCharset::kGbk};
  std::vector<std::string> afresh;
  for (Common::ScriptCharset charset : charsets) {
    KeptTexts::Current().Drop();
    afresh.push_back(write(charset));
  }
  ASSERT_NE(afresh[0], afresh[1]);
  KeptTexts::Current().Drop();
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < std::size(charsets); ++i) {
      SCOPED_TRACE("charset " + std::to_string(i) + ", round " + std::to_string(round));
      // Twice in a row: the second from what the first kept.
      EXPECT_EQ(write(charsets[i]), afresh[i]);
      EXPECT_EQ(write(charsets[i]), afresh[i]);
    }
  }
}

// A mapper whose texts come from the device library, as a presentation
// that reads the device would: what it says now, never what was kept.
class ReadingMapper : public KORVCOMMON::StringMapper {
 public:
  Common::string MapString(const Common::string& key) override {
    Selk::TheLibrary();
    return Common::string((std::string(key.CStr()) + "/" + said).c_str());
  }
  std::string said = "first";
};

TEST_F(KeptTextsTest, APresentationThatAskedTheDeviceLibraryIsWrittenAtEveryReply) {
  top->SetAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE"));
  top->SetAttribute(Core::Attribute("ATTR_NAME_DRIVE_NUMBER", "1"));
  ReadingMapper* reading = new ReadingMapper();
  const PresenterTest::MapperPtr mapper(reading);
  const std::string first = Write(top, mapper);
  ASSERT_NE(first.find("/first\""), std::string::npos) << first;
  reading->said = "second";
  const std::string second = Write(top, mapper);
  EXPECT_EQ(second.find("/first\""), std::string::npos) << second;
  EXPECT_NE(second.find("/second\""), std::string::npos) << second;
}

// A presentation is the language's: one kept in English is not written in
// German, and both are kept.
TEST_F(KeptTextsTest, EachLanguageKeepsItsOwnPresentation) {
  top->SetAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE"));
  top->SetAttribute(Core::Attribute("ATTR_NAME_DRIVE_NUMBER", "1"));
  const PresenterTest::MapperPtr german = PresenterTest::Catalogue("de");
  const std::string english = Write(top);
  const std::string inGerman = Write(top, german);
  EXPECT_NE(english, inGerman);
  EXPECT_EQ(Write(top), english);
  EXPECT_EQ(Write(top, german), inGerman);
  EXPECT_EQ(KeptTexts::Current().Count(*top.Get()).presentations, 2 * (1 + leaves.size()));
  EXPECT_EQ(inGerman, WriteAfresh(top, german));
  EXPECT_EQ(english, WriteAfresh(top));
}

}  // namespace

}  // namespace KeptTextsFile
