// The wear report's JSON: the exact document of a small tree, the shapes of
// empty roots, lists and objects, and hostile texts, each parsed back.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "report/Property.h"
#include "tests/report/support/ReportBench.h"

using namespace ReportTest;
using nlohmann::json;

namespace {

// Lines joined with CR LF, the last without one.
std::string JsonLines(const std::vector<std::string>& lines) {
  // An empty entry still yields a line of its own, which the expected texts use for the blank line
  // inside an empty list or object. The entries "{" and "}" give "{\r\n}".
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    out += lines[i];
    if (i + 1 < lines.size()) {
      out += "\r\n";
    }
  }
  return out;
}

std::string JsonOf(const NodePtr& root) { return Render(root, KORVCOMMON::kReportWearJson); }

}  // namespace

TEST(ReportWearJsonWriter, DocumentOfASmallTree) {
  NodePtr root = FreshRoot("MarrowWearGaugeReport");
  Add(root, MakeNode("MetaProperty", {{"id", "Diagnostic Module Version"}, {"value", "1.0.0.0"}}));
  Add(root, MakeNode("MetaProperty", {{"id", "Time Generated"}, {"value", "T1"}}));
  NodePtr controller = Add(root, MakeNode("Device", {{"id", "C1"}, {"marketingName", "Controller A"}}));
  // Errors leaves nothing in this JSON: the expected text goes from marketingName straight to
  // IdentifyController.
  Add(controller, MakeNode("Errors"));
  // The key is the section's id without its blanks, "IdentifyController", and the section's
  // properties become the objects of its array.
  NodePtr identify = Add(controller, MakeNode("MetaStructure", {{"id", "Identify Controller"}}));
  Add(identify, MakeNode("MetaProperty", {{"id", "Count"}, {"value", "7"}}));
  NodePtr first = Add(controller, MakeNode("Device", {{"id", "D1"}, {"marketingName", "Drive 1"}}));
  NodePtr gauge = Add(first, MakeNode("MetaStructure", {{"id", "Marrow Wear Gauge"}}));
  Add(gauge, MakeNode("MetaProperty", {{"id", "Used"}, {"value", "3"}}));
  Add(gauge, MakeNode("MetaProperty", {{"id", "Hours"}, {"value", "9"}}));
  // With neither sections nor nested devices, the object ends after its attributes and gets no
  // empty DeviceList.
  Add(controller, MakeNode("Device", {{"id", "D2"}, {"marketingName", "Drive 2"}}));

  // The comparison covers trailing blanks as well: the opening "{ " and the key lines end in one,
  // and property objects are separated by "}, " but devices by "}," alone. No line end follows the
  // last brace.
  const std::string expected = JsonLines({
      "{ ",
      "   \"MarrowWearGaugeReport\" : ",
      "   {",
      "      \"MetaPropertyList\" : ",
      "      [",
      "         {",
      "            \"id\" : \"Diagnostic Module Version\",",
      "            \"value\" : \"1.0.0.0\"",
      "         }, ",
      "         {",
      "            \"id\" : \"Time Generated\",",
      "            \"value\" : \"T1\"",
      "         }",
      "      ],",
      "      \"DeviceList\" : ",
      "      [",
      "         {",
      "            \"id\" : \"C1\",",
      "            \"marketingName\" : \"Controller A\",",
      "            \"IdentifyController\" : ",
      "            [",
      "               {",
      "                  \"id\" : \"Count\",",
      "                  \"value\" : \"7\"",
      "               }",
      "            ],",
      "            \"DeviceList\" : ",
      "            [",
      "               {",
      "                  \"id\" : \"D1\",",
      "                  \"marketingName\" : \"Drive 1\",",
      "                  \"MarrowWearGauge\" : ",
      "                  [",
      "                     {",
      "                        \"id\" : \"Used\",",
      "                        \"value\" : \"3\"",
      "                     }, ",
      "                     {",
      "                        \"id\" : \"Hours\",",
      "                        \"value\" : \"9\"",
      "                     }",
      "                  ]",
      "               },",
      "               {",
      "                  \"id\" : \"D2\",",
      "                  \"marketingName\" : \"Drive 2\"",
      "               }",
      "            ]",
      "         }",
      "      ]",
      "   }",
      "}",
  });
  const std::string text = JsonOf(root);
  EXPECT_EQ(text, expected);
  // parse throws on malformed text, which fails the test. The lookups below check the nesting
  // independently of the layout.
  const json parsed = json::parse(text);
  const json& device = parsed["MarrowWearGaugeReport"]["DeviceList"][0];
  EXPECT_EQ(device["IdentifyController"][0]["value"], "7");
  EXPECT_EQ(device["DeviceList"][0]["MarrowWearGauge"][1]["id"], "Hours");
  // contains is used because [] on a const json requires the key to exist. Index 1 is Drive 2.
  EXPECT_FALSE(device["DeviceList"][1].contains("DeviceList"));
}

TEST(ReportWearJsonWriter, EmptyShapes) {
  // Without children even MetaPropertyList is left out; once a device is present, as in the next
  // tree, that list appears empty.
  EXPECT_EQ(JsonOf(FreshRoot("MarrowWearGaugeReport")),
            JsonLines({"{ ", "   \"MarrowWearGaugeReport\" : ", "   {", "   }", "}"}));

  // Devices only: an empty header list; a device whose other structures are
  // absent; a structure without members; an object without attributes.
  NodePtr root = FreshRoot("MarrowWearGaugeReport");
  NodePtr device = Add(root, MakeNode("Device", {{"id", "D"}}));
  // This id produces no key at all, unlike the two sections added below it.
  Add(device, MakeNode("MetaStructure", {{"id", "Other Section"}}));
  NodePtr gauge = Add(device, MakeNode("MetaStructure", {{"id", "Marrow Wear Gauge"}}));
  // Gives an object with a blank line between its braces. The MetaPropertyStructure added next
  // leaves nothing behind, not even a comma.
  Add(gauge, MakeNode("MetaProperty"));
  Add(gauge, MakeNode("MetaPropertyStructure", {{"id", "skipped"}}));
  Add(device, MakeNode("MetaStructure", {{"id", "Physical Drive Info"}}));
  EXPECT_EQ(JsonOf(root), JsonLines({"{ ",
                                     "   \"MarrowWearGaugeReport\" : ",
                                     "   {",
                                     "      \"MetaPropertyList\" : ",
                                     "      [",
                                     "",
                                     "      ],",
                                     "      \"DeviceList\" : ",
                                     "      [",
                                     "         {",
                                     "            \"id\" : \"D\",",
                                     "            \"MarrowWearGauge\" : ",
                                     "            [",
                                     "               {",
                                     "",
                                     "               }",
                                     "            ],",
                                     "            \"PhysicalDriveInfo\" : ",
                                     "            [",
                                     "",
                                     "            ]",
                                     "         }",
                                     "      ]",
                                     "   }",
                                     "}"}));
  // Blank lines are mere whitespace in JSON, so the empty shapes still parse. accept returns false
  // on bad text instead of throwing.
  EXPECT_TRUE(json::accept(JsonOf(root)));
}

TEST(ReportWearJsonWriter, HostileTextsRoundTrip) {
  // JSON requires the quote, the backslash and the control characters to be escaped; the slash and
  // the valid two-byte UTF-8 character at the end may stand as they are. The whole text has to
  // come back byte for byte.
  const std::string hostile = std::string("q\"b\\s/c\n\r\t") + '\x01' + '\x1f' + "</script>\xC3\xA9";
  // The literal is split because B is a hex digit and would otherwise be read as part of the
  // escape. The byte FF cannot occur in valid UTF-8.
  const std::string invalidUtf8 =
      "A\xFF"
      "B";
  NodePtr root = FreshRoot("MarrowWearGaugeReport");
  Add(root, MakeNode("MetaProperty", {{"id", hostile}, {"value", invalidUtf8}}));
  // Written raw, this id would close its object and open another, and the quote in the attribute
  // name would end the key early. Names therefore need escaping as much as values.
  NodePtr device = Add(root, MakeNode("Device", {{"id", "\"}, {\"x\" : 1"}, {"odd\"key", hostile}}));
  NodePtr gauge = Add(device, MakeNode("MetaStructure", {{"id", "Marrow Wear Gauge"}}));
  Add(gauge, MakeNode("MetaProperty", {{"id", "v"}, {"value", hostile}}));
  Add(device, MakeNode("Device", {{"id", hostile}}));
  Add(device, MakeNode("Device"));  // no attributes, still a valid object

  // The parser rejects raw control characters and invalid UTF-8, so an unescaped or unconverted
  // byte already fails here, before the comparisons.
  const json parsed = json::parse(JsonOf(root));
  const json& report = parsed["MarrowWearGaugeReport"];
  EXPECT_EQ(report["MetaPropertyList"][0]["id"], hostile);
  // FF read as Latin-1 is U+00FF, whose UTF-8 form is C3 BF, so the text grows from three bytes to
  // four.
  EXPECT_EQ(report["MetaPropertyList"][0]["value"],
            "A\xC3\xBF"
            "B");  // the stray byte read as Latin-1
  const json& top = report["DeviceList"][0];
  EXPECT_EQ(top["id"], "\"}, {\"x\" : 1");
  EXPECT_EQ(top["odd\"key"], hostile);
  EXPECT_EQ(top["MarrowWearGauge"][0]["value"], hostile);
  EXPECT_EQ(top["DeviceList"][0]["id"], hostile);
  EXPECT_TRUE(top["DeviceList"][1].empty());
}
