#pragma once

// Where the wear data of a solid-state drive lies in the logs it answers: the
// maker's wear page (SCSI log page 0x36), the informational-exceptions page
// (0x2F) and the ATA device statistics log (0x04). Byte offsets from the start
// of each reply; the SCSI pages are big-endian, the ATA log little-endian.
// Plain constants, shared with the simulated library.

#include <cstddef>
#include <cstdint>

namespace WearLog {

// SCSI LOG SENSE page 0x36 (260 bytes read): the maker's wear page.
inline constexpr uint8_t kWearPage = 0x36;
inline constexpr size_t kWearPercentUsed = 4;       // byte: percent of the rated write endurance used
inline constexpr size_t kWearPercentRemaining = 5;  // byte: 100 less the above, floored at 0
inline constexpr size_t kWearFlags = 6;             // byte
inline constexpr uint8_t kWearFlagLogFull = 0x01;   // the drive's wear log has no room left
inline constexpr size_t kWearPowerOnHours = 8;      // 32 bits
inline constexpr size_t kWearPowerCycles = 12;      // 32 bits

// SCSI LOG SENSE page 0x2F, parameter 0 (16 bytes read): the most recent
// informational exception.
inline constexpr uint8_t kExceptionsPage = 0x2F;
inline constexpr size_t kExceptionAsc = 8;
inline constexpr size_t kExceptionAscq = 9;
// Additional sense code of a failure prediction threshold exceeded.
inline constexpr uint8_t kAscFailurePrediction = 0x5D;

// ATA READ LOG EXT of the device statistics log, pages 0 to 7 (4096 bytes).
// Each statistic is a little-endian 64-bit word: bit 63 supported, bit 62
// valid, the value in the low bits.
inline constexpr uint8_t kDeviceStatisticsLog = 0x04;
inline constexpr uint8_t kDeviceStatisticsPages = 8;
inline constexpr size_t kPowerCyclesStatistic = 1 * 512 + 0x08;   // general page: power-on resets
inline constexpr size_t kPowerOnHoursStatistic = 1 * 512 + 0x10;  // general page
inline constexpr size_t kPercentUsedStatistic = 7 * 512 + 0x08;   // solid-state page
inline constexpr uint64_t kStatisticSupported = uint64_t(1) << 63;
inline constexpr uint64_t kStatisticValid = uint64_t(1) << 62;

}  // namespace WearLog
