#include "tests/web/support/WriteInputs.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/Capability.h"
#include "tests/web/support/Replies.h"

namespace WebTest {

namespace {

constexpr char kSet[] = "GUI_VALUE_OP_TYPE_SET";
constexpr char kAdd[] = "GUI_VALUE_OP_TYPE_ADD";

std::string Text(const Common::string& text) { return std::string(text.CStr(), text.Length()); }

std::string Item(const std::string& name, const std::string& value, const std::string& kind) {
  return "&" + name + "=" + FormEncoded(value) + "=" + kind;
}

// One argument class of an operation's description whole: each value it
// offers with the classes that value opens.
struct Offer {
  std::string name;
  bool absolute = true;
  bool single = true;
  bool closed = false;
  bool numeric = false;
  std::string minimum;
  std::string maximum;
  size_t fewest = 1;
  std::vector<std::pair<std::string, std::vector<Offer>>> values;
};

std::vector<Offer> Offers(const Common::shared_ptr<Core::Capability>& node) {
  std::vector<Offer> found;
  if (node.Get() == nullptr) return found;
  Core::CapabilityList classes;
  Core::CapabilityFinder(node).FindChildren(classes);
  for (Core::CapabilityList::iterator c = classes.Begin(); c != classes.End(); ++c) {
    Core::Capability& argument = **c;
    Offer offer;
    offer.name = Text(argument.GetValueString(Core::Capability::ATTR_NAME_ATTRIBUTE_NAME));
    if (offer.name.empty()) continue;
    const std::string action = Text(argument.GetValueString(Core::Capability::ATTR_NAME_ACTION));
    offer.absolute = action != Core::Capability::ATTR_VALUE_ACTION_RELATIVE &&
                     action != Core::Capability::ATTR_VALUE_ACTION_BOTH;
    offer.single = argument.HasAttributeValue(Core::Capability::ATTR_NAME_CARDINALITY,
                                              Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE);
    offer.closed = argument.HasAttributeValue(Core::Capability::ATTR_NAME_INSTANCE_RANGE,
                                              Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    offer.numeric = argument.HasAttributeValue(Core::Capability::ATTR_NAME_INSTANCE_TYPE,
                                               Core::Capability::ATTR_VALUE_INSTANCE_TYPE_NUMERIC) ||
                    argument.HasAttributeValue(Core::Capability::ATTR_NAME_INSTANCE_TYPE,
                                               Core::Capability::ATTR_VALUE_INSTANCE_TYPE_BLOCK);
    if (argument.HasAttribute(Core::Capability::ATTR_NAME_MINIMUM_VALUE))
      offer.minimum = Text(argument.GetValueString(Core::Capability::ATTR_NAME_MINIMUM_VALUE));
    if (argument.HasAttribute(Core::Capability::ATTR_NAME_MAXIMUM_VALUE))
      offer.maximum = Text(argument.GetValueString(Core::Capability::ATTR_NAME_MAXIMUM_VALUE));
    if (argument.HasAttribute(Core::Capability::ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM)) {
      const std::string fewest =
          Text(argument.GetValueString(Core::Capability::ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM));
      if (!fewest.empty() && fewest.find_first_not_of("0123456789") == std::string::npos && fewest.size() < 6)
        offer.fewest = std::max<size_t>(1, std::stoul(fewest));
    }
    Core::CapabilityList instances;
    Core::CapabilityFinder(*c).FindChildren(instances);
    for (Core::CapabilityList::iterator i = instances.Begin(); i != instances.End(); ++i) {
      if (!(*i)->HasAttribute(offer.name.c_str())) continue;
      offer.values.push_back({Text((*i)->GetValueString(offer.name.c_str())), Offers(*i)});
    }
    found.push_back(offer);
  }
  return found;
}

// A choice of one input: the values given to a name in place of those a
// form would show.
typedef std::map<std::string, std::vector<std::string>> Choices;

// The items of one input as a form filled in whole would send them: each
// class of the description given the values the choices name, else its
// default when it offers that, else what it offers first (as many as it
// takes at least; a number its largest; a text of the shortest length it
// takes), and then the classes the values given open. Defaults of names
// no class describes go as they are.
void Complete(const std::vector<Offer>& classes, const std::multimap<std::string, std::string>& defaults,
              const Choices& choices, std::set<std::string>& named, std::string& items) {
  for (const Offer& offer : classes) {
    named.insert(offer.name);
    std::vector<std::string> given;
    const auto chosen = choices.find(offer.name);
    if (chosen != choices.end()) given = chosen->second;
    if (given.empty()) {
      for (auto it = defaults.lower_bound(offer.name); it != defaults.upper_bound(offer.name); ++it) {
        bool offered = !offer.closed;
        for (const auto& value : offer.values) offered = offered || value.first == it->second;
        if (offered) given.push_back(it->second);
      }
    }
    if (given.empty() && offer.closed) {
      for (size_t i = 0; i < offer.values.size() && i < (offer.single ? 1 : offer.fewest); ++i)
        given.push_back(offer.values[i].first);
    }
    if (given.empty() && offer.numeric && !offer.maximum.empty()) given.push_back(offer.maximum);
    if (given.empty() && !offer.values.empty() && !offer.values.front().first.empty())
      given.push_back(offer.values.front().first);
    if (given.empty() && !offer.numeric) {
      size_t length = 2;
      if (!offer.minimum.empty() && offer.minimum.find_first_not_of("0123456789") == std::string::npos &&
          offer.minimum.size() < 4)
        length = std::max<size_t>(length, std::stoul(offer.minimum));
      given.push_back("A1" + std::string(length - 2, '0'));
    }
    std::sort(given.begin(), given.end());
    given.erase(std::unique(given.begin(), given.end()), given.end());
    for (const std::string& value : given) {
      items += Item(offer.name, value, offer.absolute ? kSet : kAdd);
      for (const auto& offered : offer.values)
        if (offered.first == value) Complete(offered.second, defaults, choices, named, items);
    }
  }
}

std::string Complete(const std::vector<Offer>& classes,
                     const std::multimap<std::string, std::string>& defaults, const Choices& choices) {
  std::set<std::string> named;
  std::string items;
  Complete(classes, defaults, choices, named, items);
  for (const auto& [name, value] : defaults)
    if (named.count(name) == 0) items += Item(name, value, kSet);
  return items;
}

// The classes an input of these choices fills in, at any depth.
void Reached(const std::vector<Offer>& classes, const std::multimap<std::string, std::string>& defaults,
             const Choices& choices, std::vector<const Offer*>& found) {
  for (const Offer& offer : classes) {
    found.push_back(&offer);
    for (const auto& value : offer.values) {
      const std::string item = Item(offer.name, value.first, offer.absolute ? kSet : kAdd);
      if (Complete({offer}, defaults, choices).find(item) != std::string::npos)
        Reached(value.second, defaults, choices, found);
    }
  }
}

// The inputs a write may go ahead with, each filled in whole: as a form
// shows it at first, and with each value a list it fills offers in place
// of the one shown (the first and the last standing for a long list), and
// for a list of several values as few as it takes, and all it offers.
std::vector<std::string> WholeInputsOf(const std::vector<Offer>& classes,
                                       const std::multimap<std::string, std::string>& defaults) {
  std::vector<std::string> inputs;
  std::set<std::string> seen;
  const auto add = [&](const Choices& choices) {
    const std::string items = Complete(classes, defaults, choices);
    if (seen.insert(items).second) inputs.push_back(items);
  };
  add({});
  std::vector<const Offer*> reached;
  Reached(classes, defaults, {}, reached);
  for (const Offer* offer : reached) {
    if (!offer->closed || offer->values.empty()) continue;
    if (offer->single) {
      add({{offer->name, {offer->values.front().first}}});
      add({{offer->name, {offer->values.back().first}}});
      continue;
    }
    std::vector<std::string> all;
    for (const auto& value : offer->values) all.push_back(value.first);
    for (size_t count : {offer->fewest, offer->fewest + 1, all.size()})
      if (count <= all.size())
        add({{offer->name, std::vector<std::string>(all.begin(), all.begin() + count)}});
  }
  return inputs;
}

}  // namespace

std::vector<std::string> WholeInputs(Core::DeviceOperation& operation, const Common::shared_ptr<Core::Device>& device) {
  operation.ClearArguments();
  operation.SetDefaultArguments(device);
  std::multimap<std::string, std::string> defaults;
  for (auto it = operation.ArgumentsBegin(); it != operation.ArgumentsEnd(); ++it)
    if (unsigned(it->first) < 2) defaults.insert({Text(it->second.first), Text(it->second.second.ToString())});
  operation.ClearArguments();
  return WholeInputsOf(Offers(operation.GetCapabilities(device)), defaults);
}

}  // namespace WebTest
