#pragma once
// The health of a drive as its controller and the drive itself report it:
// the wear of a solid-state drive (identify reply, SCSI log pages, ATA device
// statistics) and a controller-run erase that progresses with the
// simulator's clock (erase-state words, last failure reason). Scenario and
// state members "wear" and "erase" of a drive.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "selksim/Model.h"

namespace SelkSim {

struct HealthError {
  std::string path;
  std::string what;
};

// "wear": {percentUsed, powerOnHours, powerCycles, logFull, smartTrip}; the
// percent used defaults to 2 for a solid-state drive, else 0.
bool ReadDriveWear(const nlohmann::json* value, const std::string& path, bool solidState, DriveWear& wear,
                   HealthError& error);
// "erase": {state "queued"|"erasing"|"failed"|"aborted", pattern 1-4,
// blocksLeft (default: the whole drive)}.
bool ReadDriveErase(const nlohmann::json* value, const std::string& path, uint64_t driveBlocks,
                    DriveErase& erase, HealthError& error);
// The members above that differ from their defaults, added to a drive's
// state-form object; the erase with the blocks it has left now.
void WriteDriveWear(const DriveWear& wear, bool solidState, nlohmann::json& out);
void WriteDriveErase(const PhysicalDrive& drive, int64_t nowMs, nlohmann::json& out);

// "ris": {predictiveFailure} in a scenario (both statistics sets carry the
// mark), {sinceFactory, sinceReset} (hexadecimal blocks) in a state file.
bool ReadDriveRis(const nlohmann::json* value, const std::string& path, PhysicalDrive& drive,
                  HealthError& error);
void WriteDriveRis(const PhysicalDrive& drive, nlohmann::json& out);
// The drive's statistics set (0 or 1), built from the drive on first use.
std::vector<uint8_t>& RisStatistics(PhysicalDrive& drive, uint8_t set);
// The controller's view: a failure is predicted while the since-factory set
// counts predictive-failure errors.
bool RisPredictsFailure(const PhysicalDrive& drive);

// An erase carried over from a state file goes on from now.
void ResumeDriveErases(Configuration& config, int64_t nowMs);

// The drive's erase-state word now (bits 0-2 state, 5-7 pattern, 8-14
// percent); 0 when no erase was asked for.
uint16_t PhysicalDriveEraseWord(const PhysicalDrive& drive, int64_t nowMs);
// The last failure reason an erase gives the drive: 128 (offline for erase)
// while queued or running, 131 (erase complete) once it ended; 0 without one.
uint8_t EraseFailureReason(const PhysicalDrive& drive, int64_t nowMs);
// Writes the physical drives' words into a SENSE DRIVE ERASE PROGRESS reply
// at the place its wOffsetToPhysicalDriveEraseState gives (nothing when the
// controller keeps no per-drive words or the place lies outside the reply).
void PutPhysicalDriveEraseWords(const Configuration& config, const Controller& controller, int64_t nowMs,
                                std::vector<uint8_t>& reply);

// Identify reply members of the wear: wPowerOnHours (0xFFFF once the log is
// full or the hours no longer fit) and wPercentEnduranceUsed.
uint16_t IdentifyPowerOnHours(const DriveWear& wear);

// LOG SENSE pages of a solid-state drive, whole replies from byte 0: the
// maker's wear page 0x36 and parameter 0 of the informational exceptions
// page 0x2F (8 bytes from byte 4).
void FillWearPage(const DriveWear& wear, std::vector<uint8_t>& page);
void FillExceptionParameter(const DriveWear& wear, uint8_t* parameter8);
// The device statistics log 0x04, pages 0-7 (4096 bytes): page list, general
// page (power cycles, power-on hours), solid-state page (percent used; left
// unsupported on a rotating drive).
void FillDeviceStatistics(const DriveWear& wear, bool solidState, std::vector<uint8_t>& log);

}  // namespace SelkSim
