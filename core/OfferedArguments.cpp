#include "core/OfferedArguments.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/Capability.h"

namespace Core {

namespace {

std::string_view View(const Common::string& text) { return std::string_view(text.CStr(), text.Length()); }

// What the classes of one argument name reached in the walk offer.
struct Reached {
  bool open = false;
  std::unordered_set<std::string> values;
};

class OfferWalk {
 public:
  OfferWalk(DeviceOperation::ArgumentList::iterator begin, DeviceOperation::ArgumentList::iterator end) {
    for (DeviceOperation::ArgumentList::iterator it = begin; it != end; ++it) {
      if (it->first == DeviceOperation::CLEAR) continue;
      given_[std::string(View(it->second.first))].insert(std::string(View(it->second.second.ToString())));
    }
  }

  void Walk(Capability& node) {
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
      Reached& offered = found->second;
      const bool closed = argument.HasAttributeValue(Capability::ATTR_NAME_INSTANCE_RANGE,
                                                     Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED);
      if (!closed) offered.open = true;
      const auto chosen = given_.find(key);
      for (CapabilityList::iterator i = argument.CapabilitiesBegin(); i != argument.CapabilitiesEnd(); ++i) {
        if ((*i)->HasAttribute(Capability::ATTR_NAME_ATTRIBUTE_NAME)) continue;
        const std::string value(View((*i)->GetValueString(name)));
        if (closed) offered.values.insert(value);
        if (chosen == given_.end() || chosen->second.count(value) != 0) Walk(**i);
      }
    }
  }

  Common::string FirstUnoffered() const {
    for (const std::string& name : order_) {
      const auto chosen = given_.find(name);
      if (chosen == given_.end()) continue;
      const Reached& offered = reached_.at(name);
      if (offered.open) continue;
      for (const std::string& value : chosen->second) {
        if (offered.values.count(value) == 0) return Common::string(name.data(), name.size());
      }
    }
    return Common::string();
  }

 private:
  std::unordered_map<std::string, std::unordered_set<std::string>> given_;
  std::unordered_map<std::string, Reached> reached_;
  std::vector<std::string> order_;
};

}  // namespace

Common::string UnofferedArgument(const Common::shared_ptr<Capability>& root,
                                 DeviceOperation::ArgumentList::iterator begin,
                                 DeviceOperation::ArgumentList::iterator end) {
  if (root.Get() == nullptr || begin == end) return Common::string();
  OfferWalk walk(begin, end);
  walk.Walk(*root);
  return walk.FirstUnoffered();
}

}  // namespace Core
