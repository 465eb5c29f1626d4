#include "report/Property.h"

#include "report/HtmlReportWriter.h"
#include "report/TextReportWriter.h"

namespace KORVCOMMON {

namespace {

Common::shared_ptr<PropertyComposite> g_reportRoot;

const Property::ChildList& NoChildren() {
  static const Property::ChildList empty;
  return empty;
}

}  // namespace

Common::shared_ptr<PropertyComposite> GetPellamReportRoot(const Common::string& name) {
  if (g_reportRoot.Get() == nullptr || !name.IsEmpty()) {
    g_reportRoot = Common::shared_ptr<PropertyComposite>(new PropertyComposite(name));
  }
  return g_reportRoot;
}

void ReleasePellamReportRoot() { g_reportRoot = Common::shared_ptr<PropertyComposite>(); }

Property::Property(const Common::string& name) : m_name(name), m_attributes(), m_parent(nullptr) {}

Property::~Property() = default;

void Property::Write(Common::OutputStream&, PellamReportKind, uint32_t) {}
void Property::WriteJsonObject(Common::OutputStream&, PellamReportKind, uint32_t) {}
void Property::WriteJsonPropertyList(Common::OutputStream&, PellamReportKind, uint32_t, Common::string) {}
void Property::WriteJsonDevice(Common::OutputStream&, PellamReportKind, uint32_t) {}
void Property::WriteJsonKey(Common::OutputStream&, PellamReportKind, uint32_t, Common::string) {}

Property::ChildIterator Property::ChildrenBegin() const { return NoChildren().Begin(); }
Property::ChildIterator Property::ChildrenEnd() const { return NoChildren().End(); }

Common::string Property::GetAttribute(const Common::string& key) const {
  AttributeIterator found = m_attributes.Find(key);
  return found != m_attributes.End() ? found->second : Common::string();
}

void Property::SetAttribute(const Common::string& key, const Common::string& value) {
  // Own copies: a long text shares a plainly counted block with the device
  // tree it came from, and the tree is rendered and dropped without the
  // engine lock.
  m_attributes.Insert(AttributeMap::value_type(Common::string(key.CStr(), key.Length()),
                                               Common::string(value.CStr(), value.Length())));
}

bool Property::AddChild(Common::shared_ptr<Property> child) {
  Property* added = child.Get();
  const bool kept = pAddChildImpl(child);
  if (kept && added != nullptr) {
    added->m_parent = this;
  }
  return kept;
}

bool Property::pAddChildImpl(Common::shared_ptr<Property>) { return false; }

Common::shared_ptr<Property> Property::GetParent() const {
  if (m_parent == nullptr) {
    return GetPellamReportRoot(Common::string());
  }
  return m_parent->GetSelf();
}

Common::shared_ptr<Property> Property::GetSelf() const {
  if (m_parent == nullptr) {
    return GetPellamReportRoot(Common::string());
  }
  for (ChildIterator it = m_parent->ChildrenBegin(); it != m_parent->ChildrenEnd(); ++it) {
    if (it->Get() == this) {
      return *it;
    }
  }
  return Common::shared_ptr<Property>();
}

PropertyComposite::PropertyComposite(const Common::string& name) : Property(name), m_children() {}

PropertyComposite::~PropertyComposite() = default;

bool PropertyComposite::pAddChildImpl(Common::shared_ptr<Property> child) {
  if (child.Get() == nullptr) {
    return false;  // the writers read every child
  }
  m_children.PushBack(child);
  return true;
}

void PropertyComposite::Write(Common::OutputStream& stream, PellamReportKind kind, uint32_t level) {
  switch (kind) {
    case kReportXmlCompact:
    case kReportXml:
      WriteXml(stream, kind, level);
      break;
    case kReportHtml:
      WriteHtmlReport(stream, *this);
      break;
    case kReportText:
    case kReportWearText:
      WriteTextReport(stream, *this, kind);
      break;
    case kReportWearJson:
      WriteWearGaugeJson(stream, kind, level);
      break;
    default:
      break;
  }
}

}  // namespace KORVCOMMON
