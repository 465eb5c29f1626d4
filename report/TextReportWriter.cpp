/*
 * Renders a tree of Property nodes as plain text with CR LF line ends, either as the full report
 * or as the shorter wear report. WriteTextReport makes three passes over the root's children:
 * nodes without a marketingName, then the device summary, then one block per named device. Nodes
 * go through WriteNode, which picks a writer by node name and recurses through WriteChildren, so
 * the wear flag and the depth travel down with the calls. Output goes straight to the stream, and
 * columns line up because callers compute how many bytes they have already written on the line.
 */
#include "report/TextReportWriter.h"

#include <cstring>

#include "common/Map.h"
#include "common/TraceLog.h"
#include "report/HtmlReportWriter.h"

namespace KORVCOMMON {

namespace {

const char* const kTextLineEnd = "\r\n";
constexpr size_t kTextIndentStep = 3;
// Values start at this column, counted from zero, unless the indented name already reaches it.
constexpr size_t kTextNameColumn = 40;
constexpr size_t kTextLineWidth = 160;
const char* const kTextHeadingSeparator = " : ";

// Writes in runs because the literal is finite; sizeof less one keeps its terminating zero out of
// the output.
void WriteBlanks(Common::OutputStream& stream, size_t count) {
  static const char kBlanks[] = "                                                                ";
  while (count > 0) {
    const size_t run = count < sizeof kBlanks - 1 ? count : sizeof kBlanks - 1;
    stream.Write(kBlanks, run);
    count -= run;
  }
}

void WriteRepeated(Common::OutputStream& stream, char c, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    stream.Write(&c, 1);
  }
}

// Blanks that bring a text of length used up to width + 1.
void WritePadding(Common::OutputStream& stream, size_t width, size_t used) {
  // The comparison comes first because the sizes are unsigned: a text longer than width + 1 would
  // otherwise wrap to a huge count.
  WriteBlanks(stream, width + 1 > used ? width + 1 - used : 0);
}

// Declared ahead because the writers are mutually recursive: WriteNode calls WriteSection, which
// calls WriteChildren, which calls WriteNode again.
void WriteNode(Common::OutputStream& stream, const Property& node, uint32_t depth, bool wear);

void WriteChildren(Common::OutputStream& stream, const Property& node, uint32_t depth, bool wear) {
  for (Property::ChildIterator it = node.ChildrenBegin(); it != node.ChildrenEnd(); ++it) {
    WriteNode(stream, **it, depth, wear);
  }
}

// Blanks between a property's name and its value column.
size_t ValuePadding(size_t prefix, size_t name) {
  // At depth 1 the prefix is 3, so a 10-byte name gets 27 blanks and its value starts at column
  // 40. A 37-byte name already fills the 40 and gets the single blank that keeps name and value
  // apart.
  return prefix + name < kTextNameColumn ? kTextNameColumn - prefix - name : 1;
}

// The heading is the node's path and is not indented, however deep the section lies; only the
// children's properties move right, by one step per section level.
void WriteSection(Common::OutputStream& stream, const Property& node, uint32_t depth, bool wear) {
  Common::string heading;
  PropertyPathText(node, heading, kTextHeadingSeparator);
  stream << kTextLineEnd << heading << kTextLineEnd << kTextLineEnd;
  WriteChildren(stream, node, depth + 1, wear);
}

void WriteErrorTable(Common::OutputStream& stream, const Property& node) {
  // Without messages even the heading is left out.
  if (node.ChildrenBegin() == node.ChildrenEnd()) {
    return;
  }
  // The text is set beforehand so that PropertyPathText skips the id and only puts marketingName
  // values in front of it.
  Common::string heading("Device Error Report");
  PropertyPathText(node, heading, kTextHeadingSeparator);
  stream << kTextLineEnd << heading << kTextLineEnd << kTextLineEnd;

  const char* const headers[3] = {"Device", "Severity", "Error"};
  const char* const keys[3] = {"marketingName", "severity", "message"};
  size_t widths[3];
  for (size_t column = 0; column < 3; ++column) {
    // A column is at least as wide as its header. With severities of at most 5 bytes, "Severity"
    // keeps the width at 8, and a 5-byte text is followed by 4 blanks.
    widths[column] = std::strlen(headers[column]);
    for (Property::ChildIterator it = node.ChildrenBegin(); it != node.ChildrenEnd(); ++it) {
      const size_t length = (*it)->GetAttribute(keys[column]).Length();
      widths[column] = length > widths[column] ? length : widths[column];
    }
  }
  for (size_t column = 0; column < 3; ++column) {
    stream << headers[column];
    WritePadding(stream, widths[column], std::strlen(headers[column]));
  }
  stream << kTextLineEnd;
  for (size_t column = 0; column < 3; ++column) {
    WriteRepeated(stream, '-', widths[column]);
    WriteBlanks(stream, 1);
  }
  stream << kTextLineEnd;
  for (Property::ChildIterator it = node.ChildrenBegin(); it != node.ChildrenEnd(); ++it) {
    for (size_t column = 0; column < 2; ++column) {
      const Common::string text = (*it)->GetAttribute(keys[column]);
      stream << text;
      WritePadding(stream, widths[column], text.Length());
    }
    // The last column needs no padding, since nothing follows it on the line.
    stream << (*it)->GetAttribute(keys[2]) << kTextLineEnd;
  }
  stream << kTextLineEnd;
}

void WriteProperty(Common::OutputStream& stream, const Property& node, uint32_t depth) {
  const size_t prefix = kTextIndentStep * depth;
  const Common::string id = node.GetAttribute("id");
  const size_t pad = ValuePadding(prefix, id.Length());
  WriteBlanks(stream, prefix);
  stream << id;
  WriteBlanks(stream, pad);
  // The indent passed is the column the value really starts at, so wrapped lines continue under
  // its first byte even when a long name pushed it past the name column.
  WrapText(stream, PropertyValueText(node), Common::string(kTextLineEnd), prefix + id.Length() + pad,
           kTextLineWidth);
  stream << kTextLineEnd;
}

// Writes the name, then a table with one line per child node and one column per distinct cell id,
// all starting at the value column. Table lines are not wrapped, so wide cells can exceed the line
// width.
void WritePropertyTable(Common::OutputStream& stream, const Property& node, uint32_t depth) {
  const size_t prefix = kTextIndentStep * depth;
  const Common::string id = node.GetAttribute("id");
  const size_t pad = ValuePadding(prefix, id.Length());
  const size_t column = prefix + id.Length() + pad;
  WriteBlanks(stream, prefix);
  stream << id;
  WriteBlanks(stream, pad);
  const Common::string value = PropertyValueText(node);
  // A value takes the rest of the name's line and the column headings move to the next one;
  // without a value, or with the text "empty", the headings follow the name directly.
  if (!value.IsEmpty() && value != "empty") {
    WrapText(stream, value, Common::string(kTextLineEnd), column, kTextLineWidth);
    stream << kTextLineEnd;
    WriteBlanks(stream, column);
  }

  // Columns in order of first appearance, each as wide as its longest text.
  Common::list<Common::string> columns;
  Common::map<Common::string, size_t> widths;
  for (Property::ChildIterator row = node.ChildrenBegin(); row != node.ChildrenEnd(); ++row) {
    for (Property::ChildIterator cell = (*row)->ChildrenBegin(); cell != (*row)->ChildrenEnd(); ++cell) {
      const Common::string cellId = (*cell)->GetAttribute("id");
      // The width map also records which ids were seen, so a repeated id adds no second column.
      // Starting at the id's own length makes the heading fit.
      if (widths.Find(cellId) == widths.End()) {
        columns.PushBack(cellId);
        widths[cellId] = cellId.Length();
      }
      const size_t length = PropertyValueText(**cell).Length();
      size_t& width = widths[cellId];
      width = length > width ? length : width;
    }
  }

  for (auto it = columns.Begin(); it != columns.End(); ++it) {
    stream << *it;
    WritePadding(stream, widths[*it], it->Length());
  }
  stream << kTextLineEnd;
  WriteBlanks(stream, column);
  for (auto it = columns.Begin(); it != columns.End(); ++it) {
    WriteRepeated(stream, '-', widths[*it]);
    WriteBlanks(stream, 1);
  }
  stream << kTextLineEnd;
  for (Property::ChildIterator row = node.ChildrenBegin(); row != node.ChildrenEnd(); ++row) {
    // A later cell of the same id in the row replaces an earlier one.
    Common::map<Common::string, Common::string> cells;
    for (Property::ChildIterator cell = (*row)->ChildrenBegin(); cell != (*row)->ChildrenEnd(); ++cell) {
      cells[(*cell)->GetAttribute("id")] = PropertyValueText(**cell);
    }
    WriteBlanks(stream, column);
    for (auto it = columns.Begin(); it != columns.End(); ++it) {
      auto found = cells.Find(*it);
      // A row lacking this cell counts as zero bytes used and gets the full width in blanks, which
      // keeps the later columns aligned.
      const size_t used = found != cells.End() ? found->second.Length() : 0;
      if (found != cells.End()) {
        stream << found->second;
      }
      WritePadding(stream, widths[*it], used);
    }
    stream << kTextLineEnd;
  }
  stream << kTextLineEnd;
}

// Chooses the writer by node name. Device adds no indent of its own, so sections directly below it
// start at the same depth.
void WriteNode(Common::OutputStream& stream, const Property& node, uint32_t depth, bool wear) {
  const Common::string& name = node.GetName();
  if (name == "MetaStructure") {
    const Common::string id = node.GetAttribute("id");
    // The wear report keeps only sections with these two ids. Another section falls through to the
    // trace line, and its whole subtree is left out, including any listed section nested in it.
    if (!wear || id == "Marrow Wear Gauge" || id == "Physical Drive Info") {
      WriteSection(stream, node, depth, wear);
      return;
    }
  } else if (name == "Errors" && !wear) {
    WriteErrorTable(stream, node);
    return;
  } else if (name == "MetaProperty") {
    WriteProperty(stream, node, depth);
    return;
  } else if (name == "MetaPropertyStructure") {
    WritePropertyTable(stream, node, depth);
    return;
  } else if (name == "Device") {
    WriteChildren(stream, node, depth, wear);
    return;
  }
  Common::Trace("Plain text generator property name undefined: %s", name.CStr());
}

}  // namespace

void WriteTextProperty(Common::OutputStream& stream, const Property& node, uint32_t depth) {
  WriteNode(stream, node, depth, false);
}

void WriteWearTextProperty(Common::OutputStream& stream, const Property& node, uint32_t depth) {
  WriteNode(stream, node, depth, true);
}

// Walks from the node up to the root, building the path from right to left. While out is empty, a
// node supplies its id and variation; after that, ancestors contribute only a non-empty
// marketingName. An id "Status" with variation "A" under a device "X" gives "X : Status (A)" with
// the separator " : ". Text already in out is kept as the rightmost part.
void PropertyPathText(const Property& node, Common::string& out, const char* separator) {
  for (const Property* at = &node; at != nullptr; at = at->ParentNode()) {
    if (out.IsEmpty()) {
      out = at->GetAttribute("id");
      const Common::string variation = at->GetAttribute("variation");
      if (!variation.IsEmpty()) {
        out = out + " (" + variation + ")";
      }
    } else {
      const Common::string name = at->GetAttribute("marketingName");
      if (!name.IsEmpty()) {
        out = name + separator + out;
      }
    }
  }
}

// The caller must already have written indent bytes on the current line, because the first piece
// is written without blanks. The last piece gets no line end; that is left to the caller.
void WrapText(Common::OutputStream& stream, const Common::string& text, const Common::string& lineEnd,
              uint64_t indent, uint64_t width) {
  const uint64_t length = text.Length();
  // An indent at or past the width leaves no room, and the unsigned subtraction below would wrap,
  // so such text is written in one piece.
  if (indent + length <= width || indent >= width) {
    stream << text;
    return;
  }
  const uint64_t room = width - indent;
  const char* bytes = text.CStr();
  uint64_t position = 0;
  bool first = true;
  while (position < length) {
    const uint64_t left = length - position;
    if (!first) {
      WriteBlanks(stream, indent);
    }
    first = false;
    if (left <= room) {
      stream.Write(bytes + position, left);
      return;
    }
    // The last blank at index 2 or more of the next room bytes; a piece
    // without one is cut at the width so that the wrapping always ends.
    uint64_t cut = room;
    uint64_t skip = 0;
    // With indent 40 and width 160 the room is 120. If a 200-byte text has its last suitable blank
    // at index 100, 100 bytes are written, the blank is dropped and 99 bytes go on the next line.
    for (uint64_t i = room; i-- > 2;) {
      if (bytes[position + i] == ' ') {
        cut = i;
        skip = 1;
        break;
      }
    }
    stream.Write(bytes + position, cut);
    stream << lineEnd;
    // The step is at most room and more than room bytes were left, so something always remains and
    // the loop ends through the return above.
    position += cut + skip;
  }
}

void WriteTextReport(Common::OutputStream& stream, const Property& root, PellamReportKind kind) {
  if (kind != kReportText && kind != kReportWearText) {
    return;
  }
  const bool wear = kind == kReportWearText;
  for (Property::ChildIterator it = root.ChildrenBegin(); it != root.ChildrenEnd(); ++it) {
    // Nodes without a marketingName belong to no device and come before the summary; the later
    // passes skip them.
    if ((*it)->GetAttribute("marketingName").IsEmpty()) {
      WriteNode(stream, **it, 0, wear);
    }
  }
  if (root.ChildrenBegin() == root.ChildrenEnd()) {
    return;
  }

  stream << kTextLineEnd << "Device Summary:" << kTextLineEnd;
  // Errors are gathered while the device names are being written, so that the list of names stays
  // unbroken and the messages follow it.
  Common::string consolidated;
  size_t devices = 0;
  for (Property::ChildIterator it = root.ChildrenBegin(); it != root.ChildrenEnd(); ++it) {
    const Common::string name = (*it)->GetAttribute("marketingName");
    if (name.IsEmpty()) {
      continue;
    }
    ++devices;
    stream << "   " << name << kTextLineEnd;
    if (wear) {
      continue;
    }
    for (Property::ChildIterator errors = (*it)->ChildrenBegin(); errors != (*it)->ChildrenEnd(); ++errors) {
      if ((*errors)->GetName() != "Errors") {
        continue;
      }
      if (consolidated.IsEmpty()) {
        consolidated = Common::string("Consolidated Error Report:") + kTextLineEnd;
      }
      for (Property::ChildIterator m = (*errors)->ChildrenBegin(); m != (*errors)->ChildrenEnd(); ++m) {
        consolidated += "   Controller: ";
        consolidated += name + kTextLineEnd;
        const Common::string about = (*m)->GetAttribute("marketingName");
        // The device line appears only when the message concerns something other than the
        // controller itself.
        if (about != name) {
          consolidated += "       Device: ";
          consolidated += about + kTextLineEnd;
        }
        consolidated += "      Message: ";
        consolidated += (*m)->GetAttribute("message") + kTextLineEnd;
      }
    }
  }
  // Reached with zero devices when the root has children but none carries a marketingName; a root
  // without children has already returned.
  if (devices == 0) {
    stream << kTextLineEnd << "No supported controllers were detected." << kTextLineEnd;
  } else if (!consolidated.IsEmpty()) {
    stream << kTextLineEnd << consolidated;
  }
  stream << kTextLineEnd;

  for (Property::ChildIterator it = root.ChildrenBegin(); it != root.ChildrenEnd(); ++it) {
    const Common::string name = (*it)->GetAttribute("marketingName");
    if (name.IsEmpty()) {
      continue;
    }
    const Common::string heading = "Report for " + name;
    stream << heading << kTextLineEnd;
    // The underline is as long as the heading, so it follows the length of the device name.
    WriteRepeated(stream, '-', heading.Length());
    stream << kTextLineEnd;
    WriteNode(stream, **it, 0, wear);
    stream << kTextLineEnd;
  }
}

}  // namespace KORVCOMMON
