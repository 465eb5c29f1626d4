/*
 * Builds ATA commands in two forms: a command block for a SelkDevice, or a 16-byte pass-through
 * CDB for a SCSIDevice. Subclasses supply the registers in Execute or FillCdb, and shared code
 * sends them and requires a zero status. IDENTIFY data is put in reading order only after a
 * successful exchange, in PostReceive for the direct form and inside Execute for the wrapped one.
 */
#include "commands/AtaCommands.h"

#include <cstring>

#include "commands/ByteOrder.h"
#include "core/WriteRun.h"

void SwapBytePairs(uint8_t* buffer, uint32_t length) {
  // Testing i + 1 keeps the swap inside the buffer: length 5 swaps bytes 0-1 and 2-3 and leaves
  // byte 4 alone.
  for (uint32_t i = 0; i + 1 < length; i += 2) {
    const uint8_t first = buffer[i];
    buffer[i] = buffer[i + 1];
    buffer[i + 1] = first;
  }
}

// Run it once per received block, since a second run would swap everything back. The offsets are
// twice the ATA word numbers: the serial number at word 10 is byte 20, the model at word 27 is
// byte 54.
void FixUpIdentifyData(uint8_t* data) {
  SwapBytePairs(data + 20, 20);
  SwapBytePairs(data + 54, 40);
  SwapBytePairs(data + 46, 8);
  SwapBytePairs(data + 216, 8);
  uint64_t sectors;
  std::memcpy(&sectors, data + 200, 8);
  sectors = ByteOrder::Convert64(sectors);
  std::memcpy(data + 200, &sectors, 8);
}

ATACommand::~ATACommand() {}

void ATACommand::PostReceive() {}

bool ATACommand::Perform(SelkDevice& device) {
  AtaRequest request;
  request.noStore = m_noStore;
  request.bypass = m_bypass;
  request.merge = m_merge;
  request.timeout = m_timeout;
  const bool result = Execute(device, request);
  if (result) PostReceive();
  // A failed command is the device's answer (core/WriteRun.h).
  if (!result) Core::NoteDeviceFailure();
  return result;
}

bool ATACommand::SendIn(SelkDevice& device, AtaRequest& request, uint8_t command, uint8_t count,
                        uint8_t lbaLow, void* data, uint32_t length) {
  // Registers that a command does not set have to go out as zero.
  std::memset(request.commandBlock, 0, sizeof request.commandBlock);
  request.commandBlock[9] = count;
  request.commandBlock[10] = lbaLow;
  request.commandBlock[14] = command;
  request.direction = 0;
  request.data = data;
  request.length = length;
  return device.Send(request) && request.status == 0;
}

ATAIdentify::ATAIdentify() : m_buffer(new uint8_t[512](), 512) { SetCacheBypass(1); }

void ATAIdentify::PostReceive() { FixUpIdentifyData(m_buffer.Get()); }

bool ATAIdentify::Execute(SelkDevice& device, AtaRequest& request) {
  return SendIn(device, request, 0xEC, 0, 0, m_buffer.Get(), 512);
}

ATAReadLogExt::ATAReadLogExt(uint8_t logAddress, uint8_t pageCount, uint8_t* buffer, uint16_t length)
    : m_logAddress(logAddress), m_pageCount(pageCount), m_buffer(buffer), m_length(length) {
  SetCacheBypass(1);
}

bool ATAReadLogExt::Execute(SelkDevice& device, AtaRequest& request) {
  // The caller matches the buffer to the page count: 2 pages of 512 bytes need a length of 1024.
  return SendIn(device, request, 0x2F, m_pageCount, m_logAddress, m_buffer, m_length);
}

bool SCSIATAPassThrough::Execute(SCSIDevice& device, ScsiRequest& request) {
  uint8_t cdb[16] = {0x85};
  // FillCdb receives a block that is zero after the opcode, so it sets only the bytes it needs; it
  // must also set the request's mode.
  FillCdb(cdb, request);
  std::memcpy(request.cdb, cdb, 16);
  request.cdbLength = 16;
  request.data = m_buffer;
  request.length = m_length;
  return device.Send(request) && request.scsiStatus == 0;
}

void SCSIATAReadLogExt::FillCdb(uint8_t* cdb, ScsiRequest& request) {
  // 0x08 is protocol 4 (PIO data-in) shifted left by one; 0x0E means data from the device, counted
  // in 512-byte blocks by the sector count.
  cdb[1] = 0x08;
  cdb[2] = 0x0E;
  cdb[6] = m_pageCount;
  cdb[8] = m_logAddress;
  cdb[14] = 0x2F;
  request.mode = 0;
}

SCSIATAIdentifyDevice::SCSIATAIdentifyDevice() : m_buffer(new uint8_t[512](), 512) {
  SetCacheBypass(1);
  SetTimeout(15);
}

bool SCSIATAIdentifyDevice::Execute(SCSIDevice& device, ScsiRequest& request) {
  const uint8_t cdb[16] = {0x85, 0x08, 0x0E, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0xEC, 0};
  std::memcpy(request.cdb, cdb, 16);
  request.cdbLength = 16;
  request.mode = 0;
  request.data = m_buffer.Get();
  request.length = 512;
  if (!device.Send(request) || request.scsiStatus != 0) return false;
  FixUpIdentifyData(m_buffer.Get());
  return true;
}

// Offset and length must be multiples of 512, as both are sent in blocks. Each is split into a low
// and a high byte: 131072 bytes are 256 blocks, so byte 6 is 0 and byte 8 is 1. Offsets have to
// stay below 65536 blocks to fit.
bool SCSIATADownloadMicrocode::SendChunk(SCSIDevice& device, ScsiRequest& request, uint32_t offset,
                                         uint32_t length) {
  const uint32_t blocks = length / 512;
  const uint32_t at = offset / 512;
  const uint8_t cdb[16] = {0x85,
                           0x0A,
                           0x06,
                           0,
                           0x03,
                           0,
                           uint8_t(blocks),
                           0,
                           uint8_t(blocks >> 8),
                           0,
                           uint8_t(at),
                           0,
                           uint8_t(at >> 8),
                           0,
                           0x92,
                           0};
  std::memcpy(request.cdb, cdb, 16);
  request.cdbLength = 16;
  request.mode = 2;
  request.data = const_cast<uint8_t*>(m_image + offset);
  request.length = length;
  return device.Send(request) && request.scsiStatus == 0;
}

bool SCSIATADownloadMicrocode::Execute(SCSIDevice& device, ScsiRequest& request) {
  // A chunk size of 0 would never advance the offset, and the loop below would not end.
  if (m_chunk == 0) return false;
  uint32_t offset = 0;
  // The offset never passes m_length, so the subtraction cannot wrap. With 2560 bytes and chunks
  // of 1024, the loop sends at 0 and 1024 and the last 512 bytes follow at 2048; an empty image
  // sends nothing and succeeds.
  while (m_length - offset >= m_chunk) {
    if (!SendChunk(device, request, offset, m_chunk)) return false;
    offset += m_chunk;
  }
  if (offset < m_length) return SendChunk(device, request, offset, m_length - offset);
  return true;
}
