// The XML rendering: the exact laid-out document of a small tree, the compact
// form, structure variants folded into the id, and escaping of hostile texts
// in every attribute.

#include <gtest/gtest.h>

#include <string>

#include "report/Property.h"
#include "tests/report/support/ReportBench.h"

using namespace ReportTest;

namespace {

// The tests build small trees node by node, render them through Render and compare the whole
// string, so attribute order, spacing and every escape are pinned at once. This sample tree feeds
// both the laid-out and the compact test, so a change to it needs the same change in both expected
// texts. The other tests use the compact kind, where no layout stands between the attribute under
// test and its expected text. The table-driven cases render a single node without a report root.
NodePtr XmlSampleTree() {
  NodePtr root = FreshRoot("PellamReport");
  Add(root, MakeNode("MetaProperty", {{"id", "Diagnostic Module Version"}, {"value", "1.0.0.0"}}));
  NodePtr device =
      MakeNode("Device", {{"deviceType", "Controller"}, {"id", "ID-1"}, {"marketingName", "Controller A"}});
  Add(device, MakeNode("Errors"));
  // Add answers the child, so structure is a handle to the node that device already holds, and
  // what is added to it below appears inside the device.
  NodePtr structure =
      Add(device, MakeNode("MetaStructure", {{"id", "Example Data"}, {"variation", "Since Reset"}}));
  Add(structure,
      MakeNode("MetaProperty", {{"id", "Count"}, {"size", "4"}, {"type", "uint32"}, {"value", "7"}}));
  Add(structure, MakeNode("MetaProperty", {{"id", "Flags & Mask"}, {"value", "A&B"}}));
  // The device comes after the MetaProperty among the root's children, and the expected texts rely
  // on that order.
  Add(root, device);
  return root;
}

}  // namespace

TEST(ReportXmlWriter, LaidOutDocumentOfASmallTree) {
  // Each level indents by three spaces, and each line ends in CR LF, the last one included. A node
  // without children closes itself, as Errors does.
  const std::string expected =
      "<PellamReport>\r\n"
      "   <MetaProperty id=\"Diagnostic Module Version\" value=\"1.0.0.0\"/>\r\n"
      "   <Device deviceType=\"Controller\" id=\"ID-1\" marketingName=\"Controller A\">\r\n"
      "      <Errors/>\r\n"
      "      <MetaStructure id=\"Example Data (Since Reset)\">\r\n"
      "         <MetaProperty id=\"Count\" size=\"4\" type=\"uint32\" value=\"7\"/>\r\n"
      "         <MetaProperty id=\"Flags &amp; Mask\" value=\"A&amp;B\"/>\r\n"
      "      </MetaStructure>\r\n"
      "   </Device>\r\n"
      "</PellamReport>\r\n";
  EXPECT_EQ(Render(XmlSampleTree(), KORVCOMMON::kReportXml), expected);
}

TEST(ReportXmlWriter, CompactKindHasNoLineEndsOrIndentation) {
  // Only line ends and indentation go: the spaces inside attribute values must survive.
  const std::string expected =
      "<PellamReport><MetaProperty id=\"Diagnostic Module Version\" value=\"1.0.0.0\"/>"
      "<Device deviceType=\"Controller\" id=\"ID-1\" marketingName=\"Controller A\"><Errors/>"
      "<MetaStructure id=\"Example Data (Since Reset)\">"
      "<MetaProperty id=\"Count\" size=\"4\" type=\"uint32\" value=\"7\"/>"
      "<MetaProperty id=\"Flags &amp; Mask\" value=\"A&amp;B\"/></MetaStructure></Device></PellamReport>";
  EXPECT_EQ(Render(XmlSampleTree(), KORVCOMMON::kReportXmlCompact), expected);
}

TEST(ReportXmlWriter, StructureVariantsAndKeyOrder) {
  struct Case {
    const char* name;
    Attributes attributes;
    const char* expected;
  };
  // The expected order is by key, not by insertion: "id" precedes "variation" although it was set
  // second, and upper-case keys precede lower-case ones. Folding needs a MetaStructure with an id
  // and a variation that is not empty: A and B give "A (B)", an empty variation leaves "A", and
  // without an id the variation is dropped. A MetaProperty keeps its variation as an attribute.
  // Text that already looks escaped is escaped again, so a reader gets back exactly the original
  // characters.
  const Case cases[] = {
      {"MetaStructure", {{"id", "A"}, {"variation", "B"}}, "<MetaStructure id=\"A (B)\"/>"},
      {"MetaStructure", {{"id", "A"}, {"variation", ""}}, "<MetaStructure id=\"A\"/>"},
      {"MetaStructure", {{"variation", "B"}, {"size", "2"}}, "<MetaStructure size=\"2\"/>"},
      {"MetaProperty", {{"variation", "B"}, {"id", "A"}}, "<MetaProperty id=\"A\" variation=\"B\"/>"},
      {"MetaProperty", {{"value", ""}}, "<MetaProperty value=\"\"/>"},
      {"Device",
       {{"id", "x"}, {"ATTR_NAME_SERIAL_NUMBER", "S"}},
       "<Device ATTR_NAME_SERIAL_NUMBER=\"S\" id=\"x\"/>"},
      {"MetaProperty", {{"value", "&amp;"}}, "<MetaProperty value=\"&amp;amp;\"/>"},
  };
  for (const Case& c : cases) {
    NodePtr node = MakeNode(c.name, c.attributes);
    // Node names repeat across the cases, so the expected text is the failure message that tells
    // them apart.
    EXPECT_EQ(Render(node, KORVCOMMON::kReportXmlCompact), c.expected) << c.expected;
  }
}

TEST(ReportXmlWriter, HostileTextsAreEscapedInEveryNode) {
  const std::string hostile = std::string("a<b>\"c\"&'d'\t\n\r") + '\x01' + "\xC3\xA9";
  // Tab, line feed and carriage return must become numeric references, because an XML parser turns
  // raw ones in an attribute value into spaces. The 0x01 byte has no legal form in XML 1.0 and
  // becomes U+FFFD, while the two-byte UTF-8 letter passes through unchanged.
  const std::string escaped = "a&lt;b&gt;&quot;c&quot;&amp;&apos;d&apos;&#9;&#10;&#13;&#xFFFD;\xC3\xA9";
  NodePtr root = FreshRoot("PellamReport");
  // Unescaped, this marketing name would end its attribute and start a new element.
  NodePtr device = Add(root, MakeNode("Device", {{"id", hostile}, {"marketingName", "\"/><evil x=\""}}));
  // Both parts of the folded id need escaping, while the space and parentheses that join them stay
  // plain.
  NodePtr structure = Add(device, MakeNode("MetaStructure", {{"id", "S&<"}, {"variation", "\"V\""}}));
  Add(structure, MakeNode("MetaProperty", {{"id", "p"}, {"value", hostile}}));
  const std::string expected = "<PellamReport><Device id=\"" + escaped +
                               "\" marketingName=\"&quot;/&gt;&lt;evil x=&quot;\">"
                               "<MetaStructure id=\"S&amp;&lt; (&quot;V&quot;)\">"
                               "<MetaProperty id=\"p\" value=\"" +
                               escaped + "\"/></MetaStructure></Device></PellamReport>";
  EXPECT_EQ(Render(root, KORVCOMMON::kReportXmlCompact), expected);
}

// A device text is bytes: those that are not UTF-8 are read as Latin-1 (as the
// JSON writer reads them), and characters XML cannot hold become U+FFFD, so
// that the document stays UTF-8 and well-formed.
TEST(ReportXmlWriter, BytesThatAreNotUtf8OrNotXmlCharactersBecomeCharacters) {
  struct Case {
    const char* name;
    std::string text;
    const char* escaped;
  };
  // Some literals are split because a hex escape takes in every hex digit that follows: "\xFC"
  // directly before "fstand" would swallow the f. A malformed sequence is expected byte by byte,
  // so E2 82 without its third byte gives two references. EF BF BE is well-formed UTF-8 for a
  // character XML forbids, so its three bytes become a single U+FFFD.
  const Case cases[] = {
      {"Latin-1 letter",
       "Pr\xFC"
       "fstand",
       "Pr&#xFC;fstand"},
      {"lone bytes at the ends", "\x80x\xFF", "&#x80;x&#xFF;"},
      {"cut sequence", "\xE2\x82", "&#xE2;&#x82;"},
      {"sequence cut by text",
       "\xE2\x82"
       "A",
       "&#xE2;&#x82;A"},
      {"overlong form", "\xC0\xAF", "&#xC0;&#xAF;"},
      {"surrogate", "\xED\xA0\x80", "&#xED;&#xA0;&#x80;"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "&#xF4;&#x90;&#x80;&#x80;"},
      {"U+FFFE and U+FFFF",
       "a\xEF\xBF\xBE"
       "b\xEF\xBF\xBF",
       "a&#xFFFD;b&#xFFFD;"},
      {"well-formed UTF-8 stays", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD",
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD"},
      {"mixed with entities", "<\xFC>&", "&lt;&#xFC;&gt;&amp;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NodePtr node = MakeNode("MetaProperty", {{"value", c.text}});
    EXPECT_EQ(Render(node, KORVCOMMON::kReportXmlCompact),
              std::string("<MetaProperty value=\"") + c.escaped + "\"/>");
  }
}
