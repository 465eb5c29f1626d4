/*
 * Writes a device tree as nested XML, straight to the stream as it walks. Visit opens an element
 * named after the device's type, writes what the device holds, calls itself for each child and
 * only then closes the element, so nesting in the output mirrors the tree. WriteCapability does
 * the same for the capability tree of an operation. Names and values pass through Escaped on the
 * way out.
 */
#include "core/VisitorDebugXML.h"

#include "core/Capability.h"
#include "core/Device.h"
#include "core/DeviceLock.h"

namespace {

// Builds a new text from the source one character at a time, so the ampersands it inserts are not
// escaped again: a<b becomes a&lt;b.
Common::string Escaped(const Common::string& text) {
  Common::string escaped;
  for (size_t i = 0; i < text.Length(); ++i) {
    const char c = text.CharAt(i);
    switch (c) {
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&apos;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '&':
        escaped += "&amp;";
        break;
      default:
        escaped.Append(Common::string(c));
        break;
    }
  }
  return escaped;
}

}  // namespace

VisitorDebugXML::VisitorDebugXML(const Common::shared_ptr<Common::OutputStream>& stream) : m_stream(stream) {}

VisitorDebugXML::~VisitorDebugXML() {}

Core::OperationReturn VisitorDebugXML::Visit(Core::Device& device) {
  // Held until the closing tag, so the locks of all ancestors within the visited subtree are held
  // while a child is written.
  Core::DeviceLock lock(device);
  Common::OutputStream& out = *m_stream;
  // Read once and used for both tags, so that they match.
  const Common::string type = Escaped(device.GetValueString(Core::Device::ATTR_NAME_TYPE));
  out << "<" << type << ">";

  for (Core::AttributeMap::const_iterator it = device.AttributesBegin(); it != device.AttributesEnd(); ++it) {
    out << "<Attribute " << Escaped(it->first) << "=\"" << Escaped(it->second.ToString()) << "\" />";
  }

  const Common::shared_ptr<Core::Device> self = device.GetSelf();
  for (Core::OperationList::iterator it = device.OperationsBegin(); it != device.OperationsEnd(); ++it) {
    Common::shared_ptr<Core::Capability> capabilities = (*it)->GetCapabilities(self);
    out << "<Operation Name=\"" << Escaped((*it)->Name()) << "\">";
    // An operation with no capability object, or with an empty one, still gets its element, with
    // nothing inside.
    if (capabilities.Get() != nullptr &&
        capabilities->CapabilitiesBegin() != capabilities->CapabilitiesEnd()) {
      WriteCapability(*capabilities);
    }
    out << "</Operation>";
  }

  for (Core::UnavailableOperationList::iterator it = device.UnavailableOperationsBegin();
       it != device.UnavailableOperationsEnd(); ++it) {
    out << "<UnavailableOperation ";
    for (Core::AttributeMap::const_iterator a = (*it)->AttributesBegin(); a != (*it)->AttributesEnd(); ++a) {
      out << " " << Escaped(a->first) << "=\"" << Escaped(a->second.ToString()) << "\"";
    }
    out << "/>";
  }

  for (Core::AssociationList::iterator it = device.AssociationsBegin(); it != device.AssociationsEnd();
       ++it) {
    out << "<Association name=\"" << Escaped((*it)->Name()) << "\">";
    for (Core::DeviceList::iterator d = (*it)->DevicesBegin(); d != (*it)->DevicesEnd(); ++d) {
      // Associated devices are named by unique id and not visited, so an association pointing back
      // up the tree cannot make the walk endless.
      out << "<device " << Core::Device::ATTR_NAME_UNIQUE_ID << "=\""
          << Escaped((*d)->GetValueString(Core::Device::ATTR_NAME_UNIQUE_ID)) << "\" />";
    }
    out << "</Association>";
  }

  // The children are visited from a copy of the list, so the walk does not depend on the device's
  // own list staying unchanged meanwhile.
  Core::DeviceList children;
  for (Core::DeviceList::iterator it = device.ChildrenBegin(); it != device.ChildrenEnd(); ++it) {
    children.PushBack(*it);
  }
  for (Core::DeviceList::iterator it = children.Begin(); it != children.End(); ++it) {
    Visit(**it);
  }

  out << "</" << type << ">";
  return Core::OperationReturn();
}

// Writes one capability as an element named after its kind, with its attributes inside the opening
// tag and its nested capabilities as child elements. The recursion ends at a capability that has
// none.
void VisitorDebugXML::WriteCapability(Core::Capability& capability) {
  Common::OutputStream& out = *m_stream;
  const Common::string kind = Escaped(capability.Kind());
  out << "<" << kind;
  for (Core::AttributeMap::const_iterator it = capability.AttributesBegin(); it != capability.AttributesEnd();
       ++it) {
    out << " " << Escaped(it->first) << "=\"" << Escaped(it->second.ToString()) << "\"";
  }
  out << ">";
  for (Core::CapabilityList::iterator it = capability.CapabilitiesBegin(); it != capability.CapabilitiesEnd();
       ++it) {
    WriteCapability(**it);
  }
  out << "</" << kind << ">";
}
