// The report archive: its entries and their order per kind, the checksum
// entry, the viewer page with the report spliced in, the slot logs of the
// selected controllers (from a folder the environment names), and the
// one-entry archive. The generator is a fake that renders fixed texts; the
// controllers come from a small simulated estate.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/Zip.h"
#include "core/DeviceFinder.h"
#include "core/EngineLock.h"
#include "discovery/DeviceTree.h"
#include "platform/Clock.h"
#include "platform/Locale.h"
#include "registry/Startup.h"
#include "report/BuiltInPages.h"
#include "report/ReportArchive.h"
#include "report/ReportJob.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/report/support/JobBench.h"
#include "tests/support/TempDir.h"

namespace {

using JobTest::EntryNames;
using JobTest::ReadArchive;
using JobTest::Text;
using KORVCOMMON::PellamReportHelper;

// MakePellamViewerPage replaces this sentence with "in PellamReport.xml" in both the page and the
// report spliced into it. It must match what the code under test looks for to the letter, or the
// viewer expectations below fail.
constexpr char kArchiveTestSave[] = "by clicking on the \"Save Report\" button below";

// Sets or unsets an environment variable for the life of the scope.
class ArchiveTestVariable {
 public:
  // The old value is saved before anything changes, and the destructor puts it back or removes the
  // variable if there was none. Objects for the same name may nest: they are destroyed in reverse
  // order, so each one restores what it found.
  ArchiveTestVariable(const char* name, std::optional<std::string> value) : m_name(name) {
    // getenv returns a pointer that the setenv below may invalidate, so the value is copied into a
    // string first.
    if (const char* old = std::getenv(name)) m_old = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ArchiveTestVariable() {
    if (m_old) {
      setenv(m_name, m_old->c_str(), 1);
    } else {
      unsetenv(m_name);
    }
  }

 private:
  // The pointer is kept, not the text, so the name must outlive the object; string literals do.
  const char* m_name;
  std::optional<std::string> m_old;
};

std::string ArchiveTestStd(const Common::string& text) { return std::string(text.CStr(), text.Length()); }

// The ids TakeNextDeviceId gives, taken as its callers take them, and the
// list as it is left.
std::vector<std::string> ArchiveTestTakeAll(const std::string& list, std::string& left) {
  std::vector<std::string> ids;
  Common::string rest = Text(list);
  Common::string id;
  bool more = !rest.IsEmpty();
  // TakeNextDeviceId clears more at the last id. If it did not, the cap of ten would end the loop
  // with a plain mismatch instead of letting it run on.
  while (more && ids.size() < 10) {
    KORVCOMMON::TakeNextDeviceId(more, rest, id);
    ids.push_back(ArchiveTestStd(id));
  }
  left = ArchiveTestStd(rest);
  return ids;
}

// For "a,b" the first call gives "a", cuts the list to "b" and leaves more set; the second gives
// "b", clears more and leaves "b" in the list. The last id stays behind, so callers must go by the
// flag and not wait for an empty list.
TEST(ReportArchive, TakeNextDeviceIdCutsIdsOffTheList) {
  struct Row {
    const char* list;
    std::vector<std::string> ids;
    const char* left;
  };
  // A comma at the end adds no empty id, and the list then keeps even that comma; a comma at the
  // start does give an empty id first.
  const Row rows[] = {
      {"a,b", {"a", "b"}, "b"},
      {"a,", {"a"}, "a,"},
      {",a", {"", "a"}, "a"},
      {"a", {"a"}, "a"},
      {"AC:1,AC:2,SS:3", {"AC:1", "AC:2", "SS:3"}, "SS:3"},
      {"", {}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.list);
    std::string left;
    EXPECT_EQ(ArchiveTestTakeAll(row.list, left), row.ids);
    EXPECT_EQ(left, row.left);
  }
}

// Where each entry lies in an archive, and the date it carries.
struct ArchiveTestEntry {
  std::string name;
  uint64_t dataOffset;  // of its deflated bytes, behind its local header
  uint64_t compressedSize;
  std::string date;  // "YYYY-MM-DD hh:mm:ss"
};

std::string ArchiveTestDate(int year, int month, int day, int hour, int minute, int second) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
  return text;
}

// Reads size bytes from at as a little-endian number, the byte order of zip fields. It starts at
// the highest byte and works down, so the bytes 2C 01 give 1 * 256 + 44 = 300. The caller must
// keep at + size within the text.
uint64_t ArchiveTestNumber(const std::string& bytes, size_t at, int size) {
  uint64_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value * 256 + static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The entries of the archive in archive order, and the offset of its
// central directory.
std::vector<ArchiveTestEntry> ArchiveTestLayout(const std::string& bytes, uint64_t& directoryOffset) {
  std::vector<ArchiveTestEntry> entries;
  ZavoTest::TempDir dir;
  const std::string path = dir.Path() + "/archive.zip";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is opened as a zip.
  std::ofstream(path, std::ios::binary) << bytes;
  unzFile unzip = Common::Compression::OpenZipFile(Common::string(path.c_str()));
  EXPECT_NE(unzip, nullptr);
  if (unzip == nullptr) return entries;
  // Each header is looked for behind the start of the previous entry's data, which relies on the
  // directory listing the entries in the order they lie in the file.
  size_t searchFrom = 0;
  for (int at = unzGoToFirstFile(unzip); at == UNZ_OK; at = unzGoToNextFile(unzip)) {
    unz_file_info64 info;
    char name[256];
    EXPECT_EQ(unzGetCurrentFileInfo64(unzip, &info, name, sizeof name, nullptr, 0, nullptr, 0), UNZ_OK);
    // The entry's local header: its signature, then its name 30 bytes on.
    size_t header = bytes.find(std::string("PK\x03\x04", 4), searchFrom);
    // The four signature bytes can also turn up inside deflated data, so a hit counts when the
    // entry's name follows it too; otherwise the search moves on by one byte.
    while (header != std::string::npos && bytes.compare(header + 30, std::strlen(name), name) != 0)
      header = bytes.find(std::string("PK\x03\x04", 4), header + 1);
    EXPECT_NE(header, std::string::npos) << name;
    if (header == std::string::npos) break;
    // The name and the extra field follow the 30 fixed bytes of the header, which hold their
    // lengths at offsets 26 and 28. With a name of 16 bytes and no extra field, the data starts 46
    // bytes past the header.
    const uint64_t data =
        header + 30 + ArchiveTestNumber(bytes, header + 26, 2) + ArchiveTestNumber(bytes, header + 28, 2);
    searchFrom = data;
    const tm_unz& d = info.tmu_date;
    // The unzip library counts months from 0 but gives the year in full, so just the month is
    // adjusted.
    entries.push_back({name, data, info.compressed_size,
                       ArchiveTestDate(int(d.tm_year), int(d.tm_mon) + 1, int(d.tm_mday), int(d.tm_hour),
                                       int(d.tm_min), int(d.tm_sec))});
  }
  Common::Compression::CloseUnzip(unzip);
  // From the end record (no comment follows it).
  directoryOffset = ArchiveTestNumber(bytes, bytes.size() - 22 + 16, 4);
  return entries;
}

// Restores the archive's size limit at the end of the scope.
class ArchiveTestLimit {
 public:
  // The limit is set through a free function and not per job, so two of these should not overlap:
  // the destructor sets the largest value and does not bring back an earlier limit.
  explicit ArchiveTestLimit(uint64_t bytes) { KORVCOMMON::SetPellamArchiveSizeLimit(bytes); }
  ~ArchiveTestLimit() { KORVCOMMON::SetPellamArchiveSizeLimit(UINT64_MAX); }
};

// Two controllers in slots 1 and 3 and a storage system, discovered once.
class ReportArchiveTest : public ::testing::Test {
 protected:
  // Runs before the first test of the fixture; the tests share this device tree and so must not
  // change it.
  static void SetUpTestSuite() {
    nlohmann::json remote = {{"serialNumber", "ARC-REMOTE"},
                             {"paths", nlohmann::json::array({{{"host", "fibre:0"}}})}};
    DiscoveryTest::Load(nlohmann::json{
        {"controllers", nlohmann::json::array({DiscoveryTest::Controller("PENRITH", "ARC-S1", 1),
                                               DiscoveryTest::Controller("LOWRY", "ARC-S3", 3)})},
        {"fibreAdapters",
         nlohmann::json::array({{{"nodeWwn", "2000001B32A0B0C1"},
                                 {"portWwn", "2100001B32A0B0C1"},
                                 {"pci", {{"domain", 0}, {"bus", 9}, {"device", 0}, {"function", 0}}}}})},
        {"storageSystems", nlohmann::json::array({{{"productId", "KESTREL 2000    "},
                                                   {"chassisSerialNumber", "ARC-CHASSIS"},
                                                   {"controllers", nlohmann::json::array({remote})}}})}});
    EnableStartupOperations(false);
    Core::EngineLock lock;
    Core::DeviceFinder finder(GetDeviceTreeSnapshot());
    finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_STORAGE_SYSTEM"));
    const Common::shared_ptr<Core::Device> system = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    // Nothing is asserted here. An id left empty is caught by SetUp, which fails each test before
    // its body runs.
    if (system.Get() != nullptr)
      storageSystem = ArchiveTestStd(system->GetValueString("ATTR_NAME_UNIQUE_ID"));
  }

  void SetUp() override { ASSERT_FALSE(storageSystem.empty()); }

  // Runs a job on this thread and answers its archive's entries.
  std::vector<std::pair<std::string, std::string>> RunJob(PellamReportHelper& helper, int kind,
                                                          const std::string& ids, bool keepReportText) {
    // The job has ended when Start returns, so IsDone can be checked at once. The sixth argument
    // asks for the full archive that ZipOf reads; the third, false here, would pack the kept
    // report text into an archive of its own.
    EXPECT_TRUE(helper.Start(kind, Text(ids), false, "Zavo Version", "9.1", true, false, nullptr, nullptr,
                             keepReportText));
    EXPECT_TRUE(helper.IsDone());
    return ReadArchive(JobTest::ZipOf(helper));
  }

  static inline std::string storageSystem;
  // The framework makes a new fixture object for each test, so a fake with its renderings lives
  // for one test.
  JobTest::ScopedFakeGenerator fake;
};

// A line is the name, the length and the Adler-32, the last two in eight hex digits. For "abc" the
// low half is 1 + 97 + 98 + 99 = 295 = 0127, and the high half sums the running values, 98 + 196 +
// 295 = 589 = 024D.
TEST_F(ReportArchiveTest, ChecksumLinesGiveLengthAndAdlerInUpperCaseHexWithCrLf) {
  struct Row {
    const char* name;
    std::string content;
    const char* line;
  };
  // Empty content gives 1, the starting value of Adler-32. The 300 bytes of 0xFF take both sums
  // past the modulus 65521: 1 + 300 * 255 = 76501 leaves 10980, which is 2AE4. They also show that
  // bytes count as unsigned.
  const Row rows[] = {
      {"a.txt", "abc", "a.txt:00000003:024D0127;\r\n"},
      {"empty", "", "empty:00000000:00000001;\r\n"},
      {"Slot3.old", std::string(300, '\xff'), "Slot3.old:0000012C:B90F2AE4;\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ArchiveTestStd(KORVCOMMON::ChecksumLine(row.name, row.content.data(), row.content.size())),
              row.line);
    EXPECT_EQ(Common::Compression::Checksum(row.content.data(), row.content.size()),
              std::stoul(std::string(row.line).substr(std::string(row.line).size() - 11, 8), nullptr, 16));
  }
  EXPECT_EQ(ArchiveTestStd(KORVCOMMON::UpperHexText32(0xDEADBEEFu)), "DEADBEEF");
  EXPECT_EQ(ArchiveTestStd(KORVCOMMON::UpperHexText32(0xAu)), "0000000A");
}

TEST_F(ReportArchiveTest, ViewerPageTakesTheReportAtTheFirstPlaceholderAndPointsAtTheXml) {
  const std::string page =
      std::string("<p>") + kArchiveTestSave + "</p><div><!.DiagHtmlOutput></div><!.DiagHtmlOutput>";
  const std::string report =
      std::string("[") + kArchiveTestSave + kArchiveTestSave + "|" + kArchiveTestSave + "]";
  EXPECT_EQ(
      KORVCOMMON::MakePellamViewerPage(page, report),
      "<p>in PellamReport.xml</p><div>[in PellamReport.xmlin PellamReport.xml|in PellamReport.xml]</div>"
      "<!.DiagHtmlOutput>");
  // Without a placeholder nothing is spliced; the sentence still goes.
  EXPECT_EQ(KORVCOMMON::MakePellamViewerPage(kArchiveTestSave, "x"), "in PellamReport.xml");
}

TEST_F(ReportArchiveTest, HtmlReportArchiveHoldsRenderingsSlotLogsViewerAndChecksum) {
  ZavoTest::TempDir programs;
  // Declared after the folder and so destroyed before it: the environment is restored while the
  // folder still exists.
  const ArchiveTestVariable variable("ProgramW6432", programs.Path());
  const std::string folder = programs.Path() + "/Velka/Pennwick/";
  ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
  // The logs cover a text with line ends, one with a zero byte inside, an empty file and a plain
  // one. The length 7 is given because a C string would end at the zero byte.
  const std::vector<std::pair<std::string, std::string>> logs = {{"Slot1.txt", "slot one\r\n"},
                                                                 {"Slot1.old", std::string("old\0one", 7)},
                                                                 {"Slot3.txt", ""},
                                                                 {"Slot3.old", "three old"}};
  for (const auto& [name, content] : logs) std::ofstream(folder + name, std::ios::binary) << content;
  const std::string html = std::string("<table>") + kArchiveTestSave + "</table>" + kArchiveTestSave;
  JobTest::SetRendering(3, html);

  PellamReportHelper helper;
  // Between the two controllers stand an id that no device has and the storage system; both add no
  // entries and do not end the job.
  const auto entries = RunJob(helper, 3, "AC:ARC-S1,NO-SUCH-DEVICE," + storageSystem + ",AC:ARC-S3", false);
  EXPECT_EQ(EntryNames(entries),
            (std::vector<std::string>{"PellamReport.txt", "PellamReport.xml", "Slot1.txt", "Slot1.old",
                                      "Slot3.txt", "Slot3.old", "PellamReport.htm", "report.checksum"}));
  ASSERT_EQ(entries.size(), 8u);
  EXPECT_EQ(entries[0].second, "<kind 4>");
  EXPECT_EQ(entries[1].second, "<kind 2>");
  for (size_t i = 0; i < logs.size(); ++i) EXPECT_EQ(entries[2 + i].second, logs[i].second) << logs[i].first;
  EXPECT_EQ(entries[6].second, KORVCOMMON::MakePellamViewerPage(KORVCOMMON::GetReportViewerPage(), html));
  EXPECT_NE(entries[6].second.find("<table>in PellamReport.xml</table>in PellamReport.xml"),
            std::string::npos);
  EXPECT_EQ(entries[6].second.find("Save Report"), std::string::npos);
  std::string checksums;
  // The bound leaves out the last entry, the checksum itself, which has no line of its own.
  for (size_t i = 0; i + 1 < entries.size(); ++i) {
    checksums += ArchiveTestStd(
        KORVCOMMON::ChecksumLine(Text(entries[i].first), entries[i].second.data(), entries[i].second.size()));
  }
  EXPECT_EQ(entries[7].second, checksums);
  EXPECT_NE(checksums.find("Slot3.txt:00000000:00000001;\r\n"), std::string::npos);
  // The job's own text is the HTML report; the renderings reuse its tree.
  EXPECT_EQ(JobTest::ReportTextOf(helper), html);
  const auto calls = JobTest::Calls();
  ASSERT_EQ(calls.size(), 3u);
  // The first call collects the data, with a reporter for the progress. The two later ones render
  // from what it gathered, so the devices are read once per job.
  EXPECT_TRUE(calls[0].kind == 3 && calls[0].withReporter && !calls[0].reuse);
  EXPECT_TRUE(calls[1].kind == 4 && !calls[1].withReporter && calls[1].reuse);
  EXPECT_TRUE(calls[2].kind == 2 && !calls[2].withReporter && calls[2].reuse);
  EXPECT_EQ(calls[0].label, "Zavo Version");
  EXPECT_EQ(calls[0].version, "9.1");

  // Fetched twice: the same bytes.
  EXPECT_EQ(JobTest::ZipOf(helper), JobTest::ZipOf(helper));
}

TEST_F(ReportArchiveTest, SlotLogFilesAreFoundOnlyForControllersWithASlot) {
  const ArchiveTestVariable w6432("ProgramW6432", "/opt/programs");
  Common::string folder, txt, old;
  ASSERT_TRUE(KORVCOMMON::FindSlotLogFiles("AC:ARC-S3", folder, txt, old));
  EXPECT_EQ(ArchiveTestStd(folder), "/opt/programs/Velka/Pennwick/");
  EXPECT_EQ(ArchiveTestStd(txt), "Slot3.txt");
  EXPECT_EQ(ArchiveTestStd(old), "Slot3.old");
  EXPECT_FALSE(KORVCOMMON::FindSlotLogFiles(Text(storageSystem), folder, txt, old));
  EXPECT_FALSE(KORVCOMMON::FindSlotLogFiles("AC:ARC", folder, txt, old));

  // The folder from the first variable that is set.
  struct Row {
    std::optional<std::string> w6432, programFiles, systemDrive;
    const char* folder;
  };
  // The first row shows that a slash at the end of the value is not doubled, the third that the
  // system drive gets "Program Files" added, unlike the two program variables, and the last that
  // with none set the path starts at the root.
  const Row rows[] = {
      {"/a/", "/b", "/c", "/a/Velka/Pennwick/"},
      {std::nullopt, "/b", "/c", "/b/Velka/Pennwick/"},
      {std::nullopt, std::nullopt, "/c", "/c/Program Files/Velka/Pennwick/"},
      {std::nullopt, std::nullopt, std::nullopt, "/Velka/Pennwick/"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.folder);
    const ArchiveTestVariable a("ProgramW6432", row.w6432), b("ProgramFiles", row.programFiles),
        c("SystemDrive", row.systemDrive);
    EXPECT_EQ(ArchiveTestStd(KORVCOMMON::SlotLogFolder()), row.folder);
  }

  // A previous log without a current one is still archived.
  ZavoTest::TempDir programs;
  const ArchiveTestVariable variable("ProgramW6432", programs.Path());
  ASSERT_EQ(std::system(("mkdir -p '" + programs.Path() + "/Velka/Pennwick'").c_str()), 0);
  std::ofstream(programs.Path() + "/Velka/Pennwick/Slot1.old") << "old only";
  PellamReportHelper helper;
  const auto entries = RunJob(helper, 4, "AC:ARC-S1", false);
  EXPECT_EQ(EntryNames(entries),
            (std::vector<std::string>{"PellamReport.txt", "PellamReport.xml", "Slot1.old", "PellamReport.htm",
                                      "report.checksum"}));
}

TEST_F(ReportArchiveTest, WearArchiveHoldsTextPageAndJsonWithoutSlotLogs) {
  ZavoTest::TempDir programs;
  const ArchiveTestVariable variable("ProgramW6432", programs.Path());
  ASSERT_EQ(std::system(("mkdir -p '" + programs.Path() + "/Velka/Pennwick'").c_str()), 0);
  // The log lies where the file for slot 1 is looked for, so its absence from the entries below
  // comes from the kind and not from a missing file.
  std::ofstream(programs.Path() + "/Velka/Pennwick/Slot1.txt") << "log";

  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "report text kept" : "no report text");
    const JobTest::ScopedFakeGenerator again;
    PellamReportHelper helper;
    const auto entries = RunJob(helper, 6, "AC:ARC-S1", keep);
    EXPECT_EQ(EntryNames(entries),
              (std::vector<std::string>{"MarrowWearGaugeReport.txt", "MarrowWearGaugeReport.htm",
                                        "MarrowWearGaugeReport.json", "report.checksum"}));
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].second, "<kind 5>");
    EXPECT_EQ(entries[1].second, KORVCOMMON::GetWearReportPage());
    EXPECT_EQ(entries[2].second, "<kind 6>");
    EXPECT_EQ(std::count(entries[3].second.begin(), entries[3].second.end(), '\n'), 3);
    // Collected once, with progress: for the kept text, or for the wear text.
    const auto calls = JobTest::Calls();
    // With the text kept, kind 6 is rendered once for the helper and then both renderings are made
    // for the archive, three calls. Without it there are just those two, and the wear text does
    // the collecting.
    ASSERT_EQ(calls.size(), keep ? 3u : 2u);
    EXPECT_TRUE(calls[0].withReporter && !calls[0].reuse);
    EXPECT_EQ(calls[0].kind, keep ? 6 : 5);
    for (size_t i = 1; i < calls.size(); ++i) EXPECT_TRUE(!calls[i].withReporter && calls[i].reuse);
    EXPECT_EQ(JobTest::ReportTextOf(helper), keep ? "<kind 6>" : "");
  }
}

// The third argument of Start asks for the kept text to be packed into a zip, so ReportTextOf
// answers archive bytes here and not the report itself.
TEST_F(ReportArchiveTest, SingleEntryArchiveReplacesTheKeptReportText) {
  struct Row {
    int kind;
    const char* name;
  };
  // Kinds 1 and 2 share the XML name, 4 and 5 the text name. The value 9, which no other test here
  // uses, falls to the JSON name.
  const Row rows[] = {{1, "PellamReport.xml"},          {2, "PellamReport.xml"},
                      {3, "PellamReport.htm"},          {4, "PellamReport.txt"},
                      {5, "PellamReport.txt"},          {6, "MarrowWearGaugeReport.json"},
                      {9, "MarrowWearGaugeReport.json"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    PellamReportHelper helper;
    ASSERT_TRUE(helper.Start(row.kind, "AC:ARC-S1", true, "Zavo Version", "9.1", false, false, nullptr,
                             nullptr, true));
    const auto entries = ReadArchive(JobTest::ReportTextOf(helper));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first, row.name);
    EXPECT_EQ(entries[0].second, "<kind " + std::to_string(row.kind) + ">");
    // No full archive was asked for.
    EXPECT_EQ(JobTest::ZipOf(helper), "");
  }
  // Without a kept text the single entry is not made.
  PellamReportHelper helper;
  ASSERT_TRUE(
      helper.Start(6, "AC:ARC-S1", true, "Zavo Version", "9.1", false, false, nullptr, nullptr, false));
  EXPECT_EQ(JobTest::ReportTextOf(helper), "");
}

TEST_F(ReportArchiveTest, EntriesAreDatedWithTheReportsTime) {
  // The time falls on second 9 of its minute in zones that lie whole minutes from UTC, and the
  // entries must then show 8, so the rounding is really exercised.
  const int64_t reportTime = 1331046309;
  Platform::VirtualClock clock(reportTime);
  const Platform::ScopedClock scoped(clock);
  Platform::LocalTime local{};
  ASSERT_TRUE(Platform::ToLocalTime(reportTime, local));
  // Zip keeps seconds in steps of two.
  const std::string expected =
      ArchiveTestDate(local.year, local.month, local.day, local.hour, local.minute, local.second / 2 * 2);

  for (const int kind : {3, 6}) {
    SCOPED_TRACE(kind);
    PellamReportHelper helper;
    RunJob(helper, kind, "AC:ARC-S1", false);
    uint64_t directory = 0;
    const auto entries = ArchiveTestLayout(JobTest::ZipOf(helper), directory);
    ASSERT_FALSE(entries.empty());
    for (const ArchiveTestEntry& entry : entries) EXPECT_EQ(entry.date, expected) << entry.name;
  }
  // The one-entry archive too.
  PellamReportHelper helper;
  ASSERT_TRUE(
      helper.Start(4, "AC:ARC-S1", true, "ZAVO Version", "9.1", false, false, nullptr, nullptr, true));
  uint64_t directory = 0;
  const auto single = ArchiveTestLayout(JobTest::ReportTextOf(helper), directory);
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0].date, expected);
}

// An archive that cannot be written whole (its memory runs out; here a size
// limit stands for that) ends the job failed, whichever entry, or the
// directory, it fails at: no half archive and no report text are served,
// the progress says so, and the next job, with room, succeeds.
TEST_F(ReportArchiveTest, AnArchiveThatCannotBeWrittenWholeEndsTheJobFailed) {
  ZavoTest::TempDir programs;
  const ArchiveTestVariable variable("ProgramW6432", programs.Path());
  const std::string folder = programs.Path() + "/Velka/Pennwick/";
  ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
  std::ofstream(folder + "Slot1.txt", std::ios::binary) << std::string(5000, 'L');
  // Renderings that do not deflate to nothing, so that each entry's bytes
  // are written in several pieces.
  std::string noise;
  // The unsigned arithmetic wraps, so each run gives the same letters. A letter is taken from the
  // top byte of the state because the low bits of such a generator repeat after short periods.
  for (uint32_t state = 1; noise.size() < 300000;) {
    state = state * 1103515245u + 12345u;
    noise += static_cast<char>('a' + (state >> 24) % 26);
  }
  JobTest::SetRendering(4, noise);
  JobTest::SetRendering(2, noise.substr(1000));
  JobTest::SetRendering(3, noise.substr(2000));
  // A fixed time keeps the entry dates the same from job to job, so that the offsets measured in
  // the first archive also fit the archives of the later jobs.
  Platform::VirtualClock clock(1331046309);
  const Platform::ScopedClock scoped(clock);

  PellamReportHelper helper;
  const auto whole = RunJob(helper, 3, "AC:ARC-S1", true);
  uint64_t directory = 0;
  const std::vector<ArchiveTestEntry> layout = ArchiveTestLayout(JobTest::ZipOf(helper), directory);
  ASSERT_EQ(EntryNames(whole), (std::vector<std::string>{"PellamReport.txt", "PellamReport.xml", "Slot1.txt",
                                                         "PellamReport.htm", "report.checksum"}));
  std::vector<std::pair<std::string, uint64_t>> limits;
  // Half way into the deflated bytes, the entry's header and part of its data fit before the limit
  // strikes: data at 1000 with 600 bytes gives a limit of 1300.
  for (const ArchiveTestEntry& entry : layout)
    limits.emplace_back(entry.name, entry.dataOffset + entry.compressedSize / 2);
  limits.emplace_back("the directory", directory + 10);
  for (const auto& [where, limit] : limits) {
    SCOPED_TRACE("failing in " + where);
    const ArchiveTestLimit scopedLimit(limit);
    // One helper runs all the failing jobs and the good one after them, so no job may inherit an
    // earlier result.
    ASSERT_TRUE(
        helper.Start(3, "AC:ARC-S1", false, "ZAVO Version", "9.1", true, false, nullptr, nullptr, true));
    EXPECT_TRUE(helper.IsDone());
    EXPECT_EQ(JobTest::ProgressOf(helper),
              "isPellamReportDone=true;isPellamReportCancelled=false;isPellamReportWritten=false;"
              "isPellamReportFailed=true;");
    std::ostringstream zip;
    EXPECT_FALSE(helper.GetZipContents(zip));
    EXPECT_EQ(zip.str(), "");
    // The job was told to keep its text and had rendered it before the archive failed, yet the
    // text is withheld.
    EXPECT_TRUE(JobTest::ReportTextOf(helper).empty());
  }
  EXPECT_EQ(RunJob(helper, 3, "AC:ARC-S1", true), whole);
  // The failed flag is left out of the progress text after a good job; it is not given as false.
  EXPECT_EQ(JobTest::ProgressOf(helper),
            "isPellamReportDone=true;isPellamReportCancelled=false;isPellamReportWritten=false;");
}

// The archive is built from its renderings alone, without a job: what a
// rendering throws passes through, and nothing of the archive is left.
TEST(ReportArchive, BuiltFromItsRenderingsAloneAndDroppedWhenOneThrows) {
  KORVCOMMON::PellamReportText reportText;
  reportText.Write("<p>report</p>", 13);
  reportText.Finish();
  int throwAt = 0;
  // throwAt is captured by reference, so the loop below picks the kind that throws without a new
  // renderer. The starting 0 matches no kind asked for in the first run.
  const KORVCOMMON::PellamRenderer render = [&](KORVCOMMON::PellamReportKind kind, bool, bool,
                                                Common::OutputStream& out) {
    if (kind == throwAt) throw std::bad_alloc();
    const std::string text = "<kind " + std::to_string(kind) + ">";
    out.Write(text.data(), text.size());
  };
  // The viewer page is nothing but the placeholder, so the finished page entry is exactly the
  // report text.
  const KORVCOMMON::PellamBuiltInPages pages{"<!.DiagHtmlOutput>", "wear page"};
  const auto archive =
      KORVCOMMON::BuildPellamArchive(KORVCOMMON::kReportHtml, "", reportText, true, render, pages, 0);
  ASSERT_NE(archive, nullptr);
  std::string bytes;
  archive->GetContents(bytes);
  const auto entries = ReadArchive(bytes);
  EXPECT_EQ(EntryNames(entries), (std::vector<std::string>{"PellamReport.txt", "PellamReport.xml",
                                                           "PellamReport.htm", "report.checksum"}));
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[2].second, "<p>report</p>");

  // These are the renderings for the first and second entries, so the throw comes once at the
  // start and once with an entry already made.
  for (const int kind : {KORVCOMMON::kReportText, KORVCOMMON::kReportXml}) {
    SCOPED_TRACE(kind);
    throwAt = kind;
    EXPECT_THROW(
        KORVCOMMON::BuildPellamArchive(KORVCOMMON::kReportHtml, "", reportText, true, render, pages, 0),
        std::bad_alloc);
  }
}

}  // namespace
