#pragma once

// Nodes of payloads that the structure dictionary does not describe (SCSI
// pages, host-access lists, the logged-in list), built in the shape the
// structure walk gives, with only the keys each dumper names. Each node is
// appended to its parent as it is made.

#include <cstdint>

#include "common/SharedPtr.h"
#include "common/String.h"
#include "core/AttributeComposite.h"
#include "core/AttributeValue.h"

// A node {kind: map} appended to parent, answered. Inline: the structure
// walk uses it where this unit's source is not compiled in.
inline Common::shared_ptr<Core::AttributeComposite> AppendNode(
    const Common::shared_ptr<Core::AttributeComposite>& parent, const char* kind,
    const Core::AttributeMap& map) {
  Common::shared_ptr<Core::AttributeComposite> node(
      new Core::AttributeComposite(kind, Core::AttributeValue(map)));
  parent->Add(node);
  return node;
}

// "ATTR_NAME_MEMBER_STRUCTURE" {"ATTR_NAME_TYPE": type, "ATTR_NAME_NAME":
// name}; type and name must outlive the tree (constant texts).
Common::shared_ptr<Core::AttributeComposite> AddMemberStructure(
    const Common::shared_ptr<Core::AttributeComposite>& parent, const char* type, const char* name);

// "ATTR_NAME_MEMBER_STRUCTURE_INSTANCE" {"ATTR_NAME_OFFSET": offset (64-bit)}.
Common::shared_ptr<Core::AttributeComposite> AddInstance(
    const Common::shared_ptr<Core::AttributeComposite>& parent, std::uint64_t offset);

// "ATTR_NAME_MEMBER" {"ATTR_NAME_TYPE": type, "ATTR_NAME_SIZE": size (in the
// width it is given), "ATTR_NAME_NAME": name, "ATTR_NAME_VALUE": value}.
Common::shared_ptr<Core::AttributeComposite> AddMember(
    const Common::shared_ptr<Core::AttributeComposite>& parent, const char* name, const char* type,
    const Core::AttributeValue& size, const Common::string& value);

// The same with "ATTR_NAME_OFFSET" (in the width it is given).
Common::shared_ptr<Core::AttributeComposite> AddMemberAt(
    const Common::shared_ptr<Core::AttributeComposite>& parent, const char* name, const char* type,
    const Core::AttributeValue& size, const Core::AttributeValue& offset, const Common::string& value);

// A member of a structure built from attributes: type "char []", size the
// text's length (64-bit), no offset.
Common::shared_ptr<Core::AttributeComposite> AddTextMember(
    const Common::shared_ptr<Core::AttributeComposite>& parent, const char* name, const Common::string& text);
