// The HTML fragment: the exact pieces of a small report, the frame without
// devices, icon numbering, value texts and nested tables, the row shading
// that runs on across reports, and hostile texts in content, attributes and
// onclick string arguments.

#include <gtest/gtest.h>

#include <string>

#include "report/HtmlReportWriter.h"
#include "report/Property.h"
#include "tests/report/support/ReportBench.h"

using namespace ReportTest;

namespace {

const std::string kHtmlTop =
    "<a style=\"cursor:hand;cursor:pointer;\" title=\"Scroll to the top of the report\" "
    "onclick=\"ScrollToPellamReportTop();\">[ Top ]</a>";
const std::string kHtmlArrow = "&#160;&#8594;&#160;";

// Goes straight to WriteHtmlProperty rather than through Render, so the text is one node's markup
// without the report frame. Each call that writes a shaded or plain row still moves the process's
// row shading on by one.
std::string HtmlRowOf(const NodePtr& node) {
  Common::OutputStreamToBuffer stream;
  KORVCOMMON::WriteHtmlProperty(stream, *node.Get());
  return Std(stream.GetString());
}

// Brings the process's row shading to "the next row is shaded".
void HtmlShadeNextRow() {
  // The search is limited to position 0, so it is a test for how the row starts: a plain row opens
  // with a bare tr tag, a shaded one with a class attribute. The row itself is thrown away.
  if (HtmlRowOf(MakeNode("MetaProperty")).rfind("<tr>", 0) == 0) {
    return;  // that row was plain, so the next one is shaded
  }
  // The row above was shaded, so this one comes out plain and leaves the next one shaded.
  HtmlRowOf(MakeNode("MetaProperty"));
}

// Counts overlapping matches too, because the search resumes one character after each hit: "aa" is
// found twice in "aaa".
size_t HtmlCount(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace

// Compares the whole fragment, so a change to any space, line end or attribute order in the writer
// shows up here.
TEST(ReportHtmlWriter, FragmentOfASmallReport) {
  NodePtr root = FreshRoot("PellamReport");
  // This row lands in the frame's information table. It is written without a shading class and
  // does not use up a turn: the Battery row further down is still the shaded one.
  Add(root, MakeNode("MetaProperty", {{"id", "Time Generated"}, {"value", "T1"}}));
  NodePtr device = Add(root, MakeNode("Device", {{"id", "A1"},
                                                 {"marketingName", "Controller in Slot 1"},
                                                 {"deviceType", "ArrayController"}}));
  NodePtr status = Add(device, MakeNode("MetaStructure", {{"id", "Controller Status"}}));
  // With both a value and a metaValue, the cell shows the readable text first and the raw value in
  // brackets, here "Charging (2)".
  Add(status, MakeNode("MetaProperty", {{"id", "Battery"}, {"value", "2"}, {"metaValue", "Charging"}}));
  NodePtr errors = Add(device, MakeNode("Errors"));
  // One message is written twice: in the consolidated table of the frame with a compStatusIcon,
  // and in the device's own error table with a statusIcon. Its id equals the device's, so the
  // consolidated row carries a single link.
  Add(errors, MakeNode("Message", {{"id", "A1"},
                                   {"marketingName", "Controller in Slot 1"},
                                   {"severity", "Warning"},
                                   {"message", "Battery charging"}}));
  // Has to come right before Render. Earlier tests in the same process may have left the shading
  // at either state, and the expected text needs the Battery row shaded.
  HtmlShadeNextRow();

  // The same link opens the consolidated row, the two breadcrumb headers and the row in the
  // device's error table. Only the text after it differs.
  const std::string link =
      "<a style=\"cursor:hand;cursor:pointer;\" title=\"Click to scroll to this device\" "
      "onclick=\"ScrollToPellamReportDevice('A1');\">";
  const std::string spacer = "<tr><td colspan=\"2\" height=\"15px;\"></td></tr>";
  // The frame's table is closed before the device's table starts. The icon ctrl20.png goes with
  // the deviceType ArrayController; devices without a type get another picture in the icon test
  // below.
  const std::string expected =
      "<table id=\"PellamReportTop\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\" width=\"100%\" "
      "class=\"dataTable\"><caption>Diagnostic Report Information</caption>"
      "<tr><td width=\"20%\">Time Generated</td><td width=\"80%\">T1</td></tr>" +
      spacer + "<tr class=\"captionRow\"><th colspan=\"2\">Top-Level Controller(s)</th></tr>" +
      "<tr><td colspan=\"2\">&#160;<script language=\"javascript\">AddFilterToIcon(\"controllerIcon0\", "
      "\"images/ctrl20.png\", 20, 20);</script><span id=\"controllerIcon0\"></span>&#160;&#160;<a "
      "style=\"cursor:hand;cursor:pointer;\" onclick=\"ScrollToPellamReportDevice('A1');\">Controller in "
      "Slot "
      "1</a></td></tr>" +
      spacer +
      "<tr class=\"captionRow\"><th colspan=\"2\">Consolidated Error Report</th></tr><tr><td nowrap>" + link +
      "Controller in Slot 1</a></td><td><script language=\"javascript\">AddFilterToIcon(\"compStatusIcon0\", "
      "\"images/degraded12.png\", 12, 12);</script><span id=\"compStatusIcon0\"></span>&#160;Battery "
      "charging</td></tr>" +
      spacer + "</table>" +
      "<table id=\"A1\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\" width=\"100%\" "
      "class=\"dataTable\">\n" +
      "<caption>" + kHtmlTop + kHtmlArrow + "Controller in Slot 1</caption>" +
      "<tr><td nowrap=\"1\" width=\"20%\" align=\"right\">Report Section(s):</td><td colspan=\"2\"><a "
      "style=\"cursor:hand;cursor:pointer;\" onclick=\"ScrollToPellamReportDeviceSection('A1','Controller "
      "Status');\">Controller Status</a></td></tr>" +
      "<tr class=\"captionRow\" id=\"Controller Status\"><th colspan=\"3\">" + kHtmlTop + kHtmlArrow + link +
      "[ Controller in Slot 1 ]</a>" + kHtmlArrow + "Controller Status</th></tr>\r\n" +
      "<tr class=\"altRowColor\"><td width=\"20%\">Battery</td><td width=\"80%\" colspan=\"2\">Charging "
      "(2)</td></tr>" +
      "<tr class=\"captionRow\"><th colspan=\"3\">" + kHtmlTop + kHtmlArrow + link +
      "[ Controller in Slot 1 ]</a>" + kHtmlArrow +
      "Device Error Report</th></tr><tr><th>Device</th><th align=\"left\">Status</th></tr>" +
      "<tr><td nowrap>" + link +
      "Controller in Slot 1</a></td><td><script language=\"javascript\">AddFilterToIcon(\"statusIcon0\", "
      "\"images/degraded12.png\", 12, 12);</script><span id=\"statusIcon0\"></span>&#160;Battery "
      "charging</td></tr>" +
      "</table>";
  EXPECT_EQ(Render(root, KORVCOMMON::kReportHtml), expected);
}

TEST(ReportHtmlWriter, FrameWithoutDevicesAndEmptyRoot) {
  // A root without children gives no text at all, not even an empty frame. One property is enough
  // to bring the frame out, as the next lines show.
  EXPECT_EQ(Render(FreshRoot("PellamReport"), KORVCOMMON::kReportHtml), "");
  NodePtr root = FreshRoot("PellamReport");
  Add(root, MakeNode("MetaProperty", {{"id", "Time Generated"}, {"value", "T"}}));
  const std::string html = Render(root, KORVCOMMON::kReportHtml);
  EXPECT_NE(html.find("<tr><td colspan=\"2\">No supported controllers were detected</td></tr></table>"),
            std::string::npos)
      << html;
  // The closing tag is 8 characters long, so its last occurrence must start 8 before the end:
  // nothing may follow the table.
  EXPECT_EQ(html.rfind("</table>"), html.size() - 8);
}

TEST(ReportHtmlWriter, IconNumbersAndAttachedDevices) {
  NodePtr root = FreshRoot("PellamReport");
  NodePtr first = Add(root, MakeNode("Device", {{"id", "C1"}, {"marketingName", "One"}}));
  NodePtr errors = Add(first, MakeNode("Errors"));
  Add(errors, MakeNode("Message", {{"id", "C1"}, {"marketingName", "One"}, {"severity", "Critical"}}));
  // This message sits under controller C1 but names drive D9. That mismatch is what makes the
  // consolidated row link both devices.
  Add(errors, MakeNode("Message", {{"id", "D9"}, {"marketingName", "Drive 9"}, {"severity", "Info"}}));
  NodePtr drive = Add(first, MakeNode("Device", {{"id", "D9"}, {"marketingName", "Drive 9"}}));
  Add(drive, MakeNode("Device", {{"id", "E1"}, {"marketingName", "Inner"}}));
  NodePtr second = Add(root, MakeNode("Device", {{"id", "C2"}, {"marketingName", "Two"}}));
  // Add returns the node it added, so the inner call yields the Errors node and the message goes
  // under it. The message has no severity, which leads to the information icon.
  Add(Add(second, MakeNode("Errors")), MakeNode("Message", {{"id", "C2"}, {"marketingName", "Two"}}));
  const std::string html = Render(root, KORVCOMMON::kReportHtml);

  // Only the two devices directly under the root get a controller icon; the attached D9 and E1 do
  // not.
  EXPECT_EQ(HtmlCount(html, "images/kelpiedevice20.png"), 2u);
  // Consolidated icons are numbered through the whole report: two messages of C1 and one of C2
  // give 0 to 2. The quotes in the search text keep icon 1 from matching a longer number such as
  // 10.
  for (const char* icon : {"controllerIcon0", "controllerIcon1", "compStatusIcon0", "compStatusIcon1",
                           "compStatusIcon2", "statusIcon1"}) {
    EXPECT_EQ(HtmlCount(html, std::string("\"") + icon + "\""), 2u) << icon;  // the call and the placeholder
  }
  // The numbers of a device's own table start again at 0. C1 uses 0 and 1, C2 uses 0, so
  // statusIcon0 occurs in two tables with two mentions each.
  EXPECT_EQ(HtmlCount(html, "\"statusIcon0\""), 4u);  // once per device's error table
  EXPECT_EQ(HtmlCount(html, "compStatusIcon3"), 0u);
  // One critical message, shown once in the consolidated table and once in the device's table.
  EXPECT_EQ(HtmlCount(html, "images/critical12.png"), 2u);
  // The Info message and the one without a severity share this picture, and each is shown in two
  // tables: 2 x 2 = 4.
  EXPECT_EQ(HtmlCount(html, "images/infostat12.png"), 4u);
  // A consolidated message about another device links both devices.
  EXPECT_NE(
      html.find(
          "ScrollToPellamReportDevice('C1');\">One</a> : <a style=\"cursor:hand;cursor:pointer;\" "
          "title=\"Click to scroll to this device\" onclick=\"ScrollToPellamReportDevice('D9');\">Drive "
          "9</a>"),
      std::string::npos);
  // Only D9 is a direct entry of C1's list. E1 hangs below D9 and therefore appears in a nested,
  // indented table inside the same cell.
  EXPECT_NE(html.find("<tr><td nowrap=\"1\" align=\"right\" valign=\"top\" rowspan=\"1\">Attached "
                      "Device(s):</td><td colspan=\"2\"><a style=\"cursor:hand;cursor:pointer;\" "
                      "onclick=\"ScrollToPellamReportDevice('D9');\">Drive 9</a><table "
                      "style=\"margin-left:60px;border-collapse:collapse;\"><tr><td "
                      "style=\"border:none;padding:0px;\"><a style=\"cursor:hand;cursor:pointer;\" "
                      "onclick=\"ScrollToPellamReportDevice('E1');\">Inner</a></td></tr></table></td></tr>"),
            std::string::npos);
  // No device here has a section, and the writer then puts a link without an onclick that reads
  // None. The device of the first test has a section but no attached devices, and its exact text
  // holds no None.
  EXPECT_NE(html.find("<a style=\"cursor:hand;cursor:pointer;\">None<br/></a>"), std::string::npos);
  // The attached drive's table sits inside its controller's.
  EXPECT_LT(html.find("<table id=\"D9\""), html.find("<table id=\"C2\""));
}

TEST(ReportHtmlWriter, ValuesTablesAndShadingAcrossReports) {
  // Fixes the starting state for the whole test. Every later HtmlRowOf call takes one turn, so
  // adding or removing a call changes which of the following rows is shaded.
  HtmlShadeNextRow();
  // The cell text is matched from its start only, which lets the long hex dump note be given by
  // its first words.
  struct Case {
    Attributes attributes;
    const char* cell;
  };
  // A missing value shows as "empty" even when a metaValue is there. The hex dump's value is
  // replaced by a note, whatever it holds.
  const Case cases[] = {
      {{{"id", "S"}, {"value", "0x01"}, {"metaValue", "OK"}}, "OK (0x01)"},
      {{{"id", "S"}, {"metaValue", "OK"}}, "empty"},
      {{{"id", "RIS Hex Dump"}, {"value", "1"}}, "Not displayed.  Note: The RIS data"},
  };
  bool shaded = true;
  for (const Case& c : cases) {
    const std::string row = HtmlRowOf(MakeNode("MetaProperty", c.attributes));
    EXPECT_EQ(row.rfind(shaded ? "<tr class=\"altRowColor\">" : "<tr><td", 0), 0u) << row;
    EXPECT_NE(row.find(std::string("colspan=\"2\">") + c.cell), std::string::npos) << row;
    shaded = !shaded;
  }
  // The same note appears when the dump has no value. This call is the fourth row and takes the
  // plain turn, which leaves the shaded one to the table below.
  EXPECT_NE(
      HtmlRowOf(MakeNode("MetaProperty", {{"id", "RIS Hex Dump"}})).find("\"Save Report\" button below."),
      std::string::npos);

  // A table's header comes from its first row; cells keep each row's order.
  NodePtr table = MakeNode("MetaPropertyStructure", {{"id", "T"}, {"value", "2"}});
  NodePtr row1 = Add(table, MakeNode("MetaStructure"));
  Add(row1, MakeNode("MetaProperty", {{"id", "A"}, {"value", "a1"}}));
  NodePtr row2 = Add(table, MakeNode("MetaStructure"));
  // B comes first and A has no value, so this row gives the cells b2 and "empty" under a header
  // that names only A.
  Add(row2, MakeNode("MetaProperty", {{"id", "B"}, {"value", "b2"}}));
  Add(row2, MakeNode("MetaProperty", {{"id", "A"}}));
  // The outer row is the fifth and is shaded. The rows of the nested table stay plain and take no
  // part in the alternation.
  EXPECT_EQ(HtmlRowOf(table),
            "<tr class=\"altRowColor\"><td>T</td><td colspan=\"2\">2<table cellspacing=\"0\" "
            "cellpadding=\"3\" class=\"nestedTable\"><tr class=\"captionRow\"><th>A</th></tr>"
            "<tr><td>a1</td></tr><tr><td>b2</td><td>empty</td></tr></table></td></tr>");
  // A table without a value leaves the text before the nested table blank instead of writing
  // "empty", and without rows the header row is kept but has no cells.
  EXPECT_EQ(
      HtmlRowOf(MakeNode("MetaPropertyStructure", {{"id", "E"}})),
      "<tr><td>E</td><td colspan=\"2\"><table cellspacing=\"0\" cellpadding=\"3\" class=\"nestedTable\">"
      "<tr class=\"captionRow\"></tr></table></td></tr>");

  // A second report goes on with the alternation.
  NodePtr root = FreshRoot("PellamReport");
  // The section has no id; the property inside it is the seventh row since the start of the test,
  // so it must be shaded.
  Add(Add(Add(root, MakeNode("Device", {{"id", "X"}, {"marketingName", "X"}})), MakeNode("MetaStructure")),
      MakeNode("MetaProperty", {{"id", "p"}, {"value", "v"}}));
  EXPECT_NE(Render(root, KORVCOMMON::kReportHtml).find("<tr class=\"altRowColor\"><td width=\"20%\">p</td>"),
            std::string::npos);
}

TEST(ReportHtmlWriter, BreadcrumbThroughAnUnnamedAncestor) {
  NodePtr root = FreshRoot("PellamReport");
  // Without a marketingName the breadcrumb keeps its link to U1, and the brackets enclose nothing
  // but their two spaces.
  NodePtr device = Add(root, MakeNode("Device", {{"id", "U1"}}));
  NodePtr section = Add(device, MakeNode("MetaStructure", {{"id", "Sec"}, {"variation", "V"}}));
  // The variation is added to the visible title in brackets, while the row's id stays plain "Sec".
  // The report root gives no breadcrumb entry of its own.
  EXPECT_EQ(HtmlRowOf(section),
            "<tr class=\"captionRow\" id=\"Sec\"><th colspan=\"3\">" + kHtmlTop + kHtmlArrow +
                "<a style=\"cursor:hand;cursor:pointer;\" title=\"Click to scroll to this "
                "device\" onclick=\"ScrollToPellamReportDevice('U1');\">[  ]</a>" +
                kHtmlArrow + "Sec (V)</th></tr>\r\n");
}

TEST(ReportHtmlWriter, HostileTextsAreEscapedForTheirPlace) {
  // Holds what could end a quoted script argument or an attribute: both kinds of quote, a
  // backslash and a tag.
  const std::string id = "x');alert(1);('\\\"<b>";
  // Two layers of escaping in a fixed order: first a backslash for the script string, then
  // entities for the attribute. A browser decodes entities before it runs the onclick text, so an
  // entity alone would turn back into a bare quote and end the argument.
  const std::string idArgument = "x\\&#39;);alert(1);(\\&#39;\\\\\\&quot;&lt;b&gt;";
  const std::string name = "<img src=x onerror=alert(1)>&\"'";
  const std::string nameText = "&lt;img src=x onerror=alert(1)&gt;&amp;&quot;&#39;";
  NodePtr root = FreshRoot("PellamReport");
  Add(root, MakeNode("MetaProperty", {{"id", name}, {"value", name}}));
  NodePtr device = Add(root, MakeNode("Device", {{"id", id}, {"marketingName", name}}));
  NodePtr section = Add(device, MakeNode("MetaStructure", {{"id", id}, {"variation", name}}));
  Add(section, MakeNode("MetaProperty", {{"id", name}, {"value", name}, {"metaValue", name}}));
  NodePtr table = Add(section, MakeNode("MetaPropertyStructure", {{"id", name}, {"value", name}}));
  Add(Add(table, MakeNode("MetaStructure")), MakeNode("MetaProperty", {{"id", name}, {"value", name}}));
  // The severity is an arbitrary text too, so it must neither reach the markup nor stop an icon
  // from being chosen.
  Add(Add(device, MakeNode("Errors")),
      MakeNode("Message", {{"id", id}, {"marketingName", "other"}, {"message", name}, {"severity", name}}));
  Add(device, MakeNode("Device", {{"id", id + "\n"}, {"marketingName", name}}));
  const std::string html = Render(root, KORVCOMMON::kReportHtml);
  // As an attribute value or as text the id gets entities only, and its backslash stays single,
  // unlike in the script argument.
  const std::string idText = "x&#39;);alert(1);(&#39;\\&quot;&lt;b&gt;";

  EXPECT_EQ(html.find("<img"), std::string::npos);
  // The words themselves may appear; what must not is the bare quote after the bracket, which
  // would show that the id was written unescaped.
  EXPECT_EQ(html.find("alert(1);('"), std::string::npos);
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  EXPECT_NE(html.find("ScrollToPellamReportDevice('" + idArgument + "');"), std::string::npos);
  EXPECT_NE(html.find("ScrollToPellamReportDevice('" + idArgument + "\\u000A');"), std::string::npos);
  // Both the device id and the section id are arguments here, and each has to be escaped on its
  // own.
  EXPECT_NE(html.find("ScrollToPellamReportDeviceSection('" + idArgument + "','" + idArgument + "');\">"),
            std::string::npos);
  EXPECT_NE(html.find("<table id=\"" + idText + "\""), std::string::npos);
  EXPECT_NE(html.find(idText + " (" + nameText + ")</th></tr>"), std::string::npos);
  EXPECT_NE(html.find("<th>" + nameText + "</th></tr><tr><td>" + nameText + "</td></tr>"), std::string::npos);
  EXPECT_NE(html.find("<td width=\"80%\" colspan=\"2\">" + nameText + " (" + nameText + ")</td>"),
            std::string::npos);
  // One message in two tables. An unknown severity falls back to the information icon, like a
  // missing one.
  EXPECT_EQ(HtmlCount(html, "images/infostat12.png"), 2u);  // an unknown severity
}
