#include "report/TextReportWriter.h"

namespace KORVCOMMON {

// Interim: the text report is not written yet.
void WriteTextReport(Common::OutputStream&, const Property&, PellamReportKind) {}

}  // namespace KORVCOMMON
