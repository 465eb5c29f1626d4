#pragma once
// The two pages the report archive carries beside the report itself, kept as
// files under report/pages/ and built into the library as constant texts.
//
// The texts are NUL-terminated, static and never change, so any thread may
// read them at any time without a lock (they are plain character arrays, not
// Common::string, whose shared storage is counted without atomics).

namespace KORVCOMMON {

// The self-contained report viewer ("PellamReport.htm"): styles and the
// scroll and icon functions that the HTML report fragment calls. The fragment
// goes in place of the one occurrence of kReportViewerPlaceholder.
const char* GetReportViewerPage();

// The self-contained SSD wear report page ("MarrowWearGaugeReport.htm"). It
// reads the wear report's JSON from the file beside it, or inside the web
// interface asks the application for the report content.
const char* GetWearReportPage();

// The marker in the viewer page that the HTML report replaces.
constexpr const char kReportViewerPlaceholder[] = "<!.DiagHtmlOutput>";

}  // namespace KORVCOMMON
