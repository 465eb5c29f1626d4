#pragma once
// The report archive: the renderings of a report, the controllers' slot log
// files and a self-contained viewer page (or the SSD wear report and its
// page), with a last entry "report.checksum" that lists every other entry's
// length and Adler-32. Also the one-entry archive of a report text. The
// renderings are deflated into the archive as they are produced, never held
// whole; every entry is dated with the report's time.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/Stream.h"
#include "common/String.h"
#include "common/Zip.h"
#include "report/Property.h"
#include "report/ReportText.h"

namespace KORVCOMMON {

// One rendering of the report for the archive: (kind, reportProgress, reuse,
// out) writes it to out. reportProgress: the helper receives the progress
// while the data is collected; reuse: render the tree an earlier rendering
// collected.
using PellamRenderer =
    std::function<void(PellamReportKind kind, bool reportProgress, bool reuse, Common::OutputStream& out)>;

// The two built-in pages the archive carries.
struct PellamBuiltInPages {
  std::string_view viewer;  // holds the placeholder for the HTML report
  std::string_view wear;    // copied unchanged
};

// The full archive of a report of the kind, closed: the renderings that
// render writes into their entries, the slot logs of the controllers that
// ids (comma-separated) names, and the viewer page with reportText spliced
// in (or the wear report's entries and page), then the checksum entry.
// keptReportText tells whether the data were collected for reportText
// already; reportTime (wall-clock seconds) dates the entries. Null, with the
// reason traced, when an entry or the archive could not be written; what
// render throws passes through, and the archive being built is dropped.
std::unique_ptr<Common::Compression::_ZipInMemoryFile> BuildPellamArchive(
    PellamReportKind kind, const Common::string& ids, const PellamReportText& reportText, bool keptReportText,
    const PellamRenderer& render, const PellamBuiltInPages& pages, int64_t reportTime);

// Cuts the first id off a comma-separated list: id := text before the first
// ","; the list keeps the rest, or stays as it is (more := false) when there
// is no comma or nothing follows it.
void TakeNextDeviceId(bool& more, Common::string& idList, Common::string& id);

// The folder (ending with a separator) and the two slot log names of the
// controller with this unique id in the device tree snapshot; false when
// there is no such device or it has no slot. Takes the engine lock.
bool FindSlotLogFiles(const Common::string& id, Common::string& folder, Common::string& txtName,
                      Common::string& oldName);

// The sentence of the HTML report that points at the save button, replaced
// everywhere in the archived viewer page by one that points at the XML entry.
inline constexpr std::string_view kPellamSaveButtonSentence =
    "by clicking on the \"Save Report\" button below";
inline constexpr std::string_view kPellamXmlEntrySentence = "in PellamReport.xml";

// Writes the viewer page as the archive holds it: the report, which
// writeReport writes when its place comes, in place of the page's first
// placeholder (kReportViewerPlaceholder), and every save-button sentence of
// the page and of the report replaced by the XML entry's.
void WritePellamViewerPage(std::string_view viewerPage,
                           const std::function<void(Common::OutputStream&)>& writeReport,
                           Common::OutputStream& out);
// The same page with the report given as a text.
std::string MakePellamViewerPage(std::string_view viewerPage, std::string_view htmlReport);

// "name:LLLLLLLL:CCCCCCCC;" CR LF: the entry's length and Adler-32 (zlib's,
// from 1) as eight upper-case hex digits each.
Common::string ChecksumLine(const Common::string& name, const void* bytes, size_t length);
// The same line from the entry's length and its Adler-32.
Common::string ChecksumLine(const Common::string& name, uint64_t length, uint32_t adler);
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
// A complete archive holding the text as its one entry, dated with the time
// when one is given; no checksum entry. Empty when it could not be made.
std::string MakeSingleEntryArchive(PellamReportKind kind, const std::string& text,
                                   const Common::Compression::ZipEntryTime* time = nullptr);

// The wall-clock seconds as the local time the archive's entries carry.
Common::Compression::ZipEntryTime PellamArchiveTime(int64_t wallSeconds);

// The most bytes a job's archive may take: a job whose archive would pass it
// ends failed. Unlimited but for memory unless set; tests set it to make an
// archive fail where they choose.
void SetPellamArchiveSizeLimit(uint64_t bytes);
uint64_t PellamArchiveSizeLimit();

}  // namespace KORVCOMMON
