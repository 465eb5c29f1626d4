/*
 * These builders make the two inputs of the report walk, diagnostic attribute trees and device
 * trees, and read the resulting properties back as compact XML or attribute text. Diagnostic nodes
 * come from Diag and are built bottom up, with the children passed in ready-made. Devices grow top
 * down from MakeFixtureRoot, each added to an existing parent through AddFixtureDevice. A change
 * to either of those two builders therefore reaches every fixture made through it.
 */
#include "tests/report/support/WalkFixtures.h"

#include <algorithm>

namespace WalkTest {

DiagNode Diag(const char* name, const Entries& entries, const std::vector<DiagNode>& children) {
  Core::AttributeMap map;
  for (const auto& entry : entries) {
    map[Common::string(entry.first.c_str())] = entry.second;
  }
  DiagNode node(new Core::AttributeComposite(Common::string(name), Core::AttributeValue(map)));
  for (const DiagNode& child : children) {
    node->Add(child);
  }
  return node;
}

DiagNode Structure(const char* structure, const std::vector<DiagNode>& children) {
  return Diag("ATTR_NAME_STRUCTURE", {{"ATTR_NAME_NAME", structure}}, children);
}

DiagNode Member(const char* member, const char* value, const char* offset, const char* type,
                const std::vector<DiagNode>& children) {
  // Bytes per element times elements, as the dump's value text shows them.
  const std::string text(value);
  // This is the width of the first element. Without a space find answers npos, which min turns
  // into the full length.
  const size_t first = std::min(text.find(' '), text.size());
  // Elements are counted as spaces plus one, so the value must be separated by single spaces; a
  // doubled space would count as one more element.
  const size_t elements = text.empty() ? 0 : std::count(text.begin(), text.end(), ' ') + 1;
  // Two characters are taken off for the "0x" prefix and two digits make a byte: "0x01 0x02" gives
  // (4 - 2) / 2 * 2 = 2, and "0x0001" also gives 2. The prefix is not checked, so a plain word
  // such as "READY" gives 1. When the first element has at most two characters, the text's own
  // length is used, which is 0 for an empty value.
  const std::string size = std::to_string(first > 2 ? (first - 2) / 2 * elements : text.size());
  return Diag("ATTR_NAME_MEMBER",
              {{"ATTR_NAME_NAME", member},
               {"ATTR_NAME_OFFSET", offset},
               {"ATTR_NAME_SIZE", size.c_str()},
               {"ATTR_NAME_TYPE", type},
               {"ATTR_NAME_VALUE", value}},
              children);
}

DiagNode FailedStructure(const char* structure) {
  // The structure node keeps its name, and the error node is its only child, where the members
  // would otherwise be.
  return Structure(structure, {Diag("ATTR_NAME_ERROR", {{"ATTR_NAME_TYPE", "WORD"},
                                                        {"ATTR_NAME_NAME", "wCommandStatus"},
                                                        {"ATTR_NAME_VALUE", "0x0001"}})});
}

Core::AttributeValue Meta(const char* name, const Core::AttributeValue& value) {
  Core::AttributeValue meta;
  meta = Core::Attribute(Common::string(name), value);
  return meta;
}

Core::AttributeValue Association(const Entries& entries) {
  Core::AttributeMap map;
  for (const auto& entry : entries) {
    map[Common::string(entry.first.c_str())] = entry.second;
  }
  return Core::AttributeValue(map);
}

// The id goes into both m_id and the attribute. A later Set of "ATTR_NAME_UNIQUE_ID" changes only
// the attribute, while IsSameDevice goes on comparing m_id.
FixtureDevice::FixtureDevice(const std::string& id, const char* type) : m_id(id.c_str()) {
  Set("ATTR_NAME_TYPE", type);
  Set("ATTR_NAME_UNIQUE_ID", id.c_str());
}

bool FixtureDevice::IsSameDevice(const Core::Device& other) const {
  // The pointer form of dynamic_cast answers null for a device of another class, which then counts
  // as different instead of throwing.
  const FixtureDevice* device = dynamic_cast<const FixtureDevice*>(&other);
  return device != nullptr && device->m_id == m_id;
}

void FixtureDevice::Set(const char* name, const char* value) {
  SetAttribute(Core::Attribute(Common::string(name), Core::AttributeValue(value)));
}

DevicePtr MakeFixtureRoot() { return DevicePtr(new FixtureDevice("MR:0", "ATTR_VALUE_TYPE_MOD_ROOT")); }

DevicePtr AddFixtureDevice(const DevicePtr& parent, const std::string& id, const char* type,
                           std::initializer_list<std::pair<const char*, const char*>> attributes) {
  // The concrete pointer is kept because Set is declared on FixtureDevice. The attributes are set
  // before AddDevice, so the parent receives a finished device, and from the creation of owned on
  // the shared pointer is responsible for its lifetime.
  FixtureDevice* device = new FixtureDevice(id, type);
  for (const auto& attribute : attributes) {
    device->Set(attribute.first, attribute.second);
  }
  const DevicePtr owned(device);
  parent->AddDevice(owned);
  return owned;
}

DevicePtr AddFixtureController(const DevicePtr& parent, const std::string& id) {
  return AddFixtureDevice(
      parent, id, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER",
      {{"ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_LOCAL"}, {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"}});
}

DevicePtr AddFixtureDrive(const DevicePtr& controller, const std::string& id, unsigned number,
                          const char* port) {
  // The attribute list holds bare character pointers, so this string must live until
  // AddFixtureDevice has read them.
  const std::string text = std::to_string(number);
  return AddFixtureDevice(controller, id, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE",
                          {{"ATTR_NAME_DEVICE_NUMBER", text.c_str()},
                           {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"},
                           {"ATTR_NAME_PORT", port},
                           {"ATTR_NAME_BOX", "1"},
                           {"ATTR_NAME_BAY", "3"}});
}

std::unique_ptr<KORVCOMMON::CPellamGen> MakeGenerator() {
  return std::unique_ptr<KORVCOMMON::CPellamGen>(new KORVCOMMON::CPellamGen("Zavo Version", "1.0"));
}

PropertyPtr Section(const char* deviceType) {
  PropertyPtr section(new KORVCOMMON::PropertyComposite("Device"));
  // A null type leaves the attribute out altogether, which differs from setting it to an empty
  // text.
  if (deviceType != nullptr) {
    section->SetAttribute("deviceType", deviceType);
  }
  return section;
}

std::string Xml(const PropertyPtr& property) {
  return ReportTest::Render(property, KORVCOMMON::kReportXmlCompact);
}

// The property's own tag and attributes are left out, so a test can compare just what a walk added
// below a section. Without children the result is empty.
std::string ChildrenXml(const PropertyPtr& property) {
  std::string xml;
  for (const PropertyPtr& child : ChildrenOf(property)) {
    xml += Xml(child);
  }
  return xml;
}

// The copies are handles to the same nodes in child order, so a test can count and index them, and
// a change made through one shows in the tree.
std::vector<PropertyPtr> ChildrenOf(const PropertyPtr& property) {
  std::vector<PropertyPtr> children;
  for (auto it = property->ChildrenBegin(); it != property->ChildrenEnd(); ++it) {
    children.push_back(*it);
  }
  return children;
}

std::string AttributeOf(const PropertyPtr& property, const char* key) {
  return Std(property->GetAttribute(Common::string(key)));
}

}  // namespace WalkTest
