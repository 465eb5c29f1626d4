#include "web/ReportAdapter.h"

#include <memory>
#include <string>

#include "common/String.h"
#include "report/ReportJob.h"
#include "web/ReportService.h"

namespace ZAVOWEBCORE {

namespace {

Common::string ToCommon(const std::string& text) { return Common::string(text.data(), text.size()); }
std::string ToStd(const Common::string& text) { return std::string(text.CStr(), text.Length()); }

class PellamReportService : public ReportHelper {
 public:
  bool Start(int kind, const std::string& idList, bool singleEntry, const std::string& label,
             const std::string& version, bool buildArchive, bool asynchronous, ReportCompletion completionCallback,
             void* userData, bool keepReportText) override {
    return m_helper.Start(kind, ToCommon(idList), singleEntry, ToCommon(label), ToCommon(version), buildArchive,
                          asynchronous, completionCallback, userData, keepReportText);
  }
  void Cancel() override { m_helper.Cancel(); }
  void WriteProgressText(std::ostream& out) override { m_helper.GetProgressText(out); }
  void WriteReportText(std::ostream& out) override { m_helper.GetReportText(out); }
  bool WriteZipContents(std::ostream& out) override { return m_helper.GetZipContents(out); }

 private:
  KORVCOMMON::PellamReportHelper m_helper;
};

bool FindReportSlotLogs(const std::string& controllerId, SlotLogPair& pair) {
  Common::string folder, current, previous;
  if (!KORVCOMMON::PellamReportHelper::FindSlotLogFiles(ToCommon(controllerId), folder, current, previous))
    return false;
  pair = SlotLogPair{ToStd(folder), ToStd(current), ToStd(previous)};
  return true;
}

}  // namespace

void RegisterReportServices() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  RegisterReportHelperFactory([] { return std::make_unique<PellamReportService>(); });
  RegisterSlotLogFinder(&FindReportSlotLogs);
}

}  // namespace ZAVOWEBCORE
