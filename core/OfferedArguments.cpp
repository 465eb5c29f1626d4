#include "core/OfferedArguments.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/Capability.h"

namespace Core {

namespace {

std::string_view TextView(const Common::string& text) { return std::string_view(text.CStr(), text.Length()); }

// Kinds as a mask of DeviceOperation::EnAction bits.
constexpr int32_t kSetOnly = DeviceOperation::SET;
constexpr int32_t kRelative = DeviceOperation::ADD | DeviceOperation::REMOVE;
constexpr int32_t kAnyKind =
    DeviceOperation::SET | DeviceOperation::ADD | DeviceOperation::REMOVE | DeviceOperation::CLEAR;

int32_t KindsOf(const Capability& argument) {
  if (argument.HasAttributeValue(Capability::ATTR_NAME_ACTION, Capability::ATTR_VALUE_ACTION_RELATIVE))
    return kRelative;
  if (argument.HasAttributeValue(Capability::ATTR_NAME_ACTION, Capability::ATTR_VALUE_ACTION_BOTH))
    return kAnyKind;
  return kSetOnly;
}

bool TakesSeveral(const Capability& argument) {
  return KindsOf(argument) != kSetOnly ||
         argument.HasAttributeValue(Capability::ATTR_NAME_CARDINALITY,
                                    Capability::ATTR_VALUE_CARDINALITY_MULTIPLE);
}

// What the entries of one name give: each value with the kinds it comes
// with, and the values each once in the order given. The rest is read from
// these, so that no two records of one request can disagree.
struct Given {
  std::unordered_map<std::string, int32_t> kindsOfValue;
  std::vector<std::string> valuesInOrder;

  size_t Count() const { return kindsOfValue.size(); }
  bool Has(const std::string& value) const { return kindsOfValue.count(value) != 0; }
  int32_t Kinds() const {
    int32_t kinds = 0;
    for (const auto& [value, of] : kindsOfValue) kinds |= of;
    return kinds;
  }
  // Among them the entry of the empty list (IsEmptyListEntry).
  bool EmptyList() const {
    const auto empty = kindsOfValue.find(std::string());
    return empty != kindsOfValue.end() && (empty->second & DeviceOperation::CLEAR) != 0;
  }
  // That entry alone, which empties a list; beside any other it says two
  // things.
  bool Emptied() const { return EmptyList() && Count() == 1 && Kinds() == DeviceOperation::CLEAR; }
  bool ValuedClear() const {
    for (const auto& [value, of] : kindsOfValue) {
      if (!value.empty() && (of & DeviceOperation::CLEAR) != 0) return true;
    }
    return false;
  }
  bool AddedAndRemoved() const {
    for (const auto& [value, of] : kindsOfValue) {
      if ((of & kRelative) == kRelative) return true;
    }
    return false;
  }
};

// The entries of a list, by name, and the names in the order given.
class GivenEntries {
 public:
  GivenEntries(DeviceOperation::ArgumentList::iterator begin, DeviceOperation::ArgumentList::iterator end) {
    for (DeviceOperation::ArgumentList::iterator it = begin; it != end; ++it) {
      const std::string name(TextView(it->second.first));
      auto found = byName_.find(name);
      if (found == byName_.end()) {
        found = byName_.emplace(name, Given()).first;
        order_.push_back(name);
      }
      std::string value(TextView(it->second.second.ToString()));
      const auto [held, first] = found->second.kindsOfValue.emplace(value, 0);
      held->second |= it->first;
      if (first) found->second.valuesInOrder.push_back(std::move(value));
    }
  }

  // Null for a name not given.
  const Given* Find(const std::string& name) const {
    const auto found = byName_.find(name);
    return found == byName_.end() ? nullptr : &found->second;
  }
  const std::vector<std::string>& Order() const { return order_; }

 private:
  std::unordered_map<std::string, Given> byName_;
  std::vector<std::string> order_;
};

bool IsList(Capability& argument) {
  return argument.HasAttributeValue(Capability::ATTR_NAME_CARDINALITY,
                                    Capability::ATTR_VALUE_CARDINALITY_MULTIPLE) &&
         !argument.HasAttributeValue(Capability::ATTR_NAME_ACTION, Capability::ATTR_VALUE_ACTION_NONE);
}

// What the classes of one name reached in the walk take.
struct Reached {
  bool open = false;
  bool list = false;  // a list, which a request may empty
  int32_t kinds = 0;
  std::unordered_set<std::string> values;
};

// How many values of a name classes take at most.
typedef std::unordered_map<std::string, size_t> Capacities;
constexpr size_t kMany = SIZE_MAX;

void Add(Capacities& capacities, const std::string& name, size_t more) {
  size_t& held = capacities[name];
  held = more > kMany - held ? kMany : held + more;
}

// Which instances of a class stand (the rule in the header): those given;
// of a choice not given, a list among them, those marked current, else
// those marked default, else any one of them; of a group not given (a class
// whose action is none), any one of them; of an absolute list not given to
// an operation that reads it empty then, none.
enum class Standing { kGiven, kCurrent, kDefault, kAny, kNone };

bool Marked(Capability& instance, Standing standing) {
  return standing == Standing::kCurrent
             ? instance.HasAttributeValue(Capability::ATTR_NAME_CURRENT_VALUE,
                                          Capability::ATTR_VALUE_CURRENT_VALUE_TRUE)
             : instance.HasAttributeValue(Capability::ATTR_NAME_DEFAULT_VALUE,
                                          Capability::ATTR_VALUE_DEFAULT_VALUE_TRUE);
}

bool IsAbsoluteList(Capability& argument) { return IsList(argument) && KindsOf(argument) == kSetOnly; }

Standing StandingOf(Capability& argument, const Given* chosen, DeviceOperation::ListLeftOut leftOut) {
  if (chosen != nullptr) return Standing::kGiven;
  if (argument.HasAttributeValue(Capability::ATTR_NAME_ACTION, Capability::ATTR_VALUE_ACTION_NONE))
    return Standing::kAny;
  if (leftOut == DeviceOperation::ListLeftOut::kEmpty && IsAbsoluteList(argument)) return Standing::kNone;
  bool anyDefault = false;
  for (CapabilityList::iterator i = argument.CapabilitiesBegin(); i != argument.CapabilitiesEnd(); ++i) {
    if ((*i)->HasAttribute(Capability::ATTR_NAME_ATTRIBUTE_NAME)) continue;
    if (Marked(**i, Standing::kCurrent)) return Standing::kCurrent;
    anyDefault = anyDefault || Marked(**i, Standing::kDefault);
  }
  return anyDefault ? Standing::kDefault : Standing::kAny;
}

bool Stands(Capability& instance, const std::string& value, Standing standing, const Given* chosen) {
  if (standing == Standing::kAny) return true;
  if (standing == Standing::kNone) return false;
  return standing == Standing::kGiven ? chosen->Has(value) : Marked(instance, standing);
}

// The one walk of the classes that stand below a node, for a visitor. It
// tells the visitor of each class it reaches (Reach, whose answer it hands
// back with each instance of the class), then of each instance of it
// (Instance), walking below each instance that stands; what the walk below
// answers is joined over the instances (Join; `anyOne` where only one of
// them applies) and then into the node's answer (Close).
template <typename Visitor>
typename Visitor::Below WalkStanding(Capability& node, const GivenEntries& given,
                                     DeviceOperation::ListLeftOut leftOut, Visitor& visitor) {
  typename Visitor::Below total{};
  for (CapabilityList::iterator c = node.CapabilitiesBegin(); c != node.CapabilitiesEnd(); ++c) {
    Capability& argument = **c;
    if (!argument.HasAttribute(Capability::ATTR_NAME_ATTRIBUTE_NAME)) continue;
    const Common::string name = argument.GetValueString(Capability::ATTR_NAME_ATTRIBUTE_NAME);
    const std::string key(TextView(name));
    const Given* chosen = given.Find(key);
    const Standing standing = StandingOf(argument, chosen, leftOut);
    const auto reached = visitor.Reach(argument, name, key, chosen, total);
    typename Visitor::Below below{};
    for (CapabilityList::iterator i = argument.CapabilitiesBegin(); i != argument.CapabilitiesEnd(); ++i) {
      Capability& instance = **i;
      if (instance.HasAttribute(Capability::ATTR_NAME_ATTRIBUTE_NAME)) continue;
      const Common::string value = instance.GetValueString(name);
      const std::string text(TextView(value));
      visitor.Instance(reached, instance, name, value, text);
      if (Stands(instance, text, standing, chosen))
        visitor.Join(below, WalkStanding(instance, given, leftOut, visitor), standing == Standing::kAny);
    }
    visitor.Close(total, below);
  }
  return total;
}

// The offer check: what the classes of each name reached take, and how
// many values of each given name they take at most (kMany: any number).
// Classes side by side add up; of a class's instances, those given or
// standing add up, and when none is marked the one that takes most counts,
// since only one of them applies.
class OfferCheck {
 public:
  typedef Capacities Below;

  OfferCheck(const GivenEntries& given, DeviceOperation::ArgumentList::iterator begin,
             DeviceOperation::ArgumentList::iterator end, std::span<const DeviceOperation::OwnArgument> own)
      : given_(given), begin_(begin), end_(end), own_(own) {}

  void Measure(Capability& root, DeviceOperation::ListLeftOut leftOut) {
    capacity_ = WalkStanding(root, given_, leftOut, *this);
  }

  struct Class {
    Reached* taken;
    bool closed;
  };
  Class Reach(Capability& argument, const Common::string&, const std::string& key, const Given* chosen,
              Capacities& total) {
    auto found = reached_.find(key);
    if (found == reached_.end()) {
      found = reached_.emplace(key, Reached()).first;
      order_.push_back(key);
    }
    // Elements of the map keep their place while it grows below.
    Reached& taken = found->second;
    const bool closed = argument.HasAttributeValue(Capability::ATTR_NAME_INSTANCE_RANGE,
                                                   Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    if (!closed) taken.open = true;
    if (IsList(argument)) taken.list = true;
    taken.kinds |= KindsOf(argument);
    if (chosen != nullptr) Add(total, key, TakesSeveral(argument) ? kMany : 1);
    return Class{&taken, closed};
  }
  void Instance(const Class& reached, Capability&, const Common::string&, const Common::string&,
                const std::string& value) {
    if (reached.closed) reached.taken->values.insert(value);
  }
  void Join(Capacities& below, const Capacities& inner, bool anyOne) {
    for (const auto& [name, most] : inner) {
      if (anyOne) {
        below[name] = std::max(below[name], most);
      } else {
        Add(below, name, most);
      }
    }
  }
  void Close(Capacities& total, const Capacities& below) {
    for (const auto& [name, most] : below) Add(total, name, most);
  }

  ArgumentRefusal FirstRefused(bool listsBind) {
    for (const std::string& name : order_) {
      const Given* chosen = given_.Find(name);
      if (chosen == nullptr) continue;
      const Reached& taken = reached_.at(name);
      // The empty list beside a value, or beside a kind, says two things.
      if (chosen->EmptyList() && !chosen->Emptied()) return Refusal(name, kReasonArgumentGivenTwice);
      // Every list may be emptied, whatever kinds it takes otherwise; and
      // nothing stands below a list emptied.
      if (chosen->Emptied()) {
        if (taken.list) continue;
        return Refusal(name, kReasonArgumentKindNotTaken);
      }
      // The list as a whole (SET) beside changes to it (ADD, REMOVE), or a
      // value both added and removed, says two things; the one spelling of
      // an emptied list is the CLEAR without a value.
      const int32_t kinds = chosen->Kinds();
      if ((kinds & DeviceOperation::SET) != 0 && (kinds & kRelative) != 0)
        return Refusal(name, kReasonArgumentGivenTwice);
      if (chosen->AddedAndRemoved()) return Refusal(name, kReasonArgumentGivenTwice);
      if (chosen->ValuedClear()) return Refusal(name, kReasonArgumentKindNotTaken);
      if ((kinds & ~taken.kinds) != 0) return Refusal(name, kReasonArgumentKindNotTaken);
      if (chosen->Count() > capacity_[name]) return Refusal(name, kReasonArgumentGivenTwice);
      const DeviceOperation::OwnArgument* mine = Own(name);
      if (mine != nullptr && !Accepted(*mine)) return Refusal(name, "");
      if (!listsBind || taken.open) continue;
      for (const std::string& value : chosen->valuesInOrder) {
        if (taken.values.count(value) != 0) continue;
        ArgumentRefusal refused = Refusal(name, "");
        refused.unoffered = true;
        refused.value = Common::string(value.data(), value.size());
        return refused;
      }
    }
    for (const std::string& name : given_.Order()) {
      if (reached_.count(name) != 0) continue;
      const Given& given = *given_.Find(name);
      const DeviceOperation::OwnArgument* mine = Own(name);
      if (mine == nullptr) return Refusal(name, kReasonArgumentNotOffered);
      if ((given.Kinds() & ~kSetOnly) != 0) return Refusal(name, kReasonArgumentKindNotTaken);
      if (given.Count() > 1) return Refusal(name, kReasonArgumentGivenTwice);
      if (!Accepted(*mine)) return Refusal(name, "");
    }
    return ArgumentRefusal();
  }

 private:
  static ArgumentRefusal Refusal(const std::string& name, const char* reason) {
    ArgumentRefusal refused;
    refused.name = Common::string(name.data(), name.size());
    refused.reason = Common::string(reason);
    return refused;
  }

  const DeviceOperation::OwnArgument* Own(const std::string& name) const {
    for (const DeviceOperation::OwnArgument& mine : own_) {
      if (name == mine.name) return &mine;
    }
    return nullptr;
  }

  // Whether the check takes every value given under the name.
  bool Accepted(const DeviceOperation::OwnArgument& mine) const {
    for (DeviceOperation::ArgumentList::iterator it = begin_; it != end_; ++it) {
      if (it->second.first == mine.name && !mine.accepts(it->second.second)) return false;
    }
    return true;
  }

  const GivenEntries& given_;
  DeviceOperation::ArgumentList::iterator begin_;
  DeviceOperation::ArgumentList::iterator end_;
  std::span<const DeviceOperation::OwnArgument> own_;

  std::unordered_map<std::string, Reached> reached_;
  std::vector<std::string> order_;
  Capacities capacity_;
};

// The list completion: on the walk of the classes that stand, a list left
// out stands at its members (an absolute one only where the operation does
// not read it empty), and one emptied loses them.
class ListCompletion {
 public:
  struct Below {};

  explicit ListCompletion(DeviceOperation::ListLeftOut leftOut) : leftOut_(leftOut) {}

  struct Class {
    bool absolute;
    bool leftOut;
    bool emptied;
  };
  Class Reach(Capability& argument, const Common::string& name, const std::string&, const Given* chosen,
              Below&) {
    const bool list = IsList(argument);
    const bool absolute = KindsOf(argument) == kSetOnly;
    // An absolute list the operation reads empty when left out takes nothing.
    const bool standsAtMembers = !absolute || leftOut_ == DeviceOperation::ListLeftOut::kStands;
    const Class reached{absolute, list && chosen == nullptr && standsAtMembers,
                        list && chosen != nullptr && chosen->Emptied()};
    if (reached.emptied &&
        std::find(result_.emptied.begin(), result_.emptied.end(), name) == result_.emptied.end())
      result_.emptied.push_back(name);
    return reached;
  }
  void Instance(const Class& reached, Capability& instance, const Common::string& name,
                const Common::string& value, const std::string&) {
    if (!Marked(instance, Standing::kCurrent)) return;
    if (reached.leftOut && reached.absolute) Add(DeviceOperation::SET, name, value);
    if (reached.emptied && !reached.absolute) Add(DeviceOperation::REMOVE, name, value);
  }
  void Join(Below&, const Below&, bool) {}
  void Close(Below&, const Below&) {}

  StandingLists Result() { return std::move(result_); }

 private:
  void Add(DeviceOperation::EnAction action, const Common::string& name, const Common::string& value) {
    std::string key = std::to_string(action);
    key += '\0';
    key.append(TextView(name));
    key += '\0';
    key.append(TextView(value));
    if (!added_.insert(std::move(key)).second) return;
    result_.added.push_back(DeviceOperation::Argument(action, Attribute(name, AttributeValue(value))));
  }

  DeviceOperation::ListLeftOut leftOut_;
  std::unordered_set<std::string> added_;
  StandingLists result_;
};

}  // namespace

bool IsEmptyListEntry(const DeviceOperation::Argument& argument) {
  return argument.first == DeviceOperation::CLEAR && argument.second.second.ToString().IsEmpty();
}

StandingLists ListsAsTheyStand(const Common::shared_ptr<Capability>& root,
                               DeviceOperation::ArgumentList::iterator begin,
                               DeviceOperation::ArgumentList::iterator end,
                               DeviceOperation::ListLeftOut leftOut) {
  if (root.Get() == nullptr) return StandingLists();
  const GivenEntries given(begin, end);
  ListCompletion completion(leftOut);
  WalkStanding(*root, given, leftOut, completion);
  return completion.Result();
}

void StandListsLeftOut(DeviceOperation& operation, const Common::shared_ptr<Capability>& offer) {
  const StandingLists lists =
      ListsAsTheyStand(offer, operation.ArgumentsBegin(), operation.ArgumentsEnd(), operation.ListsLeftOut());
  if (lists.added.empty() && lists.emptied.empty()) return;
  std::vector<DeviceOperation::Argument> kept;
  for (DeviceOperation::ArgumentList::iterator it = operation.ArgumentsBegin();
       it != operation.ArgumentsEnd(); ++it) {
    const bool emptied = IsEmptyListEntry(*it) && std::find(lists.emptied.begin(), lists.emptied.end(),
                                                            it->second.first) != lists.emptied.end();
    if (!emptied) kept.push_back(*it);
  }
  operation.ClearArguments();
  for (const DeviceOperation::Argument& argument : kept) operation.AddArgument(argument);
  for (const DeviceOperation::Argument& argument : lists.added) operation.AddArgument(argument);
}

ArgumentRefusal RefusedArgument(const Common::shared_ptr<Capability>& root,
                                DeviceOperation::ArgumentList::iterator begin,
                                DeviceOperation::ArgumentList::iterator end, bool listsBind,
                                std::span<const DeviceOperation::OwnArgument> own,
                                DeviceOperation::ListLeftOut leftOut) {
  if (begin == end) return ArgumentRefusal();
  const GivenEntries given(begin, end);
  OfferCheck check(given, begin, end, own);
  if (root.Get() != nullptr) check.Measure(*root, leftOut);
  return check.FirstRefused(listsBind);
}

}  // namespace Core
