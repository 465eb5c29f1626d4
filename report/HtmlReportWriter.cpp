#include "report/HtmlReportWriter.h"

namespace KORVCOMMON {

Common::string PropertyValueText(const Property& node) {
  const Common::string value = node.GetAttribute("value");
  if (value.IsEmpty()) {
    return Common::string("empty");
  }
  const Common::string meta = node.GetAttribute("metaValue");
  if (!meta.IsEmpty()) {
    return meta + " (" + value + ")";
  }
  return value;
}

// Interim: the HTML tables are not written yet.
void WriteHtmlReport(Common::OutputStream&, const Property&) {}

}  // namespace KORVCOMMON
