// Scenario files: what they describe, and how a wrong one is refused.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "selksim/Control.h"
#include "tests/selksim/support/SelkBench.h"
#include "tests/support/TempDir.h"

namespace {

using namespace SelkBench;
namespace Control = SelkSim::Control;

// Loads scenarios into the simulator as text or from files and checks both the refusals and the
// estates that result. A refusal is judged by its message, which gives the source, the path of the
// wrong member and what is wrong with it. Other tests load an estate, take its state form from
// ModelJson, load that again and expect the same state. The last ones load the scenario files that
// come with the simulator and count what they hold through handles and controller commands.
std::string Refusal(const nlohmann::json& scenario) {
  std::string error;
  EXPECT_FALSE(Control::LoadScenarioText(scenario.dump(), &error)) << scenario.dump();
  return error;
}

TEST(ScenarioTest, InvalidScenariosAreRefusedWithThePathAndWhatIsWrong) {
  // A valid estate to start from: three drives, which get the numbers 0 to 2 by default, and room
  // for 8 physical devices.
  nlohmann::json good = {{"controllers", {ControllerWith({Drive(), Drive(), Drive()})}}};
  good["controllers"][0]["maxPhysicalDrives"] = 8;
  // The value is put at path; where is the member the message must name, which can lie deeper.
  // Some cases sit right at a limit: an offset of 1048575 meets the last block of a logical drive
  // of 1048576 blocks, and a ninth drive gets the default number 8 where 7 is the highest. An
  // empty variable name leaves a path that ends in a slash.
  struct Case {
    std::string path;
    nlohmann::json value;
    std::string where;
    std::string what;
  } cases[] = {
      {"/controllers/0/model", "NOSUCHMODEL", "/controllers/0/model", "no controller model"},
      {"/controllers/0/physicalDrives/1/interface", "FC", "/controllers/0/physicalDrives/1/interface",
       "expected"},
      {"/controllers/0/physicalDrives/2/blocks", -5, "/controllers/0/physicalDrives/2/blocks",
       "unsigned integer"},
      {"/controllers/0/physicalDrives/0/wwid", "12345", "/controllers/0/physicalDrives/0/wwid",
       "16 hexadecimal"},
      {"/controllers/0/physicalDrives/0/colour", "red", "/controllers/0/physicalDrives/0/colour",
       "unknown member"},
      {"/controllers/0/physicalDrives/1/number", 0, "/controllers/0/physicalDrives/1/number", "used twice"},
      {"/controllers/0/arrays", nlohmann::json::array({Array({0, 7}, {}, {Logical(0, "1")})}),
       "/controllers/0/arrays/0/drives/1", "no physical drive 7"},
      {"/controllers/0/arrays", nlohmann::json::array({Array({0, 1}, {}, {Logical(0, "5")})}),
       "/controllers/0/arrays/0/logicalDrives/0", "fault tolerance"},
      {"/controllers/0/arrays", nlohmann::json::array({Array({0}, {}, {Logical(0, "0", 1ull << 40)})}),
       "/controllers/0/arrays/0/logicalDrives/0/blocks", "does not fit"},
      {"/controllers/0/arrays",
       nlohmann::json::array(
           {Array({0}, {}, {Logical(0, "0", 1048576)}), Array({0, 1}, {}, {Logical(1, "1", 1048576)})}),
       "/controllers/0/arrays/1/logicalDrives/0", "overlap"},
      {"/controllers/0/arrays",
       nlohmann::json::array({Array({0}, {}, {Logical(0, "0", 1048576), Logical(0, "0", 1048576)})}),
       "/controllers/0/arrays/0/logicalDrives/1/number", "used twice"},
      {"/controllers/0/arrays",
       nlohmann::json::array({Array(
           {0}, {}, {Logical(0, "0", 1048576), {{"raid", "0"}, {"blocks", 2048}, {"dataOffset", 1048575}}})}),
       "/controllers/0/arrays/0/logicalDrives/1/dataOffset", "overlaps the logical drive before it"},
      {"/storageSystems",
       nlohmann::json::array(
           {{{"productId", "TALLIS SAS 6000"}, {"controllers", {{{"paths", {{{"host", "fibre:3"}}}}}}}}}),
       "/storageSystems/0/controllers/0/paths/0/host", "no such host"},
      {"/library/version", 12, "/library/version", "expected a string"},
      {"/controllers/0/cacheMB", 65536, "/controllers/0/cacheMB", "greater than 65535"},
      {"/controllers/0/cacheMB", 1.5, "/controllers/0/cacheMB", "unsigned integer"},
      {"/storageSystems",
       nlohmann::json::array({{{"productId", "TALLIS SAS 6000"},
                               {"maxPhysicalDrives", 0},
                               {"controllers", {nlohmann::json::object()}}}}),
       "/storageSystems/0/maxPhysicalDrives", "at least 8"},
      {"/controllers/0/maxPhysicalDrives", 2, "/controllers/0/maxPhysicalDrives", "at least 8"},
      {"/controllers/0/physicalDrives",
       nlohmann::json::array(
           {Drive(), Drive(), Drive(), Drive(), Drive(), Drive(), Drive(), Drive(), Drive()}),
       "/controllers/0/physicalDrives/8/number", "its default 8 is greater than 7"},
      {"/library/romVariables", {{"", "00"}}, "/library/romVariables/", "1 to 256 bytes"},
  };
  for (const Case& c : cases) {
    // Each case changes a fresh copy, so the value under test is the one thing wrong in it.
    nlohmann::json scenario = good;
    // Assigning through a pointer also creates a member that is missing, which is how the arrays
    // and the unknown colour get in.
    scenario[nlohmann::json::json_pointer(c.path)] = c.value;
    std::string error = Refusal(scenario);
    // Finding the text at position 0 means that the message begins with it. The colon after the
    // path keeps a longer path from passing for the expected one.
    EXPECT_EQ(error.rfind("(scenario text): " + c.where + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.what), std::string::npos) << error;
  }
  std::string syntax;
  EXPECT_FALSE(Control::LoadScenarioText("{\"controllers\": [", &syntax));
  EXPECT_NE(syntax.find("not valid JSON"), std::string::npos) << syntax;
  // A refusal does not leave an earlier estate in use: the library reports that it is not ready.
  EXPECT_NE(SelkInitStatus(), 0u) << "not ready after a refused scenario";
}

TEST(ScenarioTest, DocumentsThatParsersReadDifferentlyAreRefused) {
  // These cases are raw text because a JSON value in memory holds each name once and could not
  // express a repeated one. The numbers are beyond what a parser can hold: 1e400 is too large for
  // a double, and 18446744073709551616 is 2^64, one more than the largest 64-bit unsigned integer.
  const struct {
    const char* text;
    const char* where;
    const char* what;
  } cases[] = {
      {R"({"controllers": [], "controllers": [{"model": "PENRITH"}]})", "/controllers", "given twice"},
      {R"({"controllers": [{"model": "PENRITH", "ports": [{"name": "1I"}, {"name": "2I", "name": "3I"}]}]})",
       "/controllers/0/ports/1/name", "given twice"},
      {R"({"library": {"romVariables": {"QV": "00", "QV": "01"}}})", "/library/romVariables/QV",
       "given twice"},
      {R"({"controllers": [{"model": "PENRITH", "cacheMB": 1e400}]})", "(document)", "not valid JSON"},
      {R"({"controllers": [{"model": "PENRITH", "cacheMB": 18446744073709551616}]})",
       "/controllers/0/cacheMB", "unsigned integer"},
      {R"({"controllers": [{"model": "PENRITH", "serialNumber": {"hex": "4G"}}]})",
       "/controllers/0/serialNumber/hex", "hexadecimal"},
      {R"({"controllers": [{"model": "PENRITH", "serialNumber": {"hex": "41", "text": "A"}}]})",
       "/controllers/0/serialNumber", "expected a string"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(Control::LoadScenarioText(c.text, &error)) << c.text;
    EXPECT_EQ(error.rfind(std::string("(scenario text): ") + c.where + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.what), std::string::npos) << error;
  }
}

// Texts of any UTF-8 characters, cut to whole characters.
std::string SomeText(std::mt19937& random, size_t maxBytes, size_t minBytes = 0) {
  // Characters of one, two, three and four bytes, so that a cut at a byte count can fall inside
  // one.
  static const char* const pieces[] = {
      "A", "z", "7", "-", " ", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9D\x84\x9E"};
  std::string text;
  // A length from minBytes to maxBytes, both included. maxBytes must not be the smaller, as the
  // unsigned subtraction would wrap round.
  const size_t wanted = minBytes + random() % (maxBytes - minBytes + 1);
  for (;;) {
    const std::string piece = pieces[random() % (sizeof pieces / sizeof pieces[0])];
    // Stops at the first character that would pass the wanted length, so the text can be shorter:
    // with 3 wanted, "A" followed by a three-byte character ends as "A".
    if (text.size() + piece.size() > wanted) break;
    text += piece;
  }
  // Stopping early can leave too little, even nothing when 1 byte is wanted and a longer character
  // is drawn first. Plain letters then make up the minimum.
  return text.size() < minBytes ? std::string(minBytes, 'X') : text;
}

// An estate with texts, counts and choices drawn from the seed, leaving
// many members to their defaults.
nlohmann::json GeneratedEstate(unsigned seed) {
  // The standard fixes this generator's sequence, and plain remainders are used instead of library
  // distributions, so a seed reported by a failing test gives the same draws again.
  std::mt19937 random(seed);
  auto chance = [&](int percent) { return int(random() % 100) < percent; };
  const char* const models[] = {"PENRITH", "LOWRY", "MORVEN"};
  const char* const raids[] = {"0", "1", "5"};
  nlohmann::json estate = nlohmann::json::object();
  nlohmann::json controllers = nlohmann::json::array();
  for (unsigned c = 0, count = 1 + random() % 3; c < count; ++c) {
    std::vector<nlohmann::json> drives;
    // At least three drives, 0 to 2, because the arrays below use up to three; at most ten.
    for (unsigned d = 0, n = 3 + random() % 8; d < n; ++d) {
      nlohmann::json drive = Drive(chance(50) ? "SAS" : "SATA", chance(30) ? "solidState" : "rotating");
      if (chance(40)) drive["serialNumber"] = SomeText(random, 40);
      if (chance(20)) drive["model"] = SomeText(random, 40);
      drives.push_back(drive);
    }
    nlohmann::json controller = ControllerWith(drives);
    controller["model"] = models[random() % 3];
    if (chance(70)) controller["serialNumber"] = SomeText(random, 32, 1);
    if (chance(30)) controller["cacheSerialNumber"] = SomeText(random, 32);
    // From 16 to 515, which leaves room for the ten drives at most. Otherwise the reader has to
    // choose the limit.
    if (chance(30)) controller["maxPhysicalDrives"] = 16 + random() % 500;
    if (chance(60)) {
      const char* raid = raids[random() % 3];
      // RAID 1 gets a pair and the other levels get three drives, the fewest that RAID 5 can work
      // with.
      const std::vector<int> members = raid[0] == '1' ? std::vector<int>{0, 1} : std::vector<int>{0, 1, 2};
      controller["arrays"] = nlohmann::json::array({Array(members, {}, {Logical(int(random() % 8), raid)})});
    }
    if (chance(30)) controller["tapeDrives"] = {{{"serialNumber", SomeText(random, 40)}}};
    controllers.push_back(controller);
  }
  estate["controllers"] = controllers;
  if (chance(60)) {
    // The storage system's paths name fibre:0, so the adapter has to be there along with it.
    estate["fibreAdapters"] = nlohmann::json::array({nlohmann::json::object()});
    nlohmann::json remote = nlohmann::json::array();
    for (unsigned c = 0, count = 1 + random() % 2; c < count; ++c) {
      nlohmann::json controller = {{"paths", {{{"host", "fibre:0"}, {"port", c}}}}};
      if (chance(70)) controller["model"] = SomeText(random, 64);
      // A serial number that is given has at least one character; leaving it out altogether is the
      // separate case in which the default applies.
      if (chance(70)) controller["serialNumber"] = SomeText(random, 32, 1);
      remote.push_back(controller);
    }
    // The limits follow what the reader accepts; the physical drive limit, for one, starts at 8,
    // the least it allows.
    estate["storageSystems"] = {{{"productId", SomeText(random, 16, 1)},
                                 {"vendorId", SomeText(random, 8)},
                                 {"maxPhysicalDrives", 8 + random() % 100},
                                 {"physicalDrives", {Drive(), Drive()}},
                                 {"controllers", remote}}};
    if (chance(50)) estate["storageSystems"][0]["enclosureAddress"] = "50014380FFEE0001";
    if (chance(50))
      estate["storageSystems"][0]["tbmAddress"] = "10.0." + std::to_string(random() % 256) + ".5";
  }
  nlohmann::json variables = nlohmann::json::object();
  // Names use the full range of 1 to 256 bytes. A name drawn twice overwrites the first, so there
  // can be fewer variables than count.
  for (unsigned v = 0, count = random() % 4; v < count; ++v) variables[SomeText(random, 256, 1)] = "0102";
  estate["library"] = {{"romVariables", variables}};
  return estate;
}

// Read in binary so the bytes arrive unchanged. A file that cannot be opened gives an empty text,
// which then fails to load.
std::string ScenarioFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every estate's state form, loaded again, is the same estate: every
// default the reader makes up is one it accepts.
TEST(ScenarioTest, EveryEstateReadsBackFromItsStateForm) {
  std::vector<std::pair<std::string, std::string>> scenarios;  // name, text
  // Takes whatever files the directory holds, so a scenario added later is covered without a
  // change here.
  for (const auto& entry : std::filesystem::directory_iterator(SELKSIM_SCENARIO_DIR))
    scenarios.emplace_back(entry.path().filename().string(), ScenarioFileText(entry.path().string()));
  // Guards against a wrong or nearly empty directory, with which the loop would check hardly
  // anything.
  ASSERT_GE(scenarios.size(), 2u);
  for (unsigned seed = 1; seed <= 60; ++seed)
    scenarios.emplace_back("generated " + std::to_string(seed), GeneratedEstate(seed).dump());
  for (const auto& [name, text] : scenarios) {
    // Adds the file name or the seed to a failure inside the loop, which would otherwise not tell
    // which estate it was.
    SCOPED_TRACE(name);
    std::string error;
    ASSERT_TRUE(Control::LoadScenarioText(text, &error)) << error;
    // The comparison is between two state forms and not with the original text, since that leaves
    // out the defaults which the state form spells out.
    const std::string state = Control::ModelJson();
    ASSERT_TRUE(Control::LoadScenarioText(state, &error)) << error;
    EXPECT_EQ(Control::ModelJson(), state);
  }
}

TEST(ScenarioTest, DefaultsAreCutToTheirFieldsOnWholeCharacters) {
  // Six characters of three bytes each.
  const std::string euros =
      "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC";  // 18 bytes
  const nlohmann::json estate = {
      {"controllers", {{{"model", "PENRITH"}, {"serialNumber", euros}}}},
      {"fibreAdapters", {nlohmann::json::object()}},
      {"storageSystems",
       {{{"productId", "TALLIS SAS 6000"},
         {"controllers", {{{"model", std::string(40, 'M')}, {"paths", {{{"host", "fibre:0"}}}}}}}}}}};
  Load(estate);
  const nlohmann::json model = nlohmann::json::parse(Control::ModelJson());
  // Five characters take 15 bytes and the sixth would end at 18. Cutting inside it would leave
  // invalid UTF-8, so it is dropped whole.
  EXPECT_EQ(model["controllers"][0]["accessId"], euros.substr(0, 15));
  // The controller's model of 40 letters serves as the default hardware name and is cut to 32.
  EXPECT_EQ(model["storageSystems"][0]["controllers"][0]["hardwareName"], std::string(32, 'M'));
  std::string error;
  // The shortened defaults now stand in the text as given values and have to pass the reader's own
  // checks.
  EXPECT_TRUE(Control::LoadScenarioText(model.dump(), &error)) << error;
}

TEST(ScenarioTest, AFileIsNamedInItsRefusal) {
  ZavoTest::TempDir dir;
  std::string path = dir.Path() + "/broken.json";
  // The stream is a temporary, so the file is written out and closed at the end of this statement,
  // before it is loaded.
  std::ofstream(path) << R"({"controllers": [{"model": "PENRITH", "maxPhysicalDrives": "many"}]})";
  std::string error;
  EXPECT_FALSE(Control::LoadScenarioFile(path, &error));
  // Here the whole message is compared: the file's path takes the place that "(scenario text)" has
  // for a text.
  EXPECT_EQ(error, path + ": /controllers/0/maxPhysicalDrives: expected an unsigned integer");
  EXPECT_FALSE(Control::LoadScenarioFile(dir.Path() + "/missing.json", &error));
  EXPECT_NE(error.find("missing.json"), std::string::npos);
}

TEST(ScenarioTest, TheStateFormReadsBackTheSameEstate) {
  Load(RichEstate());
  std::string first = Control::ModelJson();
  std::string error;
  ASSERT_TRUE(Control::LoadScenarioText(first, &error)) << error;
  EXPECT_EQ(Control::ModelJson(), first);

  // A storage system's known hosts and the unit number of an external
  // controller survive the state form too.
  ASSERT_TRUE(Control::LoadScenarioText(R"({
    "controllers": [{"model": "PENRITH", "serialNumber": "L1"}],
    "storageSystems": [{"productId": "TALLIS SAS 6000",
      "controllers": [{"serialNumber": "R1", "paths": [{"host": "controller:0", "externalLun": 40}]}],
      "hosts": [{"wwn": "10000090FA0A0B01", "connectionName": "web01", "hostMode": 2, "loggedIn": false, "port": 1}]}]
  })",
                                        &error))
      << error;
  const std::string withHosts = Control::ModelJson();
  // These two checks are needed beside the comparison below: a member that the state form dropped
  // would be missing both times, and the two forms would still be equal.
  EXPECT_NE(withHosts.find("\"externalLun\": 40"), std::string::npos);
  EXPECT_NE(withHosts.find("web01"), std::string::npos);
  ASSERT_TRUE(Control::LoadScenarioText(withHosts, &error)) << error;
  EXPECT_EQ(Control::ModelJson(), withHosts);
}

TEST(ScenarioTest, TheLargeScenarioHoldsTheEstateItPromises) {
  std::string error;
  ASSERT_TRUE(Control::LoadScenarioFile(std::string(SELKSIM_SCENARIO_DIR) + "/large.json", &error)) << error;
  std::vector<SELK_HANDLE> controllers = Controllers();
  EXPECT_GT(controllers.size(), 1u);
  size_t drives = 0, logical = 0, enclosures = 0;
  // Logical drives on the same array report the same data drives and fall together in the set, so
  // its size counts arrays.
  std::set<std::vector<uint16_t>> arrays;  // controller index, then the data drives
  for (uint16_t index = 0; index < controllers.size(); ++index) {
    SELK_HANDLE controller = controllers[index];
    drives += Children(controller, SELK_KIND_PHYSICAL_DRIVE).size();
    logical += Children(controller, SELK_KIND_LOCAL_LOGICAL_DRIVE).size();
    Reply identify = Bmic(controller, 0x11, 0, 0, 2048);
    ASSERT_TRUE(identify.Good()) << identify;
    enclosures += Field(identify.data, "IDENTIFY_CONTROLLER", "bEnclosureCount");
    // The controller's own limit on drives is passed to DriveMap, which needs it to read the
    // extended part of the map.
    uint16_t max = uint16_t(Field(identify.data, "IDENTIFY_CONTROLLER", "wMaximumPhysicalDevicesSupported"));
    for (uint16_t n = 0; n < 64; ++n) {
      Reply config = Bmic(controller, 0x50, 0, n, 1024);
      // A number with no assigned drives has no logical drive behind it.
      if (Field(config.data, "LOGICAL_DRIVE_CONFIG", "wAssignedDrives") == 0) continue;
      std::vector<uint16_t> data =
          DriveMap(config.data, "LOGICAL_DRIVE_CONFIG", "dwDriveAssignmentMap", "pbBigDriveAssignmentMap",
                   "wOffsetToExtendedDriveAssignmentMap", max);
      // Drive numbers repeat from one controller to the next; the index in front keeps their
      // arrays apart.
      data.insert(data.begin(), index);
      arrays.insert(data);
    }
  }
  EXPECT_EQ(drives, 1024u);
  EXPECT_EQ(logical, 256u);
  // 256 logical drives on 64 arrays make four to an array on average.
  EXPECT_EQ(arrays.size(), 64u);
  EXPECT_EQ(enclosures, 8u);
}

// A controller whose family takes logical drives past 2^32 blocks, with one
// of 20 TiB and another that starts past block 2^32 of each drive, free
// space on the array and unassigned drives for more.
TEST(ScenarioTest, TheBigDrivesScenarioHoldsTheEstateItPromises) {
  std::string error;
  ASSERT_TRUE(Control::LoadScenarioFile(std::string(SELKSIM_SCENARIO_DIR) + "/big-drives.json", &error))
      << error;
  ASSERT_EQ(Controllers().size(), 1u);
  SELK_HANDLE controller = Controllers()[0];
  // The 0x80 bit tells that the controller takes logical drives past 2^32 blocks, without which
  // the 64-bit fields below would have no use.
  EXPECT_NE(Field(Bmic(controller, 0x11, 0, 0, 512).data, kIdentify, "bMoreControllerFlags") & 0x80, 0u);
  Reply first = Bmic(controller, 0x10, 0, 0, 512);
  // The 32-bit count cannot hold the size and stays at its highest value, which sends the reader
  // to the 64-bit field. There, 20 TiB in blocks of 512 bytes is 20 × 2^31 = 42949672960.
  EXPECT_EQ(Field(first.data, "IDENTIFY_LOGICAL_DRIVE", "dwBlocksOnVolume"), 0xFFFFFFFFu);
  EXPECT_EQ(Field(first.data, "IDENTIFY_LOGICAL_DRIVE", "qwBigBlocksInLogicalDrive"), 42949672960u);
  Reply second = Bmic(controller, 0x50, 0, 1, 512);
  // The offset is reported in the same way: all ones in the old field and the true value in the
  // extended one.
  EXPECT_EQ(Field(second.data, kConfig, "dwDataOffset"), 0xFFFFFFFFu);
  const uint64_t offset = Field(second.data, kConfig, "qwExtendedOffsetToData");
  EXPECT_GT(offset, 0xFFFFFFFFu);
  const uint64_t perDrive = Field(second.data, kConfig, "dwBlocksPerDrive");
  // Offset plus blocks per drive is where the second logical drive ends on each of its drives.
  EXPECT_LT(offset + perDrive, 31251759104u - 0x8000) << "room left on the array";
  int unassigned = 0;
  // With both bits of 0x60 clear a drive is neither a data drive nor a spare; the comparison
  // counts as 1 in the sum.
  for (uint16_t n = 0; n < 8; ++n)
    unassigned += (Field(IdentifyPhysical(controller, n).data, kDrive, "bMoreDeviceFlags") & 0x60) == 0;
  EXPECT_EQ(unassigned, 3);
}

TEST(ScenarioTest, TheDefaultScenarioHoldsTheEstateItPromises) {
  std::string error;
  ASSERT_TRUE(Control::LoadScenarioFile(std::string(SELKSIM_SCENARIO_DIR) + "/default.json", &error))
      << error;
  std::vector<SELK_HANDLE> controllers = Controllers();
  ASSERT_EQ(controllers.size(), 1u);
  SELK_HANDLE controller = controllers[0];
  std::vector<SELK_HANDLE> drives = Children(controller, SELK_KIND_PHYSICAL_DRIVE);
  EXPECT_EQ(drives.size(), 12u);
  // A set keeps one entry per combination, so twelve drives come down to the kinds that occur.
  std::set<std::pair<uint64_t, bool>> kinds;  // interface, solid state
  int data = 0, spares = 0, unassigned = 0;
  for (uint16_t n = 0; n < 12; ++n) {
    Reply drive = IdentifyPhysical(controller, n);
    ASSERT_TRUE(drive.Good()) << drive;
    // A rotation speed of 1 is the mark of a drive that does not rotate, not a real speed.
    kinds.insert({Field(drive.data, "PHYSICAL_DRIVE_STATUS", "bDeviceType"),
                  Field(drive.data, "PHYSICAL_DRIVE_STATUS", "dwRPM") == 1});
    // Two bits give the role: 0x20 for a data drive and 0x40 for a spare. Any other value is
    // counted as unassigned, so the three counts add up to the twelve drives.
    uint64_t role = Field(drive.data, "PHYSICAL_DRIVE_STATUS", "bMoreDeviceFlags") & 0x60;
    (role == 0x20 ? data : role == 0x40 ? spares : unassigned)++;
  }
  EXPECT_EQ(kinds.size(), 3u) << "SAS rotating, SATA solid state, SATA rotating";
  EXPECT_EQ(spares, 1);
  EXPECT_EQ(unassigned, 1);
  EXPECT_EQ(data, 10);
  EXPECT_EQ(Children(controller, SELK_KIND_LOCAL_LOGICAL_DRIVE).size(), 3u);
  Reply identify = Bmic(controller, 0x11, 0, 0, 512);
  EXPECT_EQ(Field(identify.data, "IDENTIFY_CONTROLLER", "bEnclosureCount"), 1u);
  // One controller, so the drive lists alone tell the arrays apart. Three logical drives give two
  // different lists, so two of them share an array.
  std::set<std::vector<uint16_t>> arrays;
  for (uint16_t n = 0; n < 3; ++n) {
    Reply config = Bmic(controller, 0x50, 0, n, 512);
    arrays.insert(DriveMap(config.data, "LOGICAL_DRIVE_CONFIG", "dwDriveAssignmentMap",
                           "pbBigDriveAssignmentMap", "wOffsetToExtendedDriveAssignmentMap", 128));
    // A unit status of 0 is expected of all three logical drives: the scenario starts with none of
    // them failed or rebuilding.
    EXPECT_EQ(Field(Bmic(controller, 0x12, 0, n, 1536).data, "LOGICAL_DRIVE_STATUS", "bUnitStatus"), 0u);
  }
  EXPECT_EQ(arrays.size(), 2u);

  // Beyond the local controller: a fibre adapter reaching an external storage
  // system's two controllers, and another maker's controller with its drive.
  std::vector<SELK_HANDLE> fibre = UnderRoot(SELK_ROOT_FIBRE_DEVICES, SELK_KIND_HOST_DEVICE);
  ASSERT_EQ(fibre.size(), 1u);
  // The adapter lists each of the storage system's controllers as a remote device of its own.
  EXPECT_EQ(Children(fibre[0], SELK_KIND_REMOTE_DEVICE).size(), 2u);
  std::vector<SELK_HANDLE> others = UnderRoot(SELK_ROOT_OTHER_CONTROLLERS, SELK_KIND_OTHER_CONTROLLER);
  ASSERT_EQ(others.size(), 1u);
  EXPECT_EQ(Children(others[0], SELK_KIND_OTHER_DRIVE).size(), 1u);
}

}  // namespace
