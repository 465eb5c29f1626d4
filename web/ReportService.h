#pragma once
// What the web front end needs of the diagnostic report: one report helper
// per session, and the controllers' serial-output log files. The report
// subsystem registers its implementations at start-up; until it does,
// report starts are refused as busy and no slot logs are found.
//
// Interim: the report subsystem is not built yet; only tests register here.

#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace ZAVOWEBCORE {

class ReportHelper {
 public:
  virtual ~ReportHelper() = default;

  // Starts a job of the kind (3 full, 6 solid-state) over the comma-separated
  // controller ids, on a thread of its own; a start while a job runs is
  // ignored. `done` runs when the job ends, on the job's thread.
  virtual void Start(int kind, const std::string& selectedControllers, const std::string& versionLabel,
                     const std::string& version, std::function<void()> done, const std::string& webRoot,
                     bool generateHtml) = 0;
  virtual void Cancel() = 0;
  // Script statements that fill d1 with the job's progress.
  virtual void WriteProgressText(std::ostream& out) = 0;
  // The last generated report page.
  virtual void WriteReportText(std::ostream& out) = 0;
  // The archive's bytes.
  virtual void WriteZipContents(std::ostream& out) = 0;
};

using ReportHelperFactory = std::function<std::unique_ptr<ReportHelper>()>;
// Replaces the factory; an empty one removes it.
void RegisterReportHelperFactory(ReportHelperFactory factory);
// A new helper, or null without a factory.
std::unique_ptr<ReportHelper> MakeReportHelper();

// The current and previous serial-output logs of one controller.
struct SlotLogPair {
  std::string folder;    // ends with a separator
  std::string current;   // name ending ".txt"
  std::string previous;  // name ending ".old"
};
using SlotLogFinder = std::function<bool(const std::string& controllerId, SlotLogPair& pair)>;
void RegisterSlotLogFinder(SlotLogFinder finder);
bool FindSlotLogFiles(const std::string& controllerId, SlotLogPair& pair);

}  // namespace ZAVOWEBCORE
