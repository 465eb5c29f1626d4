#pragma once
// The HTML rendering (kind 3): a fragment of tables that the report viewer
// page receives, and the display text of a node's value that the plain-text
// writers share. Every attribute text is escaped for its place: element
// content and attribute values for HTML, script-call arguments for a
// JavaScript string inside an HTML attribute.

#include "common/Stream.h"
#include "common/String.h"
#include "report/Property.h"

namespace KORVCOMMON {

// "empty" for an empty value, metaValue + " (" + value + ")" when a metaValue
// is set, else the value.
Common::string PropertyValueText(const Property& node);

// The whole fragment for a report root; a root without children writes
// nothing.
void WriteHtmlReport(Common::OutputStream& stream, const Property& root);

}  // namespace KORVCOMMON
