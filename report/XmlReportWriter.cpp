// The XML rendering (kinds 1 and 2): one element per node, its attributes in
// key order, its children nested in list order. Every value is escaped for an
// XML attribute; names and keys come from the generator's vocabulary and are
// written as they are.

#include "report/Property.h"
#include "report/ReportEscape.h"

namespace KORVCOMMON {

void PropertyComposite::WriteXml(Common::OutputStream& stream, PellamReportKind kind, uint32_t level) {
  const bool laidOut = kind == kReportXml;
  const char* lineEnd = laidOut ? "\r\n" : "";
  Common::string indentation;
  if (laidOut) {
    for (uint32_t i = 0; i < level; ++i) {
      indentation += "   ";
    }
  }

  stream << indentation << "<" << GetName();
  // A structure's variant shows only inside its id, as "Name (Variant)".
  const bool structure = GetName() == "MetaStructure";
  const Common::string variation = structure ? GetAttribute("variation") : Common::string();
  for (AttributeIterator it = AttributesBegin(); it != AttributesEnd(); ++it) {
    if (structure && it->first == "variation") {
      continue;
    }
    Common::string value = it->second;
    if (structure && it->first == "id" && !variation.IsEmpty()) {
      value = value + " (" + variation + ")";
    }
    stream << " " << it->first << "=\"" << EscapeForXml(value) << "\"";
  }
  if (ChildrenBegin() == ChildrenEnd()) {
    stream << "/>" << lineEnd;
    return;
  }
  stream << ">" << lineEnd;
  for (ChildIterator it = ChildrenBegin(); it != ChildrenEnd(); ++it) {
    (*it)->Write(stream, kind, level + 1);
  }
  stream << indentation << "</" << GetName() << ">" << lineEnd;
}

}  // namespace KORVCOMMON
