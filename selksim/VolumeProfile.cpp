// READ VOLUME PROFILE DATA (0xAD): the controllers of two families keep, per
// logical drive, the reads and writes they carried out per hour over the
// last fourteen days. What is counted here is what the model carries out:
// the block reads (0x20) and writes (0x30) of the logical drive, in the hour
// of the simulator's clock in which each came. A day is 24 hours of that
// clock counted from its start: record 0 is the current day, record d the
// day d days before, each dated by its day number; the profile starts at
// day 0, hour 0.

#include <cstring>
#include <string>

#include "selksim/Simulator.h"
#include "tables/VendorTables.h"

namespace SelkSim {

namespace {

constexpr const char* kTotal = "VOLUME_PROFILE_DATA_TOTAL";
constexpr const char* kRecord = "VOLUME_PROFILE_DATA";
constexpr int64_t kHourMs = 3600 * 1000;
constexpr int64_t kDays = 14;
constexpr int64_t kHoursPerDay = 24;

const char* CodeNameOf(const Controller& c) {
  const std::string bySubsystem = std::to_string(c.subsystemId);
  for (const VendorTables::ControllerModelRow& row : VendorTables::kControllerModelRows) {
    if ((c.subsystemId != 0 && bySubsystem == row.key) || (!c.productId.empty() && c.productId == row.key))
      return row.codeName;
  }
  return "";
}

}  // namespace

bool KeepsVolumeProfile(const Controller& controller) {
  const char* name = CodeNameOf(controller);
  return std::strcmp(name, "ATTR_VALUE_CONTROLLER_NAME_DRAVIN") == 0 ||
         std::strcmp(name, "ATTR_VALUE_CONTROLLER_NAME_BRAMBLE_CL") == 0;
}

void CountVolumeIo(LogicalDrive& drive, int64_t nowMs, bool write) {
  LogicalDrive::HourCounts& counts = drive.ioByHour[nowMs / kHourMs];
  if (write) {
    ++counts.writeRequests;
    ++counts.blocksWritten;
  } else {
    ++counts.readRequests;
    ++counts.blocksRead;
  }
}

Completion ReadVolumeProfileData(const Configuration& config, const Controller& controller, uint16_t logical,
                                 int64_t nowMs, Transfer& transfer) {
  if (!KeepsVolumeProfile(controller)) return Completion::Check(kIllegalRequest, kAscInvalidOpcode);
  auto found = config.logicalDrives.find(logical);
  if (found == config.logicalDrives.end()) return Completion::Check(kIllegalRequest, kAscLunNotSupported);
  const LogicalDrive& drive = found->second;

  std::vector<uint8_t> block(StructBlock::SizeOf(kTotal), 0);
  const size_t recordSize = StructBlock::SizeOf(kRecord);
  const size_t records = StructBlock(kTotal, block.data(), block.size()).Offset("volumeProfileData");
  const int64_t today = nowMs / kHourMs / kHoursPerDay;
  for (int64_t d = 0; d < kDays && d <= today; ++d) {
    const int64_t day = today - d;
    StructBlock record(kRecord, block.data() + records + size_t(d) * recordSize, recordSize);
    record.Put("dwDate", uint64_t(day));
    for (int64_t hour = 0; hour < kHoursPerDay; ++hour) {
      auto counts = drive.ioByHour.find(day * kHoursPerDay + hour);
      if (counts == drive.ioByHour.end()) continue;
      record.PutElement("qwReadRequest", size_t(hour), counts->second.readRequests);
      record.PutElement("qwWriteRequest", size_t(hour), counts->second.writeRequests);
      record.PutElement("qwBlocksRead", size_t(hour), counts->second.blocksRead);
      record.PutElement("qwBlocksWritten", size_t(hour), counts->second.blocksWritten);
    }
  }
  // The profile has been kept since the simulator's start.
  StructBlock total(kTotal, block.data(), block.size());
  total.Put("dwStartDate", 0);
  total.Put("dwStartTime", 0);
  transfer.reply = std::move(block);
  return Completion::Good();
}

}  // namespace SelkSim
