// The plain-text renderings: the device report and the wear report of small
// trees line by line, the frame without devices, column tables with uneven
// rows, the value column, and the wrapping of long values (a word longer
// than the width included).

#include <gtest/gtest.h>

#include <string>

#include "common/TraceLog.h"
#include "report/Property.h"
#include "report/TextReportWriter.h"
#include "tests/report/support/ReportBench.h"

using namespace ReportTest;

namespace {

// The example's blanks and line ends made visible: '.' a blank, '|' CR LF.
std::string TextVisible(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ') {
      out += '.';
    } else if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += "|\n";
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// '|' is passed as the line end, so the breaks can be read in a one-line expected text; blanks
// after a '|' are the indent of the continuation line.
std::string Wrapped(const std::string& text, uint64_t indent, uint64_t width) {
  Common::OutputStreamToBuffer stream;
  KORVCOMMON::WrapText(stream, Common::string(text.data(), text.size()), Common::string("|"), indent, width);
  return Std(stream.GetString());
}

// Collects trace lines for the life of the object.
class TextTraceCapture {
 public:
  // m_stream is built from m_buffer, so m_buffer has to stay declared first: members are
  // initialized in declaration order. The raw pointer is kept so that Text() can call GetString on
  // the concrete type.
  TextTraceCapture() : m_buffer(new Common::OutputStreamToBuffer()), m_stream(m_buffer) {
    Common::RegisterTraceStream(m_stream);
  }
  // Ends the capture with the scope, so that the trace lines of later tests do not go to this
  // buffer.
  ~TextTraceCapture() { Common::ClearTraceStreams(); }
  std::string Text() { return Std(m_buffer->GetString()); }

 private:
  Common::OutputStreamToBuffer* m_buffer;
  Common::shared_ptr<Common::OutputStream> m_stream;
};

// The search resumes one byte after the last hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
size_t TextCount(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace

TEST(ReportTextWriter, DeviceReportOfASmallTree) {
  NodePtr root = FreshRoot("PellamReport");
  Add(root, MakeNode("MetaProperty", {{"id", "Diagnostic Module Version"}, {"value", "1.0.0.0"}}));
  NodePtr controller =
      Add(root, MakeNode("Device", {{"id", "C1"}, {"marketingName", "Controller in Slot 1"}}));
  NodePtr status = Add(controller, MakeNode("MetaStructure", {{"id", "Controller Status"}}));
  // With both values present the metaValue comes first and the value follows in parentheses,
  // "Charging (2)". The next property has no metaValue and prints its value bare.
  Add(status, MakeNode("MetaProperty", {{"id", "Battery"}, {"value", "2"}, {"metaValue", "Charging"}}));
  Add(status, MakeNode("MetaProperty", {{"id", "Cache Ratio"}, {"value", "25% Read / 75% Write"}}));
  // The table starts in the value column. A column is as wide as its title or its longest cell,
  // plus one blank: "Port" gives 4 + 1, so "1I" is followed by three blanks.
  NodePtr ports = Add(status, MakeNode("MetaPropertyStructure", {{"id", "Ports"}}));
  const char* const portRows[][2] = {{"1I", "4"}, {"2I", "12"}};
  for (const auto& row : portRows) {
    NodePtr line = Add(ports, MakeNode("MetaStructure"));
    Add(line, MakeNode("MetaProperty", {{"id", "Port"}, {"value", row[0]}}));
    Add(line, MakeNode("MetaProperty", {{"id", "Drives"}, {"value", row[1]}}));
  }
  // The messages come out twice, in the consolidated block and in the Device Error Report table.
  // In the block the drive's message gets a "Device:" line because its marketingName differs from
  // the controller's; the controller's own message gets none.
  NodePtr errors = Add(controller, MakeNode("Errors"));
  Add(errors, MakeNode("Message", {{"marketingName", "Controller in Slot 1"},
                                   {"severity", "Warning"},
                                   {"message", "Battery charging"}}));
  Add(errors,
      MakeNode("Message",
               {{"marketingName", "Drive in Bay 3"}, {"severity", "Critical"}, {"message", "Drive failed"}}));
  // A nested device has no summary line and no "Report for" heading of its own. Its section
  // appears within the controller's report, under a title that joins the names with " : ".
  NodePtr drive = Add(controller, MakeNode("Device", {{"id", "D3"}, {"marketingName", "Drive in Bay 3"}}));
  NodePtr driveStatus =
      Add(drive, MakeNode("MetaStructure", {{"id", "Drive Status"}, {"variation", "Bay 3"}}));
  Add(driveStatus, MakeNode("MetaProperty", {{"id", "Status"}, {"value", "0x03"}, {"metaValue", "Failed"}}));

  // Names are padded to 40 columns, indent included: "Diagnostic Module Version" has 25 bytes and
  // gets 15 blanks. The error table leaves the last cell of a data row unpadded, while the rows of
  // the Ports table are padded to the end.
  const std::string expected =
      "Diagnostic.Module.Version...............1.0.0.0|\n"
      "|\n"
      "Device.Summary:|\n"
      "...Controller.in.Slot.1|\n"
      "|\n"
      "Consolidated.Error.Report:|\n"
      "...Controller:.Controller.in.Slot.1|\n"
      "......Message:.Battery.charging|\n"
      "...Controller:.Controller.in.Slot.1|\n"
      ".......Device:.Drive.in.Bay.3|\n"
      "......Message:.Drive.failed|\n"
      "|\n"
      "Report.for.Controller.in.Slot.1|\n"
      "-------------------------------|\n"
      "|\n"
      "Controller.in.Slot.1.:.Controller.Status|\n"
      "|\n"
      "...Battery..............................Charging.(2)|\n"
      "...Cache.Ratio..........................25%.Read./.75%.Write|\n"
      "...Ports................................Port.Drives.|\n"
      "........................................----.------.|\n"
      "........................................1I...4......|\n"
      "........................................2I...12.....|\n"
      "|\n"
      "|\n"
      "Controller.in.Slot.1.:.Device.Error.Report|\n"
      "|\n"
      "Device...............Severity.Error............|\n"
      "--------------------.--------.----------------.|\n"
      "Controller.in.Slot.1.Warning..Battery.charging|\n"
      "Drive.in.Bay.3.......Critical.Drive.failed|\n"
      "|\n"
      "|\n"
      "Controller.in.Slot.1.:.Drive.in.Bay.3.:.Drive.Status.(Bay.3)|\n"
      "|\n"
      "...Status...............................Failed.(0x03)|\n"
      "|\n";
  EXPECT_EQ(TextVisible(Render(root, KORVCOMMON::kReportText)), expected);
}

TEST(ReportTextWriter, WearReportKeepsOnlyWearSectionsAndTracesTheRest) {
  NodePtr root = FreshRoot("MarrowWearGaugeReport");
  Add(root, MakeNode("MetaProperty", {{"id", "Time Generated"}, {"value", "T1"}}));
  NodePtr controller =
      Add(root, MakeNode("Device", {{"id", "C1"}, {"marketingName", "Controller in Slot 1"}}));
  // Neither this node nor the Controller Status section reaches the wear text; even the
  // consolidated block is absent.
  Add(controller, MakeNode("Errors"));
  Add(controller, MakeNode("MetaStructure", {{"id", "Controller Status"}}));
  NodePtr drive = Add(controller, MakeNode("Device", {{"id", "D3"}, {"marketingName", "Drive in Bay 3"}}));
  NodePtr gauge = Add(drive, MakeNode("MetaStructure", {{"id", "Marrow Wear Gauge"}}));
  Add(gauge, MakeNode("MetaProperty", {{"id", "Power On Hours"}, {"value", "1200"}}));
  Add(gauge, MakeNode("MetaProperty", {{"id", "Estimated Life Remaining"}, {"value", "512 days"}}));

  TextTraceCapture trace;
  const std::string expected =
      "Time.Generated..........................T1|\n"
      "|\n"
      "Device.Summary:|\n"
      "...Controller.in.Slot.1|\n"
      "|\n"
      "Report.for.Controller.in.Slot.1|\n"
      "-------------------------------|\n"
      "|\n"
      "Controller.in.Slot.1.:.Drive.in.Bay.3.:.Marrow.Wear.Gauge|\n"
      "|\n"
      "...Power.On.Hours.......................1200|\n"
      "...Estimated.Life.Remaining.............512.days|\n"
      "|\n";
  EXPECT_EQ(TextVisible(Render(root, KORVCOMMON::kReportWearText)), expected);
  const std::string traced = trace.Text();
  // The trace gives the node's type, not its id. One hit for MetaStructure means that Controller
  // Status was passed over and the gauge, a MetaStructure too, was not.
  EXPECT_EQ(TextCount(traced, "Plain text generator property name undefined: MetaStructure"), 1u) << traced;
  EXPECT_EQ(TextCount(traced, "Plain text generator property name undefined: Errors"), 1u) << traced;
}

TEST(ReportTextWriter, FrameWithoutDevicesAndErrorsWithoutMessages) {
  NodePtr root = FreshRoot("PellamReport");
  // The id is exactly 40 bytes, which leaves no padding; one blank still separates it from the
  // value. Of the three dots before "v" in the expected text, two belong to the id.
  Add(root, MakeNode("MetaProperty", {{"id", "A.Header.Name.That.Is.Forty.Bytes.Long.."}, {"value", "v"}}));
  EXPECT_EQ(TextVisible(Render(root, KORVCOMMON::kReportText)),
            "A.Header.Name.That.Is.Forty.Bytes.Long...v|\n|\nDevice.Summary:|\n|\n"
            "No.supported.controllers.were.detected.|\n|\n");
  // A root without children renders to nothing, not even the summary heading.
  EXPECT_EQ(Render(FreshRoot("PellamReport"), KORVCOMMON::kReportText), "");

  // An error node without messages still opens the consolidated block.
  NodePtr second = FreshRoot("PellamReport");
  NodePtr device = Add(second, MakeNode("Device", {{"marketingName", "C"}}));
  Add(device, MakeNode("Errors"));
  EXPECT_EQ(
      TextVisible(Render(second, KORVCOMMON::kReportText)),
      "|\nDevice.Summary:|\n...C|\n|\nConsolidated.Error.Report:|\n|\nReport.for.C|\n------------|\n|\n");
}

TEST(ReportTextWriter, TableColumnsFollowFirstAppearance) {
  NodePtr table = MakeNode("MetaPropertyStructure", {{"id", "T"}, {"value", "3"}, {"metaValue", "rows"}});
  NodePtr first = Add(table, MakeNode("Row"));
  Add(first, MakeNode("MetaProperty", {{"id", "A"}, {"value", "x"}}));
  NodePtr second = Add(table, MakeNode("Row"));
  Add(second, MakeNode("MetaProperty", {{"id", "B"}, {"value", "long"}}));
  // B comes first in this row, yet A stays the left column because the first row introduced it. Of
  // two properties with the same id the later wins: "new" replaces "old".
  Add(second, MakeNode("MetaProperty", {{"id", "A"}, {"value", "old"}}));
  Add(second, MakeNode("MetaProperty", {{"id", "A"}, {"value", "new"}}));
  Add(table, MakeNode("Row"));
  Common::OutputStreamToBuffer stream;
  // Level 1 indents the name by three blanks and the padding shrinks by as much, so the value
  // still starts after 40 bytes.
  KORVCOMMON::WriteTextProperty(stream, *table.Get(), 1);
  const std::string column(40, '.');
  EXPECT_EQ(TextVisible(Std(stream.GetString())), "...T....................................rows.(3)|\n" +
                                                      column + "A...B....|\n" + column + "---.----.|\n" +
                                                      column + "x........|\n" + column + "new.long.|\n" +
                                                      column + ".........|\n|\n");

  // Without rows there is no title or dash line: a single line of 40 blanks takes the table's
  // place before the closing blank line.
  NodePtr empty = MakeNode("MetaPropertyStructure", {{"id", "E"}});
  Common::OutputStreamToBuffer emptyStream;
  KORVCOMMON::WriteTextProperty(emptyStream, *empty.Get(), 0);
  EXPECT_EQ(TextVisible(Std(emptyStream.GetString())),
            "E" + std::string(39, '.') + "|\n" + column + "|\n|\n");
}

TEST(ReportTextWriter, ValuesWrapAtTheWidth) {
  // The indent counts against the width, so the room for text is width - indent. It is written
  // before continuation lines only; the first line gets none.
  struct Case {
    std::string text;
    uint64_t indent;
    uint64_t width;
    std::string expected;
  };
  // In the first case the room is 30 - 10 = 20: "alpha beta gamma" takes 16 and "delta" would make
  // it 22, so the break falls before it. In the second, 120 bytes fill 160 - 40 exactly and stay
  // whole. In the last the indent exceeds the width, where an unsigned difference would wrap
  // around; the text comes out unbroken.
  const Case cases[] = {
      {"alpha beta gamma delta epsilon zeta eta theta", 10, 30,
       "alpha beta gamma|          delta epsilon zeta|          eta theta"},
      {std::string(120, 'v'), 40, 160, std::string(120, 'v')},
      {"abc defghij", 0, 10, "abc|defghij"},
      // A word longer than the room is cut at the width and the rest goes on.
      {"0123456789abcdefghijKLM", 4, 14, "0123456789|    abcdefghij|    KLM"},
      {"a bcdefghijklmnop", 0, 8, "a bcdefg|hijklmno|p"},  // a blank below index 2 is no break
      // Only the breaking blank is dropped.
      {"aaaa  bbbb", 0, 5, "aaaa| bbbb"},
      {"short", 170, 160, "short"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Wrapped(c.text, c.indent, c.width), c.expected) << c.text;
  }
}

TEST(ReportTextWriter, LongValueWrapsInTheValueColumn) {
  // One byte more than the 120 that fit in the case with indent 40 and width 160, so the text
  // breaks at its blank.
  const std::string value = std::string(100, 'a') + " " + std::string(20, 'b');  // 121 bytes
  NodePtr node = MakeNode("MetaProperty", {{"id", "Long"}, {"value", value}});
  Common::OutputStreamToBuffer stream;
  KORVCOMMON::WriteTextProperty(stream, *node.Get(), 0);
  EXPECT_EQ(Std(stream.GetString()), "Long" + std::string(36, ' ') + std::string(100, 'a') + "\r\n" +
                                         std::string(40, ' ') + std::string(20, 'b') + "\r\n");
}
