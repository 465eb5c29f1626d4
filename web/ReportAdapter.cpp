/*
 * Connects the web front end's report interface to the report subsystem: RegisterReportServices
 * installs a factory of report helpers and a slot log finder. Each helper passes starts, cancels
 * and reads on to its own job helper, converting strings between the std and Common types. It
 * remembers the kind of the last job started, since that decides whether a report is put into the
 * viewer page or written as it is. Progress text takes its device names from the device tree.
 */
#include "web/ReportAdapter.h"

#include <atomic>
#include <memory>
#include <sstream>
#include <string>

#include "common/String.h"
#include "core/DeviceFinder.h"
#include "core/EngineLock.h"
#include "discovery/DeviceTree.h"
#include "presenters/PropertyKeys.h"
#include "report/BuiltInPages.h"
#include "report/ReportArchive.h"
#include "report/ReportJob.h"
#include "report/StdText.h"
#include "web/ReportService.h"
#include "web/jsproxy/StorageJSProxy.h"

namespace ZAVOWEBCORE {

namespace {

Common::string ToCommon(const std::string& text) { return Common::string(text.data(), text.size()); }

// A device of the report as the tree names it in the mapper's language: its
// label, short label or kind; empty when it is gone.
std::string TreeName(const std::string& id, const Common::shared_ptr<KORVCOMMON::StringMapper>& mapper) {
  // Held until return, so that taking the snapshot, searching it and reading the presenter happen
  // under one hold of the lock.
  Core::EngineLock lock;
  const Common::shared_ptr<Core::Device> root = GetDeviceTreeSnapshot();
  if (root.Get() == nullptr) return std::string();
  Core::DeviceFinder finder(root);
  finder.AddAttribute(Core::Attribute(Core::Device::ATTR_NAME_UNIQUE_ID, ToCommon(id)));
  const Common::shared_ptr<Core::Device> device = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
  if (device.Get() == nullptr) return std::string();
  const StorageJSProxy::PresenterPtr presenter = StorageJSProxy::CreatePresenter(device, mapper);
  Common::string name = presenter->GetProperty(kGuiLabel);
  if (name.IsEmpty()) name = presenter->GetProperty(kGuiLabelShort);
  // The last resort is the device's type as mapped text; a mapping that gives the type back
  // unchanged counts as none, and the name stays empty.
  if (name.IsEmpty() && mapper.Get() != nullptr && device->HasAttribute(Core::Device::ATTR_NAME_TYPE)) {
    const Common::string type = device->GetValueString(Core::Device::ATTR_NAME_TYPE);
    name = mapper->MapString(type);
    if (name == type) name.Clear();
  }
  return KORVCOMMON::ToStd(name);
}

class PellamReportService : public ReportHelper {
 public:
  bool Start(int kind, const std::string& idList, bool singleEntry, const std::string& label,
             const std::string& version, bool buildArchive, bool asynchronous,
             ReportCompletion completionCallback, void* userData, bool keepReportText) override {
    const bool started =
        m_helper.Start(kind, ToCommon(idList), singleEntry, ToCommon(label), ToCommon(version), buildArchive,
                       asynchronous, completionCallback, userData, keepReportText);
    // A refused start keeps the kind of the job started before, so that job's report is still
    // written in its own form.
    if (started) m_kind.store(kind);
    return started;
  }
  void Cancel() override { m_helper.Cancel(); }
  void WriteProgressText(std::ostream& out, Common::ScriptCharset charset,
                         const Common::shared_ptr<KORVCOMMON::StringMapper>& mapper) override {
    // Device ids become names through TreeName, which takes the engine lock anew on each call.
    m_helper.GetProgressText(out, charset, mapper.Get(),
                             [&mapper](const std::string& id) { return TreeName(id, mapper); });
  }
  // The HTML report is a fragment that calls the viewer's functions: the
  // interface shows it inside the viewer page (the wear report's JSON goes
  // out as it is, for the wear page).
  void WriteReportText(std::ostream& out) override {
    if (m_kind.load() != KORVCOMMON::kReportHtml) {
      m_helper.GetReportText(out);
      return;
    }
    // Buffered first, so that an empty result is noticed before any of the viewer page goes out.
    std::ostringstream fragment;
    m_helper.GetReportText(fragment);
    if (fragment.tellp() <= 0) return;  // running, or no report yet
    std::string page = KORVCOMMON::GetReportViewerPage();
    const std::string marker = KORVCOMMON::kReportViewerPlaceholder;
    const size_t at = page.find(marker);
    // Only the first placeholder is replaced, and the inserted report is not searched for another.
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
  // When nothing is found, pair stays as the caller passed it.
  if (!KORVCOMMON::FindSlotLogFiles(ToCommon(controllerId), folder, current, previous)) return false;
  pair = SlotLogPair{KORVCOMMON::ToStd(folder), KORVCOMMON::ToStd(current), KORVCOMMON::ToStd(previous)};
  return true;
}

}  // namespace

void RegisterReportServices() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  // Each call makes a new service, so sessions share neither job helper nor remembered kind.
  RegisterReportHelperFactory([] { return std::make_unique<PellamReportService>(); });
  RegisterSlotLogFinder(&FindReportSlotLogs);
}

}  // namespace ZAVOWEBCORE
