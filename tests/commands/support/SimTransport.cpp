/*
 * Carries the command layer's BMIC, SCSI and ATA requests to the library through
 * SelkControlObject, keeping a record of each one for the tests. Each Send fills a zeroed control
 * block with the request's fields and buffer pointers, maps the direction, makes one call and
 * copies the outcome back into the request. A nonzero library status means that there is no device
 * outcome: it goes to libraryStatus and the device status fields stay as they were. The buffers
 * remain the caller's and have to last through the call.
 */
#include "tests/commands/support/SimTransport.h"

#include <cstring>

namespace CommandTest {

namespace {

// 0 reads from the device and 1 writes to it; any other value means that no data moves.
uint32_t BmicDirection(uint32_t direction) {
  return direction == 0 ? SELK_DIRECTION_IN : direction == 1 ? SELK_DIRECTION_OUT : SELK_DIRECTION_NONE;
}

// The SCSI modes are numbered differently from the BMIC directions: 2 is a write here, while 1 is
// a read in its controller form.
uint32_t ScsiDirection(uint32_t mode) {
  switch (mode) {
    case 0:
      return SELK_DIRECTION_IN;
    case 1:
      return SELK_DIRECTION_CONTROLLER_IN;
    case 2:
      return SELK_DIRECTION_OUT;
    case 3:
      return SELK_DIRECTION_CONTROLLER_OUT;
    default:
      return SELK_DIRECTION_NONE;
  }
}

}  // namespace

bool SimBmicDevice::Send(BmicRequest& request) {
  // Recorded before the call, so a request that the library refuses is still in the list.
  sent.push_back(
      Sent{request.opcode, request.length, request.blockNumber, request.address, request.direction});
  SelkBmicBlock block{};
  block.opcode = request.opcode;
  block.blockNumber = request.blockNumber;
  block.address = request.address;
  block.data = request.data;
  block.dataLength = request.length;
  block.timeout = request.timeout;
  block.sense = request.sense;
  block.senseLength = request.senseLength;
  block.extraParameter = request.extraParameter;
  uint32_t length = sizeof block;
  const uint32_t status = SelkControlObject(handle_, SELK_CONTROL_BMIC, BmicDirection(request.direction),
                                            &block, &length, nullptr, 0);
  if (status != 0) {
    request.libraryStatus = status;
    return false;
  }
  request.scsiStatus = block.scsiStatus;
  request.commandStatus = block.commandStatus;
  // The sense length goes in with the request and comes back from the block, so the value the
  // caller set is replaced after a call that the library accepted.
  request.senseLength = block.senseLength;
  // Both levels have to be zero: the device's SCSI status and the controller's command status.
  return block.scsiStatus == 0 && block.commandStatus == 0;
}

uint32_t SimBmicDevice::GetTransferSize(const uint8_t& opcode) { return GetTraitTransferSize(opcode); }

// The opcode is widened to the 32-bit key of the trait sizes, so both share one map: a size set
// for opcode 0x11 is also the one found under key 0x11.
void SimBmicDevice::SetTransferSize(const uint8_t& opcode, const uint32_t& size) {
  SetTraitTransferSize(opcode, size);
}

uint32_t SimBmicDevice::GetTraitTransferSize(const uint32_t& key) {
  // Looked up with find, since operator[] would add an entry for a key that was only asked about.
  // An unknown key gives 0.
  auto found = sizes.find(key);
  return found == sizes.end() ? 0 : found->second;
}

void SimBmicDevice::SetTraitTransferSize(const uint32_t& key, const uint32_t& size) { sizes[key] = size; }

// Addresses a unit behind the controller. The 8 address bytes are copied, so the caller's array
// need not outlive the device.
SimScsiDevice::SimScsiDevice(SELK_HANDLE controller, const uint8_t (&lunAddress)[8])
    : handle_(controller), passThrough_(true) {
  std::memcpy(lun_, lunAddress, 8);
}

bool SimScsiDevice::Send(ScsiRequest& request) {
  cdbs.emplace_back(request.cdb, request.cdb + request.cdbLength);
  // The two block types differ, so each branch copies its outcome into these locals and the code
  // after them handles both alike.
  uint32_t status;
  uint8_t scsiStatus;
  uint16_t commandStatus;
  uint32_t senseLength;
  if (passThrough_) {
    SelkPassThroughBlock block{};
    std::memcpy(block.lunAddress, lun_, 8);
    block.cdb = request.cdb;
    block.cdbLength = request.cdbLength;
    block.data = request.data;
    block.dataLength = request.length;
    block.timeout = request.timeout;
    block.sense = request.sense;
    block.senseLength = request.senseLength;
    uint32_t length = sizeof block;
    status = SelkControlObject(handle_, SELK_CONTROL_PASS_THROUGH, ScsiDirection(request.mode), &block,
                               &length, nullptr, 0);
    scsiStatus = block.scsiStatus;
    commandStatus = block.commandStatus;
    senseLength = block.senseLength;
  } else {
    SelkScsiBlock block{};
    block.cdb = request.cdb;
    block.cdbLength = request.cdbLength;
    block.data = request.data;
    block.dataLength = request.length;
    block.timeout = request.timeout;
    block.sense = request.sense;
    block.senseLength = request.senseLength;
    uint32_t length = sizeof block;
    status = SelkControlObject(handle_, SELK_CONTROL_SCSI, ScsiDirection(request.mode), &block, &length,
                               nullptr, 0);
    scsiStatus = block.scsiStatus;
    commandStatus = block.commandStatus;
    senseLength = block.senseLength;
  }
  if (status != 0) {
    request.libraryStatus = status;
    return false;
  }
  request.scsiStatus = scsiStatus;
  request.commandStatus = commandStatus;
  request.senseLength = senseLength;
  return scsiStatus == 0 && commandStatus == 0;
}

bool SimSelkDevice::Send(AtaRequest& request) {
  sent.push_back(request);
  SelkScsiBlock block{};
  block.cdb = request.commandBlock;
  // The command block always goes out as a 16-byte CDB, through the same control code as a direct
  // SCSI command.
  block.cdbLength = 16;
  block.data = request.data;
  block.dataLength = request.length;
  block.timeout = request.timeout;
  uint32_t length = sizeof block;
  const uint32_t direction = request.direction == 0   ? SELK_DIRECTION_IN
                             : request.direction == 1 ? SELK_DIRECTION_OUT
                                                      : SELK_DIRECTION_NONE;
  const uint32_t status =
      SelkControlObject(handle_, SELK_CONTROL_SCSI, direction, &block, &length, nullptr, 0);
  if (status != 0) {
    request.libraryStatus = status;
    return false;
  }
  request.status = block.scsiStatus;
  request.commandStatus = block.commandStatus;
  request.senseLength = block.senseLength;
  // Success follows the SCSI status alone; the command status is handed back in the request for
  // the caller to look at.
  return block.scsiStatus == 0;
}

}  // namespace CommandTest
