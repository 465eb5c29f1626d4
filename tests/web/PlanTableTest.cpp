// A write's plan is the one statement of what it changes that the
// administrator did not type, and this table proves it against what
// happened. Over the engine and the simulated library, through
// "action.js" as the page sends it: every write offered on the test estates
// (the default; one with a failed drive, free drives of two sizes and a
// second enclosure; one whose solid-state array takes the accelerated I/O
// path; the big drives), with the inputs a form filled in whole sends (its
// defaults and current values, and each list's first and last choice),
// previewed, then written. The work a write starts runs to its end on the
// simulator's clock, the estate is read afresh, and the tree is compared
// with the tree before:
// - the preview and the write state the same plan;
// - every attribute of every device that changed is one the administrator
//   typed (Typed below), one the plan names with both its ends, or one that
//   follows from a change the plan names by a fixed rule (kDerived below);
//   every drive's role in every array likewise (a role effect), every
//   device that came (a comes effect, under the device it names) and every
//   one that went (a goes effect);
// - every task a device offered before and holds back afterwards is a
//   heldBack effect with the reason the tree gives;
// - everything the plan names happened: each change from its before to its
//   after, each role, device that comes or goes, task held back, and each
//   logical drive laid out again was transformed;
// - a write that loses data asks first.
// A difference fails naming the estate, the operation and its input, the
// device and the attribute.
//
// What is compared: each device's attributes that the tree shows (those
// with an English text: the property panel lists no other), its place in
// the tree, the roles of the drives in each array, and the tasks it offers
// or holds back. Nothing else: the tree is what the page and its
// administrator see.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <array>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/DeviceFinder.h"
#include "core/EngineLock.h"
#include "discovery/DeviceTree.h"
#include "presenters/RunningWork.h"
#include "schema/Array.h"
#include "schema/PhysicalDrive.h"
#include "selksim/Control.h"
#include "strings/LanguageRegistry.h"
#include "tests/web/support/EngineSession.h"
#include "tests/web/support/SharedEngine.h"
#include "tests/web/support/WebHost.h"
#include "tests/web/support/WriteInputs.h"
#include "web/TreeChanges.h"
#include "web/jsproxy/StorageJSProxy.h"

// Its own names, apart from those of the files it is compiled with.
namespace PlanTableFile {

using nlohmann::json;

namespace {

typedef Common::shared_ptr<Core::Device> DevicePtr;

constexpr char kSet[] = "GUI_VALUE_OP_TYPE_SET";
constexpr char kController[] = "AC:PWTLK0BRH6V0QK";

std::string Text(const Common::string& text) { return std::string(text.CStr(), text.Length()); }

// ---------------------------------------------------------------------------
// What is compared, and the rules that decide a difference.

// An attribute that follows by a fixed rule from another change the plan
// names on the same device (`from`: the attributes whose named change it
// follows, or "relaid" for data laid out again), or that moves by itself.
struct Derived {
  const char* type;       // ATTR_VALUE_TYPE_, or "" for any
  const char* attribute;  // the attribute that follows
  std::vector<const char*> from;
  const char* why;
};

const Derived kDerived[] = {
    // A logical drive's geometry follows its level, size and layout.
    {"ATTR_VALUE_TYPE_LOGICAL_DRIVE", "ATTR_NAME_TOTAL_BLOCKS",
     {"ATTR_NAME_RAID", "ATTR_NAME_USEABLE_BLOCKS", "relaid"},
     "the blocks it takes on its drives follow its level and size"},
    {"ATTR_VALUE_TYPE_LOGICAL_DRIVE", "ATTR_NAME_BLOCKS_PER_DRIVE",
     {"ATTR_NAME_RAID", "ATTR_NAME_USEABLE_BLOCKS", "relaid"},
     "the blocks it takes of each drive follow its level, size and drives"},
    {"ATTR_VALUE_TYPE_LOGICAL_DRIVE", "ATTR_NAME_DRIVES_FOR_FAULT_TOLERANCE",
     {"ATTR_NAME_RAID", "relaid"},
     "the drives it may lose follow its level and drives"},
    {"ATTR_VALUE_TYPE_LOGICAL_DRIVE", "ATTR_NAME_DATA_OFFSET", {"relaid"},
     "where its data starts moves when it is laid out again"},
    // A drive's spare state follows its drive type.
    {"ATTR_VALUE_TYPE_PHYSICAL_DRIVE", "ATTR_NAME_IS_ACTIVE_SPARE", {"ATTR_NAME_DRIVE_TYPE"},
     "only a spare drive says whether it stands in for a failed one"},
    // The session's hold on a storage system, not the write's effect.
    {"ATTR_VALUE_TYPE_STORAGE_SYSTEM", "ATTR_NAME_LOCK_STATE", {"write"},
     "a write on the system takes its management lock for the session"},
};

// The writes on the root and the call cache's settings set how the engine
// reads and shows the estate, not what a device holds: the devices they
// show and the tasks those offer follow from the setting typed, by the
// engine's own rules. Every other write is compared.
bool Compared(const std::string& device, const std::string& operation) {
  return device != "MR:0" && operation != "OPERATION_WRITE_CACHE_SETTINGS";
}

// The tasks that take and give back a storage system's management lock
// follow the session's hold on the system, not what a write did.
const std::set<std::string> kSessionTasks = {"OPERATION_WRITE_LOCK_STORAGE_SYSTEM",
                                             "OPERATION_WRITE_UNLOCK_STORAGE_SYSTEM"};

// What the administrator typed: the attributes of the working device that
// the arguments name. An argument whose name is not the attribute it sets
// is listed here with the attributes it sets.
const std::map<std::string, std::vector<std::string>> kTypedAttributes = {};

// Whether the tree shows the attribute: it has an English text. A
// device's unique id is what the comparison matches devices by, not one of
// their attributes.
bool Shows(const std::string& attribute) {
  if (attribute == "ATTR_NAME_UNIQUE_ID") return false;
  const StringEntry* row = FindStringEntry(LanguageTable(LanguageRegistry[0], 2), attribute);
  return row != nullptr && row->text != nullptr && row->text[0] != '\0';
}

// ---------------------------------------------------------------------------
// The tree as compared.

struct Shown {
  std::string type;
  std::string parent;
  std::map<std::string, std::string> attributes;
  // Each task the device lists: "" offered, else the reason it is held back.
  std::map<std::string, std::string> tasks;
};

struct Tree {
  std::map<std::string, Shown> devices;
  // (drive, array) -> role.
  std::map<std::pair<std::string, std::string>, std::string> roles;
};

// The kinds of device the tree does not show (web/jsproxy: the writer
// skips them), with what is below them, are not compared.
// Disk extents are the operating system's, read from the host, which
// changes them by itself (it mounts and partitions): they are not compared
// either.
const std::set<std::string> kUnshownTypes = {"ATTR_VALUE_TYPE_HBA", "ATTR_VALUE_TYPE_PARITY_GROUP",
                                             "ATTR_VALUE_TYPE_MIRROR_GROUP", "ATTR_VALUE_TYPE_PHY",
                                             "ATTR_VALUE_TYPE_DISK_EXTENT"};

void Walk(Core::Device& device, const std::string& parent, Tree& tree) {
  if (kUnshownTypes.count(Text(device.GetValueString("ATTR_NAME_TYPE"))) != 0) return;
  const std::string id = Text(device.GetUniqueId());
  Shown& shown = tree.devices[id];
  shown.parent = parent;
  shown.type = Text(device.GetValueString("ATTR_NAME_TYPE"));
  for (auto it = device.AttributesBegin(); it != device.AttributesEnd(); ++it)
    if (Shows(Text(it->first))) shown.attributes[Text(it->first)] = Text(it->second.ToString());
  // The tasks as the page offers them (a write it never offers is none).
  for (auto it = device.OperationsBegin(); it != device.OperationsEnd(); ++it) {
    const std::string name = Text((*it)->Name());
    if (name.rfind("OPERATION_WRITE_", 0) == 0 && ZAVOWEBCORE::StorageJSProxy::OffersOperation((*it)->Name()))
      shown.tasks[name] = "";
  }
  for (auto it = device.UnavailableOperationsBegin(); it != device.UnavailableOperationsEnd(); ++it) {
    const Common::string named = (*it)->GetValueString("ATTR_NAME_OPERATION_NAME");
    const std::string name = Text(named);
    if (name.rfind("OPERATION_WRITE_", 0) != 0 || !ZAVOWEBCORE::StorageJSProxy::OffersOperation(named)) continue;
    shown.tasks[name] = Text((*it)->GetValueString("ATTR_NAME_UNAVAILABLE_REASON"));
  }
  for (auto child = device.ChildrenBegin(); child != device.ChildrenEnd(); ++child) Walk(**child, id, tree);
}

// The roles of the drives of each array below a top-level device.
void Roles(Core::Device& top, Tree& tree) {
  std::map<size_t, std::string> drives;
  Core::DeviceFinder finder(top.GetSelf());
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"));
  Core::DeviceList found;
  finder.Find(found, Core::DeviceFinder::DIRECTION_DOWN);
  for (auto it = found.Begin(); it != found.End(); ++it)
    if (auto* drive = dynamic_cast<Schema::PhysicalDrive*>(it->Get()))
      drives[drive->GetDeviceNumber()] = Text(drive->GetUniqueId());
  for (auto child = top.ChildrenBegin(); child != top.ChildrenEnd(); ++child) {
    auto* array = dynamic_cast<Schema::Array*>(child->Get());
    if (array == nullptr) continue;
    const std::string arrayId = Text(array->GetUniqueId());
    const auto mark = [&](const DriveMap& map, const char* role) {
      const size_t end = map.ByteCount() * 8;
      for (size_t n = map.NextSet(0); n < end; n = map.NextSet(n + 1))
        if (drives.count(n) != 0) tree.roles[{drives[n], arrayId}] = role;
    };
    mark(array->GetFailedDriveMap(), "ATTR_VALUE_DRIVE_TYPE_DATA");
    mark(array->GetDataDriveMap(), "ATTR_VALUE_DRIVE_TYPE_DATA");
    mark(array->GetSpareDriveMap(), "ATTR_VALUE_DRIVE_TYPE_SPARE");
  }
}

Tree TreeNow() {
  Core::EngineLock lock;
  Tree tree;
  const DevicePtr root = GetDeviceTreeRoot();
  Walk(*root, "", tree);
  for (auto child = root->ChildrenBegin(); child != root->ChildrenEnd(); ++child) Roles(**child, tree);
  return tree;
}

bool WorkRunsAnywhere(Core::Device& device) {
  if (ZAVOWEBCORE::WorkRuns(device)) return true;
  for (auto child = device.ChildrenBegin(); child != device.ChildrenEnd(); ++child)
    if (WorkRunsAnywhere(**child)) return true;
  return false;
}

// The tree after a write with each device named as before it where the
// write renamed it: a logical drive is the one that keeps its volume
// ("ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER"), whatever its number; an array the
// one that holds the same volumes, or else the same data drives; a device
// below a renamed one follows it.
Tree SameIds(const Tree& before, const Tree& after) {
  const auto attribute = [](const Shown& shown, const char* name) {
    const auto it = shown.attributes.find(name);
    return it == shown.attributes.end() ? std::string() : it->second;
  };
  std::map<std::string, std::string> renamed;  // id after -> id before
  std::map<std::string, std::string> volumes;  // volume -> logical drive before
  for (const auto& [id, shown] : before.devices)
    if (shown.type == "ATTR_VALUE_TYPE_LOGICAL_DRIVE" && !attribute(shown, "ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER").empty())
      volumes[attribute(shown, "ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER")] = id;
  for (const auto& [id, shown] : after.devices) {
    if (shown.type != "ATTR_VALUE_TYPE_LOGICAL_DRIVE") continue;
    const auto was = volumes.find(attribute(shown, "ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER"));
    if (was != volumes.end() && was->second != id) renamed[id] = was->second;
  }
  // What identifies an array: its logical drives' volumes, else its drives.
  const auto identity = [](const Tree& tree, const std::string& array) {
    std::set<std::string> volumesHeld;
    std::string drives;
    for (const auto& [id, shown] : tree.devices) {
      if (shown.parent != array || shown.type != "ATTR_VALUE_TYPE_LOGICAL_DRIVE") continue;
      const auto volume = shown.attributes.find("ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER");
      volumesHeld.insert(volume == shown.attributes.end() ? id : volume->second);
    }
    for (const auto& [key, role] : tree.roles)
      if (key.second == array && role == "ATTR_VALUE_DRIVE_TYPE_DATA") drives += key.first + " ";
    std::string text;
    for (const std::string& volume : volumesHeld) text += volume + " ";
    return volumesHeld.empty() ? "drives " + drives : text;
  };
  for (const auto& [id, shown] : after.devices) {
    if (shown.type != "ATTR_VALUE_TYPE_ARRAY" || before.devices.count(id) != 0) continue;
    for (const auto& [was, old] : before.devices) {
      if (old.type != "ATTR_VALUE_TYPE_ARRAY" || after.devices.count(was) != 0) continue;
      if (identity(after, id) == identity(before, was)) renamed[id] = was;
    }
  }
  if (renamed.empty()) return after;
  const auto rename = [&](const std::string& id) {
    for (const auto& [from, to] : renamed) {
      if (id == from) return to;
      if (id.rfind(from + ",", 0) == 0) return to + id.substr(from.size());
    }
    return id;
  };
  Tree mapped;
  for (const auto& [id, shown] : after.devices) {
    Shown copy = shown;
    copy.parent = rename(shown.parent);
    mapped.devices[rename(id)] = copy;
  }
  for (const auto& [key, role] : after.roles) mapped.roles[{rename(key.first), rename(key.second)}] = role;
  return mapped;
}

// ---------------------------------------------------------------------------
// The plan as the reply states it.

typedef std::map<std::string, std::string> Effect;

struct Said {
  std::map<std::string, std::string> result;
  bool planned = false;
  std::vector<Effect> plan;
  std::string Status() const { return result.count("ATTR_NAME_STATUS") ? result.at("ATTR_NAME_STATUS") : ""; }
  std::string Reason() const {
    return result.count("ATTR_NAME_OPERATION_FAILURE_REASON") ? result.at("ATTR_NAME_OPERATION_FAILURE_REASON")
                                                              : "";
  }
};

std::string Unescaped(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

std::string Show(const Effect& effect) {
  std::string text;
  for (const auto& [name, value] : effect) text += name + "=" + value + " ";
  return text;
}

std::string Show(const std::vector<Effect>& plan) {
  std::string text;
  for (const Effect& effect : plan) text += "  " + Show(effect) + "\n";
  return text;
}

std::string Get(const Effect& effect, const char* name) {
  const auto it = effect.find(name);
  return it == effect.end() ? "" : it->second;
}

// ---------------------------------------------------------------------------

class PlanTableTest : public WebTest::SharedEngineTest {
 protected:
  // The session holds every top-level device's lock, as a page that shows
  // it; the estate is as it was read.
  static void TakeLocks() {
    std::vector<std::string> tops;
    {
      Core::EngineLock lock;
      const DevicePtr root = GetDeviceTreeRoot();
      for (auto child = root->ChildrenBegin(); child != root->ChildrenEnd(); ++child)
        tops.push_back(Text((*child)->GetUniqueId()));
    }
    for (const std::string& top : tops) ASSERT_TRUE(Session().Open(top, "&GUI_NAME_DEPTH=0"));
  }

  // The engine caught up with what the library said came about.
  static void CaughtUp() {
    SelkSim::Control::WaitForNotices();
    Core::EngineLock lock;
    ZAVOWEBCORE::CatchUpWithNotices();
  }

  // The estate read afresh, every device of it.
  static void ReadAfresh() {
    CaughtUp();
    Core::EngineLock lock;
    Core::Device::ReenumeratePredicate everything;
    RescanDeviceTree(false, everything);
  }

  // The work the write started runs to its end (or for a simulated week),
  // and the estate is read afresh. A day that passed ends in a read of the
  // whole estate: read again with the clock where it was, it reads the same,
  // so only a write that started no work is read once more here.
  static void WorkDone() {
    int day = 0;
    for (; day < 7; ++day) {
      {
        Core::EngineLock lock;
        if (!WorkRunsAnywhere(*GetDeviceTreeRoot())) break;
      }
      SelkSim::Control::AdvanceClock(24 * 3600 * 1000);
      ReadAfresh();
    }
    if (day == 0) ReadAfresh();
  }

  static Said Send(const std::string& device, const std::string& operation, const std::string& items,
                   bool preview) {
    const WebTest::Reply reply = Session().Request(
        "action.js", "GUI_NAME_WORKING_DEVICE_ID=" + WebTest::FormEncoded(device) + "=" + kSet +
                         (preview ? std::string("&GUI_NAME_PREVIEW=GUI_VALUE_TRUE=") + kSet : std::string()) +
                         "&GUI_NAME=" + operation + "=" + kSet + items);
    Said said;
    if (WebTest::StatusOf(reply.body) != "OK") {
      said.result["refused"] = reply.body;
      return said;
    }
    const std::string answer = WebTest::AnswerOf(reply.body);
    static const std::regex attribute(
        "d1\\.opReturnAttributes\\[\"((?:[^\"\\\\]|\\\\.)*)\"\\]=\"((?:[^\"\\\\]|\\\\.)*)\";");
    const std::string fresh = "d1.opReturnAttributes=new Array();";
    const size_t last = answer.rfind(fresh);
    const std::string tail = last == std::string::npos ? answer : answer.substr(last + fresh.size());
    for (std::sregex_iterator it(tail.begin(), tail.end(), attribute), end; it != end; ++it)
      said.result[(*it)[1]] = Unescaped((*it)[2]);
    said.planned = answer.find("d1.plan=new Array();") != std::string::npos;
    static const std::regex field("d1\\.plan\\[(\\d+)\\]\\.([a-z]+)=\"((?:[^\"\\\\]|\\\\.)*)\";");
    std::map<int, Effect> entries;
    for (std::sregex_iterator it(answer.begin(), answer.end(), field), end; it != end; ++it)
      entries[std::stoi((*it)[1].str())][(*it)[2].str()] = Unescaped((*it)[3]);
    for (const auto& [index, effect] : entries) said.plan.push_back(effect);
    return said;
  }

  // Every write each device of the tree offers: arrays and logical drives
  // each, every other device kind under one kind of top-level device once.
  static std::vector<std::pair<std::string, std::string>> Offered() {
    std::vector<std::pair<std::string, std::string>> found;
    std::set<std::string> kinds;
    Core::EngineLock lock;
    Offered(GetDeviceTreeRoot(), kinds, found);
    return found;
  }
  static void Offered(const DevicePtr& device, std::set<std::string>& kinds,
                      std::vector<std::pair<std::string, std::string>>& found) {
    const std::string id = Text(device->GetUniqueId());
    const std::string type = Text(device->GetValueString("ATTR_NAME_TYPE"));
    const bool each = type == "ATTR_VALUE_TYPE_ARRAY" || type == "ATTR_VALUE_TYPE_LOGICAL_DRIVE";
    const std::string top = id.substr(0, id.find(':'));
    for (auto operation = device->OperationsBegin(); operation != device->OperationsEnd(); ++operation) {
      const std::string name = Text((*operation)->Name());
      if (name.rfind("OPERATION_WRITE_", 0) != 0 || device->HasUnavailableOperation(name.c_str())) continue;
      if (!Compared(id, name)) continue;
      if (!each && !kinds.insert(top + "/" + type + "/" + name).second) continue;
      found.push_back({id, name});
    }
    for (auto child = device->ChildrenBegin(); child != device->ChildrenEnd(); ++child) Offered(*child, kinds, found);
  }

  static std::vector<std::string> Inputs(const std::string& id, const std::string& operation) {
    Core::EngineLock lock;
    Core::DeviceFinder finder(GetDeviceTreeRoot());
    finder.AddAttribute(Core::Attribute("ATTR_NAME_UNIQUE_ID", id.c_str()));
    const DevicePtr device = id == "MR:0" ? GetDeviceTreeRoot() : finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    if (device.Get() == nullptr || !device->HasOperation(operation.c_str())) return {};
    return WebTest::WholeInputs(*device->GetOperation(operation.c_str()), device);
  }

  // The argument names an input gives.
  static std::set<std::string> Named(const std::string& items) {
    std::set<std::string> names;
    std::istringstream in(items);
    for (std::string item; std::getline(in, item, '&');)
      if (!item.empty()) names.insert(item.substr(0, item.find('=')));
    return names;
  }

  // Compares what happened with the plan; answers the differences, one a
  // line.
  static std::string Differences(const std::string& working, const std::string& items, const Tree& before,
                                 const Tree& after, const std::vector<Effect>& plan, const Tree& started);
};

// The device a plan's reference names: an id of the tree, or "#N", the N-th
// device that comes, as the comparison matched it.
std::string Resolved(const std::string& reference, const std::vector<std::string>& came) {
  if (reference.empty() || reference[0] != '#') return reference;
  const size_t index = std::stoul(reference.substr(1));
  return index < came.size() ? came[index] : reference;
}

std::string PlanTableTest::Differences(const std::string& working, const std::string& items,
                                       const Tree& before, const Tree& written,
                                       const std::vector<Effect>& plan, const Tree& started) {
  std::ostringstream out;
  const Tree after = SameIds(before, written);
  std::set<std::string> typed;
  for (const std::string& name : Named(items)) {
    typed.insert(name);
    const auto also = kTypedAttributes.find(name);
    if (also != kTypedAttributes.end()) typed.insert(also->second.begin(), also->second.end());
  }
  // The devices that came, matched with the plan's in order.
  std::vector<std::string> came;
  std::vector<std::string> unmatched;
  for (const auto& [id, shown] : after.devices)
    if (before.devices.count(id) == 0) unmatched.push_back(id);
  std::set<std::string> placed;
  for (const Effect& effect : plan) {
    if (Get(effect, "kind") != "comes") continue;
    const std::string under = Resolved(Get(effect, "device"), came);
    std::string match;
    for (const std::string& id : unmatched) {
      const Shown& shown = after.devices.at(id);
      if (placed.count(id) == 0 && shown.type == Get(effect, "type") && shown.parent == under) {
        match = id;
        break;
      }
    }
    if (match.empty()) {
      out << "planned, did not come: " << Show(effect) << "\n";
      came.push_back("#missing");
    } else {
      placed.insert(match);
      came.push_back(match);
    }
  }
  // Devices below one that came come with it.
  for (const std::string& id : unmatched) {
    if (placed.count(id) != 0) continue;
    bool below = false;
    for (std::string parent = after.devices.at(id).parent; !parent.empty() && !below;
         parent = after.devices.count(parent) ? after.devices.at(parent).parent : "")
      below = placed.count(parent) != 0;
    if (below) continue;
    out << id << ": came, unplanned (" << after.devices.at(id).type << " below " << after.devices.at(id).parent
        << ")\n";
  }

  // Named effects by device.
  std::map<std::string, std::set<std::string>> namedChanges;
  std::set<std::string> relaid;
  std::set<std::string> gone;
  for (const Effect& effect : plan) {
    const std::string kind = Get(effect, "kind");
    const std::string device = Resolved(Get(effect, "device"), came);
    if (kind == "change") namedChanges[device].insert(Get(effect, "attribute"));
    if (kind == "relaid") relaid.insert(device);
    if (kind == "goes") gone.insert(device);
  }

  // Devices that went.
  for (const auto& [id, shown] : before.devices) {
    if (after.devices.count(id) != 0) continue;
    if (gone.count(id) != 0) continue;
    bool below = false;
    for (std::string parent = shown.parent; !parent.empty() && !below;
         parent = before.devices.count(parent) ? before.devices.at(parent).parent : "")
      below = gone.count(parent) != 0;
    const bool holdsData = shown.type == "ATTR_VALUE_TYPE_LOGICAL_DRIVE" || shown.type == "ATTR_VALUE_TYPE_ARRAY";
    if (below && !holdsData) continue;
    out << id << ": went, unplanned (" << shown.type << ")\n";
  }

  // Attributes.
  for (const auto& [id, was] : before.devices) {
    const auto now = after.devices.find(id);
    if (now == after.devices.end()) continue;
    std::set<std::string> names;
    for (const auto& [name, value] : was.attributes) names.insert(name);
    for (const auto& [name, value] : now->second.attributes) names.insert(name);
    for (const std::string& name : names) {
      const auto value = [&](const Shown& shown) {
        const auto it = shown.attributes.find(name);
        return it == shown.attributes.end() ? std::string() : it->second;
      };
      const std::string from = value(was);
      const std::string to = value(now->second);
      if (from == to) continue;
      if (id == working && typed.count(name) != 0) continue;
      if (namedChanges[id].count(name) != 0) continue;  // checked below
      bool follows = false;
      for (const Derived& rule : kDerived) {
        if ((rule.type[0] != '\0' && was.type != rule.type) || name != rule.attribute) continue;
        for (const char* source : rule.from) {
          follows = follows || std::string(source) == "write" ||
                    (std::string(source) == "relaid" ? relaid.count(id) != 0
                                                                 : namedChanges[id].count(source) != 0 ||
                                                                       (id == working && typed.count(source) != 0));
        }
      }
      if (follows) continue;
      out << id << " " << name << ": " << from << " > " << to << ", unplanned\n";
    }
  }

  // Roles.
  std::map<std::pair<std::string, std::string>, std::pair<std::string, std::string>> roleChanges;
  for (const auto& [key, role] : before.roles) roleChanges[key].first = role;
  for (const auto& [key, role] : after.roles) roleChanges[key].second = role;
  std::set<std::pair<std::string, std::string>> rolesNamed;
  for (const Effect& effect : plan) {
    if (Get(effect, "kind") != "role") continue;
    const std::pair<std::string, std::string> key{Get(effect, "device"), Resolved(Get(effect, "other"), came)};
    rolesNamed.insert(key);
    const auto happened = roleChanges.find(key);
    const std::pair<std::string, std::string> was =
        happened == roleChanges.end() ? std::pair<std::string, std::string>() : happened->second;
    if (was.first != Get(effect, "before") || was.second != Get(effect, "after"))
      out << key.first << " in " << key.second << ": planned role " << Get(effect, "before") << " > "
          << Get(effect, "after") << ", was " << was.first << " > " << was.second << "\n";
  }
  for (const auto& [key, change] : roleChanges) {
    if (change.first == change.second || rolesNamed.count(key) != 0) continue;
    out << key.first << " in " << key.second << ": role " << change.first << " > " << change.second
        << ", unplanned\n";
  }

  // What the plan names happened.
  bool losesData = false;
  bool asks = false;
  for (const Effect& effect : plan) {
    const std::string kind = Get(effect, "kind");
    const std::string device = Resolved(Get(effect, "device"), came);
    if (kind == "change") {
      const auto was = before.devices.find(device);
      const auto now = after.devices.find(device);
      const auto value = [&](const std::map<std::string, Shown>::const_iterator& it, const Tree& tree) {
        if (it == tree.devices.end()) return std::string("(no device)");
        const auto found = it->second.attributes.find(Get(effect, "attribute"));
        return found == it->second.attributes.end() ? std::string() : found->second;
      };
      const std::string from = value(was, before);
      const std::string to = value(now, after);
      if (from != Get(effect, "before") || to != Get(effect, "after"))
        out << device << " " << Get(effect, "attribute") << ": planned " << Get(effect, "before") << " > "
            << Get(effect, "after") << ", was " << from << " > " << to << "\n";
    } else if (kind == "goes") {
      if (after.devices.count(device) != 0) out << device << ": planned to go, stays\n";
      if (Get(effect, "data") == "true") losesData = true;
    } else if (kind == "erases") {
      losesData = true;
    } else if (kind == "ask") {
      asks = true;
    } else if (kind == "relaid") {
      const auto at = started.devices.find(device);
      const auto status = at == started.devices.end() ? std::string()
                          : at->second.attributes.count("ATTR_NAME_STATUS") ? at->second.attributes.at("ATTR_NAME_STATUS")
                                                                              : std::string();
      if (status != "ATTR_VALUE_STATUS_EXPANDING" && status != "ATTR_VALUE_STATUS_QUEUED_FOR_EXPANSION")
        out << device << ": planned to be laid out again, not transformed\n";
    } else if (kind == "heldBack") {
      const auto was = before.devices.find(device);
      const auto now = after.devices.find(device);
      const std::string task = Get(effect, "operation");
      if (was == before.devices.end() || now == after.devices.end() || was->second.tasks.count(task) == 0 ||
          was->second.tasks.at(task) != "" || now->second.tasks.count(task) == 0 ||
          now->second.tasks.at(task) != Get(effect, "reason"))
        out << device << " " << task << ": planned to be held back, is not (or for another reason)\n";
    }
  }
  if (losesData && !asks) out << "loses data without asking first\n";

  // Tasks held back afterwards, on every device the plan does not name
  // otherwise (a logical drive counts as named with its array): a device
  // the plan names changes before the page's eyes, and what it offers
  // afterwards follows from what the plan says of it.
  std::set<std::string> named;
  for (const Effect& effect : plan) {
    const std::string kind = Get(effect, "kind");
    if (kind == "heldBack" || kind == "ask" || kind == "note") continue;
    named.insert(Resolved(Get(effect, "device"), came));
    if (kind == "role" || kind == "absorbs" || kind == "unused" || kind == "relaid")
      named.insert(Resolved(Get(effect, "other"), came));
  }
  std::set<std::pair<std::string, std::string>> heldNamed;
  for (const Effect& effect : plan)
    if (Get(effect, "kind") == "heldBack") heldNamed.insert({Get(effect, "device"), Get(effect, "operation")});
  for (const auto& [id, was] : before.devices) {
    const auto now = after.devices.find(id);
    if (now == after.devices.end()) continue;
    if (named.count(id) != 0 || (was.type == "ATTR_VALUE_TYPE_LOGICAL_DRIVE" && named.count(was.parent) != 0))
      continue;
    for (const auto& [task, reason] : was.tasks) {
      if (!reason.empty() || kSessionTasks.count(task) != 0) continue;
      const auto held = now->second.tasks.find(task);
      if (held == now->second.tasks.end() || held->second.empty()) continue;
      if (heldNamed.count({id, task}) != 0) continue;
      out << id << " " << task << ": held back afterwards (" << held->second << "), unplanned\n";
    }
  }
  return out.str();
}

// The estates of the table, each a scenario and the writes that make it
// what it is beyond its scenario (those writes are the estate, not the
// table's cases), and the top-level devices whose writes it asks (all
// when empty).
struct Estate {
  std::string name;
  std::string scenario;
  std::vector<std::array<std::string, 3>> made;  // device, operation, items
  std::string only;
};

json Scenario(const char* name) {
  std::ifstream in(std::string(ZAVO_SOURCE_DIR "/selksim/scenarios/") + name);
  std::stringstream text;
  text << in.rdbuf();
  return json::parse(text.str());
}

json Drive(const json& like, const std::string& interface, const std::string& media, uint64_t blocks,
           const std::string& serial, int bay) {
  json drive = like;
  drive["interface"] = interface;
  drive["media"] = media;
  drive["blocks"] = blocks;
  drive["serialNumber"] = serial;
  drive["wwid"] = "5A1B2C00EE0000" + std::string(bay < 10 ? "0" : "") + std::to_string(bay);
  drive["port"] = "2I";
  drive["box"] = 2;
  drive["bay"] = bay;
  drive["number"] = 19 + bay;
  if (media == "solidState") {
    drive.erase("rpm");
    drive["model"] = "VS480SSDSATA";
  }
  return drive;
}

std::vector<Estate> Estates() {
  std::vector<Estate> estates;
  const json base = Scenario("default.json");
  estates.push_back({"the default estate", base.dump(), {}, ""});

  // Array A without its spare and with a failed drive; a second enclosure
  // with free SAS drives of two sizes and two free solid-state drives.
  json failed = base;
  json& controller = failed["controllers"][0];
  controller["arrays"][0]["spares"] = json::array();
  controller["physicalDrives"][2]["state"] = "failed";
  controller["enclosures"].push_back({{"port", "2I"}, {"box", 2}, {"bays", 8}, {"vendor", "VELKA"},
                                      {"product", "BASTRION 8LFF"}, {"firmware", "1.06"},
                                      {"serialNumber", "5SIM0Q7Y2B"}});
  const json like = controller["physicalDrives"][0];
  controller["physicalDrives"].push_back(Drive(like, "SAS", "rotating", 1172123568, "VSD2B001", 1));
  controller["physicalDrives"].push_back(Drive(like, "SAS", "rotating", 1172123568, "VSD2B002", 2));
  controller["physicalDrives"].push_back(Drive(like, "SAS", "rotating", 3907029168, "VSD2B003", 3));
  controller["physicalDrives"].push_back(Drive(like, "SAS", "rotating", 3907029168, "VSD2B004", 4));
  controller["physicalDrives"].push_back(Drive(like, "SATA", "solidState", 937703088, "VSS2B005", 5));
  controller["physicalDrives"].push_back(Drive(like, "SATA", "solidState", 937703088, "VSS2B006", 6));
  const std::string controllerId = kController;
  estates.push_back({"a failed drive, free drives of two sizes, a second enclosure", failed.dump(), {}, controllerId});

  // The same with Vireo enabled on the two free solid-state drives: the
  // caching array waits for its first Vireo.
  estates.push_back({"the same with Vireo enabled",
                     failed.dump(),
                     {{controllerId, "OPERATION_WRITE_CREATE_CACHING_ARRAY",
                       "&ATTR_NAME_UNIQUE_ID=" + WebTest::FormEncoded(controllerId + ",PD:24") + "=" + kSet +
                           "&ATTR_NAME_UNIQUE_ID=" + WebTest::FormEncoded(controllerId + ",PD:25") + "=" + kSet}},
                     controllerId});

  // The solid-state array on the accelerated I/O path.
  estates.push_back({"the solid-state array on the accelerated I/O path",
                     base.dump(),
                     {{controllerId + ",A:1", "OPERATION_WRITE_MANAGE_LOGICAL_DRIVE_ACCELERATION",
                       std::string("&ATTR_NAME_ACCELERATION_MODE=ATTR_VALUE_ACCELERATION_MODE_ACCELERATED_IO_PATH=") +
                           kSet}},
                     controllerId});

  estates.push_back({"big drives", Scenario("big-drives.json").dump(), {}, ""});
  return estates;
}

TEST_F(PlanTableTest, EveryWritesPlanIsWhatItDoes) {
  std::string failures;
  for (const Estate& estate : Estates()) {
    SCOPED_TRACE(estate.name);
    // The estate as it is made, read afresh (a write that goes ahead leaves
    // it changed, one refused reads its device again as the page would).
    // An estate its scenario makes alone was read whole as it was loaded,
    // and the locks taken since leave its tree as it was: read again, it
    // reads the same.
    bool fresh = false;
    const auto make = [&]() {
      SwitchTo(estate.scenario);
      TakeLocks();
      for (const auto& [device, operation, items] : estate.made) {
        const Said made = Send(device, operation, items, false);
        ASSERT_EQ(made.Status(), "ATTR_VALUE_STATUS_SUCCESS") << device << " " << operation << items;
      }
      if (!estate.made.empty()) ReadAfresh();
      fresh = true;
    };
    make();
    int cases = 0, successes = 0;
    for (const auto& [device, operation] : Offered()) {
      if (device.rfind(estate.only, 0) != 0) continue;
      for (const std::string& items : Inputs(device, operation)) {
        ++cases;
        const std::string what = estate.name + ": " + device + " " + operation + items;
        if (!fresh) ReadAfresh();
        fresh = false;
        const Tree before = TreeNow();
        const Said previewed = Send(device, operation, items, true);
        const Said written = Send(device, operation, items, false);
        if (written.Status() == "ATTR_VALUE_STATUS_SUCCESS") {
          ++successes;
          CaughtUp();
          // The tree as the work starts is read for the devices the plan
          // lays out again alone.
          const bool relays = std::any_of(written.plan.begin(), written.plan.end(),
                                          [](const Effect& effect) { return Get(effect, "kind") == "relaid"; });
          const Tree started = relays ? TreeNow() : Tree();
          if (previewed.Reason() != "ATTR_VALUE_OPERATION_FAILURE_REASON_PREVIEW_NOT_POSSIBLE" &&
              previewed.plan != written.plan)
            failures += what + "\n the preview's plan\n" + Show(previewed.plan) + " is not the write's\n" +
                        Show(written.plan);
          WorkDone();
          const std::string found = Differences(device, items, before, TreeNow(), written.plan, started);
          if (!found.empty()) failures += what + "\n" + found + " plan:\n" + Show(written.plan) + "\n";
          make();
        }
      }
    }
    // A table that writes nothing proves nothing.
    EXPECT_GT(successes, 0) << estate.name << ": " << cases << " cases, none written";
  }
  EXPECT_EQ(failures, "");
}

}  // namespace

}  // namespace PlanTableFile
