#pragma once
// A test bench for the simulated library: drives it only through the Selk C
// API (and the control API for what a bench would do to hardware), the way
// the engine will. Replies are read by structure and member name.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "tables/Selk.h"

namespace SelkBench {

// Controller commands by the names the scenarios give them.
inline constexpr const char* kIdentify = "IDENTIFY_CONTROLLER";
inline constexpr const char* kDrive = "PHYSICAL_DRIVE_STATUS";
inline constexpr const char* kStatus = "LOGICAL_DRIVE_STATUS";
inline constexpr const char* kConfig = "LOGICAL_DRIVE_CONFIG";

// Loads the scenario or fails the test with the library's message.
void Load(const nlohmann::json& scenario);

// Handles of the children of kind under parent, in index order, walking
// until the end code. *status gets the first status other than 0 and 3.
std::vector<SELK_HANDLE> Children(SELK_HANDLE parent, uint32_t kind, uint32_t* status = nullptr);
// The children of kind under a freshly opened root (closed again).
std::vector<SELK_HANDLE> UnderRoot(uint32_t rootKind, uint32_t kind);
// Local array controllers, in scenario order.
std::vector<SELK_HANDLE> Controllers();

template <typename Record>
uint32_t Read(SELK_HANDLE handle, uint32_t infoClass, Record& record) {
  record = Record{};
  uint32_t length = sizeof(Record);
  return SelkGetObjectInfo(handle, infoClass, 0, &record, &length);
}
// Information class 11, or 0xFFFFFFFF when it cannot be read.
uint32_t Number(SELK_HANDLE handle);

struct Reply {
  uint32_t status = 0;  // the library call's
  uint8_t scsiStatus = 0;
  uint16_t commandStatus = 0;
  std::vector<uint8_t> data;
  std::vector<uint8_t> sense;

  bool Good() const { return status == 0 && scsiStatus == 0 && commandStatus == 0; }
  uint8_t SenseKey() const { return sense.size() > 2 ? sense[2] & 0x0F : 0; }
  uint8_t Asc() const { return sense.size() > 12 ? sense[12] : 0; }
};
std::ostream& operator<<(std::ostream& out, const Reply& reply);

// A controller command reading length bytes (direction 1).
Reply Bmic(SELK_HANDLE controller, uint8_t opcode, uint32_t blockNumber, uint16_t address, uint32_t length);
// A controller command writing data (direction 2).
Reply BmicOut(SELK_HANDLE controller, uint8_t opcode, uint32_t blockNumber, uint16_t address,
              std::vector<uint8_t> data);
// IDENTIFY PHYSICAL DRIVE of a local controller for a drive index.
Reply IdentifyPhysical(SELK_HANDLE controller, uint16_t index);
// A SCSI command (control code 0x8002) reading length bytes.
Reply Scsi(SELK_HANDLE device, std::vector<uint8_t> cdb, uint32_t length,
           uint32_t direction = SELK_DIRECTION_IN);
// A SCSI command to a device behind a controller (control code 0x8005).
Reply PassThrough(SELK_HANDLE controller, uint16_t device, std::vector<uint8_t> cdb, uint32_t length);

// Members of a reply by structure and member ("a.b" for nested members).
uint64_t Field(const std::vector<uint8_t>& data, const char* structure, const char* member);
std::string Text(const std::vector<uint8_t>& data, const char* structure, const char* member);
void SetField(std::vector<uint8_t>& data, const char* structure, const char* member, uint64_t value);
size_t Offset(const char* structure, const char* member);

// Drive numbers set in a drive map held by three members (the short map,
// the 128-drive map, the offset of the full map) for a controller with
// maxDrives drives.
std::vector<uint16_t> DriveMap(const std::vector<uint8_t>& data, const char* structure, const char* shortMap,
                               const char* bigMap, const char* extendedOffset, uint16_t maxDrives);

// ---- Scenario building blocks ----
nlohmann::json Drive(const char* interface = "SAS", const char* media = "rotating",
                     uint64_t blocks = 1172123568);
// A controller with the drives given and no configuration.
nlohmann::json ControllerWith(std::vector<nlohmann::json> drives);
nlohmann::json Array(std::vector<int> drives, std::vector<int> spares,
                     std::vector<nlohmann::json> logicalDrives);
nlohmann::json Logical(int number, const char* raid, uint64_t blocks = 0);

// An estate with one object of every kind: two array controllers (the first
// with a RAID 5 array of drives 0-2, spare 3, unassigned 4, a tape drive and a
// logical drive with two disk extents), a storage system seen through the
// fibre adapter and the first controller, a host bus adapter with two SAS
// devices, and another maker's controller with a SAS and a SATA drive.
nlohmann::json RichEstate();

}  // namespace SelkBench
