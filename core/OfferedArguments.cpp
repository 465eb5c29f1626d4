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

std::string_view View(const Common::string& text) { return std::string_view(text.CStr(), text.Length()); }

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

// What the entries of one name give.
struct Given {
  int32_t kinds = 0;
  bool emptyList = false;    // among them the entry of the empty list
  bool valuedClear = false;  // a CLEAR that carries a value
  // The values both added and removed.
  std::unordered_map<std::string, int32_t> kindsOfValue;
  bool addedAndRemoved = false;
  std::unordered_set<std::string> values;
  // The same, each once, in the order given.
  std::vector<std::string> valuesInOrder;
  bool reached = false;
};

// What the classes of one name reached in the walk take.
struct Reached {
  bool open = false;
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

// Which instances of a class apply: those given; of a choice not given,
// those marked current, else those marked default, else any one of them;
// of a group not given (a class whose action is none), any one of them.
enum class Standing { kGiven, kCurrent, kDefault, kAny };

bool Marked(Capability& instance, Standing standing) {
  return standing == Standing::kCurrent
             ? instance.HasAttributeValue(Capability::ATTR_NAME_CURRENT_VALUE,
                                          Capability::ATTR_VALUE_CURRENT_VALUE_TRUE)
             : instance.HasAttributeValue(Capability::ATTR_NAME_DEFAULT_VALUE,
                                          Capability::ATTR_VALUE_DEFAULT_VALUE_TRUE);
}

Standing StandingOf(Capability& argument) {
  if (argument.HasAttributeValue(Capability::ATTR_NAME_ACTION, Capability::ATTR_VALUE_ACTION_NONE))
    return Standing::kAny;
  bool anyDefault = false;
  for (CapabilityList::iterator i = argument.CapabilitiesBegin(); i != argument.CapabilitiesEnd(); ++i) {
    if ((*i)->HasAttribute(Capability::ATTR_NAME_ATTRIBUTE_NAME)) continue;
    if (Marked(**i, Standing::kCurrent)) return Standing::kCurrent;
    anyDefault = anyDefault || Marked(**i, Standing::kDefault);
  }
  return anyDefault ? Standing::kDefault : Standing::kAny;
}

class OfferWalk {
 public:
  OfferWalk(DeviceOperation::ArgumentList::iterator begin, DeviceOperation::ArgumentList::iterator end,
            std::span<const DeviceOperation::OwnArgument> own)
      : begin_(begin), end_(end), own_(own) {
    for (DeviceOperation::ArgumentList::iterator it = begin; it != end; ++it) {
      const std::string name(View(it->second.first));
      auto found = given_.find(name);
      if (found == given_.end()) {
        found = given_.emplace(name, Given()).first;
        givenOrder_.push_back(name);
      }
      found->second.kinds |= it->first;
      if (IsEmptyListEntry(*it)) found->second.emptyList = true;
      std::string value(View(it->second.second.ToString()));
      if (it->first == DeviceOperation::CLEAR && !value.empty()) found->second.valuedClear = true;
      int32_t& valueKinds = found->second.kindsOfValue[value];
      valueKinds |= it->first;
      if ((valueKinds & kRelative) == kRelative) found->second.addedAndRemoved = true;
      if (found->second.values.insert(value).second) found->second.valuesInOrder.push_back(std::move(value));
    }
  }

  // Walks the classes below the node; answers how many values of each
  // given name they take at most (kMany: any number). Classes side by side
  // add up; of a choice's instances, those given or standing add up, and
  // when none is marked the one that takes most counts, since only one of
  // them applies.
  Capacities Walk(Capability& node) {
    Capacities total;
    for (CapabilityList::iterator c = node.CapabilitiesBegin(); c != node.CapabilitiesEnd(); ++c) {
      Capability& argument = **c;
      if (!argument.HasAttribute(Capability::ATTR_NAME_ATTRIBUTE_NAME)) continue;
      const Common::string name = argument.GetValueString(Capability::ATTR_NAME_ATTRIBUTE_NAME);
      const std::string key(View(name));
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
      taken.kinds |= KindsOf(argument);
      const auto chosen = given_.find(key);
      if (chosen != given_.end()) Add(total, key, TakesSeveral(argument) ? kMany : 1);
      Capacities below;
      const Standing standing = chosen == given_.end() ? StandingOf(argument) : Standing::kGiven;
      for (CapabilityList::iterator i = argument.CapabilitiesBegin(); i != argument.CapabilitiesEnd(); ++i) {
        if ((*i)->HasAttribute(Capability::ATTR_NAME_ATTRIBUTE_NAME)) continue;
        const std::string value(View((*i)->GetValueString(name)));
        if (closed) taken.values.insert(value);
        if (standing == Standing::kAny) {
          for (const auto& [inner, most] : Walk(**i)) below[inner] = std::max(below[inner], most);
        } else if (standing == Standing::kGiven ? chosen->second.values.count(value) != 0
                                                : Marked(**i, standing)) {
          for (const auto& [inner, most] : Walk(**i)) Add(below, inner, most);
        }
      }
      for (const auto& [inner, most] : below) Add(total, inner, most);
    }
    return total;
  }

  void Measure(Capability& root) { capacity_ = Walk(root); }

  ArgumentRefusal FirstRefused(bool listsBind) {
    for (const std::string& name : order_) {
      const auto chosen = given_.find(name);
      if (chosen == given_.end()) continue;
      chosen->second.reached = true;
      const Reached& taken = reached_.at(name);
      // The empty list beside a value, or beside a kind, says two things.
      if (chosen->second.emptyList &&
          (chosen->second.values.size() > 1 || chosen->second.kinds != DeviceOperation::CLEAR))
        return Refusal(name, kReasonArgumentGivenTwice);
      // The list as a whole (SET) beside changes to it (ADD, REMOVE), or a
      // value both added and removed, says two things; the one spelling of
      // an emptied list is the CLEAR without a value.
      if ((chosen->second.kinds & DeviceOperation::SET) != 0 && (chosen->second.kinds & kRelative) != 0)
        return Refusal(name, kReasonArgumentGivenTwice);
      if (chosen->second.addedAndRemoved) return Refusal(name, kReasonArgumentGivenTwice);
      if (chosen->second.valuedClear) return Refusal(name, kReasonArgumentKindNotTaken);
      if ((chosen->second.kinds & ~taken.kinds) != 0) return Refusal(name, kReasonArgumentKindNotTaken);
      if (chosen->second.values.size() > capacity_[name]) return Refusal(name, kReasonArgumentGivenTwice);
      const DeviceOperation::OwnArgument* mine = Own(name);
      if (mine != nullptr && !Accepted(*mine)) return Refusal(name, "");
      if (!listsBind || taken.open) continue;
      for (const std::string& value : chosen->second.valuesInOrder) {
        if (taken.values.count(value) != 0) continue;
        ArgumentRefusal refused = Refusal(name, "");
        refused.unoffered = true;
        refused.value = Common::string(value.data(), value.size());
        return refused;
      }
    }
    for (const std::string& name : givenOrder_) {
      const Given& given = given_.at(name);
      if (given.reached) continue;
      const DeviceOperation::OwnArgument* mine = Own(name);
      if (mine == nullptr) return Refusal(name, kReasonArgumentNotOffered);
      if ((given.kinds & ~kSetOnly) != 0) return Refusal(name, kReasonArgumentKindNotTaken);
      if (given.values.size() > 1) return Refusal(name, kReasonArgumentGivenTwice);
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

  DeviceOperation::ArgumentList::iterator begin_;
  DeviceOperation::ArgumentList::iterator end_;
  std::span<const DeviceOperation::OwnArgument> own_;

  std::unordered_map<std::string, Given> given_;
  std::vector<std::string> givenOrder_;
  std::unordered_map<std::string, Reached> reached_;
  std::vector<std::string> order_;
  Capacities capacity_;
};

bool IsList(Capability& argument) {
  return argument.HasAttributeValue(Capability::ATTR_NAME_CARDINALITY,
                                    Capability::ATTR_VALUE_CARDINALITY_MULTIPLE) &&
         !argument.HasAttributeValue(Capability::ATTR_NAME_ACTION, Capability::ATTR_VALUE_ACTION_NONE);
}

// Walks the classes that stand, as OfferWalk does, and completes the lists
// on the way.
class ListWalk {
 public:
  ListWalk(DeviceOperation::ArgumentList::iterator begin, DeviceOperation::ArgumentList::iterator end) {
    for (DeviceOperation::ArgumentList::iterator it = begin; it != end; ++it) {
      const std::string name(View(it->second.first));
      Entries& entries = given_[name];
      ++entries.count;
      if (IsEmptyListEntry(*it)) entries.emptyList = true;
      entries.values.insert(std::string(View(it->second.second.ToString())));
    }
  }

  void Walk(Capability& node) {
    for (CapabilityList::iterator c = node.CapabilitiesBegin(); c != node.CapabilitiesEnd(); ++c) {
      Capability& argument = **c;
      if (!argument.HasAttribute(Capability::ATTR_NAME_ATTRIBUTE_NAME)) continue;
      const Common::string name = argument.GetValueString(Capability::ATTR_NAME_ATTRIBUTE_NAME);
      const auto chosen = given_.find(std::string(View(name)));
      const bool list = IsList(argument);
      const bool absolute = KindsOf(argument) == kSetOnly;
      const bool emptied =
          list && chosen != given_.end() && chosen->second.emptyList && chosen->second.count == 1;
      if (emptied && std::find(result_.emptied.begin(), result_.emptied.end(), name) == result_.emptied.end())
        result_.emptied.push_back(name);
      // A list left out stands at its members; one emptied loses them.
      const bool standsAsItIs = list && chosen == given_.end();
      const Standing standing = chosen != given_.end() ? Standing::kGiven
                                : standsAsItIs         ? Standing::kCurrent
                                                       : StandingOf(argument);
      for (CapabilityList::iterator i = argument.CapabilitiesBegin(); i != argument.CapabilitiesEnd(); ++i) {
        Capability& instance = **i;
        if (instance.HasAttribute(Capability::ATTR_NAME_ATTRIBUTE_NAME)) continue;
        const Common::string value = instance.GetValueString(name);
        const bool member = Marked(instance, Standing::kCurrent);
        if (standsAsItIs && absolute && member) Add(DeviceOperation::SET, name, value);
        if (emptied && !absolute && member) Add(DeviceOperation::REMOVE, name, value);
        if (standing == Standing::kAny ||
            (standing == Standing::kGiven ? chosen->second.values.count(std::string(View(value))) != 0
                                          : Marked(instance, standing))) {
          Walk(instance);
        }
      }
    }
  }

  StandingLists Result() { return std::move(result_); }

 private:
  struct Entries {
    size_t count = 0;
    bool emptyList = false;
    std::unordered_set<std::string> values;
  };

  void Add(DeviceOperation::EnAction action, const Common::string& name, const Common::string& value) {
    std::string key = std::to_string(action);
    key += '\0';
    key.append(View(name));
    key += '\0';
    key.append(View(value));
    if (!added_.insert(std::move(key)).second) return;
    result_.added.push_back(DeviceOperation::Argument(action, Attribute(name, AttributeValue(value))));
  }

  std::unordered_map<std::string, Entries> given_;
  std::unordered_set<std::string> added_;
  StandingLists result_;
};

}  // namespace

bool IsEmptyListEntry(const DeviceOperation::Argument& argument) {
  return argument.first == DeviceOperation::CLEAR && argument.second.second.ToString().IsEmpty();
}

StandingLists ListsAsTheyStand(const Common::shared_ptr<Capability>& root,
                               DeviceOperation::ArgumentList::iterator begin,
                               DeviceOperation::ArgumentList::iterator end) {
  if (root.Get() == nullptr) return StandingLists();
  ListWalk walk(begin, end);
  walk.Walk(*root);
  return walk.Result();
}

void StandListsLeftOut(DeviceOperation& operation, const Common::shared_ptr<Capability>& offer) {
  const StandingLists lists = ListsAsTheyStand(offer, operation.ArgumentsBegin(), operation.ArgumentsEnd());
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
                                std::span<const DeviceOperation::OwnArgument> own) {
  if (begin == end) return ArgumentRefusal();
  OfferWalk walk(begin, end, own);
  if (root.Get() != nullptr) walk.Measure(*root);
  return walk.FirstRefused(listsBind);
}

}  // namespace Core
