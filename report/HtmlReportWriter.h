#pragma once
// The HTML rendering (kind 3): a fragment of tables that the report viewer
// page receives (it supplies the styles and the scroll and icon functions),
// and the display text of a node's value that the plain-text writers share.
// Every attribute text is escaped for its place: element content and
// attribute values as HTML, arguments of script calls inside an onclick as a
// JavaScript string and then as HTML.
//
// Property rows alternate their shading through one process-wide flag, never
// reset, so successive reports continue the alternation. Not locked: one
// report is rendered at a time.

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

// One node of a device section by its name (a device's table, a section, a
// property row, an error table); other names write nothing.
void WriteHtmlProperty(Common::OutputStream& stream, const Property& node);

}  // namespace KORVCOMMON
