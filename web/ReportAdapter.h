#pragma once
// The diagnostic report job behind the web front end's report interface
// (web/ReportService.h): each session's helper is a report job helper, and
// slot logs are found where the report archive takes them from.

namespace ZAVOWEBCORE {

// Registers the report helper factory and the slot log finder. The first call
// registers; later calls change nothing, so a test's own registration made
// after the engine started stays.
void RegisterReportServices();

}  // namespace ZAVOWEBCORE
