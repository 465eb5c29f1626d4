#include "web/ReportAdapter.h"

#include <atomic>
#include <memory>
#include <sstream>
#include <string>

#include "common/String.h"
#include "report/BuiltInPages.h"
#include "report/ReportArchive.h"
#include "report/ReportJob.h"
#include "report/StdText.h"
#include "web/ReportService.h"

namespace ZAVOWEBCORE {

namespace {

Common::string ToCommon(const std::string& text) { return Common::string(text.data(), text.size()); }

class PellamReportService : public ReportHelper {
 public:
  bool Start(int kind, const std::string& idList, bool singleEntry, const std::string& label,
             const std::string& version, bool buildArchive, bool asynchronous,
             ReportCompletion completionCallback, void* userData, bool keepReportText) override {
    const bool started =
        m_helper.Start(kind, ToCommon(idList), singleEntry, ToCommon(label), ToCommon(version), buildArchive,
                       asynchronous, completionCallback, userData, keepReportText);
    if (started) m_kind.store(kind);
    return started;
  }
  void Cancel() override { m_helper.Cancel(); }
  void WriteProgressText(std::ostream& out, Common::ScriptCharset charset,
                         KORVCOMMON::StringMapper& mapper) override {
    m_helper.GetProgressText(out, charset, &mapper);
  }
  // The HTML report is a fragment that calls the viewer's functions: the
  // interface shows it inside the viewer page (the wear report's JSON goes
  // out as it is, for the wear page).
  void WriteReportText(std::ostream& out) override {
    if (m_kind.load() != KORVCOMMON::kReportHtml) {
      m_helper.GetReportText(out);
      return;
    }
    std::ostringstream fragment;
    m_helper.GetReportText(fragment);
    if (fragment.tellp() <= 0) return;  // running, or no report yet
    std::string page = KORVCOMMON::GetReportViewerPage();
    const std::string marker = KORVCOMMON::kReportViewerPlaceholder;
    const size_t at = page.find(marker);
    if (at != std::string::npos) page.replace(at, marker.size(), fragment.str());
    out << page;
  }
  bool WriteZipContents(std::ostream& out) override { return m_helper.GetZipContents(out); }

 private:
  KORVCOMMON::PellamReportHelper m_helper;
  std::atomic<int> m_kind{0};  // of the last job started
};

bool FindReportSlotLogs(const std::string& controllerId, SlotLogPair& pair) {
  Common::string folder, current, previous;
  if (!KORVCOMMON::FindSlotLogFiles(ToCommon(controllerId), folder, current, previous)) return false;
  pair = SlotLogPair{KORVCOMMON::ToStd(folder), KORVCOMMON::ToStd(current), KORVCOMMON::ToStd(previous)};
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
