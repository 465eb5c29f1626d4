// A preview answers what the write would, and changes nothing: over the
// default estate through "action.js", every write each device offers is
// asked with inputs its checks refuse (an argument of a kind it does not
// take, given twice, empty, out of its list or range, of an undescribed
// name), first as a preview and then as the write. The preview's answer is
// the write's, and the preview leaves the simulated estate, the library's
// calls, the engine's tree (with the arrays' id counters) and its call cache
// as they were. Inputs the writes take are previewed and written on the
// default estate and the web tests' small one: the preview answers and plans
// what its write then does.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "commands/DeviceInterfaces.h"
#include "core/Capability.h"
#include "core/DeviceAssociation.h"
#include "core/DeviceFinder.h"
#include "core/EngineLock.h"
#include "discovery/DeviceTree.h"
#include "schema/Array.h"
#include "schema/ArrayIds.h"
#include "selk/CacheTransactions.h"
#include "selk/CallCache.h"
#include "selk/ChangingCalls.h"
#include "selk/Transports.h"
#include "selksim/CallLog.h"
#include "selksim/Control.h"
#include "tests/web/support/EngineSession.h"
#include "tests/web/support/SharedEngine.h"
#include "tests/web/support/WebHost.h"
#include "tests/web/support/WriteInputs.h"
#include "web/TreeChanges.h"

// Its own names, apart from those of the files it is compiled with.
namespace PreviewAnswersFile {

namespace {

typedef Common::shared_ptr<Core::Device> DevicePtr;
typedef std::map<std::string, std::string> Answer;

constexpr char kSet[] = "GUI_VALUE_OP_TYPE_SET";
constexpr char kAdd[] = "GUI_VALUE_OP_TYPE_ADD";
constexpr char kPreview[] = "GUI_NAME_PREVIEW=GUI_VALUE_TRUE=GUI_VALUE_OP_TYPE_SET&";

std::string Text(const Common::string& text) { return std::string(text.CStr(), text.Length()); }

std::string Show(const Answer& answer) {
  std::string text;
  for (const auto& attribute : answer) text += attribute.first + "=" + attribute.second + " ";
  return text;
}

std::string Members(const DriveMap& map) {
  std::string text;
  const size_t end = map.ByteCount() * 8;
  for (size_t n = map.NextSet(0); n < end; n = map.NextSet(n + 1)) text += std::to_string(n) + ",";
  return text;
}

std::string Item(const std::string& name, const std::string& value, const std::string& kind) {
  return "&" + name + "=" + WebTest::FormEncoded(value) + "=" + kind;
}

// One request of the sweep: the device, the operation and its items.
typedef std::vector<std::pair<std::string, std::string>> Items;

struct Asked {
  std::string device;
  std::string operation;
  std::string items;
  // The arguments the operation's description offers by default.
  Items defaults;
  std::string Describe() const { return device + " " + operation + items; }
};

// One argument class of an operation's description, with the choices of
// the classes above it that it applies under (as items).
struct Described {
  std::string name;
  std::string under;
  bool absolute = true;
  bool single = true;
  bool closed = false;
  bool numeric = false;
  std::vector<std::string> values;
  std::string maximum;
};

void DescribedArguments(const Common::shared_ptr<Core::Capability>& node, const std::string& under,
                        std::vector<Described>& found) {
  Core::CapabilityList classes;
  Core::CapabilityFinder(node).FindChildren(classes);
  for (Core::CapabilityList::iterator c = classes.Begin(); c != classes.End(); ++c) {
    Core::Capability& argument = **c;
    Described described;
    described.name = Text(argument.GetValueString(Core::Capability::ATTR_NAME_ATTRIBUTE_NAME));
    if (described.name.empty()) continue;
    described.under = under;
    const std::string action = Text(argument.GetValueString(Core::Capability::ATTR_NAME_ACTION));
    described.absolute = action != Core::Capability::ATTR_VALUE_ACTION_RELATIVE &&
                         action != Core::Capability::ATTR_VALUE_ACTION_BOTH;
    described.single = argument.HasAttributeValue(Core::Capability::ATTR_NAME_CARDINALITY,
                                                  Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE);
    described.closed = argument.HasAttributeValue(Core::Capability::ATTR_NAME_INSTANCE_RANGE,
                                                  Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    described.numeric = argument.HasAttributeValue(Core::Capability::ATTR_NAME_INSTANCE_TYPE,
                                                   Core::Capability::ATTR_VALUE_INSTANCE_TYPE_NUMERIC) ||
                        argument.HasAttributeValue(Core::Capability::ATTR_NAME_INSTANCE_TYPE,
                                                   Core::Capability::ATTR_VALUE_INSTANCE_TYPE_BLOCK);
    if (argument.HasAttribute(Core::Capability::ATTR_NAME_MAXIMUM_VALUE))
      described.maximum = Text(argument.GetValueString(Core::Capability::ATTR_NAME_MAXIMUM_VALUE));
    Core::CapabilityList instances;
    Core::CapabilityFinder(*c).FindChildren(instances);
    const std::string kind = described.absolute ? "GUI_VALUE_OP_TYPE_SET" : "GUI_VALUE_OP_TYPE_ADD";
    for (Core::CapabilityList::iterator i = instances.Begin(); i != instances.End(); ++i) {
      if (!(*i)->HasAttribute(described.name.c_str())) continue;
      const std::string value = Text((*i)->GetValueString(described.name.c_str()));
      described.values.push_back(value);
      // The first value's classes stand for the others'.
      if (described.values.size() == 1)
        DescribedArguments(*i, under + Item(described.name, value, kind), found);
    }
    found.push_back(described);
  }
}

std::vector<Described> DescribedArguments(const Common::shared_ptr<Core::Capability>& root) {
  std::vector<Described> found;
  if (root.Get() != nullptr) DescribedArguments(root, "", found);
  return found;
}

// The arguments the operation's description offers by default, each as
// its name and item.

Items Defaults(Core::DeviceOperation& operation, const DevicePtr& device) {
  static const char* const kinds[] = {"GUI_VALUE_OP_TYPE_SET", "GUI_VALUE_OP_TYPE_ADD",
                                      "GUI_VALUE_OP_TYPE_REMOVE", "GUI_VALUE_OP_TYPE_CLEAR"};
  operation.ClearArguments();
  operation.SetDefaultArguments(device);
  Items items;
  for (auto it = operation.ArgumentsBegin(); it != operation.ArgumentsEnd(); ++it) {
    const unsigned action = unsigned(it->first);
    if (action < 4)
      items.push_back({Text(it->second.first),
                       Item(Text(it->second.first), Text(it->second.second.ToString()), kinds[action])});
  }
  operation.ClearArguments();
  return items;
}

// The inputs a write may go ahead with: its defaults, and each value a list
// offers (with the choices it applies under) in place of the defaults of
// those names.
std::vector<std::string> AcceptedInputs(const Items& defaults, const std::vector<Described>& arguments) {
  // The defaults but those of the names the items give.
  const auto besides = [&](const std::string& given) {
    std::string items;
    for (const auto& item : defaults)
      if (given.find("&" + item.first + "=") == std::string::npos) items += item.second;
    return items + given;
  };
  std::vector<std::string> inputs = {besides("")};
  for (const Described& argument : arguments) {
    if (!argument.closed) continue;
    // The first and the last value stand for a long list.
    for (size_t i = 0; i < argument.values.size(); ++i) {
      if (i != 0 && i + 1 != argument.values.size()) continue;
      inputs.push_back(
          besides(argument.under + Item(argument.name, argument.values[i], argument.absolute ? kSet : kAdd)));
    }
  }
  return inputs;
}

// The inputs an operation's checks refuse, built from its description: an
// undescribed name given to add, and for each described argument a kind it
// does not take, an empty value, a value its list does not offer, and for a
// number a negative one, one in another notation and one past its maximum.
// (A name given twice with different values is refused as the request is
// read, before any operation runs.)
std::vector<std::string> RefusedInputs(const std::vector<Described>& arguments) {
  std::vector<std::string> inputs = {Item("ATTR_NAME_NOT_DESCRIBED", "1", kAdd)};
  for (const Described& argument : arguments) {
    if (!argument.under.empty()) continue;
    const std::string first = argument.values.empty() ? "1" : argument.values.front();
    if (argument.absolute) inputs.push_back(Item(argument.name, first, kAdd));
    const std::string kind = argument.absolute ? kSet : kAdd;
    if (argument.closed) {
      inputs.push_back(Item(argument.name, "", kind));
      inputs.push_back(Item(argument.name, "ATTR_VALUE_NOT_OFFERED", kind));
    }
    if (argument.numeric) {
      inputs.push_back(Item(argument.name, "", kind));
      inputs.push_back(Item(argument.name, "-1", kind));
      inputs.push_back(Item(argument.name, "6e8", kind));
      if (!argument.maximum.empty() &&
          argument.maximum.find_first_not_of("0123456789") == std::string::npos &&
          argument.maximum.size() < 19)
        inputs.push_back(Item(argument.name, std::to_string(std::stoull(argument.maximum) + 1), kind));
    }
  }
  return inputs;
}

// What the engine holds that a write could change: every device with its
// attributes, associations and children, an array with its drive maps, and
// the call cache's state of each controller (whether it keeps replies, its
// transaction levels, whether it holds staged writes).
void Dump(Core::Device& device, std::ostringstream& out) {
  const std::string id = Text(device.GetUniqueId());
  out << id << " present " << device.IsPresent() << "\n";
  for (Core::AttributeMap::const_iterator it = device.AttributesBegin(); it != device.AttributesEnd(); ++it)
    out << id << " " << Text(it->first) << "=" << Text(it->second.ToString()) << "\n";
  if (Schema::Array* array = dynamic_cast<Schema::Array*>(&device)) {
    out << id << " data " << Members(array->GetDataDriveMap()) << " spares "
        << Members(array->GetSpareDriveMap()) << " logical " << Members(array->GetLogicalDriveMap())
        << " removed " << array->IsRemoved() << "\n";
  }
  for (Core::AssociationList::iterator it = device.AssociationsBegin(); it != device.AssociationsEnd();
       ++it) {
    out << id << " " << Text((*it)->Name()) << ":";
    for (Core::DeviceList::iterator d = (*it)->DevicesBegin(); d != (*it)->DevicesEnd(); ++d)
      out << " " << Text((*d)->GetUniqueId());
    out << "\n";
  }
  if (ConcreteBMICDevice* transport = dynamic_cast<ConcreteBMICDevice*>(&device)) {
    uint16_t staged = 0;
    HasStagedWrites(transport->GetHandle(), &staged);
    uint32_t depth = 0;
    GetCacheTransactionDepth(transport->GetHandle(), &depth);
    out << id << " cache " << CacheKeepsReplies(transport->GetHandle()) << " transactions " << depth
        << " staged " << staged << "\n";
  }
  for (Core::DeviceList::iterator it = device.ChildrenBegin(); it != device.ChildrenEnd(); ++it)
    Dump(**it, out);
  // The id the next new array takes, once the arrays below were named: a
  // preview takes none.
  if (const Schema::ArrayIdSource* ids = dynamic_cast<const Schema::ArrayIdSource*>(&device))
    out << id << " next array id " << ids->NextArrayId() << "\n";
}

// The engine's part (cheap to take at each request) and the simulated
// estate's.
struct Held {
  std::string tree;
  std::string model;
  uint32_t rescans = 0;
};

// The engine's own settings as the root's writes describe them: each
// value they mark as current.
void DumpSettings(const DevicePtr& root, std::ostringstream& out) {
  for (auto operation = root->OperationsBegin(); operation != root->OperationsEnd(); ++operation) {
    const Common::shared_ptr<Core::Capability> capabilities = (*operation)->GetCapabilities(root);
    if (capabilities.Get() == nullptr) continue;
    Core::CapabilityList classes;
    Core::CapabilityFinder(capabilities).FindChildren(classes);
    for (Core::CapabilityList::iterator c = classes.Begin(); c != classes.End(); ++c) {
      const Common::string name = (*c)->GetValueString(Core::Capability::ATTR_NAME_ATTRIBUTE_NAME);
      Core::CapabilityList instances;
      Core::CapabilityFinder(*c).FindChildren(instances);
      for (Core::CapabilityList::iterator i = instances.Begin(); i != instances.End(); ++i) {
        if ((*i)->HasAttributeValue(Core::Capability::ATTR_NAME_CURRENT_VALUE,
                                    Core::Capability::ATTR_VALUE_CURRENT_VALUE_TRUE))
          out << "setting " << Text(name) << "=" << Text((*i)->GetValueString(name)) << "\n";
      }
    }
  }
}

std::string Tree() {
  Core::EngineLock lock;
  std::ostringstream out;
  Dump(*GetDeviceTreeRoot(), out);
  DumpSettings(GetDeviceTreeRoot(), out);
  return out.str();
}

// Taken once the engine has caught up with the library's change notices of
// what came before (a lock taken, a write): every request first reads the
// estate again for notices that came, and that read is no part of the
// request that follows.
Held Now() {
  SelkSim::Control::WaitForNotices();
  {
    Core::EngineLock lock;
    ZAVOWEBCORE::CatchUpWithNotices();
  }
  return Held{Tree(), SelkSim::Control::ModelJson(), SelkSim::Control::BusRescanCount()};
}

// The lines of one text that the other lacks, each marked with its side.
std::string Changes(const std::string& before, const std::string& after) {
  const auto lines = [](const std::string& text) {
    std::multiset<std::string> set;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) set.insert(line);
    return set;
  };
  const std::multiset<std::string> was = lines(before), is = lines(after);
  std::string text;
  for (const std::string& line : was)
    if (is.count(line) == 0) text += "-" + line + "\n";
  for (const std::string& line : is)
    if (was.count(line) == 0) text += "+" + line + "\n";
  return text;
}

// Each library call that could change what it reaches, as the simulator
// logged it: an information write, an option set (unless options are left
// out), a control request that sends data or none.
std::vector<std::string> ChangingCalls(bool options = true) {
  std::vector<std::string> found;
  for (const SelkSim::Control::LibraryCall& call : SelkSim::Control::CallLog()) {
    const bool changes =
        call.kind == SelkSim::Control::CallKind::SetInfo ||
        (options && call.kind == SelkSim::Control::CallKind::Option && call.index != 0) ||
        (call.kind == SelkSim::Control::CallKind::Control && call.direction != SELK_DIRECTION_IN &&
         call.direction != SELK_DIRECTION_CONTROLLER_IN) ||
        (call.kind == SelkSim::Control::CallKind::Control && call.code == SELK_CONTROL_BMIC &&
         call.opcode == 0xD4);
    if (!changes) continue;
    std::ostringstream text;
    text << "kind " << int(call.kind) << " code 0x" << std::hex << call.code << " direction "
         << call.direction << " opcode 0x" << int(call.opcode) << (call.cdb.empty() ? "" : " cdb 0x")
         << (call.cdb.empty() ? 0 : int(call.cdb[0]));
    found.push_back(text.str());
  }
  return found;
}

// The items that ask an operation for what it holds now: each value its
// description marks current, with the values current under it.
void CurrentItems(const Common::shared_ptr<Core::Capability>& node, std::string& items) {
  Core::CapabilityList classes;
  Core::CapabilityFinder(node).FindChildren(classes);
  for (Core::CapabilityList::iterator c = classes.Begin(); c != classes.End(); ++c) {
    const std::string name = Text((*c)->GetValueString(Core::Capability::ATTR_NAME_ATTRIBUTE_NAME));
    if (name.empty()) continue;
    const std::string action = Text((*c)->GetValueString(Core::Capability::ATTR_NAME_ACTION));
    const bool absolute = action != Core::Capability::ATTR_VALUE_ACTION_RELATIVE &&
                          action != Core::Capability::ATTR_VALUE_ACTION_BOTH;
    Core::CapabilityList instances;
    Core::CapabilityFinder(*c).FindChildren(instances);
    for (Core::CapabilityList::iterator i = instances.Begin(); i != instances.End(); ++i) {
      if (!(*i)->HasAttributeValue(Core::Capability::ATTR_NAME_CURRENT_VALUE,
                                   Core::Capability::ATTR_VALUE_CURRENT_VALUE_TRUE))
        continue;
      items += Item(name, Text((*i)->GetValueString(name.c_str())), absolute ? kSet : kAdd);
      CurrentItems(*i, items);
    }
  }
}

// Each library call the engine's own list of reading calls counts as a
// change (selk/ChangingCalls.h), as the simulator logged it: an information
// write, an option set, a control request whose command does not only
// report.
std::vector<std::string> CallsThatChange() {
  std::vector<std::string> found;
  for (const SelkSim::Control::LibraryCall& call : SelkSim::Control::CallLog()) {
    bool changes = call.kind == SelkSim::Control::CallKind::SetInfo ||
                   (call.kind == SelkSim::Control::CallKind::Option && call.index != 0);
    if (call.kind == SelkSim::Control::CallKind::Control) {
      SelkBmicBlock bmic{};
      bmic.opcode = call.opcode;
      bmic.blockNumber = call.blockNumber;
      SelkScsiBlock scsi{};
      scsi.cdb = call.cdb.data();
      scsi.cdbLength = uint8_t(call.cdb.size());
      SelkPassThroughBlock through{};
      through.cdb = scsi.cdb;
      through.cdbLength = scsi.cdbLength;
      SelkRomVariableBlock rom{};
      const void* block = call.code == SELK_CONTROL_BMIC           ? static_cast<const void*>(&bmic)
                          : call.code == SELK_CONTROL_SCSI         ? static_cast<const void*>(&scsi)
                          : call.code == SELK_CONTROL_PASS_THROUGH ? static_cast<const void*>(&through)
                                                                   : static_cast<const void*>(&rom);
      changes = ControlCallChanges(call.code, call.direction, block);
    }
    if (!changes) continue;
    std::ostringstream text;
    text << "kind " << int(call.kind) << " code 0x" << std::hex << call.code << " direction "
         << call.direction << " opcode 0x" << int(call.opcode) << (call.cdb.empty() ? "" : " cdb 0x")
         << (call.cdb.empty() ? 0 : int(call.cdb[0]));
    found.push_back(text.str());
  }
  return found;
}

class PreviewAnswersTest : public WebTest::SharedEngineTest {
 protected:
  static WebTest::Reply Request(const std::string& path, const std::string& query) {
    return engine->Session().Request(path, query);
  }

  // The estate as it was, read again.
  static void Restore(const std::string& model) {
    std::string error;
    ASSERT_TRUE(SelkSim::Control::LoadScenarioText(model, &error)) << error;
    OpenAll();
  }

  static WebTest::Reply Send(const Asked& asked, bool preview) {
    return Request("action.js", "GUI_NAME_WORKING_DEVICE_ID=" + WebTest::FormEncoded(asked.device) + "=" +
                                    kSet + "&" + (preview ? kPreview : "") + "GUI_NAME=" + asked.operation +
                                    "=" + kSet + asked.items);
  }

  // The result attributes as the reply sets them last.
  static Answer AnswerIn(const WebTest::Reply& reply) {
    // Refused as it was read, before any operation ran: the same for both.
    if (WebTest::StatusOf(reply.body) != "OK") return Answer{{"refused", reply.body}};
    const std::string answer = WebTest::AnswerOf(reply.body);
    const std::string fresh = "d1.opReturnAttributes=new Array();";
    const size_t last = answer.rfind(fresh);
    const std::string tail = last == std::string::npos ? answer : answer.substr(last + fresh.size());
    static const std::regex attribute(
        "d1\\.opReturnAttributes\\[\"((?:[^\"\\\\]|\\\\.)*)\"\\]=\"((?:[^\"\\\\]|\\\\.)*)\";");
    Answer attributes;
    for (std::sregex_iterator it(tail.begin(), tail.end(), attribute), end; it != end; ++it)
      attributes[(*it)[1]] = (*it)[2];
    return attributes;
  }

  static Answer Perform(const Asked& asked, bool preview) { return AnswerIn(Send(asked, preview)); }

  // What a reply says: its result, and the plan it shows, each effect as
  // one line of its fields ("kind=change device=... attribute=... ...").
  struct Said {
    Answer answer;
    bool planned = false;
    std::vector<std::string> effects;
    // The changes of the plan, each as (device, attribute, value after).
    std::vector<std::tuple<std::string, std::string, std::string>> changes;
  };

  static Said Saying(const Asked& asked, bool preview) {
    const WebTest::Reply reply = Send(asked, preview);
    Said said;
    said.answer = AnswerIn(reply);
    const std::string answer = WebTest::AnswerOf(reply.body);
    said.planned = answer.find("d1.plan=new Array();") != std::string::npos;
    static const std::regex field("d1\\.plan\\[(\\d+)\\]\\.([a-z]+)=\"((?:[^\"\\\\]|\\\\.)*)\";");
    std::map<int, std::map<std::string, std::string>> entries;
    for (std::sregex_iterator it(answer.begin(), answer.end(), field), end; it != end; ++it)
      entries[std::stoi((*it)[1].str())][(*it)[2].str()] = (*it)[3];
    for (auto& [index, values] : entries) {
      std::string line;
      for (const auto& [name, value] : values) line += name + "=" + value + " ";
      said.effects.push_back(line);
      if (values["kind"] == "change") said.changes.emplace_back(values["device"], values["attribute"], values["after"]);
    }
    return said;
  }

  // The preview, which must leave the engine as it was and send nothing
  // that could change a device; answers its answer.
  static Answer PreviewAlone(const Asked& asked, const std::string& tree) {
    SCOPED_TRACE(asked.Describe());
    SelkSim::Control::ClearCallLog();
    const Answer previewed = Perform(asked, true);
    EXPECT_EQ(ChangingCalls(), std::vector<std::string>());
    const std::string after = Tree();
    EXPECT_EQ(after, tree) << Changes(tree, after);
    return previewed;
  }

  // Each input to the operation previewed, and then, when asked, written
  // before the next input is previewed: each preview changes nothing, and
  // answers what its write answers. Answers the writes' answers, or without
  // the writes the previews'.
  static std::vector<Answer> PreviewsThenWrites(const Asked& operation,
                                                const std::vector<std::string>& inputs, bool write) {
    SCOPED_TRACE(operation.device + " " + operation.operation);
    std::vector<Answer> answers;
    Held before = Now();
    for (const std::string& items : inputs) {
      Asked asked = operation;
      asked.items = items;
      SCOPED_TRACE(asked.Describe());
      const Answer previewed = PreviewAlone(asked, before.tree);
      const std::string model = SelkSim::Control::ModelJson();
      EXPECT_EQ(model, before.model) << Changes(before.model, model);
      EXPECT_EQ(SelkSim::Control::BusRescanCount(), before.rescans);
      if (!write) {
        answers.push_back(previewed);
        continue;
      }
      const Answer written = Perform(asked, false);
      answers.push_back(written);
      // What a write that went ahead answers beyond its success (the number
      // of what it made) is the device's, unknown to a preview.
      if (Status(written) == "ATTR_VALUE_STATUS_SUCCESS") {
        EXPECT_EQ(Status(previewed), Status(written)) << Show(previewed);
        // A write its checks let through (the sweep's inputs are meant to
        // be refused, but a write may take one): the estate as it was.
        Restore(before.model);
      } else {
        EXPECT_EQ(previewed, written);
      }
      before = Now();
    }
    return answers;
  }

  // The input previewed and then written: both refuse the name as one the
  // offer does not describe, and neither sends anything that could change
  // a device.
  static void RefusedUnsent(const Asked& asked, const std::string& name) {
    SCOPED_TRACE(asked.Describe());
    const Held before = Now();
    const Answer previewed = PreviewAlone(asked, before.tree);
    SelkSim::Control::ClearCallLog();
    const Answer written = Perform(asked, false);
    // The tree read again after any write turns bus rescans off while it
    // reads, and on again.
    EXPECT_EQ(ChangingCalls(false), std::vector<std::string>());
    const std::string model = SelkSim::Control::ModelJson();
    EXPECT_EQ(model, before.model) << Changes(before.model, model);
    EXPECT_EQ(previewed, written);
    EXPECT_EQ(Status(written), "ATTR_VALUE_STATUS_ARGUMENT_INVALID") << Show(written);
    EXPECT_EQ(Value(written, "ATTR_NAME_ARGUMENT_NAME"), name) << Show(written);
    EXPECT_EQ(Value(written, "ATTR_NAME_OPERATION_FAILURE_REASON"),
              "ATTR_VALUE_OPERATION_FAILURE_REASON_ARGUMENT_NOT_OFFERED")
        << Show(written);
  }

  static std::string Value(const Answer& answer, const std::string& name) {
    return answer.count(name) != 0 ? answer.at(name) : std::string();
  }

  static std::string Status(const Answer& answer) {
    return answer.count("ATTR_NAME_STATUS") != 0 ? answer.at("ATTR_NAME_STATUS") : std::string();
  }

  // The estate loaded from its scenario and read again whole, as at a
  // start, with every device open as the page shows it.
  static void LoadEstate(const std::string& scenario) {
    SwitchTo(scenario);
    OpenAll();
  }

  // One of the engine's capability switches set.
  static void SetCapability(const char* name, const char* value) {
    const Asked set{"MR:0", "OPERATION_WRITE_SET_CAPABILITY_MASK", Item(name, value, kSet), {}};
    EXPECT_EQ(Status(Perform(set, false)), "ATTR_VALUE_STATUS_SUCCESS") << set.Describe();
  }

  // The device of that unique id in the engine's tree (null when none);
  // under the engine lock.
  static DevicePtr FindDevice(const std::string& id) {
    if (id == "MR:0") return GetDeviceTreeRoot();
    Core::DeviceFinder finder(GetDeviceTreeRoot());
    finder.AddAttribute(Core::Attribute("ATTR_NAME_UNIQUE_ID", id.c_str()));
    return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
  }

  // A device's attribute as the engine's tree holds it.
  static std::string ValueOf(const std::string& id, const std::string& attribute) {
    Core::EngineLock lock;
    Core::DeviceFinder finder(GetDeviceTreeRoot());
    finder.AddAttribute(Core::Attribute("ATTR_NAME_UNIQUE_ID", id.c_str()));
    const DevicePtr device = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    if (device.Get() == nullptr) return "gone";
    return Text(device->GetValueString(attribute.c_str()));
  }

  // The inputs the write may go ahead with, each filled in whole, from its
  // description and its defaults as the device offers them now.
  static std::vector<std::string> WholeInputs(const Asked& write) {
    Core::EngineLock lock;
    const DevicePtr device = FindDevice(write.device);
    if (device.Get() == nullptr || !device->HasOperation(write.operation.c_str())) return {};
    return WebTest::WholeInputs(*device->GetOperation(write.operation.c_str()), device);
  }

  // Every write each device of the tree offers, by device.
  static std::vector<std::pair<Asked, std::vector<Described>>> Offered() {
    std::vector<std::pair<Asked, std::vector<Described>>> found;
    Core::EngineLock lock;
    Walk(GetDeviceTreeRoot(), found);
    return found;
  }
  // A write that devices of one kind under one kind of top-level device all
  // offer is asked of the first of them.
  static std::string Kind(const std::string& id) {
    const std::string top = id.substr(0, id.find(':'));
    const size_t last = id.rfind(',');
    const std::string own =
        last == std::string::npos ? top : id.substr(last + 1, id.find(':', last) - last - 1);
    return top + "/" + own;
  }
  static void Walk(const DevicePtr& device, std::vector<std::pair<Asked, std::vector<Described>>>& found) {
    for (auto operation = device->OperationsBegin(); operation != device->OperationsEnd(); ++operation) {
      const Common::string& name = (*operation)->Name();
      if (Text(name).rfind("OPERATION_WRITE_", 0) != 0 || !device->HasOperation(name) ||
          device->HasUnavailableOperation(name))
        continue;
      const std::string id = Text(device->GetUniqueId());
      bool seen = false;
      for (const auto& earlier : found)
        seen = seen || (earlier.first.operation == Text(name) && Kind(earlier.first.device) == Kind(id));
      if (seen) continue;
      found.push_back({Asked{Text(device->GetUniqueId()), Text(name), "", Defaults(**operation, device)},
                       DescribedArguments((*operation)->GetCapabilities(device))});
    }
    for (auto child = device->ChildrenBegin(); child != device->ChildrenEnd(); ++child) Walk(*child, found);
  }

};

// Several logical drives made at once go where the controller placed the
// first: their preview says it cannot tell what the write would answer, and
// changes nothing; one logical drive is previewed as any write. Several at
// once are offered without the Zavo capability alone.
TEST_F(PreviewAnswersTest, SeveralLogicalDrivesAtOnceCannotBeToldAhead) {
  struct WithoutZavo {
    WithoutZavo() { Set("ATTR_VALUE_CAPABILITY_MASK_ZAVO_DISABLE"); }
    ~WithoutZavo() { Set("ATTR_VALUE_CAPABILITY_MASK_ZAVO_ENABLE"); }
    static void Set(const char* value) {
      const WebTest::ActionReply set =
          engine->Session().Act({.device = "MR:0",
                                 .operation = "OPERATION_WRITE_SET_CAPABILITY_MASK",
                                 .arguments = WebTest::Set("ATTR_NAME_CAPABILITY_MASK_ZAVO", value)});
      EXPECT_EQ(set.result.value("ATTR_NAME_STATUS", ""), "ATTR_VALUE_STATUS_SUCCESS") << set.reply.body;
    }
  } withoutZavo;
  OpenAll();
  Asked create;
  std::string items;
  for (const auto& offered : Offered()) {
    if (offered.first.operation != "OPERATION_WRITE_CREATE_LOGICAL_DRIVE") continue;
    create = offered.first;
    // The first choice of every list the description offers.
    for (const Described& argument : offered.second)
      if (argument.closed && !argument.values.empty() && argument.name != "ATTR_NAME_VOLUMES_TO_CREATE")
        items += Item(argument.name, argument.values.front(), argument.absolute ? kSet : kAdd);
    break;
  }
  ASSERT_FALSE(create.device.empty());
  items += Item("ATTR_NAME_USEABLE_BLOCKS", "2097152", kSet);
  const std::vector<std::string> inputs = {items + Item("ATTR_NAME_VOLUMES_TO_CREATE", "2", kSet), items};
  const std::vector<Answer> previewed = PreviewsThenWrites(create, inputs, false);
  ASSERT_EQ(previewed.size(), 2u);
  EXPECT_EQ(Status(previewed[0]), "ATTR_VALUE_STATUS_FAILURE") << Show(previewed[0]);
  EXPECT_EQ(previewed[0].count("ATTR_NAME_OPERATION_FAILURE_REASON")
                ? previewed[0].at("ATTR_NAME_OPERATION_FAILURE_REASON")
                : "",
            "ATTR_VALUE_OPERATION_FAILURE_REASON_PREVIEW_NOT_POSSIBLE");
  EXPECT_EQ(Status(previewed[1]), "ATTR_VALUE_STATUS_SUCCESS") << Show(previewed[1]);
}

// Extend Logical Drive's size is refused, previewed or written, when it is
// no number of blocks, past what the array gives, of a kind the size does
// not take, given twice, or beside an argument it does not describe.
TEST_F(PreviewAnswersTest, ExtendingToASizeItRefusesIsRefusedWhenPreviewed) {
  OpenAll();
  std::string drive, size;
  {
    Core::EngineLock lock;
    for (const auto& offered : Offered()) {
      if (offered.first.operation != "OPERATION_WRITE_EXTEND_LOGICAL_DRIVE") continue;
      drive = offered.first.device;
      for (const Described& argument : offered.second)
        if (argument.name == "ATTR_NAME_USEABLE_BLOCKS") size = argument.maximum;
      break;
    }
  }
  ASSERT_FALSE(drive.empty());
  ASSERT_FALSE(size.empty());
  OpenAll();
  const std::string name = "ATTR_NAME_USEABLE_BLOCKS";
  const std::vector<std::string> inputs = {
      Item(name, "-1", kSet),
      Item(name, "", kSet),
      Item(name, "6e8", kSet),
      Item(name, std::to_string(std::stoull(size) + 4096), kSet),
      Item(name, size, kAdd),
      Item(name, size, kSet) + Item(name, "2048", kSet),
      Item(name, size, kSet) + Item("ATTR_NAME_NOT_DESCRIBED", "1", kAdd),
  };
  const std::vector<Answer> written =
      PreviewsThenWrites({drive, "OPERATION_WRITE_EXTEND_LOGICAL_DRIVE", "", {}}, inputs, true);
  ASSERT_EQ(written.size(), inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    EXPECT_EQ(Status(written[i]), "ATTR_VALUE_STATUS_ARGUMENT_INVALID")
        << inputs[i] << " " << Show(written[i]);
  }
}

// An operation takes only the names that its offer for the device and the
// choices given describes: a parity layout for a migration on the local
// controller, which only the experimental capabilities offer, and a rapid
// parity initialisation on the storage system's array, which its offer
// lacks, are refused naming them, previewed or written, and nothing is
// sent; without them the same requests would go ahead.
TEST_F(PreviewAnswersTest, ANameTheOfferDoesNotDescribeIsRefusedUnsent) {
  OpenAll();
  const Asked migrate = {
      "AC:PWTLK0BRH6V0QK,LD:0",
      "OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE",
      Item("ATTR_NAME_RAID", "ATTR_VALUE_RAID_5", kSet) + Item("ATTR_NAME_STRIPE_SIZE", "256", kSet),
      {}};
  const Asked create = {
      "SS:KSX2000A7731,A:0",
      "OPERATION_WRITE_CREATE_LOGICAL_DRIVE",
      Item("ATTR_NAME_RAID", "ATTR_VALUE_RAID_5", kSet) + Item("ATTR_NAME_STRIPE_SIZE", "64", kSet) +
          Item("ATTR_NAME_SECTORS", "32", kSet) + Item("ATTR_NAME_USEABLE_BLOCKS", "2000000", kSet),
      {}};
  const std::string shift = Item("ATTR_NAME_PARITY_SHIFT", "ATTR_VALUE_PARITY_SHIFT_NEVER", kSet);
  const std::string distribution =
      Item("ATTR_NAME_PARITY_DISTRIBUTION", "ATTR_VALUE_PARITY_DISTRIBUTION_RIGHT_SYMMETRIC", kSet);
  const std::string rapid =
      Item("ATTR_NAME_PARITY_INITIALIZATION_METHOD", "ATTR_VALUE_PARITY_INITIALIZATION_METHOD_RAPID", kSet);
  const struct {
    Asked base;
    std::string added;
    const char* refused;
  } cases[] = {
      {migrate, shift + distribution, "ATTR_NAME_PARITY_SHIFT"},
      {migrate, distribution, "ATTR_NAME_PARITY_DISTRIBUTION"},
      {create, rapid, "ATTR_NAME_PARITY_INITIALIZATION_METHOD"},
  };
  for (const auto& c : cases) {
    const Answer taken = PreviewAlone(c.base, Tree());
    EXPECT_EQ(Status(taken), "ATTR_VALUE_STATUS_SUCCESS") << c.base.Describe() << " " << Show(taken);
    Asked asked = c.base;
    asked.items += c.added;
    RefusedUnsent(asked, c.refused);
  }
}

// Every write of the default estate, given its defaults and a name that no
// offer describes.
TEST_F(PreviewAnswersTest, EveryWriteRefusesANameItsOfferDoesNotDescribe) {
  OpenAll();
  for (const auto& offered : Offered()) {
    Asked asked = offered.first;
    for (const auto& item : asked.defaults) asked.items += item.second;
    asked.items += Item("ATTR_NAME_NOT_DESCRIBED", "1", kSet);
    RefusedUnsent(asked, "ATTR_NAME_NOT_DESCRIBED");
  }
}

// Every write of the default estate, asked with inputs its checks refuse.
TEST_F(PreviewAnswersTest, EveryWriteRefusedAsWrittenIsRefusedAlikeWhenPreviewed) {
  OpenAll();
  for (const auto& offered : Offered())
    PreviewsThenWrites(offered.first, RefusedInputs(offered.second), true);
}

// Every write of the default estate previewed with the arguments its
// description offers by default, as a form first shows it, and with values
// its lists offer: whatever the preview answers, nothing is sent, kept or
// changed.
TEST_F(PreviewAnswersTest, APreviewOfAWriteThatWouldGoAheadChangesNothing) {
  OpenAll();
  for (const auto& offered : Offered())
    PreviewsThenWrites(offered.first, AcceptedInputs(offered.first.defaults, offered.second), false);
}

// Every write of the default estate and of the small estate the web tests
// use, given each input it takes (its defaults, and the values its lists
// offer), previewed and then written. The preview sends nothing that the
// engine's own list of reading calls counts as a change, and leaves the
// estate, the engine's tree and its arrays' id counters as they were. It
// answers what its write then answers, with the plan the write then
// follows: the same logical drives rewritten, as the tree read afresh then
// shows them, the same joins, the same spares left to no array. The writes
// whose later steps follow what the controller made of the first answer
// that their preview cannot tell, and are these.
TEST_F(PreviewAnswersTest, APreviewAnswersAndPlansWhatItsWriteThenDoes) {
  const std::string defaultEstate = SelkSim::Control::ModelJson();
  std::set<std::string> cannotTell;
  std::set<std::string> plansCompared;
  // The default estate, the web tests' small one, and the default one again
  // without the Zavo capabilities, which offer writes of several steps.
  const struct {
    const char* what;
    std::string scenario;
    bool withoutZavo;
  } passes[] = {{"the default estate", defaultEstate, false},
                {"the small estate", WebTest::kSmallEstate, false},
                {"the default estate without Zavo", defaultEstate, true}};
  for (const auto& pass : passes) {
    SCOPED_TRACE(pass.what);
    if (pass.withoutZavo)
      SetCapability("ATTR_NAME_CAPABILITY_MASK_ZAVO", "ATTR_VALUE_CAPABILITY_MASK_ZAVO_DISABLE");
    LoadEstate(pass.scenario);
    for (const auto& offered : Offered()) {
      for (const std::string& items : WholeInputs(offered.first)) {
        Asked asked = offered.first;
        asked.items = items;
        SCOPED_TRACE(asked.Describe());
        const Held before = Now();
        // What the engine itself holds (its switches, its call cache) is
        // written back as it was once the write ran.
        const bool engineHeld = asked.device == "MR:0" || asked.operation == "OPERATION_WRITE_CACHE_SETTINGS";
        Asked restoring = asked;
        restoring.items.clear();
        if (engineHeld) {
          Core::EngineLock lock;
          const DevicePtr device = FindDevice(asked.device);
          if (device.Get() != nullptr && device->HasOperation(asked.operation.c_str()))
            CurrentItems(device->GetOperation(asked.operation.c_str())->GetCapabilities(device),
                         restoring.items);
        }
        SelkSim::Control::ClearCallLog();
        const Said previewed = Saying(asked, true);
        EXPECT_EQ(CallsThatChange(), std::vector<std::string>());
        const Held after = Now();
        EXPECT_EQ(after.tree, before.tree) << Changes(before.tree, after.tree);
        EXPECT_EQ(after.model, before.model) << Changes(before.model, after.model);
        EXPECT_EQ(after.rescans, before.rescans);
        if (Value(previewed.answer, "ATTR_NAME_OPERATION_FAILURE_REASON") ==
            "ATTR_VALUE_OPERATION_FAILURE_REASON_PREVIEW_NOT_POSSIBLE") {
          cannotTell.insert(asked.operation);
          continue;
        }
        const Said written = Saying(asked, false);
        if (Status(written.answer) != "ATTR_VALUE_STATUS_SUCCESS") {
          EXPECT_EQ(previewed.answer, written.answer);
        } else {
          EXPECT_EQ(Status(previewed.answer), "ATTR_VALUE_STATUS_SUCCESS") << Show(previewed.answer);
          EXPECT_EQ(previewed.planned, written.planned);
          EXPECT_EQ(previewed.effects, written.effects);
          // The level and strip size it plans are the drive's from the start.
          for (const auto& [id, attribute, after] : written.changes) {
            if (attribute == "ATTR_NAME_RAID" || attribute == "ATTR_NAME_STRIPE_SIZE")
              EXPECT_EQ(ValueOf(id, attribute), after) << id << " " << attribute;
          }
          if (written.planned) plansCompared.insert(asked.operation);
        }
        if (engineHeld) {
          EXPECT_EQ(Status(Perform(restoring, false)), "ATTR_VALUE_STATUS_SUCCESS") << restoring.Describe();
          OpenAll();
        }
        // A blink that stops frees the session's locks: it takes them again.
        if (asked.operation == "OPERATION_WRITE_DEVICE_BLINK") OpenAll();
        if (SelkSim::Control::ModelJson() != before.model) LoadEstate(before.model);
      }
    }
  }
  SetCapability("ATTR_NAME_CAPABILITY_MASK_ZAVO", "ATTR_VALUE_CAPABILITY_MASK_ZAVO_ENABLE");
  LoadEstate(defaultEstate);
  EXPECT_EQ(cannotTell, std::set<std::string>({"OPERATION_WRITE_CREATE_LOGICAL_DRIVE"}));
  // Every write states its plan; among those compared, the transformations
  // that went ahead on these estates (the others, Heal, Join, Shrink,
  // Replace, Mirror, Remove Gaps, Align and Move Logical Drive, are offered
  // on none of them).
  const std::set<std::string> transformations = {
      "OPERATION_WRITE_EXPAND_ARRAY", "OPERATION_WRITE_EXTEND_LOGICAL_DRIVE", "OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE",
      "OPERATION_WRITE_MOVE_ARRAY", "OPERATION_WRITE_SPLIT_ARRAY"};
  EXPECT_TRUE(std::includes(plansCompared.begin(), plansCompared.end(), transformations.begin(),
                            transformations.end()));
}

}  // namespace

}  // namespace PreviewAnswersFile
