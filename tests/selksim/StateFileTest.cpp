// The state file under what callers and the disk can do to it: texts that are
// not UTF-8, a write that fails, links and stale files beside it, a file of
// another scenario and a truncated one; and every identity the library
// answers is the same after a restart from it.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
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

// ---- Everything the library answers, by where it was asked ----
// Keyed by the path of positions that reached the object (root, kind,
// index), never by handle, so that two starts can be compared.
using Answers = std::map<std::string, std::string>;

std::string HexOf(const uint8_t* bytes, size_t count) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text.push_back(digits[bytes[i] >> 4]);
    text.push_back(digits[bytes[i] & 15]);
  }
  return text;
}

std::string Answer(const Reply& reply) {
  std::ostringstream out;
  out << reply.status << "/" << unsigned(reply.scsiStatus) << "/" << reply.commandStatus << " "
      << HexOf(reply.data.data(), reply.data.size()) << " sense "
      << HexOf(reply.sense.data(), reply.sense.size());
  return out.str();
}

const std::vector<std::pair<uint32_t, uint32_t>> kRecordSizes = {
    {SELK_INFO_HOST_DEVICE, sizeof(_SELK_HOST_DEVICE_INFO)},
    {SELK_INFO_FIBRE_DEVICE, sizeof(_SELK_FIBRE_DEVICE_INFO)},
    {SELK_INFO_REMOTE_DEVICE, sizeof(_SELK_REMOTE_DEVICE_INFO)},
    {SELK_INFO_LOGICAL_DRIVE, sizeof(_SELK_LOGICAL_DRIVE_INFO)},
    {SELK_INFO_CONTROLLER, sizeof(_SELK_CONTROLLER_INFO)},
    {SELK_INFO_DISK_EXTENT, sizeof(_SELK_DISK_EXTENT_INFO)},
    {SELK_INFO_NUMBER, sizeof(uint32_t)},
    {SELK_INFO_OTHER_DRIVE, sizeof(_SELK_OTHER_DRIVE_INFO)},
    {SELK_INFO_OTHER_CONTROLLER, sizeof(_SELK_OTHER_CONTROLLER_INFO)},
    {SELK_INFO_CSMI_DEVICE, sizeof(_SELK_CSMI_DEVICE_INFO)}};

const uint32_t kKinds[] = {
    SELK_KIND_HOST_DEVICE,          SELK_KIND_LOGICAL_DRIVE,     SELK_KIND_PHYSICAL_DRIVE,
    SELK_KIND_TAPE_DRIVE,           SELK_KIND_DISK_EXTENT,       SELK_KIND_LOCAL_LOGICAL_DRIVE,
    SELK_KIND_REMOTE_LOGICAL_DRIVE, SELK_KIND_FAILED_CONTROLLER, SELK_KIND_OTHER_CONTROLLER,
    SELK_KIND_OTHER_DRIVE,          SELK_KIND_CSMI_DEVICE,       SELK_KIND_REMOTE_DEVICE};

// Drive numbers asked for behind a controller: past the largest estate's
// drives, enclosure processors and expanders.
constexpr uint16_t kDeviceNumbers = 600;

void Collect(SELK_HANDLE object, const std::string& path, int depth, Answers& answers) {
  for (const auto& [infoClass, size] : kRecordSizes) {
    std::vector<uint8_t> record(size, 0);
    uint32_t length = size;
    const uint32_t status = SelkGetObjectInfo(object, infoClass, 0, record.data(), &length);
    if (status == SELK_STATUS_SUCCESS)
      answers[path + " record " + std::to_string(infoClass)] = HexOf(record.data(), record.size());
  }
  const std::vector<uint8_t> inquiryNames = {0x12, 0x01, 0x83, 0x00, 0xFF, 0x00};
  const std::vector<uint8_t> inquirySerial = {0x12, 0x01, 0x80, 0x00, 0xFF, 0x00};
  for (const auto& [name, cdb] : {std::pair{"names", inquiryNames}, std::pair{"serial", inquirySerial}}) {
    Reply reply = Scsi(object, cdb, 255);
    if (reply.Good()) answers[path + " scsi " + name] = Answer(reply);
  }
  // A controller: its own identity, and what it says of every device
  // behind it and of every logical drive it may hold.
  Reply identify = Bmic(object, 0x11, 0, 0, 512);
  if (identify.Good()) {
    answers[path + " identify"] = Answer(identify);
    for (uint16_t number = 0; number < kDeviceNumbers; ++number) {
      const std::string at = path + " device " + std::to_string(number);
      // The index's low byte where a local controller and where a storage
      // system's controller take it.
      const uint32_t low = number & 0xFFu;
      if (Reply drive = Bmic(object, 0x15, low << 24 | low, uint16_t(number & 0xFF00), 2048); drive.Good())
        answers[at + " identify"] = Answer(drive);
      Reply names = PassThrough(object, number, inquiryNames, 255);
      if (names.Good()) answers[at + " names"] = Answer(names);
      // An enclosure processor: its configuration modes, saved and in effect.
      if (names.Good() && (names.data[0] & 0x1F) == 0x0D)
        answers[at + " modes"] = Answer(PassThrough(object, number, {0x26, 0, 0, 0, 0, 0, 0x11, 0, 4, 0}, 4));
      if (Reply serial = PassThrough(object, number, inquirySerial, 255); serial.Good())
        answers[at + " serial"] = Answer(serial);
    }
    for (uint16_t number = 0; number < 64; ++number) {
      const std::string at = path + " logical " + std::to_string(number);
      if (Reply config = Bmic(object, 0x50, 0, number, 512); config.Good())
        answers[at + " config"] = Answer(config);
      if (Reply identity = Bmic(object, 0x10, 0, number, 512); identity.Good())
        answers[at + " identify"] = Answer(identity);
    }
  }
  if (depth == 3) return;
  for (uint32_t kind : kKinds) {
    const std::vector<SELK_HANDLE> children = Children(object, kind);
    for (size_t i = 0; i < children.size(); ++i)
      Collect(children[i], path + "/" + std::to_string(kind) + "#" + std::to_string(i), depth + 1, answers);
  }
}

Answers EveryAnswer() {
  Answers answers;
  for (uint32_t rootKind :
       {SELK_ROOT_FIBRE_DEVICES | SELK_REFRESH_BIT, SELK_ROOT_HOST_CONTROLLERS | SELK_REFRESH_BIT,
        SELK_ROOT_HOST_BUS_ADAPTERS | SELK_REFRESH_BIT, SELK_ROOT_OTHER_CONTROLLERS}) {
    SELK_HANDLE root = nullptr;
    EXPECT_EQ(SelkOpenObject(nullptr, rootKind, &root, 0, nullptr), SELK_STATUS_SUCCESS);
    Collect(root, "root " + std::to_string(rootKind & ~SELK_REFRESH_BIT), 0, answers);
    EXPECT_EQ(SelkCloseObject(root), SELK_STATUS_SUCCESS);
  }
  return answers;
}

// The keys whose answers differ or that only one side has.
std::vector<std::string> Differences(const Answers& before, const Answers& after) {
  std::vector<std::string> keys;
  for (const auto& [key, answer] : before) {
    auto found = after.find(key);
    if (found == after.end()) {
      keys.push_back(key + " (gone)");
    } else if (found->second != answer) {
      keys.push_back(key + ": " + answer + " -> " + found->second);
    }
  }
  for (const auto& [key, answer] : after)
    if (!before.count(key)) keys.push_back(key + " (new)");
  return keys;
}

json ScenarioFile(const char* name) {
  std::ifstream in(std::string(SELKSIM_SCENARIO_DIR) + "/" + name);
  return json::parse(in);
}

// A logical drive configuration block for a new one (data drives, fault
// tolerance 0 for RAID 0, 2 for RAID 1) or for an existing one read back
// (spares added).
std::vector<uint8_t> WithDrives(std::vector<uint8_t> block, const std::vector<uint16_t>& data,
                                const std::vector<uint16_t>& spares, uint8_t faultTolerance = 0) {
  if (!data.empty()) {
    SetField(block, kConfig, "wAssignedDrives", data.size());
    SetField(block, kConfig, "wFaultToleranceMode", faultTolerance);
    SetField(block, kConfig, "bDataDistributionMode", 2);
    SetField(block, kConfig, "wDistribution", 512);
    SetField(block, kConfig, "wBlockSize", 512);
    SetField(block, kConfig, "logicalDriveParamTable.wMaxCylinders", 1000);
    SetField(block, kConfig, "logicalDriveParamTable.bMaxHeads", 255);
    SetField(block, kConfig, "logicalDriveParamTable.bSectorsPerTrack", 32);
    SetField(block, kConfig, "dwSignature", 0x5EC0DE01);
  }
  const size_t dataMap = Offset(kConfig, "pbBigDriveAssignmentMap");
  const size_t spareMap = Offset(kConfig, "pbBigSpareAssignmentMap");
  for (uint16_t d : data) block[dataMap + d / 8] |= uint8_t(1 << (d % 8));
  for (uint16_t d : spares) block[spareMap + d / 8] |= uint8_t(1 << (d % 8));
  return block;
}

// Writes a logical drive's configuration through the controller.
void Configure(SELK_HANDLE controller, uint16_t number, const std::vector<uint16_t>& data,
               const std::vector<uint16_t>& spares, uint8_t faultTolerance = 0) {
  Reply read = Bmic(controller, 0x50, 0, number, 512);
  ASSERT_TRUE(read.Good()) << read;
  Reply written = BmicOut(controller, 0x51, 0, number, WithDrives(read.data, data, spares, faultTolerance));
  ASSERT_TRUE(written.Good()) << written << " " << Control::LastRefusal();
}

// Splits a two-drive mirror: the first drive stays with it, the second
// becomes the new logical drive of that number.
void SplitMirror(SELK_HANDLE controller, uint16_t number, uint16_t kept, uint16_t other) {
  Reply read = Bmic(controller, 0x50, 0, number, 512);
  ASSERT_TRUE(read.Good()) << read;
  std::vector<uint8_t> block = read.data;
  SetField(block, kConfig, "bBreakUpFlags", 1);
  SetField(block, kConfig, "wFaultToleranceMode", 0);
  SetField(block, kConfig, "wAssignedDrives", 1);
  SetField(block, kConfig, "wOtherVolumeDriveNumber", other);
  SetField(block, kConfig, "dwOtherVolumeSignature", 0x5EC0DE02);
  SetField(block, kConfig, "dwDriveAssignmentMap", kept < 32 ? 1u << kept : 0);
  const size_t dataMap = Offset(kConfig, "pbBigDriveAssignmentMap");
  std::fill(block.begin() + dataMap, block.begin() + dataMap + 16, 0);
  block[dataMap + kept / 8] |= uint8_t(1 << (kept % 8));
  Reply split = BmicOut(controller, 0x5E, 0, number, block);
  ASSERT_TRUE(split.Good()) << split << " " << Control::LastRefusal();
}

void Delete(SELK_HANDLE controller, uint16_t number) {
  Reply read = Bmic(controller, 0x50, 0, number, 512);
  ASSERT_TRUE(read.Good()) << read;
  SetField(read.data, kConfig, "wAssignedDrives", 0);
  Reply written = BmicOut(controller, 0x51, 0, number, read.data);
  ASSERT_TRUE(written.Good()) << written << " " << Control::LastRefusal();
}

// The storage system's first controller as the first fibre adapter sees it.
SELK_HANDLE StorageController() {
  std::vector<SELK_HANDLE> adapters =
      UnderRoot(SELK_ROOT_FIBRE_DEVICES | SELK_REFRESH_BIT, SELK_KIND_HOST_DEVICE);
  if (adapters.empty()) return nullptr;
  std::vector<SELK_HANDLE> remote = Children(adapters[0], SELK_KIND_REMOTE_DEVICE);
  return remote.empty() ? nullptr : remote[0];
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

// The configuration mode an enclosure processor saves is kept with the
// estate; only a write saves one, since what a read changes is not kept.
TEST_F(StateFileTest, AnEnclosureProcessorsSavedModeIsKeptAndOnlyAWriteSavesIt) {
  const std::vector<uint8_t> save = {0x27, 0, 3, 0, 0, 0, 0x10, 0, 0, 0};
  const std::vector<uint8_t> modes = {0x26, 0, 0, 0, 0, 0, 0x11, 0, 4, 0};
  Reply asRead = PassThrough(Controllers()[0], 4, save, 0);
  EXPECT_EQ(asRead.SenseKey(), 0x05) << asRead;
  EXPECT_EQ(PassThrough(Controllers()[0], 4, modes, 4).data, (std::vector<uint8_t>{0, 0, 0, 0}));

  uint8_t scsiStatus = 0xFF;
  ASSERT_EQ(PassThroughOut(Controllers()[0], 4, save, {}, &scsiStatus), 0u);
  ASSERT_EQ(scsiStatus, 0);
  EXPECT_EQ(OnDisk()["controllers"][0]["enclosures"][0]["processor"]["savedConfigurationMode"], 3);
  std::string error;
  ASSERT_TRUE(Control::Restart(&error)) << error;
  ASSERT_EQ(Control::StartupMessage(), "");
  Reply read = PassThrough(Controllers()[0], 4, modes, 4);
  ASSERT_TRUE(read.Good()) << read;
  EXPECT_EQ(read.data, (std::vector<uint8_t>{3, 0, 0, 0})) << "saved 3, in effect still 0";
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

// A change that adds objects (or gives drives new roles), written to the
// state file and read back by a fresh start: every identity and record the
// library answers (enclosure processors' and tapes' names, SAS addresses,
// unique ids, serial numbers, configurations) is as it was before the restart.
TEST_F(StateFileTest, EveryAnswerIsTheSameAfterARestart) {
  struct Case {
    const char* what;
    std::function<json()> estate;
    std::function<void()> change;
  };
  const std::vector<Case> cases = {
      {"default: a logical drive created on the local controller",
       [] { return ScenarioFile("default.json"); }, [] { Configure(Controllers()[0], 3, {11}, {}); }},
      {"default: an enclosure processor's configuration mode saved",
       [] { return ScenarioFile("default.json"); },
       [] {
         uint8_t scsiStatus = 0xFF;
         ASSERT_EQ(
             PassThroughOut(Controllers()[0], 13, {0x27, 0, 3, 0, 0, 0, 0x10, 0, 0, 0}, {}, &scsiStatus), 0u);
         ASSERT_EQ(scsiStatus, 0);
       }},
      {"default: a logical drive created in the storage system", [] { return ScenarioFile("default.json"); },
       [] {
         SELK_HANDLE storage = StorageController();
         ASSERT_NE(storage, nullptr);
         Configure(storage, 2, {4}, {});
       }},
      {"large: the last logical drive deleted and created anew on the first controller",
       [] { return ScenarioFile("large.json"); },
       [] {
         Delete(Controllers()[0], 63);
         Configure(Controllers()[0], 63, {12}, {});
       }},
      {"large: a spare added on the last controller", [] { return ScenarioFile("large.json"); },
       [] { Configure(Controllers()[3], 0, {}, {13}); }},
      {"every kind: a mirror created on the second controller and split in two", [] { return RichEstate(); },
       [] {
         Configure(Controllers()[1], 0, {0, 1}, {}, 2);
         SplitMirror(Controllers()[1], 0, 0, 1);
         ASSERT_EQ(Children(Controllers()[1], SELK_KIND_LOCAL_LOGICAL_DRIVE).size(), 2u);
       }},
      {"every kind: a logical drive created, then a data drive failed onto its spare",
       [] { return RichEstate(); },
       [] {
         Configure(Controllers()[0], 1, {4}, {});
         ASSERT_TRUE(Control::FailDrive(0, 0));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZavoTest::TempDir dir;
    Control::SetStateFile("");
    Load(c.estate());
    Control::SetStateFile(dir.Path() + "/state.json");
    c.change();
    const Answers before = EveryAnswer();
    std::string error;
    ASSERT_TRUE(Control::Restart(&error)) << error;
    ASSERT_EQ(Control::StartupMessage(), "") << "the state file was used";
    const Answers after = EveryAnswer();
    EXPECT_GT(before.size(), 100u) << "the walk reached the estate";
    const std::vector<std::string> differences = Differences(before, after);
    std::string shown;
    for (size_t i = 0; i < differences.size() && i < 8; ++i) shown += "\n  " + differences[i];
    EXPECT_TRUE(differences.empty()) << differences.size() << " answers changed:" << shown;
    Control::SetStateFile("");
  }
}

// A storage system's enclosure processor is one unit: each of the system's
// controllers gives it the same WWID and SCSI name, and the local
// controller's processor has a name of its own.
TEST_F(StateFileTest, AnEnclosureProcessorHasOneNameThroughEveryController) {
  Control::SetStateFile("");
  Load(ScenarioFile("default.json"));
  std::vector<SELK_HANDLE> adapters =
      UnderRoot(SELK_ROOT_FIBRE_DEVICES | SELK_REFRESH_BIT, SELK_KIND_HOST_DEVICE);
  ASSERT_FALSE(adapters.empty());
  std::vector<SELK_HANDLE> storage = Children(adapters[0], SELK_KIND_REMOTE_DEVICE);
  ASSERT_EQ(storage.size(), 2u);
  // The storage system's six drives are numbered 0 to 5, its processor 6;
  // the local controller's twelve drives and tape come before its own, 13.
  const auto names = [](SELK_HANDLE controller, uint16_t number, bool remote) {
    const uint32_t low = number & 0xFFu;
    Reply identify = Bmic(controller, 0x15, remote ? low : low << 24, uint16_t(number & 0xFF00), 2048);
    EXPECT_TRUE(identify.Good()) << identify;
    const size_t at = Offset(kDrive, "bWWID");
    Reply scsi = PassThrough(controller, number, {0x12, 0x01, 0x83, 0x00, 0xFF, 0x00}, 255);
    EXPECT_TRUE(scsi.Good()) << scsi;
    return std::pair{HexOf(identify.data.data() + at, 8), HexOf(scsi.data.data(), scsi.data.size())};
  };
  const auto first = names(storage[0], 6, true);
  EXPECT_EQ(names(storage[1], 6, true), first);
  const auto local = names(Controllers()[0], 13, false);
  EXPECT_NE(local.first, first.first);
  EXPECT_NE(local.second, first.second);
}

}  // namespace
