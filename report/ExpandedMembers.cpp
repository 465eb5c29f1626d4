// Members whose flag bits or per-drive entries the interpretation tables
// spelled out: a header per member, one instance per bit or entry, and small
// text properties (position, device, meaning, status) in each instance.

#include "common/Convert.h"
#include "core/DeviceFinder.h"
#include "discovery/DeviceTree.h"
#include "report/MemberValueText.h"
#include "report/ReportDeviceNames.h"
#include "report/ReportGenerator.h"
#include "report/ReportVocabulary.h"

namespace KORVCOMMON {

namespace {

const char kExpandedStatus[] = "ATTR_NAME_STATUS";
const char kExpandedAssociation[] = "ATTR_NAME_ASSOCIATION";
const char kExpandedValue[] = "ATTR_NAME_VALUE";

// Falls back to one shared empty map when the node's boxed value is not an attribute map, so
// callers can search and loop over the result without a null test.
const Core::AttributeMap& ExpandedNodeMap(const CPellamGen::Node& node) {
  static const Core::AttributeMap empty;
  const Core::AttributeMap* map = Common::AnyCast<Core::AttributeMap>(node->second.Box());
  return map != nullptr ? *map : empty;
}

// An absent key and an empty value both come back as empty text, so callers cannot tell them
// apart.
Common::string ExpandedValueText(const Core::AttributeMap& map, const char* key) {
  Core::AttributeMap::const_iterator found = map.Find(Common::string(key));
  return found != map.End() ? found->second.ToString() : Common::string();
}

// The size comes in as text and is written unchecked, so a caller that passes a literal size has
// to keep it in step with its text.
CPellamGen::PropertyPtr ExpandedTextProperty(const Common::string& id, const Common::string& size,
                                             const Common::string& text) {
  CPellamGen::PropertyPtr property(new PropertyComposite(GetReportTag("ATTR_NAME_MEMBER")));
  property->SetAttribute(GetReportTag("ATTR_NAME_NAME"), id);
  property->SetAttribute(GetReportTag("ATTR_NAME_SIZE"), size);
  property->SetAttribute(GetReportTag("ATTR_NAME_TYPE"), "char []");
  property->SetAttribute(GetReportTag(kExpandedValue), text);
  return property;
}

// Measures the size from the text itself: a position of "12" is written with size "2".
void ExpandedAddText(const CPellamGen::PropertyPtr& instance, const Common::string& id,
                     const Common::string& text) {
  instance->AddChild(ExpandedTextProperty(id, Common::ToString(uint32_t(text.Length())), text));
}

CPellamGen::PropertyPtr ExpandedInstance() {
  return CPellamGen::PropertyPtr(new PropertyComposite(GetReportTag("ATTR_NAME_MEMBER_STRUCTURE_INSTANCE")));
}

}  // namespace

CPellamGen::PropertyPtr CPellamGen::MakeMemberHeader(const Node& node) {
  const Core::AttributeMap& map = ExpandedNodeMap(node);
  const Common::string memberName = ExpandedValueText(map, "ATTR_NAME_NAME");
  const Common::string valueText = ExpandedValueText(map, kExpandedValue);
  const Common::string none;
  PropertyPtr header(new PropertyComposite(GetReportTag("ATTR_NAME_MEMBER_STRUCTURE")));
  header->SetAttribute(GetReportTag("ATTR_NAME_NAME"),
                       GetValueDescription("ATTR_NAME_NAME", memberName, none));
  // The size is the length of the member's raw value text, not of the description that goes into
  // the value attribute below.
  header->SetAttribute(
      GetReportTag("ATTR_NAME_SIZE"),
      GetValueDescription("ATTR_NAME_NAME", Common::ToString(uint32_t(valueText.Length())), none));
  header->SetAttribute(GetReportTag("ATTR_NAME_TYPE"), "char []");
  header->SetAttribute(GetReportTag(kExpandedValue), GetValueDescription(kExpandedValue, valueText, none));
  return header;
}

// Properties are added in the order the map yields its attributes. The value text is fetched
// before the loop because the position needs it wherever the value itself stands in the map.
void CPellamGen::AddMetaProperties(const Core::AttributeMap& attributes, const PropertyPtr& instance) {
  const Common::string valueText = ExpandedValueText(attributes, kExpandedValue);
  const Common::string none;
  bool hasStatus = false;
  for (Core::AttributeMap::const_iterator it = attributes.Begin(); it != attributes.End(); ++it) {
    if (it->first == kExpandedAssociation) {
      ExpandedAddText(instance, "Position", valueText);
      // The name is empty when the association leads to no device. The instance then keeps its
      // position and has no device property.
      const Common::string device = GetAssociatedDeviceName(it->second.AsMap(), currentDevice);
      if (!device.IsEmpty()) {
        ExpandedAddText(instance, "Device", device);
      }
    } else if (it->first == "ATTR_NAME_META_VALUE") {
      const Core::Attribute* meta = Common::AnyCast<Core::Attribute>(it->second.Box());
      // A box that holds no attribute pair gives an empty name, which passes the test below, so
      // the position is still written.
      const Common::string metaName = meta != nullptr ? meta->first : Common::string();
      // An association or parity group names its own position.
      if (metaName != kExpandedAssociation && metaName != "ATTR_NAME_PARITY_GROUP") {
        ExpandedAddText(instance, "Position", valueText);
      }
      ExpandedAddText(instance, GetMetaValueLabel(it->second), GetMetaValueText(it->second, currentDevice));
    } else if (it->first == kExpandedStatus) {
      ExpandedAddText(instance, "Status", GetValueDescription(kExpandedStatus, it->second.ToString(), none));
      hasStatus = true;
    }
  }
  // Each instance ends up with a status: without one of its own it is reported as informational.
  // This default comes after the loop, since only then is it known that no status attribute turned
  // up.
  if (!hasStatus) {
    instance->AddChild(ExpandedTextProperty(
        "Status", "13", GetValueDescription(kExpandedStatus, "ATTR_VALUE_STATUS_INFORMATIONAL", none)));
  }
}

// Handles a member whose children are the flag bits or entries themselves: one instance per child,
// filled from that child's map. A member without children still adds its header to the parent.
void CPellamGen::AddExpandedMember(const Node& node, const PropertyPtr& parent) {
  PropertyPtr header = MakeMemberHeader(node);
  for (Core::AttributeCompositeList::iterator it = node->AttributesBegin(); it != node->AttributesEnd();
       ++it) {
    PropertyPtr instance = ExpandedInstance();
    AddMetaProperties(ExpandedNodeMap(*it), instance);
    header->AddChild(instance);
  }
  parent->AddChild(header);
}

// Handles a member with two levels, entries and the bits below them, and flattens them under one
// header. Two entries with three bits each give six instances, each repeating its entry's index
// and device. An entry without bits adds no instance.
void CPellamGen::AddIndexedExpandedMember(const Node& node, const PropertyPtr& parent) {
  PropertyPtr header = MakeMemberHeader(node);
  for (Core::AttributeCompositeList::iterator it = node->AttributesBegin(); it != node->AttributesEnd();
       ++it) {
    const Node& index = *it;
    const Common::string indexText = ExpandedValueText(ExpandedNodeMap(index), kExpandedValue);
    // Looked up once per entry, outside the bit loop, because the search runs over the device tree
    // and its result holds for all bits of the entry.
    const DevicePtr device = FindAssociatedDevice(index);
    Common::string deviceName;
    Common::string deviceType;
    if (device.Get() != nullptr) {
      deviceName = GetReportDeviceName(device);
      deviceType = device->GetValueString("ATTR_NAME_TYPE");
    }
    for (Core::AttributeCompositeList::iterator bit = index->AttributesBegin(); bit != index->AttributesEnd();
         ++bit) {
      PropertyPtr instance = ExpandedInstance();
      ExpandedAddText(instance, "Index", indexText);
      // The test is on the type, not the name, so a device that was found but has no type is also
      // shown as "None". The literal "4" is the length of that word.
      if (!deviceType.IsEmpty()) {
        ExpandedAddText(instance, "Device", deviceName);
      } else {
        instance->AddChild(ExpandedTextProperty("Device", "4", "None"));
      }
      // Comes after index and device, so that those two lead in each instance and the position,
      // meaning and status of the bit follow.
      AddMetaProperties(ExpandedNodeMap(*bit), instance);
      header->AddChild(instance);
    }
  }
  parent->AddChild(header);
}

// Does the same search as GetAssociatedDeviceName but returns the device, since the caller needs
// its type as well as its name. The result is a null pointer when there is no top-level device or
// no association leads to an acceptable one.
CPellamGen::DevicePtr CPellamGen::FindAssociatedDevice(const Node& node) {
  // Device numbers repeat from controller to controller: the association
  // names a device of the entry's own top-level device.
  const DevicePtr top = FindTopLevelDevice(currentDevice);
  if (top.Get() == nullptr) {
    return DevicePtr();
  }
  const Core::AttributeMap& map = ExpandedNodeMap(node);
  for (Core::AttributeMap::const_iterator it = map.Begin(); it != map.End(); ++it) {
    if (it->first != kExpandedAssociation) {
      continue;
    }
    const Core::AttributeMap wanted = it->second.AsMap();
    // An empty association would match the first device searched.
    if (wanted.Begin() == wanted.End()) {
      continue;
    }
    Core::DeviceFinder finder(top);
    // Each pair of the association becomes a search criterion, and the search then runs downwards
    // from the top-level device.
    for (Core::AttributeMap::const_iterator entry = wanted.Begin(); entry != wanted.End(); ++entry) {
      finder.AddAttribute(Core::Attribute(entry->first, entry->second));
    }
    const DevicePtr found = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    // A hit on the root of the tree does not count as an associated device. The loop then goes on
    // with the rest of the map instead of giving up.
    if (found.Get() != nullptr && !found->HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_MOD_ROOT")) {
      return found;
    }
  }
  return DevicePtr();
}

}  // namespace KORVCOMMON
