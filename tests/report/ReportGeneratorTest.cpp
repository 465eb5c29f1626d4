// The report generator over the simulated default estate: header rows, kinds
// and roots, the order of sections, what each kind reads, cancellation,
// rendering a kept tree again, selection by exact id and the engine lock;
// the device order and id selection over devices built in code.

#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <cctype>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/StringMapper.h"
#include "common/TextUtil.h"
#include "core/DeviceLock.h"
#include "core/EngineLock.h"
#include "discovery/DeviceTree.h"
#include "report/ReportDeviceNames.h"
#include "report/ReportGenerator.h"
#include "report/ReportJob.h"
#include "report/ReportPredicate.h"
#include "selksim/CallLog.h"
#include "selksim/Control.h"
#include "strings/LanguageRegistry.h"
#include "tests/report/support/ReportEstate.h"
#include "tests/report/support/WalkFixtures.h"

using namespace ReportEstate;
using KORVCOMMON::CPellamGen;

namespace {

// Attributes given as "" are left out.
DevicePtr ReportGeneratorTestMake(const std::vector<std::pair<const char*, std::string>>& attributes) {
  WalkTest::FixtureDevice* device = new WalkTest::FixtureDevice("", "");
  DevicePtr held(device);
  held->RemoveAttribute("ATTR_NAME_TYPE");
  held->RemoveAttribute("ATTR_NAME_UNIQUE_ID");
  for (const auto& [name, value] : attributes) {
    if (!value.empty()) device->Set(name, value.c_str());
  }
  return held;
}

// The "id" of every <Device> element, in document order. Scanned by hand:
// std::regex over a report of megabytes took most of this test's time.
std::vector<std::string> ReportGeneratorTestSectionIds(const std::string& xml) {
  std::vector<std::string> ids;
  for (size_t at = xml.find("<Device "); at != std::string::npos; at = xml.find("<Device ", at + 1)) {
    const std::string tag = xml.substr(at, xml.find('>', at) - at);
    // The last "id" attribute of the tag, as a word of its own.
    for (size_t id = tag.rfind("id=\""); id != std::string::npos; id = id ? tag.rfind("id=\"", id - 1) : std::string::npos) {
      if (std::isalnum(static_cast<unsigned char>(tag[id - 1])) || tag[id - 1] == '_') continue;
      ids.push_back(tag.substr(id + 4, tag.find('"', id + 4) - id - 4));
      break;
    }
  }
  return ids;
}

// The (id, value) pairs of the root's header rows.
std::vector<std::pair<std::string, std::string>> ReportGeneratorTestHeaderRows(const std::string& xml) {
  static const std::string head = "\n   <MetaProperty id=\"";
  std::vector<std::pair<std::string, std::string>> rows;
  for (size_t at = xml.find(head); at != std::string::npos; at = xml.find(head, at + 1)) {
    const size_t id = at + head.size();
    const size_t idEnd = xml.find('"', id);
    if (idEnd == std::string::npos || xml.compare(idEnd, 9, "\" value=\"") != 0) continue;
    const size_t value = idEnd + 9;
    const size_t valueEnd = xml.find('"', value);
    if (valueEnd == std::string::npos || xml.compare(valueEnd, 3, "\"/>") != 0) continue;
    rows.push_back({xml.substr(id, idEnd - id), xml.substr(value, valueEnd - value)});
  }
  return rows;
}

bool ReportGeneratorTestContains(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The element of the section of the id, up to and including its own tag.
std::string ReportGeneratorTestSectionTag(const std::string& xml, const std::string& id) {
  const size_t at = xml.find("id=\"" + id + "\"");
  if (at == std::string::npos) return "";
  const size_t start = xml.rfind("<Device ", at);
  return xml.substr(start, xml.find('>', at) - start + 1);
}

const char kReportGeneratorTestController[] = "AC:PWTLK0BRH6V0QK";
const char kReportGeneratorTestSystem[] = "SS:KSX2000A7731";

TEST(ReportGenerator, HeaderRowsFirstThenSectionsAndKindsOneAndTwoAgree) {
  const std::string xml = Generate(KORVCOMMON::kReportXml, false);
  ASSERT_EQ(0u, xml.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PellamReport>")) << xml.substr(0, 200);
  const auto rows = ReportGeneratorTestHeaderRows(xml);
  ASSERT_EQ(4u, rows.size());
  EXPECT_EQ(std::make_pair(std::string("Zavo Version"), std::string("9.9.9")), rows[0]);
  EXPECT_EQ(std::make_pair(std::string("Diagnostic Module Version"), std::string("6.2.25.0")), rows[1]);
  EXPECT_EQ("SELK Version", rows[2].first);
  EXPECT_EQ("Selk 9.40.2", rows[2].second);
  EXPECT_EQ("Time Generated", rows[3].first);
  EXPECT_FALSE(rows[3].second.empty());
  // The rows precede the first section.
  EXPECT_LT(xml.find("Time Generated"), xml.find("<Device "));

  EXPECT_EQ(xml, Generate(KORVCOMMON::kReportXmlCompact, true));
  EXPECT_EQ(xml, Generate(7, true));
  EXPECT_EQ(xml, Generate(0, true));
  EXPECT_EQ(0u, Generate(KORVCOMMON::kReportText, true).find("Zavo Version"));
}

TEST(ReportGenerator, RootNamesPerKindWithTheSameHeaderRows) {
  struct {
    KORVCOMMON::PellamReportKind kind;
    const char* root;
  } const cases[] = {{KORVCOMMON::kReportWearText, "MarrowWearGaugeReport"},
                     {KORVCOMMON::kReportWearJson, "MarrowWearGaugeReport"},
                     {KORVCOMMON::kReportHtml, "PellamReport"},
                     {9, "PellamReport"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // An id list that selects nothing keeps the build short.
    Generate(c.kind, false, "NONE");
    const std::string xml = Generate(KORVCOMMON::kReportXml, true);
    EXPECT_NE(std::string::npos, xml.find(std::string("\n<") + c.root + ">")) << xml.substr(0, 200);
    const auto rows = ReportGeneratorTestHeaderRows(xml);
    ASSERT_EQ(4u, rows.size());
    EXPECT_EQ("Zavo Version", rows[0].first);
    EXPECT_EQ("Time Generated", rows[3].first);
    EXPECT_TRUE(ReportGeneratorTestSectionIds(xml).empty());
  }
}

TEST(ReportGenerator, ThreeHeaderRowsWithoutTheLibraryVersion) {
  const DevicePtr root = Snapshot();
  const Common::string version = root->GetValueString("ATTR_NAME_SELK_VERSION");
  root->RemoveAttribute("ATTR_NAME_SELK_VERSION");
  const std::string xml = Generate(KORVCOMMON::kReportXml, false, "NONE");
  root->SetAttribute(Core::Attribute("ATTR_NAME_SELK_VERSION", version));
  const auto rows = ReportGeneratorTestHeaderRows(xml);
  ASSERT_EQ(3u, rows.size());
  EXPECT_EQ("Zavo Version", rows[0].first);
  EXPECT_EQ("Diagnostic Module Version", rows[1].first);
  EXPECT_EQ("Time Generated", rows[2].first);
}

TEST(ReportGenerator, SectionsNestInReportOrderAndSkipTheHostSide) {
  const std::string xml = Generate(KORVCOMMON::kReportXml, false);
  const std::vector<std::string> ids = ReportGeneratorTestSectionIds(xml);
  const std::string c = std::string(kReportGeneratorTestController) + ",";
  const std::string s = std::string(kReportGeneratorTestSystem) + ",";
  // Below the controller the arrays first, then by port, box and bay; below
  // the storage system the child order. Host bus adapters and initiators
  // have no section, and nothing below them is read.
  const std::vector<std::string> expected = {"NONTSC:070000",
                                             "NONTSPD:5000C50012345671",
                                             kReportGeneratorTestController,
                                             c + "A:0",
                                             c + "LD:0",
                                             c + "LD:1",
                                             c + "A:1",
                                             c + "LD:2",
                                             c + "SE:5SIM0Q7Y1A00",
                                             c + "S:13",
                                             c + "E:14",
                                             c + "DC:001I",
                                             c + "PD:0",
                                             c + "PD:1",
                                             c + "PD:2",
                                             c + "PD:3",
                                             c + "PD:4",
                                             c + "PD:5",
                                             c + "PD:6",
                                             c + "PD:7",
                                             c + "PD:8",
                                             c + "PD:9",
                                             c + "PD:10",
                                             c + "PD:11",
                                             c + "TD:12",
                                             kReportGeneratorTestSystem,
                                             s + "SE:5SIMKSX200100",
                                             s + "S:6",
                                             s + "DC:001E",
                                             s + "PD:0",
                                             s + "PD:1",
                                             s + "PD:2",
                                             s + "PD:3",
                                             s + "PD:4",
                                             s + "PD:5",
                                             "AC:KCTLA7731001",
                                             "AC:KCTLA7731002",
                                             s + "A:0",
                                             s + "LD:0",
                                             s + "LD:1"};
  EXPECT_EQ(expected, ids);
  // Sections nest as the devices do: a drive's section is inside its cage's.
  EXPECT_LT(xml.find("id=\"" + c + "DC:001I\""), xml.find("id=\"" + c + "PD:0\""));
  EXPECT_EQ(std::string::npos, xml.find("id=\"" + c + "PD:0\"/>"));
  // Every section has its errors node.
  const size_t section = xml.find("id=\"" + c + "LD:0\"");
  EXPECT_NE(std::string::npos, xml.find("<Errors", section));
}

TEST(ReportGenerator, WearKindsReadControllersAndSolidStateDrivesOnly) {
  Generate(KORVCOMMON::kReportWearJson, false);
  const std::string xml = Generate(KORVCOMMON::kReportXml, true);
  const std::vector<std::string> ids = ReportGeneratorTestSectionIds(xml);
  const std::string c = std::string(kReportGeneratorTestController) + ",";
  // Solid-state drives: full sections with their structures.
  for (const char* ssd : {"PD:6", "PD:9"}) {
    SCOPED_TRACE(ssd);
    const std::string tag = ReportGeneratorTestSectionTag(xml, c + ssd);
    ASSERT_FALSE(tag.empty());
    EXPECT_EQ('>', tag.back());
    EXPECT_NE('/', tag[tag.size() - 2]);
    EXPECT_NE(std::string::npos, xml.find("MetaStructure", xml.find(tag)));
  }
  // Rotating drives, arrays, logical drives, enclosure processors and tape
  // drives: no section.
  for (const std::string& none :
       {c + "PD:0", c + "PD:11", c + "A:0", c + "LD:0", c + "S:13", c + "E:14", c + "TD:12"}) {
    EXPECT_FALSE(ReportGeneratorTestContains(ids, none)) << none;
  }
  // Drive cages and storage enclosures: placeholders with the type, id and
  // name, but no errors node and no read.
  for (const std::string& placeholder : {c + "DC:001I", c + "SE:5SIM0Q7Y1A00"}) {
    SCOPED_TRACE(placeholder);
    const std::string tag = ReportGeneratorTestSectionTag(xml, placeholder);
    ASSERT_FALSE(tag.empty());
    EXPECT_NE(std::string::npos, tag.find("deviceType=\""));
    EXPECT_NE(std::string::npos, tag.find("marketingName=\""));
    const size_t after = xml.find(tag) + tag.size();
    EXPECT_EQ(xml.find("<Errors", after), xml.find("<Errors", xml.find("<Device ", after)))
        << "the placeholder has an errors node of its own";
  }
  EXPECT_TRUE(ReportGeneratorTestContains(ids, kReportGeneratorTestController));
  EXPECT_TRUE(ReportGeneratorTestContains(ids, "NONTSC:070000"));

  const std::string json = Generate(KORVCOMMON::kReportWearJson, true);
  const nlohmann::json parsed = nlohmann::json::parse(json);
  EXPECT_TRUE(parsed.contains("MarrowWearGaugeReport"));
}

TEST(ReportGenerator, RenderingAKeptTreeSendsNoCommand) {
  const std::string first = Generate(KORVCOMMON::kReportXml, false);
  SelkSim::Control::ClearCallLog();
  RecordingReporter reporter;
  const std::string again = Generate(KORVCOMMON::kReportXml, true, "", &reporter);
  EXPECT_TRUE(SelkSim::Control::CallLog().empty()) << SelkSim::Control::CallLog().size() << " library calls";
  EXPECT_EQ(first, again);
  ASSERT_FALSE(reporter.calls.empty());
  EXPECT_GT(reporter.calls.back().total, 0);
  EXPECT_EQ(reporter.calls.back().total, reporter.calls.back().processed);

  SelkSim::Control::ClearCallLog();
  const std::string text = Generate(KORVCOMMON::kReportText, true);
  EXPECT_TRUE(SelkSim::Control::CallLog().empty());
  EXPECT_NE(std::string::npos, text.find("Tessar N850 in slot 3"));
}

// Cancels at the progress report that names the device, and from then on.
class ReportGeneratorTestCanceller : public RecordingReporter {
 public:
  explicit ReportGeneratorTestCanceller(std::string device) : m_device(std::move(device)) {}
  bool UpdateProgress(int32_t numTopLevelDevices, int32_t numControllerDevicesProcessed,
                      int32_t numControllerDevicesTotal, const Common::string& currentTopLevelDevice,
                      int32_t numDevicesProcessed, int32_t numDevicesTotal,
                      const Common::string& currentDevice, const Common::string& currentTopLevelDeviceId,
                      const Common::string& currentDeviceId) override {
    RecordingReporter::UpdateProgress(
        numTopLevelDevices, numControllerDevicesProcessed, numControllerDevicesTotal, currentTopLevelDevice,
        numDevicesProcessed, numDevicesTotal, currentDevice, currentTopLevelDeviceId, currentDeviceId);
    if (m_device == currentDevice.CStr() && cancelledAt == 0) cancelledAt = calls.size();
    return cancelledAt == 0;
  }
  size_t cancelledAt = 0;

 private:
  std::string m_device;
};

// The catalogue of one language, as the web front end maps it.
class ReportGeneratorTestCatalogue : public KORVCOMMON::StringMapper {
 public:
  explicit ReportGeneratorTestCatalogue(const char* code) : m_language(*FindLanguageTables(code)) {}
  Common::string MapString(const Common::string& key) override {
    for (int table = 1; table <= 4; ++table) {
      if (const StringEntry* row = FindStringEntry(LanguageTable(m_language, table), key.CStr()))
        return row->text;
    }
    return key;
  }

 private:
  const LanguageTables& m_language;
};

// While a controller's configuration data are read, the progress names the
// step in the language of the page that asks.
TEST(ReportGenerator, TheProgressOfAConfigurationReadSpeaksThePagesLanguage) {
  RecordingReporter reporter;
  Generate(KORVCOMMON::kReportXml, false, "", &reporter);
  std::string controller;
  std::string reading;
  for (size_t i = 1; i < reporter.calls.size() && reading.empty(); ++i) {
    const std::string& before = reporter.calls[i - 1].device;
    const std::string& now = reporter.calls[i].device;
    if (!before.empty() && now.size() > before.size() && now.compare(0, before.size(), before) == 0) {
      controller = before;
      reading = now;
    }
  }
  ASSERT_FALSE(reading.empty()) << "no configuration read was reported";

  KORVCOMMON::PellamReportHelper helper;
  helper.UpdateProgress(1, 1, 2, Common::string(controller.c_str()), 3, 9, Common::string(reading.c_str()),
                        Common::string(), Common::string());
  for (const char* code : {"en", "de", "ja"}) {
    SCOPED_TRACE(code);
    ReportGeneratorTestCatalogue catalogue(code);
    const Common::string shown =
        catalogue.MapStringWithArguments("STR_DIAG_GETTING_RIS_DATA", Common::string(controller.c_str()));
    ASSERT_NE(std::string(shown.CStr()), "STR_DIAG_GETTING_RIS_DATA");
    const Common::ScriptCharset charset =
        std::string(code) == "ja" ? Common::ScriptCharset::kShiftJis : Common::ScriptCharset::kSingleByte;
    std::ostringstream out;
    helper.GetProgressText(out, charset, &catalogue);
    const std::string expected =
        "currentDevice=\"" + Common::EscapeForJavaScript(std::string(shown.CStr()), charset) + "\";";
    EXPECT_NE(out.str().find(expected), std::string::npos) << out.str();
  }
}

// The progress names its devices as the page's tree does: the generator
// gives each one's unique id beside its report name, and the reader names
// it in the page's language, the configuration step in the page's words
// around that name. A device the reader cannot name keeps its report name.
TEST(ReportGenerator, TheProgressNamesItsDevicesAsThePagesTreeDoes) {
  RecordingReporter reporter;
  Generate(KORVCOMMON::kReportXml, false, "", &reporter);
  const std::string suffix = KORVCOMMON::kReadingConfigurationSuffix;
  const Progress* reading = nullptr;
  for (const Progress& call : reporter.calls) {
    EXPECT_EQ(call.device.empty(), call.deviceId.empty()) << call.device << " / " << call.deviceId;
    EXPECT_EQ(call.topLevelName.empty(), call.topLevelId.empty()) << call.topLevelName;
    if (reading == nullptr && call.device.size() > suffix.size() &&
        call.device.compare(call.device.size() - suffix.size(), suffix.size(), suffix) == 0)
      reading = &call;
  }
  ASSERT_NE(reading, nullptr) << "no configuration read was reported";
  {
    // Each id is the device the name is of.
    Core::EngineLock lock;
    DevicePtr named;
    for (const DevicePtr& device : Descendants(GetDeviceTreeSnapshot()))
      if (Id(device) == reading->deviceId) named = device;
    ASSERT_NE(named.Get(), nullptr) << reading->deviceId;
    EXPECT_EQ(std::string(KORVCOMMON::GetReportDeviceName(named).CStr()) + suffix, reading->device);
  }

  KORVCOMMON::PellamReportHelper helper;
  helper.UpdateProgress(1, 1, 2, Common::string(reading->topLevelName.c_str()), 3, 9,
                        Common::string(reading->device.c_str()), Common::string(reading->topLevelId.c_str()),
                        Common::string(reading->deviceId.c_str()));
  ReportGeneratorTestCatalogue german("de");
  const auto progress = [&](const KORVCOMMON::ProgressDeviceNamer& namer) {
    std::ostringstream out;
    helper.GetProgressText(out, Common::ScriptCharset::kSingleByte, &german, namer);
    return out.str();
  };
  const std::string named = progress([](const std::string& id) { return "Ger\xE4t \"" + id + "\""; });
  const std::string step =
      german
          .MapStringWithArguments("STR_DIAG_GETTING_RIS_DATA",
                                  Common::string(("Ger\xE4t \"" + reading->deviceId + "\"").c_str()))
          .CStr();
  EXPECT_NE(named.find("currentDevice=\"" +
                       Common::EscapeForJavaScript(step, Common::ScriptCharset::kSingleByte) + "\";"),
            std::string::npos)
      << named;
  EXPECT_NE(named.find("currentTopLevelDevice=\"Ger\xE4t \\\"" + reading->topLevelId + "\\\"\";"),
            std::string::npos)
      << named;
  const std::string unnamed = progress([](const std::string&) { return std::string(); });
  EXPECT_NE(unnamed.find("currentTopLevelDevice=\"" + reading->topLevelName + "\";"), std::string::npos)
      << unnamed;
  const std::string english = reading->device.substr(0, reading->device.size() - suffix.size());
  EXPECT_NE(unnamed.find(std::string(
                german.MapStringWithArguments("STR_DIAG_GETTING_RIS_DATA", Common::string(english.c_str()))
                    .CStr())),
            std::string::npos)
      << unnamed;
}

// A physical drive is named and sized in the report as it is sold (its
// name, its total blocks and the drive status's block count); its other
// sizes (the space it reserves for the configuration) keep binary units.
TEST(ReportGenerator, ADriveIsNamedAndSizedAsItIsSold) {
  const std::string xml = Generate(KORVCOMMON::kReportXml, false);
  const std::string drive = ReportGeneratorTestSectionTag(xml, std::string(kReportGeneratorTestController) + ",PD:0");
  EXPECT_NE(drive.find("marketingName=\"Physical Drive (900.1 GB SAS) "), std::string::npos) << drive;
  const std::string twoTB = ReportGeneratorTestSectionTag(xml, std::string(kReportGeneratorTestController) + ",PD:11");
  EXPECT_NE(twoTB.find("marketingName=\"Physical Drive (2 TB SATA) "), std::string::npos) << twoTB;
  const size_t section = xml.find(drive);
  const size_t next = xml.find("<Device ", section + drive.size());
  const std::string body = xml.substr(section, next - section);
  EXPECT_NE(body.find("\"900.1 GB\""), std::string::npos) << "the drive's size as sold";
  EXPECT_EQ(body.find("GiB"), std::string::npos) << "no binary size of the drive itself";
  EXPECT_NE(body.find(" MiB\""), std::string::npos) << body.substr(0, 6000);
}

TEST(ReportGenerator, CancellationStopsTheCollectionAndKeepsWhatWasCollected) {
  const std::string drive = "Physical Drive (900.1 GB SAS) 1:1";
  ReportGeneratorTestCanceller reporter(drive);
  const std::string xml = Generate(KORVCOMMON::kReportXml, false, "", &reporter);
  ASSERT_GT(reporter.cancelledAt, 0u) << "the drive was never reported";
  const std::vector<std::string> ids = ReportGeneratorTestSectionIds(xml);
  const std::string c = std::string(kReportGeneratorTestController) + ",";
  EXPECT_TRUE(ReportGeneratorTestContains(ids, c + "DC:001I"));
  EXPECT_FALSE(ReportGeneratorTestContains(ids, c + "PD:0"));
  EXPECT_FALSE(ReportGeneratorTestContains(ids, c + "TD:12"));
  EXPECT_FALSE(ReportGeneratorTestContains(ids, kReportGeneratorTestSystem));
  // No device is taken up after the cancel.
  for (size_t i = reporter.cancelledAt; i < reporter.calls.size(); ++i) {
    EXPECT_EQ(drive, reporter.calls[i].device) << "call " << i;
  }

  // A reporter that cancels at once leaves the header rows only.
  RecordingReporter refusing(1);
  const std::string empty = Generate(KORVCOMMON::kReportXml, false, "", &refusing);
  EXPECT_TRUE(ReportGeneratorTestSectionIds(empty).empty());
  EXPECT_EQ(4u, ReportGeneratorTestHeaderRows(empty).size());
}

TEST(ReportGenerator, ProgressCountsTopLevelDevicesAndEndsComplete) {
  RecordingReporter reporter;
  Generate(KORVCOMMON::kReportHtml, false, "", &reporter);
  ASSERT_GT(reporter.calls.size(), 2u);
  const Progress& first = reporter.calls.front();
  EXPECT_EQ(0, first.topLevel);
  EXPECT_EQ(0, first.total);
  EXPECT_TRUE(first.device.empty());
  const Progress& last = reporter.calls.back();
  // The local controller and the storage system, each once whatever the
  // number of passes of the re-enumeration.
  EXPECT_EQ(2, last.topLevel);
  CPellamGen generator("", "");
  EXPECT_EQ(generator.CountReportDevices(Snapshot(), Common::string()), last.total);
  EXPECT_EQ(last.total, last.processed);
  int previous = 0;
  for (const Progress& call : reporter.calls) {
    EXPECT_GE(call.processed, previous);
    EXPECT_LE(call.processed, call.total);
    previous = call.processed;
  }
  EXPECT_EQ(40, last.total) << "the sections of the default estate";
}

// A device below the snapshot's root that counts how often its children are
// listed. No discovery finds it, and none drops it: it is not
// rediscoverable.
class ReportGeneratorTestProbe : public WalkTest::FixtureDevice {
 public:
  explicit ReportGeneratorTestProbe(const std::string& id) : FixtureDevice(id, "") {}
  Core::DeviceList::iterator ChildrenBegin() override {
    ++listings;
    return FixtureDevice::ChildrenBegin();
  }
  bool IsRediscoverable() const override { return false; }
  int listings = 0;
};

// The report's devices at or below the device, as a report over the ids
// walks them: with ids, only the root's children that they name; nothing
// at or below a host bus adapter or an initiator.
int ReportGeneratorTestReferenceCount(const DevicePtr& device, const std::string& ids) {
  const std::string type = Type(device);
  if (type == "ATTR_VALUE_TYPE_HBA" || type == "ATTR_VALUE_TYPE_INITIATOR") return 0;
  const DevicePtr parent = device->GetParent();
  const bool topLevel = parent.Get() != nullptr && Type(parent) == "ATTR_VALUE_TYPE_MOD_ROOT";
  if (!ids.empty() && topLevel && ("," + ids + ",").find("," + Id(device) + ",") == std::string::npos) return 0;
  int count = KORVCOMMON::IsReportDeviceType(type.c_str()) ? 1 : 0;
  std::vector<DevicePtr> children;
  {
    Core::DeviceLock lock(*device);
    for (auto it = device->ChildrenBegin(); it != device->ChildrenEnd(); ++it) children.push_back(*it);
  }
  for (const DevicePtr& child : children) count += ReportGeneratorTestReferenceCount(child, ids);
  return count;
}

const char* const kReportGeneratorTestSelections[] = {"", kReportGeneratorTestController,
                                                      "AC:PWTLK0BRH6V0QK,SS:KSX2000A7731,NONTSC:070000"};

// The progress figure follows the tree without walking it for each report
// of progress: a report that reports its progress lists a device's children
// as often as one that does not.
TEST(ReportGenerator, ProgressReportsDoNotWalkTheTree) {
  const DevicePtr root = Snapshot();
  ReportGeneratorTestProbe* probe = new ReportGeneratorTestProbe("PROBE:1");
  const DevicePtr held(probe);
  {
    Core::EngineLock lock;
    root->AddDevice(held);
    for (int i = 0; i < 8; ++i)
      held->AddDevice(DevicePtr(new ReportGeneratorTestProbe("PROBE:1." + std::to_string(i))));
  }
  for (const char* ids : kReportGeneratorTestSelections) {
    SCOPED_TRACE(ids);
    probe->listings = 0;
    Generate(KORVCOMMON::kReportXml, false, ids);
    const int quiet = probe->listings;
    probe->listings = 0;
    RecordingReporter reporter;
    Generate(KORVCOMMON::kReportXml, false, ids, &reporter);
    EXPECT_GT(reporter.calls.size(), 50u);
    EXPECT_EQ(quiet, probe->listings);
  }
  Core::EngineLock lock;
  root->RemoveDevice(held);
}

// Adds a drive below the controller at the first report of the
// re-enumeration, which the controller's discovery then drops again, and
// notes the report's devices as they are at each report.
class ReportGeneratorTestChanger : public RecordingReporter {
 public:
  explicit ReportGeneratorTestChanger(std::string ids) : m_ids(std::move(ids)) {}
  bool UpdateProgress(int32_t numTopLevelDevices, int32_t numControllerDevicesProcessed,
                      int32_t numControllerDevicesTotal, const Common::string& currentTopLevelDevice,
                      int32_t numDevicesProcessed, int32_t numDevicesTotal,
                      const Common::string& currentDevice, const Common::string& currentTopLevelDeviceId,
                      const Common::string& currentDeviceId) override {
    RecordingReporter::UpdateProgress(
        numTopLevelDevices, numControllerDevicesProcessed, numControllerDevicesTotal, currentTopLevelDevice,
        numDevicesProcessed, numDevicesTotal, currentDevice, currentTopLevelDeviceId, currentDeviceId);
    const DevicePtr root = Snapshot();
    expected.push_back(ReportGeneratorTestReferenceCount(root, m_ids));
    if (!added && numDevicesTotal > 0) {
      added = true;
      const DevicePtr controller = ChildrenOfType(root, "ARRAY_CONTROLLER").at(0);
      WalkTest::AddFixtureDrive(controller, "PD:PROBE", 99);
    }
    return true;
  }
  std::vector<int> expected;
  bool added = false;

 private:
  std::string m_ids;
};

TEST(ReportGenerator, ProgressFollowsTheTreeAsTheReportChangesIt) {
  const DevicePtr root = Snapshot();
  for (const char* ids : kReportGeneratorTestSelections) {
    SCOPED_TRACE(ids);
    const int before = ReportGeneratorTestReferenceCount(root, ids);
    ReportGeneratorTestChanger changer(ids);
    Generate(KORVCOMMON::kReportXml, false, ids, &changer);
    ASSERT_TRUE(changer.added);
    ASSERT_EQ(changer.calls.size(), changer.expected.size());
    bool grew = false;
    for (size_t i = 0; i < changer.calls.size(); ++i) {
      // Before the re-enumeration's first report, nothing is counted yet.
      if (changer.calls[i].total == 0) continue;
      EXPECT_EQ(changer.expected[i], changer.calls[i].total) << "report " << i;
      grew = grew || changer.calls[i].total == before + 1;
    }
    EXPECT_TRUE(grew) << "the drive added was never counted";
    EXPECT_EQ(before, changer.calls.back().total) << "the drive was dropped";
  }
}

// A drive that stays where a test put it: no discovery drops it.
class ReportGeneratorTestKeptDrive : public WalkTest::FixtureDevice {
 public:
  explicit ReportGeneratorTestKeptDrive(const std::string& id) : FixtureDevice(id, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE") {}
  bool IsRediscoverable() const override { return false; }
};

// The progress ends at its total whatever the ids choose: what the ids do
// not name (another maker's controller among them) and what lies below a
// host bus adapter, which the report never reads, count for nothing.
TEST(ReportGenerator, AReportOfSomeDevicesEndsAtItsTotal) {
  const DevicePtr root = Snapshot();
  const std::vector<DevicePtr> adapters = ChildrenOfType(root, "HBA");
  ASSERT_FALSE(adapters.empty());
  const DevicePtr behind(new ReportGeneratorTestKeptDrive("PD:BEHIND"));
  {
    Core::EngineLock lock;
    adapters[0]->AddDevice(behind);
  }
  const std::string c = kReportGeneratorTestController;
  const std::string s = kReportGeneratorTestSystem;
  const struct {
    std::string ids;
    size_t sections;
  } cases[] = {
      {"", 40}, {c, 23}, {s, 15}, {"NONTSC:070000", 2}, {c + "," + s, 38}, {s + ",NONTSC:070000", 17},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.ids);
    RecordingReporter reporter;
    const std::string xml = Generate(KORVCOMMON::kReportXml, false, row.ids, &reporter);
    ASSERT_FALSE(reporter.calls.empty());
    const Progress& last = reporter.calls.back();
    EXPECT_EQ(last.processed, last.total);
    EXPECT_EQ(ReportGeneratorTestSectionIds(xml).size(), row.sections);
    EXPECT_EQ(static_cast<int>(row.sections), last.total);
    CPellamGen generator("", "");
    EXPECT_EQ(generator.CountReportDevices(root, Common::string(row.ids.c_str())), last.total);
  }
  Core::EngineLock lock;
  adapters[0]->RemoveDevice(behind);
}

TEST(ReportGenerator, IdsSelectWholeTopLevelDevicesOnly) {
  const std::string systemOnly = Generate(KORVCOMMON::kReportXml, false, kReportGeneratorTestSystem);
  std::vector<std::string> ids = ReportGeneratorTestSectionIds(systemOnly);
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(kReportGeneratorTestSystem, ids.front());
  EXPECT_FALSE(ReportGeneratorTestContains(ids, kReportGeneratorTestController));
  EXPECT_FALSE(ReportGeneratorTestContains(ids, "NONTSC:070000"));

  const std::string both =
      Generate(KORVCOMMON::kReportXml, false,
               std::string(kReportGeneratorTestController) + "," + kReportGeneratorTestSystem);
  ids = ReportGeneratorTestSectionIds(both);
  EXPECT_TRUE(ReportGeneratorTestContains(ids, kReportGeneratorTestController));
  EXPECT_TRUE(ReportGeneratorTestContains(ids, kReportGeneratorTestSystem));

  // A part of an id, or a list that holds an id only inside a longer one,
  // selects nothing.
  for (const std::string& list :
       {std::string("SS:KSX2000"), std::string("SS:KSX2000A7731X"), std::string("XAC:PWTLK0BRH6V0QK")}) {
    SCOPED_TRACE(list);
    CPellamGen generator("", "");
    EXPECT_EQ(generator.CountReportDevices(Snapshot(), Common::string("NONE")),
              generator.CountReportDevices(Snapshot(), Common::string(list.c_str())));
  }
  EXPECT_TRUE(ReportGeneratorTestSectionIds(Generate(KORVCOMMON::kReportXml, false, "SS:KSX2000")).empty());
}

TEST(ReportGenerator, SelectionByIdMatchesWholeEntries) {
  const DevicePtr one = ReportGeneratorTestMake({{"ATTR_NAME_UNIQUE_ID", "AC:1"}});
  const DevicePtr twelve = ReportGeneratorTestMake({{"ATTR_NAME_UNIQUE_ID", "AC:12"}});
  const DevicePtr none = ReportGeneratorTestMake({});
  struct {
    const char* list;
    bool one, twelve, none;
  } const cases[] = {
      {"", true, true, true},
      {"AC:12", false, true, false},
      {"AC:1", true, false, false},
      {"AC:1,AC:12", true, true, false},
      {"X,AC:12,Y", false, true, false},
      {"AC:", false, false, false},
      {"C:1", false, false, false},
      {" AC:1", false, false, false},
      {"AC:1,", true, false, false},
      {",", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(c.one, KORVCOMMON::IsSelectedById(one, c.list));
    EXPECT_EQ(c.twelve, KORVCOMMON::IsSelectedById(twelve, c.list));
    EXPECT_EQ(c.none, KORVCOMMON::IsSelectedById(none, c.list));
  }
}

TEST(ReportGenerator, DeviceOrderByPortBoxAndBay) {
  struct Side {
    std::string port, box = "", bay = "";
  };
  struct {
    Side a, b;
    bool inOrder;
  } const cases[] = {
      // Ports of two characters.
      {{"1I"}, {"2E"}, true},
      {{"2E"}, {"1I"}, false},
      {{"1I"}, {"2I"}, true},
      {{"2I"}, {"1I"}, false},
      {{"1I"}, {"1E"}, true},
      {{"11"}, {"12"}, true},
      {{"12"}, {"11"}, false},
      {{"11"}, {"1I"}, false},
      {{"1I"}, {"11"}, true},
      // Other lengths: by length, then bytes.
      {{"3"}, {"1I"}, true},
      {{"1I"}, {"3"}, false},
      {{"B"}, {"A"}, false},
      {{"A"}, {"B"}, true},
      // A missing port keeps the order.
      {{""}, {"1I"}, true},
      {{"1I"}, {""}, true},
      // Boxes by number, bays by number; equal bays swap.
      {{"1I", "2"}, {"1I", "10"}, true},
      {{"1I", "10"}, {"1I", "2"}, false},
      {{"1I", ""}, {"1I", "2"}, true},
      {{"1I", "1", "3"}, {"1I", "1", "12"}, true},
      {{"1I", "1", "12"}, {"1I", "1", "3"}, false},
      {{"1I", "1", "4"}, {"1I", "1", "4"}, false},
      {{"1I", "1", ""}, {"1I", "1", "4"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a.port + "/" + c.a.box + "/" + c.a.bay + " before " + c.b.port + "/" + c.b.box + "/" +
                 c.b.bay);
    const DevicePtr a = ReportGeneratorTestMake(
        {{"ATTR_NAME_PORT", c.a.port}, {"ATTR_NAME_BOX", c.a.box}, {"ATTR_NAME_BAY", c.a.bay}});
    const DevicePtr b = ReportGeneratorTestMake(
        {{"ATTR_NAME_PORT", c.b.port}, {"ATTR_NAME_BOX", c.b.box}, {"ATTR_NAME_BAY", c.b.bay}});
    EXPECT_EQ(c.inOrder, KORVCOMMON::ReportDeviceOrder(a, b));
  }
}

TEST(ReportGenerator, TopLevelDeviceListKeepsDevicesWithoutPortInChildOrder) {
  const DevicePtr root = Snapshot();
  std::vector<std::string> expected;
  for (const DevicePtr& child : Descendants(root)) {
    if (child->GetParent().Get() == root.Get()) expected.push_back(Id(child));
  }
  std::vector<std::string> listed;
  {
    Core::EngineLock lock;
    const Common::list<DevicePtr> devices = KORVCOMMON::GetTopLevelDeviceList(root);
    for (Common::list<DevicePtr>::const_iterator it = devices.Begin(); it != devices.End(); ++it) {
      listed.push_back(Id(*it));
    }
  }
  EXPECT_EQ(expected, listed);
  EXPECT_EQ(5u, listed.size());
}

TEST(ReportGenerator, ThePasswordNeverAppears) {
  // The simulated controller carries it.
  EXPECT_NE(std::string::npos, SelkSim::Control::ModelJson().find("515A3758"));
  const std::string xml = Generate(KORVCOMMON::kReportXml, false);
  const std::string text = Generate(KORVCOMMON::kReportText, true);
  const std::string html = Generate(KORVCOMMON::kReportHtml, true);
  for (const std::string* report : {&xml, &text, &html}) {
    for (const char* form : {kControllerPassword, "515A3758", "51 5A 37 58", "515a3758", "51 5a 37 58"}) {
      EXPECT_EQ(std::string::npos, report->find(form)) << form;
    }
  }
  // The member is there, masked.
  EXPECT_NE(std::string::npos,
            xml.find("id=\"KRIL Password\" size=\"4\" type=\"char []\" value=\"********\""));
  EXPECT_NE(std::string::npos, text.find("KRIL Password"));
}

// The engine lock is held while a device is collected and given up between
// devices, so that requests of other threads run during a report.
class ReportGeneratorTestLockProbe : public RecordingReporter {
 public:
  bool UpdateProgress(int32_t numTopLevelDevices, int32_t numControllerDevicesProcessed,
                      int32_t numControllerDevicesTotal, const Common::string& currentTopLevelDevice,
                      int32_t numDevicesProcessed, int32_t numDevicesTotal,
                      const Common::string& currentDevice, const Common::string& currentTopLevelDeviceId,
                      const Common::string& currentDeviceId) override {
    if (numDevicesProcessed > 0 && numDevicesProcessed < numDevicesTotal &&
        !Core::GetEngineMutex().IsHeld()) {
      ++unlockedCollections;
    }
    return RecordingReporter::UpdateProgress(
        numTopLevelDevices, numControllerDevicesProcessed, numControllerDevicesTotal, currentTopLevelDevice,
        numDevicesProcessed, numDevicesTotal, currentDevice, currentTopLevelDeviceId, currentDeviceId);
  }
  int unlockedCollections = 0;
};

TEST(ReportGenerator, RequestsInterleaveWithTheCollection) {
  Snapshot();
  ReportGeneratorTestLockProbe probe;
  std::atomic<bool> done{false};
  std::atomic<int> requests{0};
  std::thread report([&] {
    Generate(KORVCOMMON::kReportXml, false, "", &probe);
    done = true;
  });
  while (!done) {
    Core::EngineLock lock;
    ++requests;
    // A request reads the tree the report works on.
    GetDeviceTreeSnapshot()->GetValueString("ATTR_NAME_TYPE");
  }
  report.join();
  EXPECT_EQ(0, probe.unlockedCollections);
  // At least one request per top-level device's subtree got in.
  EXPECT_GT(requests.load(), 5);
}

TEST(ReportGenerator, ReportReenumerationSkipsTheUnreportedDiscovers) {
  Generate(KORVCOMMON::kReportXml, false);
  for (const DevicePtr& device : Descendants(Snapshot())) {
    const std::string type = Type(device);
    EXPECT_TRUE(type != "ATTR_VALUE_TYPE_DISK_EXTENT" && type != "ATTR_VALUE_TYPE_MIRROR_GROUP" &&
                type != "ATTR_VALUE_TYPE_PARITY_GROUP" && type != "ATTR_VALUE_TYPE_PHY")
        << Id(device);
  }
}

}  // namespace
