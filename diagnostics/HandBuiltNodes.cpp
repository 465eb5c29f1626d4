/*
 * Makes attribute nodes by hand and appends each to its parent at once, through AppendNode. Every
 * function returns the new node, so a caller can nest further nodes below it: a member structure,
 * then its instances, then their members. The plain and the offset-carrying member share one map
 * builder, which keeps their common keys the same.
 */
#include "diagnostics/HandBuiltNodes.h"

namespace {

// Holds the keys common to both kinds of member. The size is inserted as given, so its integer
// width is the caller's choice.
Core::AttributeMap MemberMap(const char* name, const char* type, const Core::AttributeValue& size,
                             const Common::string& value) {
  Core::AttributeMap map;
  map.Insert(Core::Attribute("ATTR_NAME_TYPE", Core::AttributeValue(type)));
  map.Insert(Core::Attribute("ATTR_NAME_SIZE", size));
  map.Insert(Core::Attribute("ATTR_NAME_NAME", Core::AttributeValue(name)));
  map.Insert(Core::Attribute("ATTR_NAME_VALUE", Core::AttributeValue(value)));
  return map;
}

}  // namespace

Common::shared_ptr<Core::AttributeComposite> AddMemberStructure(
    const Common::shared_ptr<Core::AttributeComposite>& parent, const char* type, const char* name) {
  Core::AttributeMap map;
  map.Insert(Core::Attribute("ATTR_NAME_TYPE", Core::AttributeValue(type)));
  map.Insert(Core::Attribute("ATTR_NAME_NAME", Core::AttributeValue(name)));
  return AppendNode(parent, "ATTR_NAME_MEMBER_STRUCTURE", map);
}

Common::shared_ptr<Core::AttributeComposite> AddInstance(
    const Common::shared_ptr<Core::AttributeComposite>& parent, std::uint64_t offset) {
  Core::AttributeMap map;
  // The cast fixes the type as unsigned long long, since uint64_t is a different type on some
  // platforms.
  map.Insert(
      Core::Attribute("ATTR_NAME_OFFSET", Core::AttributeValue(static_cast<unsigned long long>(offset))));
  return AppendNode(parent, "ATTR_NAME_MEMBER_STRUCTURE_INSTANCE", map);
}

Common::shared_ptr<Core::AttributeComposite> AddMember(
    const Common::shared_ptr<Core::AttributeComposite>& parent, const char* name, const char* type,
    const Core::AttributeValue& size, const Common::string& value) {
  return AppendNode(parent, "ATTR_NAME_MEMBER", MemberMap(name, type, size, value));
}

Common::shared_ptr<Core::AttributeComposite> AddMemberAt(
    const Common::shared_ptr<Core::AttributeComposite>& parent, const char* name, const char* type,
    const Core::AttributeValue& size, const Core::AttributeValue& offset, const Common::string& value) {
  Core::AttributeMap map = MemberMap(name, type, size, value);
  // The offset is added to the finished map before the node is made from it.
  map.Insert(Core::Attribute("ATTR_NAME_OFFSET", offset));
  return AppendNode(parent, "ATTR_NAME_MEMBER", map);
}

Common::shared_ptr<Core::AttributeComposite> AddTextMember(
    const Common::shared_ptr<Core::AttributeComposite>& parent, const char* name,
    const Common::string& text) {
  // The size follows the text: "SAS_SSD" gives 7.
  return AddMember(parent, name, "char []", Core::AttributeValue(std::uint64_t(text.Length())), text);
}
