#include "report/BuiltInPages.h"

namespace KORVCOMMON {

namespace {
// Generated at configure time from report/pages/ (see CMakeLists.txt).
#include "BuiltInPageTexts.inc"
}  // namespace

const char* GetReportViewerPage() { return kReportViewerPageText; }

const char* GetWearReportPage() { return kWearReportPageText; }

}  // namespace KORVCOMMON
