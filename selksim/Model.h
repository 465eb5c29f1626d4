#pragma once
// The simulated estate: host controllers with their drives, enclosures and
// logical configuration, external storage systems, adapters, other makers'
// controllers and the system-ROM variables. Plain data plus the rules a
// controller applies to its configuration; no locking here (the simulator
// holds its lock around every use).

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "selksim/Layout.h"

namespace SelkSim {

using Wwid = std::array<uint8_t, 8>;

enum class DriveInterface : uint8_t { kSas, kSata };
enum class DriveState : uint8_t { kOk, kFailed, kRemoved };

// One SAS phy of a device as its identify-physical-drive reply lists it
// (Phys.cpp).
struct PhyLink {
  uint8_t attachedType = 0xFF;  // 0xFF: nothing attached
  uint16_t attachedIndex = 0;   // the attached device's index on the controller
  uint8_t linkRate = 0;         // SAS negotiated link rate code
};
// Empty: the reply's default phy. reportedCount: the count the reply gives
// when it differs from the list (a faulty controller); -1: the list's size.
struct PhyList {
  std::vector<PhyLink> phys;
  int32_t reportedCount = -1;
};

// What a solid-state drive reports about its wear (DriveHealth.cpp): the
// controller's identify reply, the SCSI log pages and the ATA device
// statistics all answer from it.
struct DriveWear {
  uint16_t percentUsed = 0;  // of the rated write endurance; may pass 100
  uint32_t powerOnHours = 1000;
  uint32_t powerCycles = 50;
  bool logFull = false;    // the wear log has no room left
  bool smartTrip = false;  // the drive signals a failure prediction (ASC 0x5D)
};

// A controller-run erase of one physical drive on the simulator's clock
// (DriveHealth.cpp). blocksLeft: 512-byte blocks still to overwrite when it
// (re)started at startMs; 0 with outcome 0: no erase was asked for. A
// finished erase stays reported as completed until the drive is re-enabled.
struct DriveErase {
  bool asked = false;
  bool queued = false;  // waits its turn, never starting on its own
  uint8_t outcome = 0;  // 0 runs (or ran) on the clock, 4 failed, 5 aborted
  uint8_t pattern = 0;  // 0-3: patterns 1 to 4
  uint64_t blocksLeft = 0;
  int64_t startMs = 0;
};

struct PhysicalDrive {
  uint32_t objectId = 0;
  uint16_t number = 0;  // the controller's drive number (bit in its drive maps)
  DriveInterface interface = DriveInterface::kSas;
  bool solidState = false;
  uint32_t rpm = 0;                // 1 for solid state, as SCSI and ATA report it
  uint64_t blocks = 0;             // 512-byte blocks
  uint16_t blockLength = 512;      // bytes per logical block
  uint8_t logicalPerPhysical = 1;  // logical blocks per physical block
  uint32_t risBlocks = 0x8000;     // reserved information sectors, 512-byte blocks
  DriveWear wear;
  DriveErase erase;
  // The monitoring-and-performance statistics the controller keeps in the
  // drive's reserved information sector (DriveHealth.cpp): set 0 since the
  // factory, set 1 since the last reset, each a 512-byte SENSE_MNP_STATISTICS
  // block; empty until the scenario or a command first needs them.
  std::array<std::vector<uint8_t>, 2> risStatistics;
  std::string vendor;
  std::string model;
  std::string serial;
  std::string firmware;
  Wwid wwid{};
  std::string port;  // two characters, "1I"
  uint8_t box = 0;
  uint8_t bay = 0;
  DriveState state = DriveState::kOk;
  uint8_t failureReason = 0;
  PhyList phys;
};

struct TapeDrive {
  uint32_t objectId = 0;
  uint16_t number = 0;  // a drive number outside the disk drives'
  std::string vendor;
  std::string model;
  std::string serial;
  std::string firmware;
  std::string port;
  uint8_t box = 0;
  uint8_t bay = 0;
  // The maker's drives can boot as a CD drive (Tapes.cpp); when bootMode is
  // on the drive presents itself as one (peripheral type 5).
  bool tapeBootCapable = true;
  bool bootMode = false;
};

struct Enclosure {
  std::string port;
  uint8_t box = 0;
  uint8_t bays = 0;
  std::string vendor;   // up to 8 characters
  std::string product;  // up to 16 characters
  std::string firmware;
  std::string serial;
  bool external = false;
  uint16_t sepNumber = 0;  // the drive number of its enclosure processor
  // false: a backplane the controller lists in no box index; its processor
  // reports box index 0xFF (Phys.cpp).
  bool boxed = true;
  Wwid sepWwid{};
  PhyList sepPhys;
  // The processor's configuration mode (0-7): the one saved in its
  // non-volatile memory, which a write changes, and the one in effect.
  uint8_t savedConfigurationMode = 0;
  uint8_t configurationMode = 0;
  // The expander ASIC's revision (0 for A) that the processor of the maker's
  // SAS expander card reports in its version buffer.
  uint8_t asicRevision = 0;
  // Environment as the box's alarm data reports it (Enclosure.cpp): fans
  // "ok", "degraded", "failed" or "" (not monitored); power supplies
  // "redundant", "degraded" (one of two failed) or "single"; temperature
  // "ok", "warning", "critical" or "" (not monitored).
  std::string fans = "ok";
  std::string powerSupplies = "redundant";
  std::string temperature = "ok";
  // Further domains: the box is also reached at each of these (port, box)
  // addresses; the active path counts the first address as 0.
  struct Path {
    std::string port;
    uint8_t box = 0;
    bool failed = false;
  };
  std::vector<Path> morePaths;
  uint8_t activePath = 0;
  bool cablingNotRecommended = false;
};

// A SAS expander of a controller (Expanders.cpp): inside the enclosure of
// that index, or outside any (-1).
struct Expander {
  uint16_t number = 0;  // its drive number on the controller
  std::string vendor;
  std::string product;
  std::string firmware;
  Wwid sasAddress{};
  std::string port;
  uint8_t box = 0;
  int32_t enclosure = -1;
};

struct DiskExtent {
  uint32_t objectId = 0;
  uint32_t number = 0;
  uint64_t startBytes = 0;
  uint64_t lengthBytes = 0;
  std::string mountPoint;
};

// What the host operating system sees of a logical drive.
struct HostVolume {
  std::string accessName;
  bool inUse = false;
  uint8_t bus = 0;
  uint8_t target = 0;
  uint8_t lun = 0;
  uint8_t disk = 0;
  std::vector<DiskExtent> extents;
};

// The hit and miss counters the cache drive of an SSD caching pair keeps for
// the pair (SsdCacheStatistics.cpp): per side, hits and the misses that
// loaded the line, found it loading, skipped the cache, or found it locked.
struct CacheCounters {
  uint64_t hits = 0;
  uint64_t missDoLoad = 0;
  uint64_t missLoading = 0;
  uint64_t missSkip = 0;
  uint64_t missLocked = 0;
};
struct SsdCacheStatistics {
  CacheCounters read;
  CacheCounters write;
  // Older firmware reports neither the locked misses nor its own totals.
  bool lockedCounters = true;
};

struct LogicalDrive {
  uint32_t objectId = 0;
  uint16_t number = 0;
  // LOGICAL_DRIVE_CONFIG as the controller keeps it (possibly grown by
  // extended drive maps). The one source of the drive's configuration.
  std::vector<uint8_t> config;
  // The cache drive of an SSD caching pair keeps the pair's settings (the
  // LU_CACHE_CREATE block it was paired with); empty for every other drive.
  // The pair itself is the two blocks' bLUCacheBits and
  // wLUCacheOtherUnitNumber.
  std::vector<uint8_t> cacheParameters;
  SsdCacheStatistics cacheStatistics;  // the cache drive of a pair only
  std::string label;
  std::array<uint8_t, 16> uniqueId{};
  HostVolume host;
  // Rebuild onto active spares: the simulator time it started and the blocks
  // per drive it has to write; 0 when no rebuild runs.
  int64_t rebuildStartMs = 0;
  uint64_t rebuildBlocks = 0;
  // Rapid parity initialisation: the blocks per drive still to initialise
  // (0: none), whether it waits for its turn (reported queued, never
  // starting on its own) and when it started to run.
  uint64_t parityInitBlocks = 0;
  bool parityInitQueued = false;
  int64_t parityInitStartMs = 0;
  // Its rate in blocks per drive and simulated second; 0: the rebuild rate.
  uint64_t parityInitBlocksPerSecond = 0;
  // Data drives of the configuration the drive is being transformed from
  // (bit 0x02 of bConfigurationFlags says one is held); empty when none.
  DriveSet originalData;
  // That configuration's block, which SENSE ORIGINAL CONFIGURATION answers;
  // empty when only its data drives are known (a scenario names them alone).
  std::vector<uint8_t> originalConfig;
  // A transformation (expansion) and an erase on the simulator's clock
  // (Progress.cpp): when each started, the blocks per drive it has to write
  // (0: none was asked for) and whether it still waits its turn; the erase's
  // pattern code (0-3). An erase stays reported as completed once done.
  int64_t expandStartMs = 0;
  uint64_t expandBlocks = 0;
  bool expandQueued = false;
  int64_t eraseStartMs = 0;
  uint64_t eraseBlocks = 0;
  bool eraseQueued = false;
  bool eraseCompleted = false;  // finished before a restart of the simulator
  uint8_t erasePattern = 0;
  // The failure of the last expansion (bExpandFailure) and a media exchange
  // waiting to be accepted, as the scenario gives them.
  uint8_t expandFailure = 0;
  bool mediaExchanged = false;
  // The configuration was just written back unchanged (CHANGE LOGICAL DRIVE
  // CONFIGURATION with the same layout, a refresh): the next BYPASS VOLUME
  // STATE is taken. Not kept in the state file.
  bool refreshed = false;
  // The 512-byte blocks written to the drive (controller commands 0x30);
  // blocks never written read as zeros. Gone with the drive.
  std::map<uint32_t, std::vector<uint8_t>> blocks;
  // The block reads (0x20) and writes (0x30) carried out, per hour of the
  // simulator's clock since its start (VolumeProfile.cpp). Not kept in the
  // state file.
  struct HourCounts {
    uint64_t readRequests = 0;
    uint64_t writeRequests = 0;
    uint64_t blocksRead = 0;
    uint64_t blocksWritten = 0;
  };
  std::map<int64_t, HourCounts> ioByHour;
};

// A controller's drives and logical configuration. The controllers of one
// storage system share one.
struct Configuration {
  std::vector<PhysicalDrive> drives;
  std::vector<TapeDrive> tapes;
  std::vector<Enclosure> enclosures;
  std::vector<Expander> expanders;
  std::map<uint16_t, LogicalDrive> logicalDrives;
  uint32_t signature = 0;
  // Failed data drive -> the spare standing in for it.
  std::map<uint16_t, uint16_t> activeSpares;
  // Controller cache settings written with SET CONTROLLER CACHE
  // CONFIGURATION STATUS: the logical drives whose cache is off, the cache
  // off for every drive, and the read/write split (-1: the default split).
  std::set<uint16_t> cacheOff;
  bool cacheOffForAll = false;
  int32_t readCacheSize = -1;
  int32_t writeCacheSize = -1;
  // bCacheConfigurationFlags as last written: bit 1 write caching without
  // backup power, bit 2 wait for cache room.
  uint8_t cacheConfigurationFlags = 0;
  // The configuration's place in the estate, from 1: the local controllers
  // in their order, then the storage systems. Set when the estate is read
  // and never written: the order is, so a state file gives it back.
  uint16_t unit = 0;

  PhysicalDrive* FindDrive(uint16_t number);
  const PhysicalDrive* FindDrive(uint16_t number) const;

  // Drive roles decoded from the logical drives' blocks (RoleOf), kept until
  // a block changes: whoever adds, replaces or removes a logical drive's
  // block calls ConfigurationChanged.
  struct RoleIndex {
    uint16_t maxDrives = 0;
    DriveSet data;
    DriveSet spares;
  };
  mutable std::shared_ptr<const RoleIndex> roles;
  void ConfigurationChanged() { roles.reset(); }
  // PAUSE BACKGROUND ACTIVITY (0x98) holds transformations and parity
  // initialisation from this simulator time until RESUME (0x99); -1 when
  // they run. Not kept in the state file: a restarted controller resumes.
  int64_t backgroundPausedAtMs = -1;
};

struct Port {
  std::string name;
  bool external = false;
  Wwid sasAddress{};
};

struct Location {
  uint32_t kind = 1;  // 0 the six numbers, 1 slot only
  uint16_t slot = 0;
  uint16_t cabinet = 0;
  uint16_t cell = 0;
  uint16_t ioCabinet = 0;
  uint16_t ioBay = 0;
  uint16_t ioChassis = 0;
  uint16_t pciDomain = 0;
  uint8_t pciBus = 0;
  uint8_t pciDevice = 0;
  uint8_t pciFunction = 0;
  uint16_t bladeSlot = 255;
};

struct Redundancy {
  uint8_t supportedModes = 0;
  uint8_t currentMode = 0;
  uint8_t status = 0;
  uint8_t failureReason = 0;
  uint8_t slotFlags = 0;
  std::string linkedSerial;
  uint16_t moreSlotFlags = 0;  // bit 0: explicit active-active submode
  uint64_t lunOwnership = 0;   // bit n set: logical drive n belongs to I/O slot 1
};

// The cache module, batteries and settings of a controller as its status
// commands report them (ControllerStatus.cpp).
struct ControllerState {
  bool cacheBoardPresent = true;
  uint16_t nonBatteryBackedMB = 0;  // part of the cache without backup power
  uint16_t failedBatteries = 0;     // one bit per battery pack
  uint8_t cacheDisabled = 0;        // 0 enabled, 1 temporarily, 2 permanently
  uint16_t cacheDisableCode = 0;
  bool hbaMode = false;
  bool predictiveSpareRebuild = false;
  // The physical drives' write cache, and whether the firmware keeps it out
  // of the host's hands (then the setting is not offered).
  bool driveWriteCache = true;
  bool driveWriteCacheFixed = false;
  // Cache options the firmware offers: write caching without backup power,
  // and waiting for cache room.
  bool noBatteryWriteCacheSupported = false;
  bool waitForCacheRoomSupported = false;
  // The cache is split between the controller and the system ROM's read
  // cache (identify bit 13 of dwEvenMoreControllerFlags).
  bool splitCache = false;
  bool multiPath = false;  // reports multi-domain paths
  // Firmware switches of families that offer them: moving, replacing,
  // healing and shrinking arrays, and several parity groups per logical
  // drive in expansions and shrinks.
  bool advancedExpansion = true;
  bool multipleParityGroups = true;
};

// One path through which a storage system's controller is seen: a host
// ("fibre", "controller" or "hba" with its index) and the port on it.
struct RemotePath {
  uint32_t objectId = 0;
  std::string hostKind;
  uint32_t hostIndex = 0;
  uint8_t port = 0;
  uint8_t target = 0;
  uint8_t busType = 4;
  // Paths through a local controller: the unit number (0-255) under which
  // that controller reports this one as an external array controller in its
  // physical-LUN report; -1 when it does not.
  int16_t externalLun = -1;
  // Such a unit is also reached through these ports of the local controller
  // (a port index the controller has no port of reports as "??"); the
  // active path counts the path's own port as 0.
  struct MorePort {
    uint8_t port = 0;
    bool failed = false;
  };
  std::vector<MorePort> morePorts;
  uint8_t activePath = 0;
};

// The controller's serial output buffer (SerialOutput.cpp): the controller
// writes a start line, then the text it logs since; the buffer (a header of
// 1024 bytes, then a ring of size - 1024 bytes) keeps the newest part.
// Versions 0 and 1 send the text area as big-endian 32-bit words. The
// lock-up record of an earlier lock-up is reported as given.
struct SerialOutput {
  uint32_t version = 2;
  uint32_t size = 4096;
  std::string text;  // logged after the start line
  uint32_t lockupValid = 0;
  uint32_t lockupCode = 0;
};

// Performance monitoring (PerformanceMonitoring.cpp): switched on and off by
// the host; while on, the controller counts from the time it was started or
// its counters were last reset. The sample's format version is the
// firmware's.
struct PerformanceMonitoring {
  bool running = false;
  uint32_t version = 110;
  int64_t sinceMs = 0;  // not kept in the state file: a restart starts afresh
};

struct Controller {
  uint32_t objectId = 0;
  std::string model;  // code name without prefix, "" when given by id
  uint32_t subsystemId = 0;
  std::string productId;  // 16-character inquiry product id (external controllers)
  std::string serial;
  std::string cacheSerial;
  std::string firmware = "1.00";
  std::string optionRomVersion;
  std::string hardwareName;
  std::string accessId;
  Location location;
  uint16_t cacheMB = 0;
  uint8_t batteries = 0;
  uint16_t maxLogicalDrives = 64;
  uint16_t maxPhysicalDrives = 128;
  bool sas = true;
  bool mirrorPairInfo = true;  // answers MIRROR DRIVE PAIR INFO (0x5D)
  uint16_t lockupCode = 0;     // nonzero: locked up, answers nothing
  std::vector<Port> ports;
  Redundancy redundancy;
  ControllerState state;
  std::vector<RemotePath> paths;  // storage-system controllers only
  std::shared_ptr<Configuration> config;
  // The settings it keeps (ControllerSettings.cpp): the parameter block as
  // last written (512 bytes; empty: the factory block), the monitor and
  // performance delay in minutes, the surface-analysis idle delay and its
  // 64-byte settings record (empty: the controller has none).
  std::vector<uint8_t> parameters;
  uint16_t mnpDelay = 60;
  uint16_t surfaceDelay = 30;
  std::vector<uint8_t> surfaceSettings;
  // The locate LEDs (MAINTENANCE OPERATION, DriveWrites.cpp): the blink time
  // in tenths of a second counted from when it was set, and the per-drive
  // entry bytes by entry index (bit 0 blinking). Not kept in the state file.
  uint32_t blinkDuration = 0;
  int64_t blinkStartMs = 0;
  std::map<uint16_t, uint8_t> maintenanceFlags;
  SerialOutput serialOutput;
  PerformanceMonitoring monitoring;

  bool LockedUp() const { return lockupCode != 0; }
};

// Selective storage presentation of a storage system's controller: its
// access list, host modes and host attributes (ACCESS CONTROL IN/OUT,
// AccessControl.cpp).
struct AclEntry {
  uint8_t identifierType = 1;  // 1 transport identifier, 0 access identifier
  uint8_t protocol = 0;        // 0 Fibre Channel, 6 SAS
  std::array<uint8_t, 16> id{};
  bool grantAll = false;
  std::vector<uint16_t> luns;
};

struct HostAttribute {
  uint8_t mode = 0;
  uint8_t status = 0;
  std::array<uint8_t, 8> wwpn{};
  std::string alias;  // at most 16 characters
  uint32_t lunOffset = 0;
};

// A host port the storage system knows: READ SERVER NAME lists it with its
// connection name, GET LOGGED IN DEVICES lists it for its port while logged
// in, and its host mode seeds the host attributes.
struct KnownHost {
  Wwid wwn{};
  // Bytes 8-15 of the 16-byte identifier field: zero for a port name or SAS
  // address, the rest of a longer identifier text otherwise.
  Wwid idTail{};
  std::string connectionName;  // at most 16 characters
  // Listed by READ SERVER NAME; a table write (0xD6) decides it afresh.
  bool inTable = true;
  uint8_t hostMode = 0;
  bool loggedIn = true;
  uint8_t port = 0;  // the storage system's port (GET LOGGED IN DEVICES target)
};

struct AccessControl {
  std::vector<KnownHost> hosts;
  bool enforced = false;        // off: any key reads and writes the lists
  std::string managementKey;    // empty: the engine's default key
  uint32_t generation = 0;      // of the access list
  uint32_t hostGeneration = 0;  // of the host attributes
  std::vector<AclEntry> acl;
  std::vector<HostAttribute> hostAttributes;
};

// Who holds the management lock of a storage system (LockManagement,
// 0xD4): nobody, the host the engine runs on, or another host.
enum class LockHolder : uint8_t { kNone, kThisHost, kOtherHost };

// A fan, power supply, voltage-regulator module or temperature sensor of an
// external box; one that is listed is installed.
struct BoxModule {
  bool alarms = true;  // its alarms are enabled
  bool fault = false;
};

// The box's modules of each kind, at most eight (scenario member "modules";
// without it two fans, two power supplies and one temperature sensor).
struct BoxModules {
  std::vector<BoxModule> fans{2};
  std::vector<BoxModule> powerSupplies{2};
  std::vector<BoxModule> voltageRegulators;
  std::vector<BoxModule> temperatureSensors{1};
};

struct StorageSystem {
  AccessControl access;
  BoxModules modules;
  LockHolder lock = LockHolder::kNone;
  int64_t lockAskedMs = 0;  // when its holder last asked for it (simulator clock)
  // The holder at that time: a lock nobody asked for within the lease has
  // lapsed (SelkSim::Control::kManagementLockLeaseMs).
  LockHolder LockAt(int64_t nowMs) const;
  std::string productId;  // 16 characters
  std::string vendorId;
  std::string chassisSerial;
  std::string boxProductId;  // the external box's own product id, may be empty
  Wwid wwid{};
  // What its controllers list on VPD page 0x83 beside the unit's own name:
  // the enclosure's address and the management module's IPv4 address (each
  // only when set).
  std::optional<Wwid> enclosureAddress;
  std::optional<std::array<uint8_t, 4>> tbmAddress;
  std::shared_ptr<Configuration> config;
  std::vector<Controller> controllers;
};

struct FibreAdapter {
  uint32_t objectId = 0;
  uint32_t subsystemId = 0;
  std::string serial;
  std::string firmware;
  std::string optionRomVersion;
  Location location;
  Wwid nodeWwn{};
  Wwid portWwn{};
};

struct CsmiDevice {
  uint32_t objectId = 0;
  uint8_t deviceType = 0x10;
  uint8_t port = 0;
  Wwid sasAddress{};
  uint8_t groupByte = 0;
  Wwid attachedSasAddress{};
  uint8_t phy = 0;
  // An enclosure processor's identity and pages (type 0x0D only).
  std::optional<Enclosure> enclosure;
};

struct HostBusAdapter {
  uint32_t objectId = 0;
  uint32_t subsystemId = 0;
  std::string serial;
  std::string firmware;
  std::string optionRomVersion;
  Location location;
  std::vector<CsmiDevice> csmiDevices;
};

struct OtherDrive {
  uint32_t objectId = 0;
  // 1 SAS, 2 SATA, 3 SATA behind an expander; other kinds are devices the
  // library cannot classify (they answer as SATA drives).
  uint8_t interfaceKind = 1;
  uint8_t peripheralType = 0;       // standard inquiry byte 0: 0 disk, 1 tape, ...
  bool characteristicsPage = true;  // lists VPD page 0xB1 (else the geometry mode page only)
  bool solidState = false;
  DriveWear wear;
  uint64_t blocks = 0;
  uint32_t blockLength = 512;
  std::string vendor;
  std::string model;
  std::string serial;
  std::string firmware;
  Wwid wwid{};
};

struct OtherController {
  uint32_t objectId = 0;
  uint8_t pciBus = 0;
  uint8_t pciDevice = 0;
  uint8_t pciFunction = 0;
  std::string description;
  std::string deviceName;
  uint32_t subsystemId = 0;
  bool valid = true;
  std::vector<OtherDrive> drives;
};

struct LibrarySettings {
  std::string version = "Selk 9.40.2";
  // Simulated milliseconds per real millisecond: a demonstration or a test
  // sees background work of minutes finish in seconds.
  uint32_t clockRate = 1;
  bool ready = true;
  bool romVariablesSupported = true;
  bool localRemoteKinds = true;  // kinds 0x8009 and 0x800A
  uint32_t busRescanAllowed = 1;
  std::map<std::string, std::vector<uint8_t>> romVariables;
  // The system ROM's initial-program-load devices, in table order
  // (FirmwareImage.cpp lays them out as the legacy BIOS area).
  struct IplDevice {
    uint16_t type = 0;
    std::string description;
  };
  std::vector<IplDevice> iplDevices;
};

// The scenario an estate comes from: where it was read (a file name, or
// "(scenario text)") and a digest of its text. A state file carries it, so
// that it is never used with another scenario.
struct ScenarioOrigin {
  std::string source;
  std::string digest;  // 16 hexadecimal digits; empty: not known
};

struct Estate {
  ScenarioOrigin origin;
  LibrarySettings library;
  std::vector<Controller> controllers;
  std::vector<StorageSystem> storageSystems;
  std::vector<FibreAdapter> fibreAdapters;
  std::vector<HostBusAdapter> hostBusAdapters;
  std::vector<OtherController> otherControllers;
};

// ---- Configuration rules --------------------------------------------------

// Structure names of the blocks several commands read or write.
inline constexpr const char* kLogicalDriveConfig = "LOGICAL_DRIVE_CONFIG";
inline constexpr const char* kCacheConfigStatus = "CACHE_CONFIG_STATUS";

// Physical drive numbers in BMIC blocks of a controller without SAS start here.
inline constexpr uint16_t kNonSasDriveOffset = 128;

// The unit status of a logical drive while its parity initialisation runs.
inline constexpr uint8_t kStatusParityInitRunning = 18;

// Erase-state word codes (bits 0-2), of physical and logical drives alike.
inline constexpr uint16_t kEraseQueued = 1;
inline constexpr uint16_t kEraseRunning = 2;
inline constexpr uint16_t kEraseCompleted = 3;

// LOGICAL_DRIVE_CONFIG members that hold its drive maps.
extern const DriveMapMembers kDataMapMembers;
extern const DriveMapMembers kSpareMapMembers;

// The fault tolerance codes of wFaultToleranceMode.
enum FaultTolerance : uint8_t {
  kRaid0 = 0,
  kRaid4 = 1,
  kRaidMirror = 2,  // RAID 1 and 1+0
  kRaid5 = 3,       // and 50
  kRaid51 = 4,
  kRaid6 = 5,  // and 60
  kRaidTripleMirror = 6,
};

// Data drives of a configuration (DataDriveCount of the controller).
uint16_t DataDriveCount(uint8_t faultTolerance, uint16_t drives, uint8_t distributionMode,
                        uint8_t parityGroups);

// Decoded view of one configuration block.
struct ConfigView {
  uint16_t assignedDrives = 0;
  uint8_t faultTolerance = 0;
  uint8_t distributionMode = 0;
  uint8_t parityGroups = 0;
  uint16_t consumedDrives = 0;
  uint16_t stripBlocks = 0;
  uint64_t blocks = 0;  // usable blocks of the logical drive
  uint64_t dataOffset = 0;
  uint64_t blocksPerDrive = 0;
  DriveSet data;
  DriveSet spares;
};
ConfigView DecodeConfig(const std::vector<uint8_t>& config, uint16_t maxDrives);

// The name the controller gives a unit of its own numbering that the estate
// names no other way (an enclosure processor, a tape drive; kind tells them
// apart): made of the configuration's place and the unit's drive number
// alone, never of object ids, which a restart hands out afresh. One
// configuration's unit has one name through all its controllers.
Wwid UnitName(uint8_t kind, const Configuration& config, uint16_t number);

// Fills the computed fields of a configuration block as the controller does
// on a set: blocks on volume, blocks per drive, the structure lengths.
void CompleteConfig(std::vector<uint8_t>& config, uint16_t maxDrives);
// The size a block gives its logical drive: the 64-bit size behind 65,535
// cylinders, otherwise the whole cylinders of the parameter table.
uint64_t ConfiguredBlocks(const std::vector<uint8_t>& config);
// Controllers without large logical drive support take at most this many.
inline constexpr uint64_t kLargestSmallLogicalDrive = 0xFFFFFFFFu;

// Builds a configuration block for a logical drive of a scenario.
struct NewLogicalDrive {
  uint8_t faultTolerance = kRaid0;
  uint8_t distributionMode = 2;
  uint8_t parityGroups = 0;
  uint16_t consumedDrives = 0;
  uint16_t stripBlocks = 512;
  uint64_t blocks = 0;
  uint64_t dataOffset = 0;
  DriveSet data;
  DriveSet spares;
};
std::vector<uint8_t> BuildConfig(const NewLogicalDrive& drive, uint32_t signature, uint16_t physicalDrives,
                                 uint16_t maxDrives);

// Why a configuration block is refused; empty when it is accepted. A write
// may not put failed or missing drives into a new configuration; a block
// loaded from a state file or a scenario may hold drives that failed after
// it was written.
// A change (0x54) reshapes a logical drive of an existing array: the other
// logical drives of its array may still lie on the drives they had.
enum class CheckMode { kWrite, kLoad, kChange };
std::string CheckConfig(const Configuration& config, uint16_t number, const std::vector<uint8_t>& block,
                        uint16_t maxDrives, CheckMode mode = CheckMode::kWrite);

// The role of a drive in the configuration.
enum class DriveRole { kUnassigned, kData, kSpare };
DriveRole RoleOf(const Configuration& config, uint16_t drive, uint16_t maxDrives);

// Status of one logical drive at time nowMs, as LOGICAL_DRIVE_STATUS reports it.
struct LogicalDriveState {
  uint8_t unitStatus = 2;  // 0 OK, 1 failed, 2 not configured, 3 interim recovery, 5 recovering
  DriveSet failed;         // its data drives that failed or are missing
  DriveSet activeSpares;   // spares standing in for them
  uint64_t blocksLeftToRecover = 0;
  int32_t rebuildingDrive = -1;
  uint8_t unitFlags = 0;  // bit 0x80: erase requested (reads as erasing with status 0)
};
LogicalDriveState StateOf(const Configuration& config, const LogicalDrive& drive, uint16_t maxDrives,
                          int64_t nowMs);
// Whether a logical drive of the configuration rebuilds (status 5) at nowMs.
// The controller starts no transformation meanwhile and says so in its
// identify reply (bit 7 of bExpandDisableCode).
bool RebuildRuns(const Configuration& config, uint16_t maxDrives, int64_t nowMs);
inline constexpr uint8_t kExpandDisabledByRebuild = 0x80;

// Blocks per simulated second a rebuild writes on each drive.
inline constexpr uint64_t kRebuildBlocksPerSecond = 1u << 20;

// Rapid parity initialisation (LogicalTopology.cpp): the unit status while it
// is queued (19) or running (18), an OK status otherwise kept as it is; and
// the blocks it still has to initialise.
uint8_t WithParityInitialisation(const LogicalDrive& logical, int64_t nowMs, uint8_t unitStatus);
uint64_t ParityInitialisationBlocksLeft(const LogicalDrive& logical, int64_t nowMs);
// A logical drive with parity that a configuration write creates with rapid
// parity initialisation asked for (bit 0 of bFastParityInitialization) starts
// initialising at once, at a rate that writes every block of its drives in
// kNewParityInitSeconds simulated seconds (Progress.cpp); it is offline
// meanwhile. Other drives are left as they are.
inline constexpr uint64_t kNewParityInitSeconds = 90;
void StartParityInitialisation(LogicalDrive& logical, uint16_t maxDrives, int64_t nowMs);

// Transformation and erase (Progress.cpp): the status they give a healthy
// logical drive (10 expanding, 12 queued; bit 0x80 of the flags while an
// erase is asked for) and the blocks left of whatever runs (rebuild,
// transformation, parity initialisation). Blocks per simulated second of both.
void ApplyBackgroundWork(const LogicalDrive& logical, int64_t nowMs, LogicalDriveState& state);
// Blocks per drive a transformation or erase still has to do (0: done or none).
uint64_t TransformBlocksLeft(const LogicalDrive& logical, int64_t nowMs);
// The clock background work runs on: the simulator's, held while paused.
int64_t BackgroundNowMs(const Configuration& config, int64_t nowMs);
// A transformation that was asked for and has written every block: the
// logical drive has its new layout and no longer holds the original.
bool TransformationFinished(const LogicalDrive& logical, int64_t backgroundNowMs);
uint64_t EraseBlocksLeft(const LogicalDrive& logical, int64_t nowMs);
inline constexpr uint64_t kTransformBlocksPerSecond = 1u << 20;
inline constexpr uint64_t kEraseBlocksPerSecond = 1u << 20;

// A drive failed or left: spares of its arrays take over and rebuilds start.
void OnDriveLost(Configuration& config, uint16_t drive, uint16_t maxDrives, int64_t nowMs);

}  // namespace SelkSim
