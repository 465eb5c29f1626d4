#pragma once
// What the web front end needs of the diagnostic report: one report helper
// per session, and the controllers' serial-output log files. The report
// subsystem's implementations are registered at engine start-up
// (web/ReportAdapter.h); without them report starts are refused as busy and
// no slot logs are found. Tests may register their own.

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "common/SharedPtr.h"
#include "common/StringMapper.h"
#include "common/TextUtil.h"

namespace ZAVOWEBCORE {

// Called once when a job ends, on the job's thread, with the user data given
// to Start, in one step with the job's end under the engine lock: no request
// sees the job done before the callback has run. A plain function, so that
// it holds nothing that dies with the request that started the job; the
// user data may be such a thing (the request's permission record), so the
// callback never dereferences it.
using ReportCompletion = void (*)(void* userData);

class ReportHelper {
 public:
  virtual ~ReportHelper() = default;

  // Starts a job of the kind (3 full, 6 solid-state) over the comma-separated
  // controller ids (empty: all). False, and the callback never called, when
  // refused: a job of any session runs, or no thread could be started.
  virtual bool Start(int kind, const std::string& idList, bool singleEntry, const std::string& label,
                     const std::string& version, bool buildArchive, bool asynchronous,
                     ReportCompletion completionCallback, void* userData, bool keepReportText) = 0;
  virtual void Cancel() = 0;
  // Script statements that set the job's progress variables, names escaped
  // for a reply in the charset: the devices as the tree names them and their
  // steps in the mapper's language.
  virtual void WriteProgressText(std::ostream& out, Common::ScriptCharset charset,
                                 const Common::shared_ptr<KORVCOMMON::StringMapper>& mapper) = 0;
  // The last finished report page; nothing while a job runs.
  virtual void WriteReportText(std::ostream& out) = 0;
  // The last finished archive's bytes. False, and nothing written, while a
  // job runs: never waited for, since the caller holds the engine lock.
  virtual bool WriteZipContents(std::ostream& out) = 0;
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
