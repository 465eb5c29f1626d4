#pragma once
// The plain-text renderings: the device report (kind 4) and the SSD wear
// report (kind 5). Lines end with CR LF; a property's value starts in column
// 40 (one blank after a longer name) and wraps at 160 bytes. Plain text has
// nothing to escape: texts are written as they are.

#include <cstddef>
#include <cstdint>

#include "common/Stream.h"
#include "common/String.h"
#include "report/Property.h"

namespace KORVCOMMON {

// The report frame on the root: header lines, device summary, consolidated
// errors (kind 4 only) and one section per top-level device. Kinds other
// than 4 and 5 write nothing.
void WriteTextReport(Common::OutputStream& stream, const Property& root, PellamReportKind kind);

// One node and its subtree in the device report at the given depth (three
// blanks per level). A node of a name the report does not know adds a trace
// line and nothing else.
void WriteTextProperty(Common::OutputStream& stream, const Property& node, uint32_t depth);
// The same for the wear report: only the wear-gauge and drive-info sections
// are written; other sections and error nodes are traced and skipped.
void WriteWearTextProperty(Common::OutputStream& stream, const Property& node, uint32_t depth);

// A section heading: started with an empty out, the node's id (with its
// variation in parentheses), preceded by the display names of the devices
// above it, each followed by separator; started with a text, that text
// preceded by the device names.
void PropertyPathText(const Property& node, Common::string& out, const char* separator);

// Writes text from column indent (the caller wrote what stands before it),
// breaking at a blank so that no line passes width; continuation lines start
// with indent blanks. A piece without a blank to break at is cut at the
// width. No line end follows the last piece.
void WrapText(Common::OutputStream& stream, const Common::string& text, const Common::string& lineEnd,
              uint64_t indent, uint64_t width);

}  // namespace KORVCOMMON
