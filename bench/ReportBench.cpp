// zavo_report_bench [ESTATE]: one diagnostic report of an estate (see
// bench/Estates.h; "large" when not given) as the web front end asks for it:
// the report job run to its end (the HTML report kept for the report view,
// the full archive), then the archive fetched. Prints the sizes, the
// processor seconds and the peak resident set size of the process, which is
// what the report costs in memory on top of the engine's tree (printed
// before the job). make report-callgrind counts the instructions of the two
// steps the job's generator takes:
//   ZavoReportCollect  the first Generate: re-enumeration, every device's
//                      diagnostic reads and walk, and the HTML rendering;
//   ZavoReportRender   the renderings of the kept tree, each deflated into
//                      the archive as it is written.

#include <sys/resource.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>

#include "bench/Estates.h"
#include "common/String.h"
#include "report/ReportGenerator.h"
#include "report/ReportJob.h"
#include "selksim/Control.h"

namespace {

using KORVCOMMON::PellamReportKind;

KORVCOMMON::CPellamGen* g_generator = nullptr;
std::clock_t g_collectTime = 0;
std::clock_t g_renderTime = 0;

// The resident set now and at its peak, in MiB.
double ResidentMiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

double PeakResidentMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

// Counts what the archive fetch writes without keeping it.
class CountingBuffer : public std::streambuf {
 public:
  size_t count = 0;

 protected:
  std::streamsize xsputn(const char*, std::streamsize n) override {
    count += size_t(n);
    return n;
  }
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) ++count;
    return traits_type::not_eof(c);
  }
};

}  // namespace

extern "C" __attribute__((noinline)) void ZavoReportCollect(PellamReportKind kind,
                                                            KORVCOMMON::PellamStateReporter* reporter,
                                                            const Common::string* ids,
                                                            Common::OutputStream* out) {
  g_generator->Generate(kind, reporter, false, *ids, *out);
}

extern "C" __attribute__((noinline)) void ZavoReportRender(PellamReportKind kind,
                                                           KORVCOMMON::PellamStateReporter* reporter,
                                                           const Common::string* ids,
                                                           Common::OutputStream* out) {
  g_generator->Generate(kind, reporter, true, *ids, *out);
}

namespace {

// The report generator, each step timed and named for callgrind.
class BenchGenerator : public KORVCOMMON::PellamJobGenerator {
 public:
  BenchGenerator(const Common::string& label, const Common::string& version) : m_generator(label, version) {
    g_generator = &m_generator;
  }
  ~BenchGenerator() override { g_generator = nullptr; }
  void Generate(PellamReportKind kind, KORVCOMMON::PellamStateReporter* reporter, bool reuse,
                const Common::string& ids, Common::OutputStream& out) override {
    const std::clock_t start = std::clock();
    if (reuse) {
      ZavoReportRender(kind, reporter, &ids, &out);
    } else {
      ZavoReportCollect(kind, reporter, &ids, &out);
    }
    (reuse ? g_renderTime : g_collectTime) += std::clock() - start;
  }

 private:
  KORVCOMMON::CPellamGen m_generator;
};

std::unique_ptr<KORVCOMMON::PellamJobGenerator> MakeBenchGenerator(const Common::string& label,
                                                                   const Common::string& version) {
  return std::make_unique<BenchGenerator>(label, version);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string estate = argc > 1 ? argv[1] : "large";
  // Reports read the snapshot taken at the tree's first discovery, so the
  // estate is loaded before it.
  std::string text;
  std::string error;
  if (!BenchEstates::EstateText(estate, text, error) || !SelkSim::Control::LoadScenarioText(text, &error)) {
    std::fprintf(stderr, "%s: %s\n", estate.c_str(), error.c_str());
    return 1;
  }
  text = std::string();
  BenchEstates::Root();
  const double before = ResidentMiB();
  KORVCOMMON::SetPellamJobGeneratorFactory(&MakeBenchGenerator);
  KORVCOMMON::PellamReportHelper helper;
  const std::clock_t start = std::clock();
  const bool started = helper.Start(KORVCOMMON::kReportHtml, Common::string(), false, "ZAVO Version", "bench",
                                    true, false, nullptr, nullptr, true);
  const std::clock_t finished = std::clock();
  CountingBuffer report;
  std::ostream reportOut(&report);
  helper.GetReportText(reportOut);
  CountingBuffer archive;
  std::ostream archiveOut(&archive);
  const bool fetched = helper.GetZipContents(archiveOut);
  KORVCOMMON::SetPellamJobGeneratorFactory(nullptr);

  const double seconds = 1.0 / CLOCKS_PER_SEC;
  std::printf("%s: report text %zu bytes, archive %zu bytes\n", estate.c_str(), report.count, archive.count);
  std::printf("processor seconds: job %.2f (collection %.2f, renderings for the archive %.2f)\n",
              double(finished - start) * seconds, double(g_collectTime) * seconds,
              double(g_renderTime) * seconds);
  std::printf("resident MiB: before the job %.0f, peak %.0f, after %.0f\n", before, PeakResidentMiB(),
              ResidentMiB());
  return started && fetched && report.count != 0 && archive.count != 0 ? 0 : 1;
}
