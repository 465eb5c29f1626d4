// zavo_report_bench [ESTATE]: one diagnostic report of an estate (see
// bench/Estates.h; "large" when not given), in three measured steps that
// make report-callgrind counts separately:
//   ZavoReportCollect  the first Generate: re-enumeration, every device's
//                      diagnostic reads and walk, and one XML rendering;
//   ZavoReportRender   the renderings of the kept tree (plain text, XML,
//                      HTML), as the report job makes them;
//   ZavoReportZip      the renderings deflated into an in-memory archive.
// Prints the sizes, so that a broken report shows.

#include <cstdio>
#include <ctime>
#include <string>

#include "bench/Estates.h"
#include "common/String.h"
#include "common/Zip.h"
#include "report/ReportGenerator.h"
#include "selksim/Control.h"

namespace {

KORVCOMMON::CPellamGen* g_generator = nullptr;
Common::string g_renderings[3];
std::string g_archive;

}  // namespace

extern "C" __attribute__((noinline)) void ZavoReportCollect() {
  g_generator->Generate(KORVCOMMON::kReportXml, nullptr, false, Common::string());
}

extern "C" __attribute__((noinline)) void ZavoReportRender() {
  const KORVCOMMON::PellamReportKind kinds[] = {KORVCOMMON::kReportText, KORVCOMMON::kReportXml,
                                                KORVCOMMON::kReportHtml};
  for (int i = 0; i < 3; ++i)
    g_renderings[i] = g_generator->Generate(kinds[i], nullptr, true, Common::string());
}

extern "C" __attribute__((noinline)) void ZavoReportZip() {
  namespace Zip = Common::Compression;
  static const char* const names[] = {"report.txt", "report.xml", "report.htm"};
  Zip::_ZipInMemoryFile file;
  zipFile zip = Zip::CreateZipInMemory(file);
  for (int i = 0; i < 3; ++i)
    Zip::AddFileToZip(zip, names[i], g_renderings[i].CStr(), g_renderings[i].Length());
  Zip::CloseZip(zip);
  file.GetContents(g_archive);
}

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
  BenchEstates::Root();
  KORVCOMMON::CPellamGen generator("Zavo Version", "bench");
  g_generator = &generator;
  // Processor time per step, for a quick look without callgrind.
  const std::clock_t start = std::clock();
  ZavoReportCollect();
  const std::clock_t collected = std::clock();
  ZavoReportRender();
  const std::clock_t rendered = std::clock();
  ZavoReportZip();
  const std::clock_t zipped = std::clock();
  std::printf("text %zu xml %zu html %zu archive %zu\n", g_renderings[0].Length(), g_renderings[1].Length(),
              g_renderings[2].Length(), g_archive.size());
  const double seconds = 1.0 / CLOCKS_PER_SEC;
  std::printf("processor seconds: collection %.2f renderings %.2f archive %.2f\n",
              double(collected - start) * seconds, double(rendered - collected) * seconds,
              double(zipped - rendered) * seconds);
  g_generator = nullptr;
  return g_archive.empty() || g_renderings[1].Length() == 0 ? 1 : 0;
}
