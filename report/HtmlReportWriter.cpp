/*
 * Renders a tree of report nodes as HTML tables, written piece by piece to a stream.
 * WriteHtmlReport first writes a summary table with general data, controllers and collected
 * errors, then passes each top-level device to WriteHtmlProperty. That function picks a writer by
 * node name, and the writers for devices and sections call it again for their children, so the
 * tree is walked by recursion. The links work by id: a device's table carries the id that the
 * breadcrumbs, device lists and error rows pass to the page's scroll functions. The two property
 * row writers share the shading flag, so their rows must be written in display order.
 */
#include "report/HtmlReportWriter.h"

#include <cstdio>

#include "report/ReportEscape.h"

namespace KORVCOMMON {

namespace {

// A right arrow between two non-breaking spaces.
const char* const kHtmlSeparator = "&#160;&#8594;&#160;";
const char* const kHtmlSpacerRow = "<tr><td colspan=\"2\" height=\"15px;\"></td></tr>";
// Stops inside the quoted script argument. DeviceLink adds the escaped id and closes the quote,
// the call and the tag.
const char* const kHtmlDeviceLinkStart =
    "<a style=\"cursor:hand;cursor:pointer;\" title=\"Click to scroll to this device\" "
    "onclick=\"ScrollToPellamReportDevice('";
// Written without escaping: it goes into element content, where the plain double quotes are
// allowed.
const char* const kHtmlRisNote =
    "Not displayed.  Note: The RIS data has been captured but it is too large to display in this "
    "application. "
    "A complete report, including the RIS data, is available by clicking on the \"Save Report\" button "
    "below.";

// Set at start: the first property row of the process is shaded.
bool g_shadeNextRow = true;

Common::string Html(const Common::string& text) { return EscapeForHtml(text); }
Common::string ScriptArgument(const Common::string& text) { return EscapeForHtmlScriptArgument(text); }

// The buffer is large enough for any value, as a 32-bit number has at most ten digits.
// Numbered("statusIcon", 0) gives "statusIcon0", and an empty prefix gives the bare number.
Common::string Numbered(const char* prefix, uint32_t number) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%u", number);
  return Common::string(prefix) + digits;
}

// Any severity other than the two exact words, an empty one included, gets the informational icon.
const char* MessageIcon(const Common::string& severity) {
  if (severity == "Critical") {
    return "images/critical12.png";
  }
  if (severity == "Warning") {
    return "images/degraded12.png";
  }
  return "images/infostat12.png";
}

// The icon call and its placeholder, as the viewer page's icon filter takes them.
Common::string IconCall(const Common::string& iconId, const char* file, const char* size) {
  // Nothing is escaped here, so the arguments must be fixed text or built from it, as the ids from
  // Numbered are. The size stands outside quotes and supplies two script arguments, as in "12,
  // 12".
  return Common::string("<script language=\"javascript\">AddFilterToIcon(\"") + iconId + "\", \"" + file +
         "\", " + size + ");</script><span id=\"" + iconId + "\"></span>";
}

// A link that scrolls to a device, showing text (already escaped).
Common::string DeviceLink(const Common::string& deviceId, const Common::string& text) {
  return Common::string(kHtmlDeviceLinkStart) + ScriptArgument(deviceId) + "');\">" + text + "</a>";
}

// The separator and links of the node's ancestors, then the top link, in
// front of out.
void HtmlBreadcrumb(const Property& node, Common::string& out, const char* separator) {
  // Climbs from the node to the root and puts each piece in front, so the topmost ends up first.
  // The node itself adds only a separator, because callers write its name after the crumbs. For a
  // drive under controller C the text grows from the separator, to separator, [ C ], separator,
  // and then gets [ Top ] in front. The caller must pass an empty string, or the node would be
  // linked as its own ancestor.
  for (const Property* at = &node; at != nullptr; at = at->ParentNode()) {
    if (at->ParentNode() == nullptr) {
      out = Common::string(
                "<a style=\"cursor:hand;cursor:pointer;\" title=\"Scroll to the top of the report\""
                " onclick=\"ScrollToPellamReportTop();\">[ Top ]</a>") +
            out;
    } else if (out.IsEmpty()) {
      out = separator;
    } else {
      out = separator +
            DeviceLink(at->GetAttribute("id"), "[ " + Html(at->GetAttribute("marketingName")) + " ]") + out;
    }
  }
}

// Writes a link for the device and, by recursion, an indented table of links for the devices below
// it, so the whole subtree is listed.
void HtmlDeviceLinks(const Property& node, Common::OutputStream& stream) {
  stream << "<a style=\"cursor:hand;cursor:pointer;\" onclick=\"ScrollToPellamReportDevice('"
         << ScriptArgument(node.GetAttribute("id")) << "');\">" << Html(node.GetAttribute("marketingName"))
         << "</a>";
  bool any = false;
  for (Property::ChildIterator it = node.ChildrenBegin(); it != node.ChildrenEnd(); ++it) {
    if ((*it)->GetName() != "Device") {
      continue;
    }
    // Opened only at the first child device, so a device without any leaves no empty table behind.
    if (!any) {
      stream << "<table style=\"margin-left:60px;border-collapse:collapse;\">";
    }
    any = true;
    stream << "<tr><td style=\"border:none;padding:0px;\">";
    HtmlDeviceLinks(**it, stream);
    stream << "</td></tr>";
  }
  if (any) {
    stream << "</table>";
  }
}

// Each call flips the flag, so it must be called exactly once for each shaded row.
void WriteShadedRowStart(Common::OutputStream& stream) {
  stream << (g_shadeNextRow ? "<tr class=\"altRowColor\">" : "<tr>");
  g_shadeNextRow = !g_shadeNextRow;
}

// Goes over the children three times: for the section links, for the attached devices and for the
// content itself. The links therefore stand above the sections they lead to.
void WriteDeviceTable(Common::OutputStream& stream, const Property& node) {
  const Common::string id = node.GetAttribute("id");
  stream << "<table id=\"" << Html(id)
         << "\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\" width=\"100%\" class=\"dataTable\">\n";
  Common::string crumbs;
  HtmlBreadcrumb(node, crumbs, kHtmlSeparator);
  stream << "<caption>" << crumbs << Html(node.GetAttribute("marketingName")) << "</caption>";
  stream << "<tr><td nowrap=\"1\" width=\"20%\" align=\"right\">Report Section(s):</td><td colspan=\"2\">";
  bool any = false;
  // Counted during the first pass because the label cell of the first attached device needs the
  // total for its rowspan before the other rows are written.
  uint32_t attached = 0;
  for (Property::ChildIterator it = node.ChildrenBegin(); it != node.ChildrenEnd(); ++it) {
    if ((*it)->GetName() == "Device") {
      ++attached;
    }
    if ((*it)->GetName() != "MetaStructure") {
      continue;
    }
    if (any) {
      stream << "<br/>";
    }
    any = true;
    const Common::string section = (*it)->GetAttribute("id");
    const Common::string variation = (*it)->GetAttribute("variation");
    // Passes the device id along with the section id, since the row written by WriteSectionRow
    // carries only the section id.
    stream << "<a style=\"cursor:hand;cursor:pointer;\" onclick=\"ScrollToPellamReportDeviceSection('"
           << ScriptArgument(id) << "','" << ScriptArgument(section) << "');\">" << Html(section);
    if (!variation.IsEmpty()) {
      stream << " (" << Html(variation) << ")";
    }
    stream << "</a>";
  }
  if (!any) {
    stream << "<a style=\"cursor:hand;cursor:pointer;\">None<br/></a>";
  }
  stream << "</td></tr>";
  bool firstAttached = true;
  for (Property::ChildIterator it = node.ChildrenBegin(); it != node.ChildrenEnd(); ++it) {
    if ((*it)->GetName() != "Device") {
      continue;
    }
    stream << "<tr>";
    // Only the first row has the label cell. With three attached devices it spans three rows, and
    // the other two rows leave the cell out, which keeps the columns aligned.
    if (firstAttached) {
      stream << "<td nowrap=\"1\" align=\"right\" valign=\"top\" rowspan=\"" << Numbered("", attached)
             << "\">Attached Device(s):</td>";
    }
    firstAttached = false;
    stream << "<td colspan=\"2\">";
    HtmlDeviceLinks(**it, stream);
    stream << "</td></tr>";
  }
  // Sends every child through the dispatcher, attached devices included, so their full tables are
  // written before this table is closed.
  for (Property::ChildIterator it = node.ChildrenBegin(); it != node.ChildrenEnd(); ++it) {
    WriteHtmlProperty(stream, **it);
  }
  stream << "</table>";
}

void WriteErrorRows(Common::OutputStream& stream, const Property& node) {
  uint32_t icon = 0;
  for (Property::ChildIterator it = node.ChildrenBegin(); it != node.ChildrenEnd(); ++it) {
    const Property& message = **it;
    if (message.GetName() != "Message") {
      continue;
    }
    // The icon counter also tells whether the heading has been written: it is zero only before the
    // first message. An error node without messages therefore writes nothing.
    if (icon == 0) {
      Common::string crumbs;
      HtmlBreadcrumb(node, crumbs, kHtmlSeparator);
      stream << "<tr class=\"captionRow\"><th colspan=\"3\">" << crumbs << "Device Error Report</th></tr>"
             << "<tr><th>Device</th><th align=\"left\">Status</th></tr>";
    }
    const Common::string iconId = Numbered("statusIcon", icon++);
    stream << "<tr><td nowrap>"
           << DeviceLink(message.GetAttribute("id"), Html(message.GetAttribute("marketingName")))
           << "</td><td>" << IconCall(iconId, MessageIcon(message.GetAttribute("severity")), "12, 12")
           << "&#160;" << Html(message.GetAttribute("message")) << "</td></tr>";
  }
}

// Writes rows only, without a table of its own: the heading and the properties that follow become
// rows of the device table that is open at this point.
void WriteSectionRow(Common::OutputStream& stream, const Property& node) {
  const Common::string id = node.GetAttribute("id");
  const Common::string variation = node.GetAttribute("variation");
  Common::string crumbs;
  HtmlBreadcrumb(node, crumbs, kHtmlSeparator);
  stream << "<tr class=\"captionRow\" id=\"" << Html(id) << "\"><th colspan=\"3\">" << crumbs << Html(id);
  if (!variation.IsEmpty()) {
    stream << " (" << Html(variation) << ")";
  }
  stream << "</th></tr>\r\n";
  for (Property::ChildIterator it = node.ChildrenBegin(); it != node.ChildrenEnd(); ++it) {
    WriteHtmlProperty(stream, **it);
  }
}

void WritePropertyRow(Common::OutputStream& stream, const Property& node) {
  WriteShadedRowStart(stream);
  const Common::string id = node.GetAttribute("id");
  stream << "<td width=\"20%\">" << Html(id) << "</td><td width=\"80%\" colspan=\"2\">";
  // This property's value is never written to the page. The note takes its place, while the row
  // keeps its usual shading.
  if (id == "RIS Hex Dump") {
    stream << kHtmlRisNote;
  } else {
    stream << Html(PropertyValueText(node));
  }
  stream << "</td></tr>";
}

// Shows a structured property as a table nested in one row. The shading flag flips once for the
// whole structure, as the nested rows do not use it.
void WritePropertyTableRow(Common::OutputStream& stream, const Property& node) {
  WriteShadedRowStart(stream);
  stream << "<td>" << Html(node.GetAttribute("id")) << "</td><td colspan=\"2\">";
  const Common::string value = PropertyValueText(node);
  // PropertyValueText returns "empty" for a missing value. Such a structure shows just its nested
  // table, without that word in front of it.
  if (!value.IsEmpty() && value != "empty") {
    stream << Html(value);
  }
  stream << "<table cellspacing=\"0\" cellpadding=\"3\" class=\"nestedTable\"><tr class=\"captionRow\">";
  // The column titles are the ids of the first child's cells, so the other rows must hold the same
  // cells in the same order. The guard is needed because the first child is dereferenced.
  if (node.ChildrenBegin() != node.ChildrenEnd()) {
    const Property& first = **node.ChildrenBegin();
    for (Property::ChildIterator cell = first.ChildrenBegin(); cell != first.ChildrenEnd(); ++cell) {
      stream << "<th>" << Html((*cell)->GetAttribute("id")) << "</th>";
    }
  }
  stream << "</tr>";
  for (Property::ChildIterator row = node.ChildrenBegin(); row != node.ChildrenEnd(); ++row) {
    stream << "<tr>";
    for (Property::ChildIterator cell = (*row)->ChildrenBegin(); cell != (*row)->ChildrenEnd(); ++cell) {
      stream << "<td>" << Html(PropertyValueText(**cell)) << "</td>";
    }
    stream << "</tr>";
  }
  stream << "</table></td></tr>";
}

}  // namespace

// The value is tested first, so a node with a metaValue but no value still reads "empty". With
// value "0x01" and metaValue "Enabled" the result is "Enabled (0x01)".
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

// Messages and the cells of a structured property have no branch here, because the writer of their
// parent node renders them directly.
void WriteHtmlProperty(Common::OutputStream& stream, const Property& node) {
  const Common::string& name = node.GetName();
  if (name == "Device") {
    WriteDeviceTable(stream, node);
  } else if (name == "Errors") {
    WriteErrorRows(stream, node);
  } else if (name == "MetaStructure") {
    WriteSectionRow(stream, node);
  } else if (name == "MetaProperty") {
    WritePropertyRow(stream, node);
  } else if (name == "MetaPropertyStructure") {
    WritePropertyTableRow(stream, node);
  }
}

// A child of the root with a marketingName counts as a device, and one without it is a line of
// general data. The first pass writes the general lines and counts devices, the second lists the
// controllers and collects their errors, and the third writes the device tables.
void WriteHtmlReport(Common::OutputStream& stream, const Property& root) {
  if (root.ChildrenBegin() == root.ChildrenEnd()) {
    return;
  }
  stream << "<table id=\"PellamReportTop\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\" width=\"100%\" "
            "class=\"dataTable\"><caption>Diagnostic Report Information</caption>";
  size_t devices = 0;
  for (Property::ChildIterator it = root.ChildrenBegin(); it != root.ChildrenEnd(); ++it) {
    if (!(*it)->GetAttribute("marketingName").IsEmpty()) {
      ++devices;
      continue;
    }
    stream << "<tr><td width=\"20%\">" << Html((*it)->GetAttribute("id")) << "</td><td width=\"80%\">"
           << Html((*it)->GetAttribute("value")) << "</td></tr>";
  }
  stream << kHtmlSpacerRow << "<tr class=\"captionRow\"><th colspan=\"2\">Top-Level Controller(s)</th></tr>";
  // This early return has to close the summary table itself, as the closing tag further down is
  // not reached.
  if (devices == 0) {
    stream << "<tr><td colspan=\"2\">No supported controllers were detected</td></tr></table>";
    return;
  }

  // Error rows are collected here while the controller rows go straight to the stream, so that all
  // errors follow the complete controller list.
  Common::string consolidated;
  uint32_t controllerIcon = 0;
  // Runs on across all controllers, so each icon in the consolidated list gets its own id. The
  // separate prefix keeps these ids apart from those in the device tables.
  uint32_t messageIcon = 0;
  for (Property::ChildIterator it = root.ChildrenBegin(); it != root.ChildrenEnd(); ++it) {
    const Property& device = **it;
    const Common::string name = device.GetAttribute("marketingName");
    if (name.IsEmpty()) {
      continue;
    }
    const Common::string id = device.GetAttribute("id");
    const Common::string iconId = Numbered("controllerIcon", controllerIcon++);
    const char* icon = device.GetAttribute("deviceType") == "ArrayController" ? "images/ctrl20.png"
                                                                              : "images/kelpiedevice20.png";
    stream << "<tr><td colspan=\"2\">&#160;" << IconCall(iconId, icon, "20, 20") << "&#160;&#160;"
           << "<a style=\"cursor:hand;cursor:pointer;\" onclick=\"ScrollToPellamReportDevice('"
           << ScriptArgument(id) << "');\">" << Html(name) << "</a></td></tr>";
    // Looks only at error nodes directly below the top-level device. Messages about attached
    // devices appear here only if they are listed in those nodes.
    for (Property::ChildIterator errors = device.ChildrenBegin(); errors != device.ChildrenEnd(); ++errors) {
      if ((*errors)->GetName() != "Errors") {
        continue;
      }
      if (consolidated.IsEmpty()) {
        consolidated = "<tr class=\"captionRow\"><th colspan=\"2\">Consolidated Error Report</th></tr>";
      }
      for (Property::ChildIterator m = (*errors)->ChildrenBegin(); m != (*errors)->ChildrenEnd(); ++m) {
        const Common::string about = (*m)->GetAttribute("marketingName");
        consolidated += "<tr><td nowrap>";
        // A message about another device is preceded by a link to its controller, as in
        // "Controller : Drive". The comparison is by marketing name, so a message about the
        // controller itself shows the name once.
        if (about != name) {
          consolidated += DeviceLink(id, Html(name)) + " : ";
        }
        consolidated += DeviceLink((*m)->GetAttribute("id"), Html(about)) + "</td><td>" +
                        IconCall(Numbered("compStatusIcon", messageIcon++),
                                 MessageIcon((*m)->GetAttribute("severity")), "12, 12") +
                        "&#160;" + Html((*m)->GetAttribute("message")) + "</td></tr>";
      }
    }
  }
  stream << kHtmlSpacerRow;
  if (!consolidated.IsEmpty()) {
    stream << consolidated << kHtmlSpacerRow;
  }
  stream << "</table>";
  // Starts only after the summary table is closed, so the device tables follow it instead of
  // nesting in it.
  for (Property::ChildIterator it = root.ChildrenBegin(); it != root.ChildrenEnd(); ++it) {
    if (!(*it)->GetAttribute("marketingName").IsEmpty()) {
      WriteHtmlProperty(stream, **it);
    }
  }
}

}  // namespace KORVCOMMON
