#include "report/ReportJob.h"

#include <mutex>
#include <new>
#include <utility>

#include "common/StringMapper.h"
#include "common/TextUtil.h"
#include "core/EngineLock.h"
#include "discovery/DeviceTree.h"
#include "platform/Clock.h"
#include "platform/Thread.h"
#include "report/BuiltInPages.h"
#include "report/ReportArchive.h"
#include "report/StdText.h"

namespace KORVCOMMON {

namespace {

// One job per process: the report tree has one root.
std::atomic<bool> g_jobRunning{false};

std::atomic<PellamJobGeneratorFactory> g_generatorFactory{nullptr};
std::atomic<PellamJobEndHook> g_endHook{nullptr};

void AtEndStep(PellamJobEndStep step) {
  const PellamJobEndHook hook = g_endHook.load();
  if (hook != nullptr) hook(step);
}

// A deep copy, as ToStd: the text crosses threads.
Common::string ToCommon(const std::string& text) { return Common::string(text.data(), text.size()); }

// The progress name of a device in the reader's language: the generator
// names the device, and the reading of a controller's configuration data, in
// English; the namer names the device of the id as the page does.
std::string ProgressName(const std::string& name, const std::string& id, StringMapper* mapper,
                         const ProgressDeviceNamer& namer) {
  const std::string suffix = kReadingConfigurationSuffix;
  const bool reading =
      name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
  const std::string device = reading ? name.substr(0, name.size() - suffix.size()) : name;
  std::string named = namer && !id.empty() ? namer(id) : std::string();
  if (named.empty()) named = device;
  if (!reading) return named;
  if (mapper == nullptr) return named + suffix;
  return ToStd(mapper->MapStringWithArguments("STR_DIAG_GETTING_RIS_DATA", ToCommon(named)));
}

class ReportGeneratorAdapter : public PellamJobGenerator {
 public:
  ReportGeneratorAdapter(const Common::string& label, const Common::string& version)
      : m_gen(label, version) {}
  void Generate(PellamReportKind kind, PellamStateReporter* reporter, bool reuse,
                const Common::string& idList, Common::OutputStream& out) override {
    m_gen.Generate(kind, reporter, reuse, idList, out);
  }

 private:
  CPellamGen m_gen;
};

std::unique_ptr<PellamJobGenerator> MakeJobGenerator(const Common::string& label,
                                                     const Common::string& version) {
  const PellamJobGeneratorFactory factory = g_generatorFactory.load();
  if (factory != nullptr) return factory(label, version);
  return std::make_unique<ReportGeneratorAdapter>(label, version);
}

bool IsReportedTopLevelType(const Common::string& type) {
  return type == "ATTR_VALUE_TYPE_ARRAY_CONTROLLER" || type == "ATTR_VALUE_TYPE_STORAGE_SYSTEM" ||
         type == "ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER" || type == "ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER";
}

// Every controller and storage system of the snapshot, in report order.
std::string AllTopLevelIds() {
  Core::EngineLock lock;
  std::string ids;
  const Common::shared_ptr<Core::Device> root = GetDeviceTreeSnapshot();
  if (root.Get() == nullptr) return ids;
  const Common::list<Common::shared_ptr<Core::Device>> devices = GetTopLevelDeviceList(root);
  for (auto it = devices.Begin(); it != devices.End(); ++it) {
    const Common::shared_ptr<Core::Device>& device = *it;
    if (!device->HasAttribute("ATTR_NAME_TYPE") ||
        !IsReportedTopLevelType(device->GetValueString("ATTR_NAME_TYPE")))
      continue;
    if (!ids.empty()) ids += ',';
    ids += ToStd(device->GetValueString("ATTR_NAME_UNIQUE_ID"));
  }
  return ids;
}

void RunJobThread(void* argument) { RunPellamReport(static_cast<PellamReportJob*>(argument)); }

}  // namespace

void SetPellamJobGeneratorFactory(PellamJobGeneratorFactory factory) { g_generatorFactory.store(factory); }

void SetPellamJobEndHook(PellamJobEndHook hook) { g_endHook.store(hook); }

PellamReportHelper::PellamReportHelper() = default;

PellamReportHelper::~PellamReportHelper() = default;

bool PellamReportHelper::Start(PellamReportKind kind, const Common::string& idList, bool singleEntry,
                               const Common::string& label, const Common::string& version, bool buildArchive,
                               bool asynchronous, PellamReportCallback completionCallback, void* userData,
                               bool keepReportText) {
  {
    // Claimed under the report mutex, under which a job's end publishes its
    // done and gives up the claim in one step: a start is never taken
    // between the two, so no store of an ending job can follow this reset.
    std::lock_guard<std::mutex> lock(PellamReportMutex());
    bool idle = false;
    if (!g_jobRunning.compare_exchange_strong(idle, true)) return false;
    // Raised here rather than by the job, so that nothing can slip in between.
    m_busy.store(true);
    m_done.store(false);
    m_written.store(false);
    m_failed.store(false);
    // Reset before the job runs, so that a Cancel right after this call is
    // not undone by the job's start.
    m_continue.store(true);
    ClearProgress();
  }

  PellamReportJob* job = nullptr;
  try {
    job = new PellamReportJob;
    job->helper = this;
    job->kind = kind;
    job->completionCallback = completionCallback;
    job->userData = userData;
    job->idList = ToStd(idList);
    job->singleEntry = singleEntry;
    job->buildArchive = buildArchive;
    job->keepReportText = keepReportText;
    job->label = ToStd(label);
    job->version = ToStd(version);
  } catch (const std::bad_alloc&) {
    // Not accepted after all: the claim goes, so the next start may run.
    delete job;
    std::lock_guard<std::mutex> lock(PellamReportMutex());
    Finish();
    return false;
  }

  if (!asynchronous) {
    RunPellamReport(job);
    return true;
  }
  Platform::ThreadHandle* thread = Platform::StartThread(&RunJobThread, job);
  if (thread == nullptr) {
    delete job;
    std::lock_guard<std::mutex> lock(PellamReportMutex());
    Finish();
    return false;
  }
  Platform::DetachThread(thread);
  return true;
}

void PellamReportHelper::GetProgressText(std::ostream& out, Common::ScriptCharset charset,
                                         StringMapper* mapper, const ProgressDeviceNamer& namer) {
  std::string text;
  // Named once the lock is given up: the mapper and the namer may take locks
  // of their own. The page evaluates the text: names are string literals,
  // escaped.
  std::string topLevel, topLevelId, device, deviceId, devices;
  bool running = false;
  {
    std::lock_guard<std::mutex> lock(PellamReportMutex());
    const bool done = m_done.load();
    text += done ? "isPellamReportDone=true;" : "isPellamReportDone=false;";
    text += m_continue.load() ? "isPellamReportCancelled=false;" : "isPellamReportCancelled=true;";
    if (done) {
      text += m_written.load() ? "isPellamReportWritten=true;" : "isPellamReportWritten=false;";
      if (m_failed.load()) text += "isPellamReportFailed=true;";
    } else {
      text += "numTopLevelDevices=" + std::to_string(numTopLevelDevices) + ";";
      text += "numControllerDevicesProcessed=" + std::to_string(numControllerDevicesProcessed) + ";";
      text += "numControllerDevicesTotal=" + std::to_string(numControllerDevicesTotal) + ";";
      devices = "numDevicesProcessed=" + std::to_string(numDevicesProcessed) + ";";
      devices += "numDevicesTotal=" + std::to_string(numDevicesTotal) + ";";
      topLevel = currentTopLevelDevice;
      topLevelId = currentTopLevelDeviceId;
      device = currentDevice;
      deviceId = currentDeviceId;
      running = true;
    }
  }
  if (running) {
    text += "currentTopLevelDevice=\"" +
            Common::EscapeForJavaScript(ProgressName(topLevel, topLevelId, mapper, namer), charset) + "\";";
    text += devices;
    text += "currentDevice=\"" +
            Common::EscapeForJavaScript(ProgressName(device, deviceId, mapper, namer), charset) + "\";";
  }
  out << text;
}

void PellamReportHelper::GetReportText(std::ostream& out) {
  if (IsBusy()) return;
  std::lock_guard<std::mutex> lock(PellamReportMutex());
  m_reportText.WriteTo(out);
}

bool PellamReportHelper::GetZipContents(std::ostream& out) {
  // Never waited for: the caller may hold the engine lock that the job needs.
  if (IsBusy()) return false;
  std::lock_guard<std::mutex> lock(PellamReportMutex());
  if (m_archive == nullptr) return false;
  m_archive->WriteTo(out);
  return true;
}

void PellamReportHelper::Publish(PellamReportText&& reportText, bool archiveBuilt,
                                 std::unique_ptr<Common::Compression::_ZipInMemoryFile> archive) {
  m_reportText = std::move(reportText);
  if (archiveBuilt) m_archive = std::move(archive);
}

void PellamReportHelper::PublishFailure() {
  m_reportText.Clear();
  m_archive.reset();
  m_failed.store(true);
}

void PellamReportHelper::Finish() {
  m_busy.store(false);
  g_jobRunning.store(false);
}

void PellamReportHelper::End(const PellamReportJob& job, JobResults* results) {
  // Under the engine lock, which every request holds: no request sees the
  // job half ended, its done without the completion callback's work.
  Core::EngineLock engine;
  {
    // Everything of the job under the report mutex, under which a Start
    // claims a job: the claim given up, then done, so that once done shows
    // a new start is taken, and nothing of this job is stored after it.
    std::lock_guard<std::mutex> lock(PellamReportMutex());
    if (results != nullptr) {
      Publish(std::move(results->reportText), results->archiveBuilt, std::move(results->archive));
    } else {
      PublishFailure();
    }
    // The report tree served only this job's renderings.
    ReleasePellamReportRoot();
    Finish();
    m_done.store(true);
  }
  if (job.completionCallback != nullptr) job.completionCallback(job.userData);
}

namespace {

// The generator goes before the job is finished, under the engine lock, also
// when the job fails: it releases device pointers, whose counts the lock
// guards.
class LockedGenerator {
 public:
  explicit LockedGenerator(std::unique_ptr<PellamJobGenerator> generator)
      : m_generator(std::move(generator)) {}
  LockedGenerator(const LockedGenerator&) = delete;
  LockedGenerator& operator=(const LockedGenerator&) = delete;
  ~LockedGenerator() { Release(); }
  PellamJobGenerator* operator->() const { return m_generator.get(); }
  void Release() {
    Core::EngineLock lock;
    m_generator.reset();
  }

 private:
  std::unique_ptr<PellamJobGenerator> m_generator;
};

}  // namespace

bool PellamReportHelper::RunJob(const PellamReportJob& job, JobResults& results) {
  {
    // The last job's results are served no more while this one runs (busy):
    // they go now rather than stay in memory beside the new ones.
    std::lock_guard<std::mutex> lock(PellamReportMutex());
    m_reportText.Clear();
    if (job.buildArchive) m_archive.reset();
  }
  // The report's time, which dates the archive's entries.
  const int64_t reportTime = Platform::GetClock().WallSeconds();
  const Common::string ids = ToCommon(job.idList.empty() ? AllTopLevelIds() : job.idList);
  const bool textKind = job.kind != kReportWearText && job.kind != kReportWearJson;
  LockedGenerator generator(MakeJobGenerator(ToCommon(job.label), ToCommon(job.version)));
  PellamReportText reportText;
  const bool keptReportText = job.keepReportText || textKind;
  if (keptReportText) generator->Generate(job.kind, this, false, ids, reportText);
  reportText.Finish();
  std::unique_ptr<Common::Compression::_ZipInMemoryFile> archive;
  if (job.buildArchive) {
    const PellamRenderer render = [&](PellamReportKind kind, bool reportProgress, bool reuse,
                                      Common::OutputStream& out) {
      generator->Generate(kind, reportProgress ? this : nullptr, reuse, ids, out);
    };
    archive = BuildPellamArchive(job.kind, ids, reportText, keptReportText, render,
                                 PellamBuiltInPages{GetReportViewerPage(), GetWearReportPage()}, reportTime);
    if (archive == nullptr) return false;
  }
  if (job.keepReportText && job.singleEntry) {
    const Common::Compression::ZipEntryTime time = PellamArchiveTime(reportTime);
    const std::string archive = MakeSingleEntryArchive(job.kind, reportText.ToString(), &time);
    if (archive.empty()) return false;
    reportText.Clear();
    reportText.Write(archive.data(), archive.size());
    reportText.Finish();
  }
  generator.Release();
  results.reportText = std::move(reportText);
  results.archiveBuilt = job.buildArchive;
  results.archive = std::move(archive);
  return true;
}

void RunPellamReport(PellamReportJob* job) {
  const std::unique_ptr<PellamReportJob> owned(job);
  PellamReportHelper& helper = *job->helper;
  // Nothing that goes wrong in a job ends the engine or keeps the next
  // report from starting: the job ends failed instead.
  bool finished = false;
  PellamReportHelper::JobResults results;
  try {
    finished = helper.RunJob(*job, results);
  } catch (...) {
  }
  AtEndStep(PellamJobEndStep::kResultsMade);
  // The user data may belong to a caller that has returned: the callback
  // gets it as it was given and is trusted not to dereference it then.
  helper.End(*job, finished ? &results : nullptr);
  // Nothing of the helper is touched from here on: a new job may own it.
  AtEndStep(PellamJobEndStep::kEnded);
}

}  // namespace KORVCOMMON
