// The walk of a device's diagnostic trees into its report section. Most nodes
// follow one rule (a property per node, its map entries as attributes); the
// handlers below exist for shapes that rule renders badly: drive error logs
// kept as a ring, raw buffers, single nested blocks, port arrays, and members
// the interpretation tables spelled out bit by bit or drive by drive.

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "common/Convert.h"
#include "report/MemberValueText.h"
#include "report/ReportDeviceMessages.h"
#include "report/ReportDeviceNames.h"
#include "report/ReportGenerator.h"
#include "report/ReportVocabulary.h"

namespace KORVCOMMON {

namespace {

// The names down to the bit position are node kinds, compared with a node's first. The remaining
// four, from the name to the type, are keys looked up inside a node's attribute map.
const char kWalkStructure[] = "ATTR_NAME_STRUCTURE";
const char kWalkMember[] = "ATTR_NAME_MEMBER";
const char kWalkMemberStructure[] = "ATTR_NAME_MEMBER_STRUCTURE";
const char kWalkError[] = "ATTR_NAME_ERROR";
const char kWalkIndex[] = "ATTR_NAME_INDEX";
const char kWalkBitPosition[] = "ATTR_NAME_BIT_POSITION";
const char kWalkName[] = "ATTR_NAME_NAME";
const char kWalkValue[] = "ATTR_NAME_VALUE";
const char kWalkStatus[] = "ATTR_NAME_STATUS";
const char kWalkType[] = "ATTR_NAME_TYPE";

// The node's attribute map, read in place (nodes are walked often and their
// maps are large for big structures).
const Core::AttributeMap& WalkNodeMap(const CPellamGen::Node& node) {
  static const Core::AttributeMap empty;
  const Core::AttributeMap* map = Common::AnyCast<Core::AttributeMap>(node->second.Box());
  return map != nullptr ? *map : empty;
}

// A missing key gives an empty text, the same as a key with an empty value. Comparing the result
// with a member name therefore simply fails for nodes that carry no name.
Common::string WalkValueText(const CPellamGen::Node& node, const char* key) {
  const Core::AttributeMap& map = WalkNodeMap(node);
  Core::AttributeMap::const_iterator found = map.Find(Common::string(key));
  return found != map.End() ? found->second.ToString() : Common::string();
}

bool WalkHasChildren(const CPellamGen::Node& node) {
  return node->AttributesBegin() != node->AttributesEnd();
}

bool WalkIsOneOf(const Common::string& text, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (text == name) {
      return true;
    }
  }
  return false;
}

// Index and bit-position children are the spelled-out form of a member's value. The general walk
// passes over them, and the expanded-member handlers are chosen by their presence.
bool WalkIsExpansionChild(const CPellamGen::Node& child) {
  return child->first == kWalkIndex || child->first == kWalkBitPosition;
}

// The 32-bit number in the hexadecimal digits of a "0x" value text.
uint32_t WalkHexCount(const Common::string& valueText, size_t digits) {
  // Zero remains the answer if ParseHex32 writes nothing. The digits argument counts only what
  // follows the "0x": "0x0014" with 4 digits gives 20.
  uint32_t count = 0;
  valueText.Substring(2, digits).ParseHex32(count);
  return count;
}

// "0x01 0x0a 0xff" as "01 0a ff": the two digits of every whole element.
// Built in one buffer: raw dumps run to many kilobytes.
Common::string WalkHexDumpText(const Common::string& text) {
  const size_t length = text.Length();
  const char* from = text.CStr();
  // An element takes five characters with its separating space, and the last one has no space. The
  // 14 characters of "0x01 0x0a 0xff" give 14 / 5 + 1 = 3 elements. Three output characters for
  // each, two digits and a space, are enough; here 8 of the 9 are used. A length that is a
  // multiple of five counts one element too many, which the length test in the loop drops.
  const size_t elements = length / 5 + 1;
  std::unique_ptr<char[]> result(new char[elements * 3]);
  char* to = result.get();
  for (size_t i = 0; i < elements; ++i) {
    // Skips the "0x" of element i, so the digits start at 2, 7, 12 and so on. For the cut text
    // "0x01 0x0", 8 characters long, the second element would need positions 7 and 8, and the
    // result is just "01".
    const size_t digit = 5 * i + 2;
    // A text cut inside its last element ends the dump there.
    if (digit + 1 >= length) {
      break;
    }
    // The space goes before each element but the first, so the result never ends in one, even when
    // the loop stops early.
    if (i > 0) {
      *to++ = ' ';
    }
    *to++ = from[digit];
    *to++ = from[digit + 1];
  }
  // The length is passed explicitly because the buffer has no terminating NUL.
  return Common::string(result.get(), size_t(to - result.get()));
}

}  // namespace

// Chooses a handler by node kind first and by member name second; what has no special shape goes
// to WalkPlainNode, which calls back here for its children. Special shapes are thus found at any
// depth the plain walk reaches. A null node adds nothing. The parent should be a real property:
// WalkErrorLog, AddHexDumpMember and AddPortInfoArray attach to it without a test, whereas
// WalkPlainNode accepts a null one.
void CPellamGen::WalkNode(const Node& node, const PropertyPtr& parent) {
  if (node.Get() == nullptr) {
    return;
  }
  const Common::string& name = node->first;
  const Common::string member = WalkValueText(node, kWalkName);

  if (name == kWalkStructure) {
    // Tested before the names, so that an error log which could not be read is shown with its
    // error node instead of being searched for counts and entries.
    if (IsFailedStructure(node)) {
      WalkPlainNode(node, parent);
    } else if (WalkIsOneOf(member, {"PARALLEL_SCSI_PHYSICAL_DRIVE_ERROR_LOG",
                                    "SERIAL_SCSI_PHYSICAL_DRIVE_ERROR_LOG"})) {
      WalkErrorLog(node, parent);
    } else if (member == "SURFACE_STATUS") {
      // Surface analysis is a controller's own; for other devices it repeats
      // the controller's data.
      if (parent.Get() != nullptr && parent->GetAttribute("deviceType") == "ArrayController") {
        // The test looks at the immediate parent's deviceType attribute, which MakeNodeProperty
        // sets only when called with withDeviceType. Under any other parent the structure is left
        // out together with everything below it.
        WalkPlainNode(node, parent);
      }
    } else {
      WalkPlainNode(node, parent);
    }
    return;
  }

  if (name == kWalkMember) {
    if (WalkHasChildren(node)) {
      // Looks two levels down, for bit positions inside index children, and must come before the
      // one-level test: a member that has both forms belongs to the indexed handler.
      if (HasIndexedBitPositions(node)) {
        AddIndexedExpandedMember(node, parent);
      } else if (HasBitPositions(node) ||
                 WalkIsOneOf(member, {"pwPairedDrive", "wExtendedPairedDrive", "wDeviceNumber",
                                      "wPhysicalDriveEraseState", "wLogicalDriveEraseState"})) {
        // The members listed by name are expanded even without bit positions. That applies only
        // when they have children; a childless one takes the plain route further down.
        AddExpandedMember(node, parent);
      } else {
        WalkPlainNode(node, parent);
      }
    } else if (WalkIsOneOf(member, {"bBuffer", "bNVRAMRawHexDump"})) {
      // Raw buffers are recognised only as childless members, where the whole dump sits in the
      // value text.
      AddHexDumpMember(node, parent);
    } else {
      WalkPlainNode(node, parent);
    }
    return;
  }

  if (name == kWalkMemberStructure) {
    if (WalkIsOneOf(member, {"boxInquiryData", "alarmData"})) {
      // The block's own level disappears from the report: the members of its first instance are
      // attached straight to the parent.
      WalkFirstInstance(node, parent);
    } else if (WalkIsOneOf(member, {"internalPortInfo", "externalPortInfo", "additionalInternalPortInfo",
                                    "additionalExternalPortInfo"})) {
      AddPortInfoArray(node, parent);
    } else {
      WalkPlainNode(node, parent);
    }
    return;
  }

  // Other node kinds end here, among them error nodes, which get their critical status in
  // MakeNodeProperty.
  WalkPlainNode(node, parent);
}

// Turns a node's map into the attributes of a new property. It neither visits the children nor
// attaches the result, so each handler can decide both. Status, meta value, offset and association
// have rules of their own; the remaining keys are copied under their report tag with a described
// value.
CPellamGen::PropertyPtr CPellamGen::MakeNodeProperty(const Node& node, bool withDeviceType) {
  const Common::string statusTag = GetReportTag(kWalkStatus);
  PropertyPtr property(new PropertyComposite(GetReportTag(node->first)));
  Common::string memberName;
  Common::string offsetText;

  const Core::AttributeMap& map = WalkNodeMap(node);
  for (Core::AttributeMap::const_iterator it = map.Begin(); it != map.End(); ++it) {
    const Common::string& key = it->first;
    const Common::string valueText = it->second.ToString();
    if (key == kWalkStatus) {
      property->SetAttribute(statusTag, GetValueDescription(key, valueText, Common::string()));
    } else if (key == kWalkType && withDeviceType) {
      // When withDeviceType is false the type is not lost: the key falls through to the last
      // branch and is shown under its ordinary report tag.
      property->SetAttribute("deviceType", GetValueDescription(key, valueText, Common::string()));
    } else if (key == "ATTR_NAME_META_VALUE") {
      property->SetAttribute("metaValue", GetMetaValueText(it->second, currentDevice));
    } else if (key == "ATTR_NAME_OFFSET") {
      // Held back for the interpretation after the loop and not shown as an attribute. The map
      // decides the order of the keys, so name, value and offset are only known together once the
      // loop has ended.
      offsetText = valueText;
    } else if (key == "ATTR_NAME_ASSOCIATION") {
      // Identifies a device for the expanded members; not shown itself.
    } else {
      property->SetAttribute(GetReportTag(key), GetValueDescription(key, valueText, node->first));
      if (key == kWalkName) {
        // Keeps the name as stored, while the attribute set above holds its described form. The
        // interpretation below is looked up by the stored name.
        memberName = valueText;
      }
    }
  }

  // An interpreted meta value wins over the member's own value text.
  if (!memberName.IsEmpty() && property->GetAttribute("metaValue").IsEmpty()) {
    // The value is read back from the property under the literal tag "value", so it is the
    // described text, not the raw one, and the lookup depends on the report vocabulary giving
    // ATTR_NAME_VALUE that tag.
    const Common::string text = GetMemberValueText(memberName, property->GetAttribute("value"), offsetText);
    // An empty text means there is no interpretation, and the property then gets no metaValue from
    // here.
    if (!text.IsEmpty()) {
      property->SetAttribute("metaValue", text);
    }
  }
  if (node->first == kWalkError) {
    // Comes after the loop so that an error node ends up critical whatever status its own map
    // holds.
    property->SetAttribute(statusTag, GetValueDescription(kWalkStatus, "Critical", Common::string()));
  }
  return property;
}

// The general rule: one property for the node, its children walked into it, and the result
// attached to the parent. The property is also returned, so a caller may pass a null parent and
// place the subtree itself.
CPellamGen::PropertyPtr CPellamGen::WalkPlainNode(const Node& node, const PropertyPtr& parent) {
  PropertyPtr property = MakeNodeProperty(node, false);
  const Core::AttributeCompositeList::iterator end = node->AttributesEnd();
  for (Core::AttributeCompositeList::iterator it = node->AttributesBegin(); it != end; ++it) {
    const Node& child = *it;
    if (WalkIsExpansionChild(child)) {
      continue;
    }
    // Error log entries store the qualifier before its sense code; the
    // report reads better with the code first.
    if (WalkValueText(child, kWalkName) == "bQualifier") {
      // Looks ahead without moving the loop's iterator, so a qualifier that is last, or is
      // followed by something else, still takes the normal route in its stored place.
      Core::AttributeCompositeList::iterator next = it;
      ++next;
      if (next != end && WalkValueText(*next, kWalkName) == "bSenseCode") {
        WalkPlainNode(*next, property);
        WalkPlainNode(child, property);
        // Both nodes are done, so the iterator moves to the second and the loop's own step passes
        // it. Stored as bQualifier, bSenseCode, X, the report shows bSenseCode, bQualifier, X;
        // without this line the sense code would appear twice.
        it = next;
        continue;
      }
    }
    // Goes back through the dispatcher, not directly to this method, so that error logs, dumps and
    // port arrays nested in a plain node still get their own handlers.
    WalkNode(child, property);
  }
  if (parent.Get() != nullptr) {
    parent->AddChild(property);
  }
  return property;
}

// Returns copies of the key and value, so the result does not depend on the node staying alive. A
// null node or a missing key gives a default pair, whose empty key tells it from a hit.
Common::pair<Common::string, Core::AttributeValue> CPellamGen::FindNodeAttribute(const Node& node,
                                                                                 const Common::string& key) {
  if (node.Get() != nullptr) {
    const Core::AttributeMap& map = WalkNodeMap(node);
    Core::AttributeMap::const_iterator found = map.Find(key);
    if (found != map.End()) {
      return Common::pair<Common::string, Core::AttributeValue>(found->first, found->second);
    }
  }
  return Common::pair<Common::string, Core::AttributeValue>();
}

// A structure counts as failed only when its very first child is an error node. An error further
// along does not change how the structure is walked.
bool CPellamGen::IsFailedStructure(const Node& node) {
  return node.Get() != nullptr && node->first == kWalkStructure && WalkHasChildren(node) &&
         (*node->AttributesBegin())->first == kWalkError;
}

// One index child with a bit position directly beneath it is enough; the other children may have
// any form.
bool CPellamGen::HasIndexedBitPositions(const Node& node) {
  for (Core::AttributeCompositeList::iterator it = node->AttributesBegin(); it != node->AttributesEnd();
       ++it) {
    if ((*it)->first == kWalkIndex && HasBitPositions(*it)) {
      return true;
    }
  }
  return false;
}

// Examines direct children only. HasIndexedBitPositions applies it to each index child to reach
// the next level.
bool CPellamGen::HasBitPositions(const Node& node) {
  for (Core::AttributeCompositeList::iterator it = node->AttributesBegin(); it != node->AttributesEnd();
       ++it) {
    if ((*it)->first == kWalkBitPosition) {
      return true;
    }
  }
  return false;
}

// Reports a drive error log with its entries from oldest to newest where the counts allow it. The
// children are handled in a single pass, so dwErrorsLogged and wEntryCount must come before the
// entries. If they came later both would still be zero when the entries are reached, and none
// would be shown.
void CPellamGen::WalkErrorLog(const Node& node, const PropertyPtr& parent) {
  PropertyPtr property = MakeNodeProperty(node, false);
  uint32_t errorsLogged = 0;
  uint32_t entryCount = 0;
  for (Core::AttributeCompositeList::iterator it = node->AttributesBegin(); it != node->AttributesEnd();
       ++it) {
    const Node& child = *it;
    const Common::string member = WalkValueText(child, kWalkName);
    // Only notes the two counts for the ordering below. The same children still go through the
    // second test and appear in the report as ordinary members.
    if (child->first == kWalkMember && member == "dwErrorsLogged") {
      errorsLogged = WalkHexCount(WalkValueText(child, kWalkValue), 8);
    } else if (member == "wEntryCount") {
      entryCount = WalkHexCount(WalkValueText(child, kWalkValue), 4);
    }

    if (member == "PhysicalDriveErrorLogEntries") {
      PropertyPtr entries = MakeNodeProperty(child, false);
      // The child list is walked by iterator, while the ring has to start in the middle, so the
      // instances are collected for access by position.
      std::vector<Node> instances;
      for (Core::AttributeCompositeList::iterator in = child->AttributesBegin(); in != child->AttributesEnd();
           ++in) {
        instances.push_back(*in);
      }
      // A wrapped ring log starts at its oldest entry. Without an entry count
      // the oldest entry is unknown: the entries are shown as stored.
      if (errorsLogged > entryCount && entryCount > 0) {
        // The total keeps counting after the ring is full, so the remainder is the slot to be
        // overwritten next, which holds the oldest entry. With 23 errors in 20 slots, start is 3:
        // slots 3 to 19 are shown, then 0 to 2. With exactly 20 errors nothing has been
        // overwritten and the stored order is already right, hence the strict comparison.
        const size_t start = errorsLogged % entryCount;
        for (size_t i = start; i < instances.size(); ++i) {
          WalkNode(instances[i], entries);
        }
        // The newer part of the ring, from the first slot up to the start. The extra size test
        // covers a tree holding fewer instances than the entry count states.
        for (size_t i = 0; i < start && i < instances.size(); ++i) {
          WalkNode(instances[i], entries);
        }
      } else {
        // Before the ring wraps only the first errorsLogged slots have been used, so the rest are
        // left out: 5 errors in 20 slots show slots 0 to 4. No logged errors leaves an empty
        // entries property, which is still added.
        for (size_t i = 0; i < errorsLogged && i < instances.size(); ++i) {
          WalkNode(instances[i], entries);
        }
      }
      property->AddChild(entries);
    } else if (!WalkIsExpansionChild(child)) {
      WalkNode(child, property);
    }
  }
  parent->AddChild(property);
}

// Copies the map entries without the special rules of MakeNodeProperty, so the offset, for one,
// appears as an attribute and no meta value is worked out. Only the value text is reshaped.
void CPellamGen::AddHexDumpMember(const Node& node, const PropertyPtr& parent) {
  PropertyPtr property(new PropertyComposite(GetReportTag(node->first)));
  const Core::AttributeMap& map = WalkNodeMap(node);
  for (Core::AttributeMap::const_iterator it = map.Begin(); it != map.End(); ++it) {
    Common::string text = GetValueDescription(it->first, it->second.ToString(), node->first);
    // Two elements, such as "0x01 0x0a", are exactly nine characters. Texts up to that length keep
    // their prefixes; from three elements on, at 14 characters, the prefixes are dropped. A value
    // described as something not beginning with "0x" is left as it is.
    if (it->first == kWalkValue && text.Length() > 9 && text.Find("0x") == 0) {
      text = WalkHexDumpText(text);
    }
    property->SetAttribute(GetReportTag(it->first), text);
  }
  parent->AddChild(property);
}

// Flattens a nested block that is expected once. Neither the block nor its instance gets a
// property, so their own attributes are not shown, and any further instances are ignored. A block
// without instances adds nothing.
void CPellamGen::WalkFirstInstance(const Node& node, const PropertyPtr& parent) {
  if (!WalkHasChildren(node)) {
    return;
  }
  const Node instance = *node->AttributesBegin();
  for (Core::AttributeCompositeList::iterator it = instance->AttributesBegin();
       it != instance->AttributesEnd(); ++it) {
    // Expansion nodes only show through their member's handler.
    if (!WalkIsExpansionChild(*it)) {
      WalkNode(*it, parent);
    }
  }
}

// Shows an array of port blocks as one header with a property for each instance, and gives every
// instance an index the tree does not hold as a member.
void CPellamGen::AddPortInfoArray(const Node& node, const PropertyPtr& parent) {
  PropertyPtr header = MakeMemberHeader(node);
  for (Core::AttributeCompositeList::iterator it = node->AttributesBegin(); it != node->AttributesEnd();
       ++it) {
    const Node& instance = *it;
    const int32_t offset = Common::ParseInt32(WalkValueText(instance, "ATTR_NAME_OFFSET"));
    const int32_t size = Common::ParseInt32(WalkValueText(instance, "ATTR_NAME_SIZE"));
    // Instances lie one after another, so the position follows from the offset: offset 24 with
    // size 8 is index 3. The offset must therefore count from the start of the array. When the
    // size is zero or negative the offset itself serves as the index, which also avoids a division
    // by zero.
    const int32_t index = size > 0 ? offset / size : offset;
    const Common::string indexText = Common::ToString(index);

    PropertyPtr property = MakeNodeProperty(instance, false);
    // A made-up member with the same name, size, type and value attributes as a real one, so that
    // it can be shown like its neighbours. The size is the number of characters in the index text:
    // index 12 has size 2.
    PropertyPtr indexProperty(new PropertyComposite(GetReportTag(kWalkMember)));
    indexProperty->SetAttribute(GetReportTag(kWalkName), "Index");
    indexProperty->SetAttribute(GetReportTag("ATTR_NAME_SIZE"),
                                Common::ToString(uint32_t(indexText.Length())));
    indexProperty->SetAttribute(GetReportTag(kWalkType), "char []");
    indexProperty->SetAttribute(GetReportTag(kWalkValue), indexText);
    // Added before the instance's own members are walked, so the index stands first among them.
    property->AddChild(indexProperty);
    for (Core::AttributeCompositeList::iterator in = instance->AttributesBegin();
         in != instance->AttributesEnd(); ++in) {
      if (!WalkIsExpansionChild(*in)) {
        WalkNode(*in, property);
      }
    }
    header->AddChild(property);
  }
  parent->AddChild(header);
}

// Gathers the messages of a device and everything below it into one flat list under errors. A
// device's own messages come before those of its children, and a null device ends its branch
// quietly.
void CPellamGen::AddDeviceMessages(const DevicePtr& device, const PropertyPtr& errors) {
  if (device.Get() == nullptr) {
    return;
  }
  // A new map for each device, with the message text as key and the severity as value. One text
  // thus appears once for a device but may appear again for another.
  ReportMessageMap messages;
  CollectDeviceMessages(device, messages);
  for (ReportMessageMap::const_iterator it = messages.Begin(); it != messages.End(); ++it) {
    AddMessageProperty(device, errors, it->first, it->second);
  }
  for (Core::DeviceList::iterator it = device->ChildrenBegin(); it != device->ChildrenEnd(); ++it) {
    // Passes on the same errors property, so the device tree is not mirrored in the list. The id
    // in each message tells which device it belongs to.
    AddDeviceMessages(*it, errors);
  }
}

// Writes one message with the device's unique id and display name beside it, so that an entry in
// the flat list can be understood alone. Device and errors must both be non-null. The property is
// already attached when it is returned, so attributes a caller adds afterwards still reach the
// report.
CPellamGen::PropertyPtr CPellamGen::AddMessageProperty(const DevicePtr& device, const PropertyPtr& errors,
                                                       const Common::string& message,
                                                       const Common::string& severity) {
  PropertyPtr property(new PropertyComposite("Message"));
  property->SetAttribute("id", device->GetValueString("ATTR_NAME_UNIQUE_ID"));
  property->SetAttribute("marketingName", GetReportDeviceName(device));
  property->SetAttribute("severity", severity);
  property->SetAttribute("message", message);
  errors->AddChild(property);
  return property;
}

}  // namespace KORVCOMMON
