#pragma once
// One SCSI exchange from a ready-made CDB, shared by the command families
// that build their CDBs by hand.

#include <cstdint>
#include <cstring>

#include "commands/DeviceInterfaces.h"

namespace CdbSend {

// ScsiRequest::mode values.
constexpr uint32_t kIn = 0;
constexpr uint32_t kOut = 2;
constexpr uint32_t kOutToController = 3;
constexpr uint32_t kNone = 4;

// Fills the request and sends it; true when the send succeeded and the SCSI
// status is 0. `cdbLength` is at most 16.
inline bool SendCdb(SCSIDevice& device, ScsiRequest& request, const uint8_t* cdb, uint8_t cdbLength,
                    uint32_t mode, void* data, uint32_t length) {
  std::memset(request.cdb, 0, sizeof request.cdb);
  std::memcpy(request.cdb, cdb, cdbLength < sizeof request.cdb ? cdbLength : sizeof request.cdb);
  request.cdbLength = cdbLength;
  request.mode = mode;
  request.data = data;
  request.length = length;
  return device.Send(request) && request.scsiStatus == 0;
}

}  // namespace CdbSend
