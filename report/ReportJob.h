#pragma once
// The report job: one helper per web session starts jobs, holds the progress
// the page polls, the cancel request, the finished report text and the report
// archive. A job runs the generator over the selected top-level devices on a
// thread of its own (or on the caller's), stores the text of its kind, builds
// the archive and then calls the completion callback.
//
// One job runs per process at a time: the report tree has one process-wide
// root. The job takes the engine lock only around each device it reads, so a
// caller that holds the engine lock must never wait for a job: the results
// are refused (or empty) while a job runs instead of waited for.
//
// Threads: Start, Cancel and the readers may be called from any thread; the
// progress record is kept under the report mutex, the finished text and
// archive are published under it in one step once complete.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "common/Stream.h"
#include "common/String.h"
#include "common/TextUtil.h"
#include "common/Zip.h"
#include "report/Property.h"
#include "report/ReportGenerator.h"
#include "report/ReportProgress.h"
#include "report/ReportText.h"

namespace KORVCOMMON {

class PellamReportHelper;
class StringMapper;

// Called once when a job has ended, on the job's thread, with the user data
// given to Start, under the engine lock taken for the job's end: no request
// sees the job done before the callback has run. A plain function: it can
// hold nothing that dies with the caller, and it must not dereference the
// user data when that belongs to a caller that has returned since. The
// job's helper may belong to a new job by then.
typedef void (*PellamReportCallback)(void* userData);

// The report generator as a job uses it (CPellamGen::Generate). Tests put a
// generator of their own in its place.
class PellamJobGenerator {
 public:
  virtual ~PellamJobGenerator() = default;
  // Writes the rendering to out as it is made.
  virtual void Generate(PellamReportKind kind, PellamStateReporter* reporter, bool reuse,
                        const Common::string& idList, Common::OutputStream& out) = 0;
};
typedef std::unique_ptr<PellamJobGenerator> (*PellamJobGeneratorFactory)(const Common::string& label,
                                                                         const Common::string& version);
// Replaces the generator of the jobs started from now on; null restores the
// report generator. Call it while no job runs.
void SetPellamJobGeneratorFactory(PellamJobGeneratorFactory factory);

// For tests: the steps of a job's end, at which a hook set here is called on
// the job's thread, holding no lock (null: none). kResultsMade: the job's
// renderings and archive are made and nothing of them shows yet;
// kEnded: the job shows done, another may have started since.
enum class PellamJobEndStep { kResultsMade, kEnded };
typedef void (*PellamJobEndHook)(PellamJobEndStep step);
void SetPellamJobEndHook(PellamJobEndHook hook);

// Names the device of a unique id as the reader's page names it, in the
// reader's language; empty when it cannot. Called on the reader's thread,
// without the report mutex.
typedef std::function<std::string(const std::string& uniqueId)> ProgressDeviceNamer;

// What Start hands to the job body; freed by the job body.
struct PellamReportJob {
  PellamReportHelper* helper = nullptr;
  PellamReportKind kind = kReportXml;
  PellamReportCallback completionCallback = nullptr;
  void* userData = nullptr;
  std::string idList;  // unique ids joined by ","; empty: every top-level device
  bool singleEntry = false;
  bool buildArchive = false;
  bool keepReportText = false;
  std::string label;
  std::string version;
};

// The job is the progress record its generator reports to.
class PellamReportHelper : public PellamReportProgress {
 public:
  PellamReportHelper();
  ~PellamReportHelper() override;
  PellamReportHelper(const PellamReportHelper&) = delete;
  PellamReportHelper& operator=(const PellamReportHelper&) = delete;

  // Starts a job of the kind over the ids. Refused (false, nothing changes,
  // the callback is never called) while any helper's job runs, or when the
  // thread cannot be started. Asynchronous: on a thread of its own, never
  // joined; otherwise on the caller's thread before returning. A job that
  // fails (memory runs out, the archive cannot be written) still ends: done,
  // with the failure in the progress, no report text and no archive. The label and
  // version head the report (the front end passes "ZAVO Version" and the product version).
  bool Start(PellamReportKind kind, const Common::string& idList, bool singleEntry,
             const Common::string& label, const Common::string& version, bool buildArchive, bool asynchronous,
             PellamReportCallback completionCallback, void* userData, bool keepReportText);

  // The progress as JavaScript assignments; names as string literals escaped
  // for a reply in the charset. A job that failed adds
  // "isPellamReportFailed=true;" once done. With a mapper, a step of the
  // device in hand is named in the mapper's language; with a namer, the
  // devices too (a device it cannot name keeps its report name).
  void GetProgressText(std::ostream& out, Common::ScriptCharset charset = Common::ScriptCharset::kSingleByte,
                       StringMapper* mapper = nullptr, const ProgressDeviceNamer& namer = nullptr);
  // The last finished job's report text; nothing while a job runs.
  void GetReportText(std::ostream& out);
  // The last finished job's archive bytes. False, and nothing written, while
  // a job runs and when there is no archive: none was built yet, or the last
  // job that was to build one failed.
  bool GetZipContents(std::ostream& out);

  // True from an accepted Start until the job has published its results.
  bool IsBusy() const { return m_busy.load(std::memory_order_acquire); }
  // True once the job has ended whole: its results, the release of the
  // report tree and its claim, and the completion callback; a Start of any
  // helper is then taken.
  bool IsDone() const { return m_done.load(std::memory_order_acquire); }
  // True once a job has ended failed, until the next Start.
  bool HasFailed() const { return m_failed.load(std::memory_order_acquire); }

 private:
  friend void RunPellamReport(PellamReportJob* job);

  // What a finished job made, kept for its end.
  struct JobResults {
    PellamReportText reportText;
    bool archiveBuilt = false;
    std::unique_ptr<Common::Compression::_ZipInMemoryFile> archive;
  };

  // The job's steps, from the ids to its results; false when the job failed
  // (the results then hold nothing to publish). Throws what the generator or
  // an allocation throws.
  bool RunJob(const PellamReportJob& job, JobResults& results);
  // The job's end in one step under the engine lock: under the report mutex
  // the results (or the failure: null), the release of the report tree and
  // of the claim, and done last; then the completion callback.
  void End(const PellamReportJob& job, JobResults* results);
  // A finished job's text, and its archive when it built one, for readers.
  // The caller holds the report mutex.
  void Publish(PellamReportText&& reportText, bool archiveBuilt,
               std::unique_ptr<Common::Compression::_ZipInMemoryFile> archive);
  // A failed job: no text, no archive, failed. Allocates nothing. The caller
  // holds the report mutex.
  void PublishFailure();

  // Releases the job's claim: busy false, another Start may run. The caller
  // holds the report mutex.
  void Finish();

  std::atomic<bool> m_busy{false};
  std::atomic<bool> m_done{false};
  std::atomic<bool> m_written{false};
  std::atomic<bool> m_failed{false};

  // Published results (under the report mutex).
  PellamReportText m_reportText;
  std::unique_ptr<Common::Compression::_ZipInMemoryFile> m_archive;
};

// The job body: resolves the ids, generates, builds the archive, then ends
// the job (PellamReportHelper::End) and frees it. Called by Start.
void RunPellamReport(PellamReportJob* job);

}  // namespace KORVCOMMON
