#pragma once
// The simulated library's one state: the estate, the handles that name its
// objects, the clock, pending faults, change notices and persistence. Every
// Selk call and every control call runs under the simulator's lock; change
// callbacks run on the notice thread without it.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "selksim/Model.h"
#include "tables/Selk.h"

namespace SelkSim {

// Handles carry a tag in their upper half and the object id in the lower,
// so two live handles always differ in their low 32 bits.
inline constexpr uint64_t kHandleTag = 0x00005E1C00000000ull;
inline SELK_HANDLE HandleOf(uint32_t id) { return reinterpret_cast<SELK_HANDLE>(uintptr_t(kHandleTag | id)); }

// The simulator's own clock: steady time unless a test drives it.
class SimClock {
 public:
  SimClock();  // starts at 0
  int64_t NowMs() const;
  void SetManual(bool manual);
  bool Manual() const { return m_manual; }
  void Advance(int64_t ms);
  // Simulated milliseconds per real millisecond while the clock runs on its
  // own (1 by default; at least 1); the time now stays where it is.
  void SetRate(uint32_t rate);
  // The real milliseconds until the clock shows `ms` (0 when it does).
  int64_t RealMsUntil(int64_t ms) const;

 private:
  int64_t RealMs() const;
  bool m_manual = false;
  int64_t m_manualNowMs = 0;
  int64_t m_realOffsetMs = 0;
  uint32_t m_rate = 1;
};

enum class ObjectKind {
  kRoot,
  kController,  // local array controller (failed when locked up)
  kFibreAdapter,
  kHostBusAdapter,
  kOtherController,
  kOtherDrive,
  kLogicalDrive,  // a local logical drive as a host volume
  kRemoteVolume,  // a storage system's logical drive seen through a host
  kPhysicalDrive,
  kTapeDrive,
  kDiskExtent,
  kCsmiDevice,
  kRemoteDevice,  // one path to a storage system's controller
};

// What one handle names. Pointers point into the estate; the index is rebuilt
// whenever the estate's structure changes.
struct ObjectRef {
  ObjectKind kind = ObjectKind::kRoot;
  uint32_t rootKind = 0;
  Controller* controller = nullptr;  // controllers, their devices, remote devices
  Configuration* config = nullptr;
  uint32_t controllerIndex = 0;
  PhysicalDrive* drive = nullptr;
  TapeDrive* tape = nullptr;
  LogicalDrive* logical = nullptr;
  DiskExtent* extent = nullptr;
  FibreAdapter* fibre = nullptr;
  HostBusAdapter* hba = nullptr;
  CsmiDevice* csmi = nullptr;
  OtherController* other = nullptr;
  OtherDrive* otherDrive = nullptr;
  StorageSystem* system = nullptr;
  RemotePath* path = nullptr;
  uint32_t hostId = 0;  // remote volumes and remote devices: the host they are seen through
};

// How a request ended at its target.
struct Completion {
  uint8_t scsiStatus = 0;
  uint16_t commandStatus = SELK_COMMAND_STATUS_GOOD;
  std::vector<uint8_t> sense;  // fixed-format sense data
  // A check condition that still hands over its reply (a controller answering
  // from its cached copy of what it could not read).
  bool replyWithCheck = false;

  static Completion Good() { return {}; }
  static Completion Check(uint8_t key, uint8_t asc, uint8_t ascq = 0);
};

// Sense codes the simulated targets use.
inline constexpr uint8_t kIllegalRequest = 0x05;
inline constexpr uint8_t kNotReady = 0x02;
inline constexpr uint8_t kMediumError = 0x03;
inline constexpr uint8_t kDataProtect = 0x07;
inline constexpr uint8_t kAscInvalidOpcode = 0x20;
inline constexpr uint8_t kAscInvalidFieldInCdb = 0x24;
inline constexpr uint8_t kAscLunNotSupported = 0x25;
inline constexpr uint8_t kAscInvalidFieldInParameterList = 0x26;
inline constexpr uint8_t kAscParameterListLength = 0x1A;
inline constexpr uint8_t kAscMediumNotPresent = 0x3A;
inline constexpr uint8_t kAscNotReady = 0x04;

// One request's data: what the caller gave and, for data in, the reply.
struct Transfer {
  uint32_t direction = SELK_DIRECTION_NONE;
  uint8_t* data = nullptr;
  uint32_t length = 0;
  std::vector<uint8_t> reply;

  bool In() const { return direction == SELK_DIRECTION_IN || direction == SELK_DIRECTION_CONTROLLER_IN; }
  bool Out() const { return direction == SELK_DIRECTION_OUT || direction == SELK_DIRECTION_CONTROLLER_OUT; }
};

// The reply, cut to the caller's allocation length.
inline Completion ReplyUpTo(std::vector<uint8_t> data, size_t allocation, Transfer& transfer) {
  if (data.size() > allocation) data.resize(allocation);
  transfer.reply = std::move(data);
  return Completion::Good();
}

// A fault the control API queued for a handle's next requests.
struct PendingFault {
  uint32_t remaining = 0;
  int16_t bmicOpcode = -1;  // -1: any request
  uint32_t passFirst = 0;
  uint32_t libraryStatus = 0;
  uint8_t scsiStatus = 2;
  uint16_t commandStatus = SELK_COMMAND_STATUS_CHECK_CONDITION;
  std::vector<uint8_t> sense;
};

// A step of the clock the control API queued before a handle's command.
struct PendingClockStep {
  uint8_t bmicOpcode = 0;
  uint32_t passFirst = 0;
  int64_t milliseconds = 0;
};

class Simulator {
 public:
  // The one simulator, made on first use and never destroyed: a call still
  // running on another thread when the process exits keeps valid memory.
  // Shutdown runs at exit (or when the library is unloaded) instead.
  static Simulator& Instance();

  // Stops for good: no callback starts any more, the notice thread ends (it
  // is waited for unless a callback still runs, which may block: the thread
  // then ends on its own after it), and every later Selk call but a notice
  // removal answers SELK_STATUS_NOT_READY without touching the model.
  void Shutdown();
  bool IsShutDown() const { return m_shutDown.load(); }

  // ---- Selk calls (each takes the lock) ----
  uint32_t InitStatus();
  uint32_t Open(SELK_HANDLE parent, uint32_t kind, SELK_HANDLE* handle);
  uint32_t Enum(SELK_HANDLE parent, uint32_t kind, uint32_t index, SELK_HANDLE* child);
  uint32_t Close(SELK_HANDLE handle);
  uint32_t GetInfo(SELK_HANDLE handle, uint32_t infoClass, void* buffer, uint32_t* length);
  uint32_t SetInfo(SELK_HANDLE handle, uint32_t infoClass, void* block, uint32_t* length);
  uint32_t Control(SELK_HANDLE handle, uint32_t code, uint32_t direction, void* block, uint32_t* length);
  uint32_t Option(uint32_t option, uint32_t* value, uint32_t set);
  uint32_t Version(char* buffer, uint32_t size);
  uint32_t SupportsRomVariables();

  // ---- Control calls ----
  bool LoadText(const std::string& text, const std::string& source, std::string* error);
  bool LoadFile(const std::string& path, std::string* error);
  void SetStateFile(const std::string& path);
  bool Restart(std::string* error);
  void AdvanceClock(int64_t ms);
  int64_t ClockMs();
  void WaitForNotices();
  bool QueueFault(SELK_HANDLE handle, const PendingFault& fault);
  bool QueueClockStep(SELK_HANDLE handle, const PendingClockStep& step);
  bool FailDrive(size_t controller, uint16_t drive, uint8_t reason);
  bool RemoveDrive(size_t controller, uint16_t drive);
  bool InsertDrive(size_t controller, uint16_t drive);  // DriveTopology.cpp
  bool LockUpController(size_t controller, uint16_t code);
  bool OtherHostLock(size_t storageSystem, bool held);
  std::string ModelJson();
  // The legacy BIOS area (0xE0000 to 0xFFFFF) of the estate's system ROM.
  std::vector<uint8_t> FirmwareImage();
  std::string LastRefusal();
  std::string StartupMessage();
  uint32_t BusRescans();

  // ---- Used by the command handlers (lock held) ----
  int64_t NowMs() const { return m_clock.NowMs(); }
  uint32_t NewObjectId() { return m_nextObjectId++; }
  // The model changed: rebuild handles when structure changed; the notice
  // goes out and the state file is written when the call ends.
  void Changed(uint32_t noticeKind, uint32_t objectId, bool structural);
  void Refuse(const std::string& why) { m_lastRefusal = why; }
  void CountBusRescan() { ++m_busRescans; }
  // A drive was lost through a command: the rebuilds its spares start are
  // listed for the clock.
  void RebuildsMayStart() { ListRebuilds(); }
  const Estate& CurrentEstate() const { return m_estate; }

 private:
  Simulator();
  void EnsureLoaded();
  bool LoadStartup(std::string* error);
  bool Install(const std::string& text, const std::string& source, std::string* error);
  void Install(Estate&& estate);
  void Unready(const std::string& why, std::string* error);
  std::string StatePath() const;
  void AssignIds();
  void RebuildIndex();
  uint32_t Resolve(SELK_HANDLE handle, const ObjectRef*& ref) const;
  std::vector<uint32_t> Children(const ObjectRef& parent, uint32_t kind, uint32_t& status) const;
  // Walks ask for one child at a time: the list last made is kept until the
  // model may have changed (ModelMayChange).
  const std::vector<uint32_t>& ListedChildren(SELK_HANDLE handle, const ObjectRef& parent, uint32_t kind,
                                              uint32_t& status);
  void ModelMayChange() { ++m_modelVersion; }
  // A call that may change the model keeps it only once it is on disk
  // (when a state file is kept): BeginChange copies the estate first, and
  // EndChange writes the state file or, when that fails, puts the copy back
  // and answers false. Calls that only read end with EndRead: what the clock
  // changed is written when it can be, and its notices go out.
  struct Snapshot {
    Estate estate;
    bool dirty = false;
  };
  std::optional<Snapshot> BeginChange();
  bool EndChange(std::optional<Snapshot>& before);
  void EndRead();
  bool Persist(std::string& error);
  // The errno of the last state write that failed.
  int m_persistError = 0;
  void DeliverNotices();
  uint32_t ControlLocked(SELK_HANDLE handle, uint32_t code, uint32_t direction, void* block,
                         uint32_t* length);
  uint32_t SetInfoLocked(SELK_HANDLE handle, uint32_t infoClass, void* block, uint32_t* length);
  // Ends the rebuilds whose time is up; looks only at the listed ones.
  void Tick();
  // Lists the logical drives that rebuild, after a load, an undo or a lost drive.
  void ListRebuilds();
  bool CheckFault(uint32_t id, uint32_t& status, Completion& completion, int32_t bmicOpcode = -1);
  void StepClockBefore(uint32_t id, uint8_t bmicOpcode);
  Controller* LocalController(size_t index);

  uint32_t RegisterNotice(const SelkNoticeRegistration& registration);
  uint32_t RemoveNotice(const SelkNoticeRemoval& removal, std::unique_lock<std::mutex>& lock);
  void NoticeThread();

  std::mutex m_mutex;
  bool m_loaded = false;
  bool m_ready = false;
  std::string m_loadError;
  Estate m_estate;
  SimClock m_clock;
  uint32_t m_nextObjectId = 1;
  std::unordered_map<uint32_t, ObjectRef> m_index;
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> m_remoteVolumeIds;
  std::map<uint32_t, PendingFault> m_faults;
  std::map<uint32_t, PendingClockStep> m_clockSteps;
  std::string m_lastRefusal;
  // Logical drives with a rebuild running, by their configuration's place
  // (positions, so that an undo, which replaces the estate, keeps them valid).
  struct Rebuilding {
    bool storageSystem;
    size_t index;
    uint16_t number;
  };
  std::vector<Rebuilding> m_rebuilding;
  uint64_t m_modelVersion = 1;
  struct Listed {
    SELK_HANDLE parent = nullptr;
    uint32_t kind = 0;
    uint64_t version = 0;
    uint32_t status = 0;
    std::vector<uint32_t> ids;
  };
  Listed m_listed;
  uint32_t m_busRescans = 0;
  bool m_dirty = false;  // changed since the state file was last written
  struct Notice {
    uint32_t kind;
    uint32_t objectId;
  };
  std::vector<Notice> m_pendingNotices;
  std::string m_startupMessage;

  // Where the estate comes from.
  std::optional<std::string> m_stateFileOverride;
  std::optional<std::string> m_scenarioFile;
  std::optional<std::string> m_scenarioText;

  // Change notices.
  struct Registration {
    uint32_t kind = 0;
    uint32_t delaySeconds = 0;
    SELK_NOTICE_CALLBACK callback = nullptr;
    void* context = nullptr;
    std::optional<int64_t> dueMs;
    uint32_t objectId = 0;
  };
  std::vector<Registration> m_registrations;
  std::condition_variable m_noticeWake;
  std::condition_variable m_noticeIdle;
  std::thread m_noticeThread;
  bool m_stopNotices = false;
  std::atomic<bool> m_shutDown{false};  // set under the lock
  std::vector<void*> m_inFlight;        // contexts whose callback runs now
};

// Request handlers, in their own units.
// The commands of an enclosure processor beyond inquiry (Enclosure.cpp): SES
// pages 1 and 7, the version buffer, the chassis serial number and the
// configuration mode.
bool IsEnclosureCommand(const uint8_t* cdb, size_t cdbLength);
Completion EnclosureCommand(Enclosure& enclosure, const uint8_t* cdb, size_t cdbLength, Transfer& transfer);
// The box as SENSE BUS PARAMETERS reports it (Enclosure.cpp): whether it
// answers at a (port name, box) address in port mode (its own or a further
// path's); its alarm data, connection flags and paths; the paths alone
// (members of the same names in PHYSICAL_DRIVE_STATUS).
bool AnswersAt(const Enclosure& enclosure, const std::string& port, uint8_t box);
void PutBoxEnvironment(const Enclosure& enclosure, const StructBlock& block);
void PutBoxPaths(const Enclosure& enclosure, const StructBlock& block);

// Expanders (Expanders.cpp): the 8-byte LUN address of the expander of a
// drive number; the expander of a number (null when none); their entries of
// a REPORT PHYSICAL LUNS reply (24 bytes each when wide, else 8); the
// IDENTIFY PHYSICAL DRIVE block of one.
void ExpanderLunAddress(uint16_t number, uint8_t* address8);
const Expander* FindExpander(const Configuration& config, uint16_t number);
void AddExpanderLuns(const Configuration& config, bool wide, std::vector<uint8_t>& entries);
Completion IdentifyExpander(const Expander& expander, const Configuration& config,
                            const Controller& controller, Transfer& transfer);

// ACCESS CONTROL IN (0x86) and OUT (0x87) of a storage system's controller
// (AccessControl.cpp).
Completion AccessControlCommand(Simulator& sim, StorageSystem& system, const uint8_t* cdb, size_t cdbLength,
                                Transfer& transfer);
// A storage system's management lock (0xD4) and connection-name table (0xD7
// read, 0xD6 write) (HostAccess.cpp). The controller parameters' hardware
// name (0x63) is a storage system's box name (ControllerSettings.cpp).
Completion LockManagement(Simulator& sim, StorageSystem& system, uint32_t blockNumber, Transfer& transfer);
Completion ReadServerName(const StorageSystem& system, Transfer& transfer);
Completion WriteServerName(Simulator& sim, StorageSystem& system, Transfer& transfer);

// Block read (0x20) and write (0x30) of one 512-byte block of a logical
// drive (BlockStore.cpp): ILLEGAL REQUEST for a drive that does not exist or
// a block beyond its size, or a transfer shorter than a block.
Completion ReadLogicalDriveBlock(Configuration& config, const Controller& controller, uint16_t logical,
                                 uint32_t block, int64_t nowMs, Transfer& transfer);
Completion WriteLogicalDriveBlock(Configuration& config, const Controller& controller, uint16_t logical,
                                  uint32_t block, int64_t nowMs, Transfer& transfer);

// The volume profile (VolumeProfile.cpp): whether the controller keeps one
// (two families, by code name); counting one block read or write carried out
// at nowMs; READ VOLUME PROFILE DATA (0xAD) of a logical drive, ILLEGAL
// REQUEST from a controller that keeps none or for a drive that does not
// exist.
bool KeepsVolumeProfile(const Controller& controller);
void CountVolumeIo(LogicalDrive& drive, int64_t nowMs, bool write);
Completion ReadVolumeProfileData(const Configuration& config, const Controller& controller, uint16_t logical,
                                 int64_t nowMs, Transfer& transfer);

// External array controllers (ExternalControllers.cpp): the storage-system
// controllers a local controller reports as type-7 units of its physical-LUN
// report. The pointers stay valid while the estate is not replaced.
struct ExternalUnit {
  uint8_t number = 0;
  const StorageSystem* system = nullptr;
  const Controller* controller = nullptr;
  const RemotePath* path = nullptr;
};
std::vector<ExternalUnit> ExternalUnitsOf(const Estate& estate, uint32_t controllerIndex);
// Adds the local controller's external units to a REPORT PHYSICAL LUNS reply
// already built for its own devices (the header count covers them; entries
// beyond the allocation length are not returned).
void AddExternalUnits(const Estate& estate, uint32_t controllerIndex, const uint8_t* cdb, size_t cdbLength,
                      Transfer& transfer);

// The inner layout of logical drives (LogicalTopology.cpp): MIRROR DRIVE
// PAIR INFO (0x5D) and SENSE ORIGINAL CONFIGURATION (0x55) of one logical
// drive.
Completion MirrorDrivePairInfo(const Configuration& config, const Controller& controller, uint16_t logical,
                               Transfer& transfer);
Completion SenseOriginalConfiguration(const Configuration& config, const Controller& controller,
                                      uint16_t logical, int64_t nowMs, Transfer& transfer);
// Transformations (Transform.cpp): CHANGE LOGICAL DRIVE CONFIGURATION (0x54)
// of an existing logical drive, and PAUSE and RESUME BACKGROUND ACTIVITY
// (0x98, 0x99), which hold and release the clock transformations run on.
Completion ChangeConfiguration(Simulator& sim, const Controller& controller, Configuration& config,
                               uint16_t logical, const Transfer& transfer);
// The transformations still to run of a configuration read from a state
// file, which keeps what each has left but not when it may start: each goes
// on from nowMs behind those of its array before it (the ones under way
// first, then by number), as they waited before.
void ResumeTransformations(Configuration& config, uint16_t maxDrives, int64_t nowMs);
Completion PauseBackgroundActivity(Simulator& sim, const Controller& controller, Configuration& config,
                                   const Transfer& transfer);
Completion ResumeBackgroundActivity(Simulator& sim, const Controller& controller, Configuration& config,
                                    const Transfer& transfer);
// JOIN/SPLIT LOGICAL DRIVE (0x5E, LogicalTopology.cpp): bBreakUpFlags 1
// splits the addressed mirrored drive (its block keeps the chosen drives, the
// other copies become wOtherVolumeDriveNumber with the block's other
// signature and hide flag); 2 joins wOtherVolumeDriveNumber into the
// addressed drive keeping the addressed drive's data; 14 joins them giving
// wOtherVolumeDriveNumber the addressed drive's data.
Completion JoinSplitLogicalDrive(Simulator& sim, Configuration& config, const Controller& controller,
                                 uint16_t logical, const Transfer& transfer);
// SENSE DRIVE ERASE PROGRESS (0xE5, Progress.cpp): one erase-state word per
// logical drive on controllers of more than 32 logical drives, per physical
// drive on those of more than 128.
Completion SenseDriveEraseProgress(const Configuration& config, const Controller& controller, int64_t nowMs,
                                   Transfer& transfer);
// Diagnostic reads (DiagnosticImages.cpp): SENSE EXPANSION ABILITY (0x59)
// and the local NVRAM image of the controller's generation (0x43; refused
// for a board of no known generation).
Completion SenseExpansionAbility(const Configuration& config, const Controller& controller, int64_t nowMs,
                                 Transfer& transfer);
Completion SenseLocalNvram(const Configuration& config, const Controller& controller, Transfer& transfer);

// Phys and enclosure-processor boxes (Phys.cpp): the phy tables of an
// identify-physical-drive reply (nothing for an empty list), the boxes the
// controller lists by index (backplanes left out), and a processor's box
// index, WWID and phys.
void PutPhys(const StructBlock& block, const PhyList& list);
const Enclosure* BoxByIndex(const Configuration& config, uint32_t index);
size_t BoxCount(const Configuration& config);
void PutEnclosureProcessor(const StructBlock& block, const Configuration& config,
                           const Controller& controller, const Enclosure& sep);
// PASS THROUGH SPECIAL INQUIRY (0x92, Tapes.cpp) of one device by drive number.
Completion PassThroughSpecialInquiry(const ObjectRef& ref, const SelkBmicBlock& request, Transfer& transfer);

// FirmwareImage.cpp: the 128 KiB legacy BIOS area with the "$IPL" table of
// the library's IPL devices.
std::vector<uint8_t> LegacyBiosArea(const LibrarySettings& library);

Completion BmicCommand(Simulator& sim, const ObjectRef& target, const SelkBmicBlock& block,
                       Transfer& transfer);
// Drive writes outside the configuration block (DriveWrites.cpp): bypass
// volume state (0x52), accept media exchange (0xE0), label (0x57), fail
// physical drive (0xF1), erase drive (0xE4), the maintenance block of the
// locate LEDs (0x17, 0x16) and reorder logical drive (0x56).
bool IsDriveWriteCommand(uint8_t opcode);
Completion DriveWriteCommand(Simulator& sim, Controller& controller, Configuration& config,
                             const SelkBmicBlock& request, Transfer& transfer);
// A drive's MNP parameter controls (0xA4) and error log (0xA6), by drive
// index (DriveDiagnostics.cpp).
bool IsDriveDiagnosticCommand(uint8_t opcode);
Completion DriveDiagnosticCommand(Simulator& sim, Controller& controller, Configuration& config,
                                  const SelkBmicBlock& request, Transfer& transfer);
Completion ScsiCommand(Simulator& sim, const ObjectRef& target, const uint8_t* cdb, size_t cdbLength,
                       Transfer& transfer);
Completion PassThroughCommand(Simulator& sim, const ObjectRef& controller, const uint8_t* lunAddress,
                              const uint8_t* cdb, size_t cdbLength, Transfer& transfer);
// Records: fills the class into buffer (whose size is the record's) or
// returns SELK_STATUS_NOT_SUPPORTED.
uint32_t FillRecord(const ObjectRef& ref, uint32_t infoClass, uint8_t* buffer, uint32_t length);
// The record size of an information class, 0 when unknown.
uint32_t RecordSize(uint32_t infoClass);
// The number under which the library lists a drive (class 11).
uint32_t LibraryDriveNumber(const Controller& controller, uint16_t number);

// Refuses a parameter block the target will not take; the reason is the last
// refusal the control API reports.
inline Completion Refused(Simulator& sim, const std::string& why) {
  sim.Refuse(why);
  return Completion::Check(kIllegalRequest, kAscInvalidFieldInParameterList);
}

}  // namespace SelkSim
