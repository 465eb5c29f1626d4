/*
 * Turns command requests into control blocks and sends them through one shared exchange. Each Send
 * that reaches the library fills a block on its stack, picks control code and direction, and calls
 * Exchange, which goes through the call cache and copies the outcome back into the request. The
 * blocks only point at the CDB, data and sense buffers, so these must stay alive until Send
 * returns. The timing switch is the one piece of state the transports share, and it is a plain
 * byte without a lock.
 */
#include "selk/Transports.h"

#include <cstdio>
#include <cstring>

#include "commands/ScsiCommands.h"
#include "common/Stopwatch.h"
#include "common/TraceLog.h"
#include "platform/Clock.h"
#include "selk/CacheControl.h"
#include "selk/CallCache.h"
#include "selk/Library.h"

namespace {

uint8_t g_commandTiming = 0;

// Any nonzero request byte counts as on; the three flags combine freely.
uint32_t CacheFlags(uint8_t noStore, uint8_t bypass, uint8_t merge) {
  return (noStore ? kCacheNoStore : 0) | (bypass ? kCacheBypass : 0) | (merge ? kCacheMerge : 0);
}

// The stopwatch's seconds as "%f" writes them.
void FormatSeconds(const Common::Stopwatch& watch, char (&text)[64]) {
  std::snprintf(text, sizeof(text), "%f", static_cast<double>(watch.ElapsedSeconds()));
}

// As a non-template this overload wins over the template below for a BMIC request, the one kind
// whose line names an opcode.
void TraceTiming(const BmicRequest& request, const Common::Stopwatch& watch) {
  char seconds[64];
  FormatSeconds(watch, seconds);
  Common::Trace("Opcode %d took %s seconds", request.opcode, seconds);
}

// Every SCSI-side request (ATA included) reports under one text.
template <class Request>
void TraceTiming(const Request&, const Common::Stopwatch& watch) {
  char seconds[64];
  FormatSeconds(watch, seconds);
  Common::Trace("SCSI Command took %s seconds", seconds);
}

// Numbered differently from TransferDirection: OUT is 2 here but 1 there. Modes 1 and 3 fall to
// NONE; ConcreteSCSIDevice::Send replaces that with a controller direction, while the other SCSI
// transports send it as it is.
uint32_t ScsiDirection(uint32_t mode) {
  switch (mode) {
    case 0:
      return SELK_DIRECTION_IN;
    case 2:
      return SELK_DIRECTION_OUT;
    default:
      return SELK_DIRECTION_NONE;
  }
}

// Direction 1 for mode 0, 2 for mode 1, 3 otherwise (controller and ATA requests).
uint32_t TransferDirection(uint32_t direction) {
  return direction == 0 ? SELK_DIRECTION_IN : direction == 1 ? SELK_DIRECTION_OUT : SELK_DIRECTION_NONE;
}

// The sense length the library reported is never taken beyond the buffer
// the request lent it.
template <class Block, class Request>
void CopyResult(const Block& block, Request& request) {
  request.commandStatus = block.commandStatus;
  request.scsiStatus = block.scsiStatus;
  // The field goes in as the buffer's size and comes out as the length returned: with 32 lent, a
  // report of 18 gives 18 and one of 64 gives 32. A request that is sent again needs its size set
  // again.
  request.senseLength = block.senseLength <= request.senseLength ? block.senseLength : request.senseLength;
}

// An ATA request lends no sense buffer, so its sense length is the library's
// figure as it stands; nothing indexes by it.
void CopyResult(const SelkScsiBlock& block, AtaRequest& request) {
  request.status = block.scsiStatus;
  request.commandStatus = block.commandStatus;
  request.senseLength = block.senseLength;
}

// Every transport's exchange: one call of the control entry with the block,
// then the outcome into the request. A failed call leaves its status as the
// low-level status and the other results as they were. The timing line is
// written when a stopwatch is given and the switch is on. True exactly when
// the call and the SCSI status are 0; the command status is the command's to
// judge.
template <class Block, class Request>
bool Exchange(SELK_HANDLE handle, uint32_t code, uint32_t direction, Block& block, Request& request,
              const Common::Stopwatch* watch) {
  // Follows the block type, so BMIC, SCSI and pass-through blocks each announce their own size.
  uint32_t length = sizeof(block);
  const uint32_t status =
      CacheControlObject(handle, code, direction, CacheFlags(request.noStore, request.bypass, request.merge),
                         &block, &length, nullptr, 0);
  if (status != SELK_STATUS_SUCCESS) {
    // Exchange writes this field on failure only; a later success leaves the old value in place.
    request.libraryStatus = status;
    return false;
  }
  CopyResult(block, request);
  if (watch != nullptr && IsCommandTimingOn()) {
    TraceTiming(request, *watch);
  }
  // A SCSI status of 2 (check condition) gives false too, but with the statuses and sense length
  // already in the request.
  return block.scsiStatus == 0;
}

// A SCSI block carrying the request's data, timeout and sense buffer.
template <class Block>
void FillScsiBlock(Block& block, const uint8_t* cdb, uint8_t cdbLength, const ScsiRequest& request) {
  // Clears what is not set below, such as the result fields and a pass-through block's LUN
  // address.
  std::memset(&block, 0, sizeof(block));
  block.cdb = cdb;
  block.cdbLength = cdbLength;
  block.data = request.data;
  block.dataLength = request.length;
  block.timeout = request.timeout;
  block.sense = request.sense;
  block.senseLength = request.senseLength;
}

uint8_t CdbLength(const ScsiRequest& request) {
  // The block never claims more bytes than the CDB array holds. An overlong command is cut to the
  // array's size, not refused as in the C5 transport.
  return request.cdbLength <= sizeof(request.cdb) ? request.cdbLength : uint8_t(sizeof(request.cdb));
}

}  // namespace

void SetCommandTimingSwitch(uint8_t on) { g_commandTiming = on; }
bool IsCommandTimingOn() { return g_commandTiming != 0; }

// ---- ConcreteBMICDevice ----

ConcreteBMICDevice::ConcreteBMICDevice(SELK_HANDLE handle, uint8_t flag, uint16_t maxLogicalDrives,
                                       uint16_t maxPhysicalDrives)
    : m_handle(handle),
      m_flag(flag),
      m_maxLogicalDrives(maxLogicalDrives),
      m_maxPhysicalDrives(maxPhysicalDrives) {}

uint8_t ConcreteBMICDevice::GetFlag() { return m_flag; }
uint16_t ConcreteBMICDevice::GetMaxLogicalDrives() { return m_maxLogicalDrives; }
uint16_t ConcreteBMICDevice::GetMaxPhysicalDrives() { return m_maxPhysicalDrives; }

bool ConcreteBMICDevice::Send(BmicRequest& request) {
  const Common::Stopwatch watch;
  SelkBmicBlock block;
  // Bytes 1 to 3 are reserved and left as they lie.
  std::memset(reinterpret_cast<uint8_t*>(&block) + 4, 0, sizeof(block) - 4);
  block.opcode = request.opcode;
  block.blockNumber = request.blockNumber;
  block.address = request.address;
  block.data = request.data;
  block.dataLength = request.length;
  block.timeout = request.timeout;
  block.sense = request.sense;
  block.senseLength = request.senseLength;
  block.extraParameter = request.extraParameter;
  return Exchange(m_handle, SELK_CONTROL_BMIC, TransferDirection(request.direction), block, request, &watch);
}

// Indexing inserts a 0 for an unknown opcode, so this getter can change the map; the one-byte key
// limits it to 256 entries.
uint32_t ConcreteBMICDevice::GetTransferSize(const uint8_t& opcode) { return m_transferSizes[opcode]; }

void ConcreteBMICDevice::SetTransferSize(const uint8_t& opcode, const uint32_t& size) {
  m_transferSizes.Insert(Common::pair<unsigned char, unsigned int>(opcode, size));
}

uint32_t ConcreteBMICDevice::GetTraitTransferSize(const uint32_t& traitKey) {
  const auto found = m_traitTransferSizes.Find(traitKey);
  return found != m_traitTransferSizes.End() ? found->second : 0;
}

void ConcreteBMICDevice::SetTraitTransferSize(const uint32_t& traitKey, const uint32_t& size) {
  m_traitTransferSizes.Insert(Common::pair<unsigned int, unsigned int>(traitKey, size));
}

// ---- ConcreteSCSIDevice ----

ConcreteSCSIDevice::ConcreteSCSIDevice(SELK_HANDLE handle) : m_handle(handle) {}

bool ConcreteSCSIDevice::Send(ScsiRequest& request) {
  // Made before the controller record is read, so for modes 1 and 3 the traced time includes that
  // read.
  const Common::Stopwatch watch;
  uint32_t direction = ScsiDirection(request.mode);
  if (request.mode == 1 || request.mode == 3) {
    _SELK_CONTROLLER_INFO info;
    // A field that the reply does not fill then reads as 0, which leaves the flag below off and
    // the command unsent.
    std::memset(&info, 0, sizeof(info));
    uint32_t length = sizeof(info);
    const uint32_t status = CacheGetObjectInfo(m_handle, SELK_INFO_CONTROLLER, 0, &info, &length);
    if (status != SELK_STATUS_SUCCESS) {
      request.libraryStatus = status;
      return false;
    }
    if ((info.flags & SELK_CONTROLLER_TAKES_DIRECT_SCSI) == 0) {
      // Both statuses read as success although nothing was sent; only the false return tells the
      // caller.
      request.commandStatus = 0;
      request.scsiStatus = 0;
      return false;
    }
    // Replaces the NONE from ScsiDirection: mode 1 reads from the controller, mode 3 writes to it.
    direction = request.mode == 1 ? SELK_DIRECTION_CONTROLLER_IN : SELK_DIRECTION_CONTROLLER_OUT;
  }
  SelkScsiBlock block;
  FillScsiBlock(block, request.cdb, CdbLength(request), request);
  return Exchange(m_handle, SELK_CONTROL_SCSI, direction, block, request, &watch);
}

uint32_t ConcreteSCSIDevice::GetMaxTransferLength() { return 0; }

bool ConcreteSCSIDevice::Rescan() {
  uint32_t allowed = 1;
  // The last argument 0 makes this a query. Only an answered value other than 1 skips the rescan;
  // when the query fails, the rescan goes ahead.
  if (Selk::TheLibrary().Option(SELK_OPTION_BUS_RESCAN, &allowed, 0) == SELK_STATUS_SUCCESS && allowed != 1) {
    return true;
  }
  uint8_t trigger[10] = {};
  uint32_t length = sizeof(trigger);
  if (CacheSetObjectInfo(m_handle, SELK_INFO_BUS_RESCAN, 0, trigger, &length) != 0) {
    return false;
  }
  Platform::GetClock().SleepMilliseconds(100);
  // The scan gets a copy on the same handle, so nothing it does to the device object alters this
  // one.
  ConcreteSCSIDevice copy(*this);
  QUMSScan scan;
  return scan.Perform(copy);
}

// ---- ConcretePassThruDevice ----

ConcretePassThruDevice::ConcretePassThruDevice() {}

ConcretePassThruDevice::ConcretePassThruDevice(const PassThruTarget& target) : m_target(target) {}

bool ConcretePassThruDevice::Send(ScsiRequest& request) {
  // Only this transport tests its handle; the others hand a null one on to the call cache. The
  // request keeps whatever statuses it had.
  if (m_target.handle == nullptr) {
    return false;
  }
  const Common::Stopwatch watch;
  SelkPassThroughBlock block;
  FillScsiBlock(block, request.cdb, CdbLength(request), request);
  // Must come after FillScsiBlock, which zeroes the whole block, address included.
  std::memcpy(block.lunAddress, m_target.lunAddress, sizeof(block.lunAddress));
  return Exchange(m_target.handle, SELK_CONTROL_PASS_THROUGH, ScsiDirection(request.mode), block, request,
                  &watch);
}

uint32_t ConcretePassThruDevice::GetMaxTransferLength() { return 0; }

bool ConcretePassThruDevice::Rescan() { return false; }

// ---- ConcreteC5PassThroughDevice ----

ConcreteC5PassThroughDevice::ConcreteC5PassThroughDevice(SELK_HANDLE handle, uint8_t target)
    : m_handle(handle), m_target(target) {}

bool ConcreteC5PassThroughDevice::Send(ScsiRequest& request) {
  if (request.cdbLength > 12) {
    return false;
  }
  uint8_t wrapper[16] = {};
  wrapper[0] = 0xC5;
  wrapper[1] = m_target;
  // The request's CDB starts at byte 3: 12 bytes fill 3 to 14, so bytes 2 and 15 stay 0. The
  // length check above keeps this copy inside the wrapper.
  std::memcpy(wrapper + 3, request.cdb, request.cdbLength);
  SelkScsiBlock block;
  // The CDB length sent is 16 whatever the inner one is; a 6-byte command goes out padded with
  // zeros.
  FillScsiBlock(block, wrapper, sizeof(wrapper), request);
  // Without a stopwatch no timing line is written, even when the switch is on.
  return Exchange(m_handle, SELK_CONTROL_SCSI, ScsiDirection(request.mode), block, request, nullptr);
}

// ---- ConcreteSelkDevice ----

ConcreteSelkDevice::ConcreteSelkDevice(SELK_HANDLE handle) : m_handle(handle) {}

bool ConcreteSelkDevice::Send(AtaRequest& request) {
  const Common::Stopwatch watch;
  SelkScsiBlock block;
  // This is what leaves the sense pointer null and its length 0, as an ATA request has no buffer
  // to lend.
  std::memset(&block, 0, sizeof(block));
  block.cdb = request.commandBlock;
  // The whole command block is sent; an ATA request carries no CDB length of its own into the
  // block.
  block.cdbLength = sizeof(request.commandBlock);
  block.data = request.data;
  block.dataLength = request.length;
  block.timeout = request.timeout;
  return Exchange(m_handle, SELK_CONTROL_SCSI, TransferDirection(request.direction), block, request, &watch);
}
