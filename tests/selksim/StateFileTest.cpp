// The state file under what callers and the disk can do to it: texts that are
// not UTF-8, a write that fails, links and stale files beside it, a file of
// another scenario and a truncated one.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "selksim/Control.h"
#include "tests/selksim/support/SelkBench.h"
#include "tests/support/TempDir.h"

namespace {

using namespace SelkBench;
namespace Control = SelkSim::Control;
using nlohmann::json;

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Names(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A controller with four drives, a RAID 5 over three and an enclosure (its
// processor is drive number 4).
json Estate(const char* serial = "S1") {
  json controller = ControllerWith({Drive(), Drive(), Drive(), Drive()});
  controller["serialNumber"] = serial;
  controller["arrays"] = json::array({Array({0, 1, 2}, {}, {Logical(0, "5")})});
  return {{"controllers", {controller}}};
}

uint32_t RomVariable(const std::string& name, std::vector<uint8_t>& data, uint32_t direction) {
  SelkRomVariableBlock block{};
  block.name = name.c_str();
  block.data = data.data();
  block.dataLength = uint32_t(data.size());
  uint32_t length = sizeof block;
  return SelkControlObject(nullptr, SELK_CONTROL_ROM_VARIABLE, direction, &block, &length, nullptr, 0);
}

// A SCSI write through the controller to the device of that number.
uint32_t PassThroughOut(SELK_HANDLE controller, uint16_t device, std::vector<uint8_t> cdb,
                        std::vector<uint8_t> data, uint8_t* scsiStatus) {
  SelkPassThroughBlock block{};
  block.lunAddress[0] = uint8_t(device);
  block.cdb = cdb.data();
  block.cdbLength = uint8_t(cdb.size());
  block.data = data.data();
  block.dataLength = uint32_t(data.size());
  uint32_t size = sizeof block;
  const uint32_t status =
      SelkControlObject(controller, SELK_CONTROL_PASS_THROUGH, SELK_DIRECTION_OUT, &block, &size, nullptr, 0);
  *scsiStatus = block.scsiStatus;
  return status;
}

class StateFileTest : public testing::Test {
 protected:
  void SetUp() override {
    m_state = m_dir.Path() + "/state.json";
    Load(Estate());
    Control::SetStateFile(m_state);
  }
  void TearDown() override { Control::SetStateFile(""); }

  json OnDisk() { return json::parse(FileText(m_state)); }
  std::string DriveState(const json& model, unsigned number) {
    for (const json& d : model["controllers"][0]["physicalDrives"])
      if (d["number"] == number) return d["state"];
    return "";
  }

  ZavoTest::TempDir m_dir;
  std::string m_state;
};

TEST_F(StateFileTest, TextsThatAreNotUtf8AreKeptAsTheyWere) {
  // A system-ROM variable whose name is not UTF-8, and an enclosure serial
  // number with such bytes set by the chassis serial-number write.
  const std::string name = "BOOT\xFF\xC3(";
  std::vector<uint8_t> value = {1, 2, 3};
  ASSERT_EQ(RomVariable(name, value, SELK_DIRECTION_OUT), 0u);
  std::vector<uint8_t> serial(32, 0);
  serial[1] = 30;  // the block's length bytes, passed back as read
  const std::string bytes = "CH\xE9SSIS\x80";
  std::copy(bytes.begin(), bytes.end(), serial.begin() + 2);
  uint8_t scsiStatus = 0xFF;
  ASSERT_EQ(PassThroughOut(Controllers()[0], 4, {0x0A, 0xE0, 0x00, 0x93, 0x20, 0x00}, serial, &scsiStatus),
            0u);
  ASSERT_EQ(scsiStatus, 0);
  ASSERT_TRUE(Control::FailDrive(0, 0));

  // The model and the file are JSON, and a restart reads back the same bytes.
  const std::string model = Control::ModelJson();
  EXPECT_NO_THROW(static_cast<void>(json::parse(model)));
  EXPECT_EQ(FileText(m_state), model);
  std::string error;
  ASSERT_TRUE(Control::Restart(&error)) << error;
  EXPECT_EQ(Control::StartupMessage(), "");
  EXPECT_EQ(Control::ModelJson(), model);
  std::vector<uint8_t> read(3, 0);
  ASSERT_EQ(RomVariable(name, read, SELK_DIRECTION_IN), 0u);
  EXPECT_EQ(read, value);
  Reply chassis = PassThrough(Controllers()[0], 4, {0x08, 0x00, 0x00, 0x93, 0x20, 0x00}, 32);
  ASSERT_TRUE(chassis.Good()) << chassis;
  EXPECT_EQ(std::string(chassis.data.begin() + 2, chassis.data.begin() + 2 + bytes.size()), bytes);
  EXPECT_EQ(DriveState(json::parse(model), 0), "failed");
}

TEST_F(StateFileTest, AChangeThatCannotBeWrittenFailsAndIsUndone) {
  ASSERT_TRUE(Control::FailDrive(0, 0));
  const std::string written = FileText(m_state);
  ASSERT_EQ(DriveState(json::parse(written), 0), "failed");

  // Files may not grow past a few bytes: every state write fails.
  struct rlimit old;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  void (*oldHandler)(int) = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit tiny = old;
  tiny.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);

  EXPECT_FALSE(Control::FailDrive(0, 1));
  const json model = json::parse(Control::ModelJson());
  EXPECT_EQ(DriveState(model, 1), "ok") << "the model is as the file says";
  // A configuration write through the library: deleting the logical drive.
  // The controller says why it could not keep it, as a controller whose
  // configuration store is full would.
  Reply deleted = BmicOut(Controllers()[0], 0x51, 0, 0, std::vector<uint8_t>(1024, 0));
  EXPECT_EQ(deleted.status, 0u);
  EXPECT_EQ(deleted.scsiStatus, 2);
  EXPECT_EQ(deleted.commandStatus, SELK_COMMAND_STATUS_CHECK_CONDITION);
  EXPECT_EQ(deleted.SenseKey(), 0x07);
  EXPECT_EQ(deleted.Asc(), 0x27);
  ASSERT_GT(deleted.sense.size(), 13u);
  EXPECT_EQ(deleted.sense[13], 0x07);
  EXPECT_EQ(Children(Controllers()[0], SELK_KIND_LOCAL_LOGICAL_DRIVE).size(), 1u);
  uint32_t off = 0;
  EXPECT_EQ(SelkOption(SELK_OPTION_BUS_RESCAN, &off, 1), SELK_STATUS_FAILURE);
  EXPECT_EQ(SelkOption(SELK_OPTION_BUS_RESCAN, &off, 0), 0u);
  EXPECT_EQ(off, 1u);

  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(FileText(m_state), written) << "the file keeps the last state written";
  EXPECT_EQ(Names(m_dir.Path()), std::vector<std::string>{"state.json"}) << "no temporary file is left";

  // With room again the same changes go through.
  EXPECT_TRUE(Control::FailDrive(0, 1));
  EXPECT_EQ(DriveState(OnDisk(), 1), "failed");
}

// What the controller reports for each way the store can fail: a folder that
// went away is a write error, a full disk a store without space.
TEST_F(StateFileTest, AFailedWriteIsToldAsTheStoreFailureItWas) {
  const std::string folder = m_dir.Path() + "/gone";
  std::filesystem::create_directory(folder);
  Control::SetStateFile(folder + "/state.json");
  std::filesystem::remove(folder);
  Reply deleted = BmicOut(Controllers()[0], 0x51, 0, 0, std::vector<uint8_t>(1024, 0));
  EXPECT_EQ(deleted.status, 0u);
  EXPECT_EQ(deleted.scsiStatus, 2);
  EXPECT_EQ(deleted.SenseKey(), 0x03) << deleted;
  EXPECT_EQ(deleted.Asc(), 0x0C) << deleted;
  EXPECT_EQ(Children(Controllers()[0], SELK_KIND_LOCAL_LOGICAL_DRIVE).size(), 1u);
  // A command the controller refuses anyway keeps its own answer.
  Reply refused = BmicOut(Controllers()[0], 0x51, 0, 7, std::vector<uint8_t>(17, 0));
  EXPECT_EQ(refused.SenseKey(), 0x05) << refused;
}

TEST_F(StateFileTest, TheTemporaryFileIsNeverOneSomebodyPlanted) {
  // A link at the name the writer used to take, pointing at a file that
  // must not be overwritten.
  const std::string victim = m_dir.Path() + "/victim";
  std::ofstream(victim) << "precious";
  const std::string planted = m_state + ".tmp." + std::to_string(::getpid());
  ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0);
  ASSERT_TRUE(Control::FailDrive(0, 0));
  EXPECT_EQ(FileText(victim), "precious");
  EXPECT_EQ(DriveState(OnDisk(), 0), "failed");
  struct stat info;
  ASSERT_EQ(::lstat(m_state.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(StateFileTest, TemporaryFilesOfProcessesThatEndedAreRemovedAtStart) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ::waitpid(child, nullptr, 0);
  const std::string dead = std::to_string(child);
  for (const std::string& name :
       std::vector<std::string>{"state.json.tmp." + dead, "state.json.tmp." + dead + ".0123abcd",
                                "state.json.tmp.1", "state.json.tmp.x" + dead, "other.json.tmp." + dead})
    std::ofstream(m_dir.Path() + "/" + name) << "{";
  std::string error;
  ASSERT_TRUE(Control::Restart(&error)) << error;
  EXPECT_EQ(Names(m_dir.Path()), (std::vector<std::string>{"other.json.tmp." + dead, "state.json.tmp.1",
                                                           "state.json.tmp.x" + dead}))
      << "a running process's (pid 1) and other names stay";
}

TEST_F(StateFileTest, AStateFileIsUsedOnlyWithItsOwnScenario) {
  ASSERT_TRUE(Control::FailDrive(0, 1));
  std::string error;
  ASSERT_TRUE(Control::Restart(&error)) << error;
  EXPECT_EQ(Control::StartupMessage(), "");
  EXPECT_EQ(DriveState(json::parse(Control::ModelJson()), 1), "failed") << "its own scenario: used";

  // Another scenario: the state is set aside and the scenario is the estate.
  Load(Estate("OTHER"));
  const std::string other = FileText(m_state);
  ASSERT_TRUE(Control::Restart(&error)) << error;
  const std::string message = Control::StartupMessage();
  EXPECT_NE(message.find("another scenario"), std::string::npos) << message;
  EXPECT_NE(message.find(m_state + ".refused"), std::string::npos) << message;
  EXPECT_EQ(SelkInitStatus(), 0u);
  const json model = json::parse(Control::ModelJson());
  EXPECT_EQ(model["controllers"][0]["serialNumber"], "OTHER");
  EXPECT_EQ(DriveState(model, 1), "ok");
  EXPECT_EQ(FileText(m_state + ".refused"), other) << "kept, not lost";
  EXPECT_FALSE(std::filesystem::exists(m_state));

  // A state file cut short by a crash: the same, and the copy set aside
  // before is kept beside this one.
  ASSERT_TRUE(Control::FailDrive(0, 2));
  const std::string whole = FileText(m_state);
  std::ofstream(m_state, std::ios::trunc) << whole.substr(0, whole.size() / 2);
  ASSERT_TRUE(Control::Restart(&error)) << error;
  EXPECT_NE(Control::StartupMessage().find("cannot be used"), std::string::npos) << Control::StartupMessage();
  EXPECT_NE(Control::StartupMessage().find(m_state + ".refused.2"), std::string::npos)
      << Control::StartupMessage();
  EXPECT_EQ(SelkInitStatus(), 0u);
  EXPECT_EQ(DriveState(json::parse(Control::ModelJson()), 2), "ok");
  EXPECT_EQ(FileText(m_state + ".refused"), other);
  EXPECT_EQ(FileText(m_state + ".refused.2"), whole.substr(0, whole.size() / 2));

  // A state file written before files named their scenario is another one's too.
  ASSERT_TRUE(Control::FailDrive(0, 2));
  json unnamed = OnDisk();
  unnamed.erase("scenario");
  std::ofstream(m_state, std::ios::trunc) << unnamed.dump();
  ASSERT_TRUE(Control::Restart(&error)) << error;
  EXPECT_NE(Control::StartupMessage().find("none named"), std::string::npos) << Control::StartupMessage();
}

}  // namespace
