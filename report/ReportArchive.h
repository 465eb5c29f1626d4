#pragma once
// The report archive: the renderings of a report, the controllers' slot log
// files and a self-contained viewer page (or the SSD wear report and its
// page), with a last entry "report.checksum" that lists every other entry's
// length and Adler-32. Also the one-entry archive of a report text.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/String.h"
#include "report/Property.h"

namespace KORVCOMMON {

// One rendering of the report for the archive: (kind, reportProgress, reuse)
// gives the text. reportProgress: the helper receives the progress while the
// data is collected; reuse: render the tree an earlier rendering collected.
using PellamRenderer = std::function<std::string(PellamReportKind kind, bool reportProgress, bool reuse)>;

// The two built-in pages the archive carries.
struct PellamBuiltInPages {
  std::string_view viewer;  // holds the placeholder for the HTML report
  std::string_view wear;    // copied unchanged
};

// The sentence of the HTML report that points at the save button, replaced
// everywhere in the archived viewer page by one that points at the XML entry.
inline constexpr std::string_view kPellamSaveButtonSentence =
    "by clicking on the \"Save Report\" button below";
inline constexpr std::string_view kPellamXmlEntrySentence = "in PellamReport.xml";

// The viewer page with the report in place of its first placeholder
// (kReportViewerPlaceholder), as the archive holds it.
std::string MakePellamViewerPage(std::string_view viewerPage, std::string_view htmlReport);

// "name:LLLLLLLL:CCCCCCCC;" CR LF: the entry's length and Adler-32 (zlib's,
// from 1) as eight upper-case hex digits each.
Common::string ChecksumLine(const Common::string& name, const void* bytes, size_t length);
// The value's four bytes, most significant first, as upper-case hex: always
// eight characters. (Named apart from the device messages' 16-bit
// UpperHexText, so that no call with an int is ambiguous.)
Common::string UpperHexText32(uint32_t value);

// Reads the whole file folder + name as bytes; false when it cannot be
// opened or read. The folder ends with a separator.
bool ReadSlotLogFile(const Common::string& folder, const Common::string& name, std::string& buffer);

// The folder that holds the slot logs: from "ProgramW6432", else
// "ProgramFiles", else "SystemDrive" and "/Program Files/", then
// "Velka/Pennwick/"; "/" separators, always ending with one.
Common::string SlotLogFolder();

// The entry name of a one-entry archive of the kind's text.
const char* SingleEntryName(PellamReportKind kind);
// A complete archive holding the text as its one entry; no checksum entry.
std::string MakeSingleEntryArchive(PellamReportKind kind, const std::string& text);

}  // namespace KORVCOMMON
