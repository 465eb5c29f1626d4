/*
 * Turns access lists, host modes and host attributes into ACCESS CONTROL parameter data and back.
 * The report commands clear the caller's container, fetch a reply into a zeroed buffer and unpack
 * its big-endian records; the commands that write a list count the entries first, size a zeroed
 * buffer from that count and fill it. Every exchange goes through Send, which builds the CDB and
 * judges the result. Reports other than SSP1's store a generation number, and the SSP2 and host
 * attribute writes take one for their header.
 */
#include "commands/AccessControlCommands.h"

#include <cstring>
#include <vector>

#include "commands/AccessKeys.h"
#include "commands/CdbSend.h"
#include "commands/ScsiCommands.h"

using CdbSend::kIn;
using CdbSend::kOut;

void AccessControlCommand::PutKey(uint8_t* at) const { PutNewKey(at, m_key); }

// Writes nothing for an empty key and no padding after a short one, so the destination has to be
// zeroed beforehand.
void AccessControlCommand::PutNewKey(uint8_t* at, const Common::string& key) {
  if (key.IsEmpty()) return;
  std::memcpy(at, key.CStr(), key.Length() < 8 ? key.Length() : 8);
}

// cdbLength is the length announced in the CDB and transferLength the size of the data buffer;
// SSP2ManageACL passes different values for the two.
bool AccessControlCommand::Send(SCSIDevice& device, ScsiRequest& request, uint8_t opcode, uint8_t action,
                                uint32_t cdbLength, uint8_t* data, uint32_t transferLength) {
  // One Execute may send the same request twice, as SSP2ReportACL does, so the earlier CDB is
  // cleared first.
  std::memset(request.cdb, 0, sizeof request.cdb);
  request.cdb[0] = opcode;
  request.cdb[1] = uint8_t(action & 0x1F);
  // Only IN carries the key in the CDB, at bytes 2 to 9; the OUT commands put it in their
  // parameter list.
  if (opcode == 0x86) PutKey(request.cdb + 2);
  PutBigEndian(request.cdb + 10, cdbLength, 4);
  request.cdbLength = 16;
  request.mode = opcode == 0x86 ? kIn : kOut;
  request.data = data;
  request.length = transferLength;
  return device.Send(request) && request.scsiStatus == 0;
}

// Any failure of the first try leads to the second, not just a refused key, and the command keeps
// the key it used last.
bool PerformWithAccessKey(AccessControlCommand& command, SCSIDevice& device) {
  command.SetAccessKey(AccessKeys::GetManagementKey());
  if (command.Perform(device)) return true;
  command.SetAccessKey(Common::string());
  return command.Perform(device);
}

// Reads in two steps: an 8-byte header gives the list's length and generation, then the list
// itself is fetched. If the second step fails, the list is empty but the generation is already
// updated.
bool SSP2ReportACL::Execute(SCSIDevice& device, ScsiRequest& request) {
  m_entries.Clear();
  uint8_t head[8] = {};
  if (!Send(device, request, 0x86, 0x00, 8, head, 8)) return false;
  // The length field leaves out its own 4 bytes, and 64 bits keep the sum from wrapping when the
  // field is near 0xFFFFFFFF.
  uint64_t size = GetBigEndian(head, 4) + 4;
  m_generation = uint32_t(GetBigEndian(head + 4, 4));
  const uint32_t limit = device.GetMaxTransferLength();
  if (limit != 0 && limit < size) size = limit;
  // Checked before the allocation, so a reply header cannot demand more than 1 MiB of memory.
  if (size > kMaxListSize) {
    MarkInvalidReply();
    return false;
  }
  std::vector<uint8_t> reply(size_t(size), 0);
  if (!Send(device, request, 0x86, 0x00, uint32_t(size), reply.data(), uint32_t(size))) return false;
  const uint8_t* r = reply.data();
  // Pages are read only inside both the reported list and what arrived.
  uint64_t end = GetBigEndian(r, 4) + 4;
  if (end > size) end = size;
  uint32_t at = 8;
  for (uint32_t count = 0; count < kMaxEntries && at + 12 < end; ++count) {
    // The fixed part of a page is 32 bytes; a page cut short inside it is not read at all.
    if (at + 32 > end) break;
    const uint8_t* page = r + at;
    const uint32_t pageLength = uint32_t(GetBigEndian(page + 2, 2)) + 4;
    SSP2_ACLENTRY entry;
    entry.bIdentifierType = page[5];
    if (entry.bIdentifierType == 1) {
      // The name's position depends on the protocol; for one other than 0 or 6, initiatorID stays
      // zero.
      entry.protocolIdentifier = page[8] & 0x0F;
      if (entry.protocolIdentifier == 0) std::memcpy(entry.initiatorID, page + 16, 8);
      if (entry.protocolIdentifier == 6) std::memcpy(entry.initiatorID, page + 12, 8);
    } else {
      std::memcpy(entry.initiatorID, page + 8, 16);
    }
    entry.isGrantAll = page[0] == 1 ? 1 : 0;
    // The length field leaves out the page's first 4 bytes: a value of 68 gives pageLength 72 and
    // (72 - 32) / 20 = 2 descriptors.
    uint32_t descriptors = pageLength >= 32 ? (pageLength - 32) / 20 : 0;
    // A page that claims more descriptors than the reply holds is cut there.
    const uint64_t room = end - at > 32 ? (end - at - 32) / 20 : 0;
    if (descriptors > room) descriptors = uint32_t(room);
    for (uint32_t i = 0; i < descriptors; ++i) {
      const uint8_t* d = page + 32 + 20 * i;
      // The mask drops the top two bits, the addressing method: bytes 0x41 and 0x2C give 0x012C,
      // drive 300.
      entry.wLogicalDriveList.PushBack(uint16_t(((d[4] << 8) & 0x3F00) | d[5]));
    }
    m_entries.PushBack(entry);
    // Moves on by at least 32 bytes, so the loop advances even when a page claims length 0.
    at += 32 + 20 * descriptors;
  }
  return true;
}

bool SSP2ManageACL::Execute(SCSIDevice& device, ScsiRequest& request) {
  uint32_t maximum = 32;
  if (BMICDevice* bmic = dynamic_cast<BMICDevice*>(&Target())) maximum = bmic->GetMaxLogicalDrives();
  uint32_t n = 0;
  for (Common::list<SSP2_ACLENTRY>::const_iterator it = m_entries.Begin(); it != m_entries.End() && n < 91;
       ++it)
    ++n;
  // Sized for entries that each list every drive: 2 entries and a maximum of 32 give 64 + 1280 +
  // 28 = 1372 bytes. The page loop relies on this and checks no bounds of its own.
  std::vector<uint8_t> list(size_t(n) * 32 + size_t(maximum) * n * 20 + 28, 0);
  PutKey(list.data() + 4);
  PutNewKey(list.data() + 12, m_newKey);
  PutBigEndian(list.data() + 24, m_generation, 4);
  size_t at = 28;
  uint32_t written = 0;
  for (Common::list<SSP2_ACLENTRY>::const_iterator it = m_entries.Begin();
       it != m_entries.End() && written < n; ++it, ++written) {
    uint8_t* page = list.data() + at;
    if (it->bIdentifierType == 1) {
      page[5] = 1;
      page[8] = uint8_t(it->protocolIdentifier & 0x0F);
      if (it->protocolIdentifier == 0) std::memcpy(page + 16, it->initiatorID, 8);
      if (it->protocolIdentifier == 6) std::memcpy(page + 12, it->initiatorID, 8);
    } else {
      page[5] = 0;
      page[4] = 0x80;
      std::memcpy(page + 8, it->initiatorID, 16);
    }
    PutBigEndian(page + 6, 24, 2);
    // An entry that grants all drives is a bare 32-byte page; its own drive list is not sent.
    if (it->isGrantAll) {
      page[0] = 1;
      PutBigEndian(page + 2, 28, 2);
      at += 32;
      continue;
    }
    uint32_t descriptors = 0;
    // Walking the drive numbers instead of the entry's list sends descriptors in ascending order,
    // writes a duplicate once and skips numbers out of range, so the space reserved above is
    // enough.
    for (uint32_t number = 0; number < maximum; ++number) {
      bool listed = false;
      for (Common::list<uint16_t>::const_iterator lun = it->wLogicalDriveList.Begin();
           lun != it->wLogicalDriveList.End(); ++lun)
        listed = listed || *lun == number;
      if (!listed) continue;
      uint8_t* d = page + 32 + 20 * descriptors;
      // 0x40 marks flat addressing: drive 300 becomes 0x41, 0x2C, the form that SSP2ReportACL
      // decodes.
      d[4] = d[12] = uint8_t(((number >> 8) & 0x3F) | 0x40);
      d[5] = d[13] = uint8_t(number);
      ++descriptors;
    }
    PutBigEndian(page + 2, 28 + 20 * descriptors, 2);
    at += 32 + 20 * descriptors;
  }
  return Send(device, request, 0x87, 0x00, uint32_t(at), list.data(), uint32_t(list.size()));
}

bool SSP2DisableACL::Execute(SCSIDevice& device, ScsiRequest& request) {
  uint8_t list[12] = {};
  PutKey(list + 4);
  return Send(device, request, 0x87, 0x01, 12, list, 12);
}

bool ReportHostModes::Execute(SCSIDevice& device, ScsiRequest& request) {
  m_modes.Clear();
  std::vector<uint8_t> reply(kReplySize, 0);
  if (!Send(device, request, 0x86, 0x18, kReplySize, reply.data(), kReplySize)) return false;
  m_generation = uint32_t(GetBigEndian(reply.data() + 4, 4));
  const uint64_t length = GetBigEndian(reply.data(), 4);
  // The length counts 4 bytes of generation and 20 per record, so 44 means 2 records; the cap is
  // the 129 that fit in the reply.
  uint64_t count = length >= 4 ? (length - 4) / 20 : 0;
  if (count > (kReplySize - 8) / 20) count = (kReplySize - 8) / 20;
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* e = reply.data() + 8 + 20 * i;
    // A name that fills all 16 bytes has no terminating zero, so its length is bounded here.
    m_modes[e[0]] = Common::string(reinterpret_cast<const char*>(e + 4),
                                   strnlen(reinterpret_cast<const char*>(e + 4), 16));
  }
  return true;
}

bool ReportHostAttributes::Execute(SCSIDevice& device, ScsiRequest& request) {
  m_hosts.Clear();
  std::vector<uint8_t> reply(kReplySize, 0);
  if (!Send(device, request, 0x86, 0x19, kReplySize, reply.data(), kReplySize)) return false;
  m_generation = uint32_t(GetBigEndian(reply.data() + 4, 4));
  const uint64_t length = GetBigEndian(reply.data(), 4);
  // Counted as for host modes but with 40-byte records; 8 + 127 * 40 is exactly the 5088 bytes of
  // the reply.
  uint64_t count = length >= 4 ? (length - 4) / 40 : 0;
  if (count > kMaxEntries) count = kMaxEntries;
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* e = reply.data() + 8 + 40 * i;
    HOST_MODE_ATTRIBUTE host;
    host.bHostModeNumber = e[0];
    host.bHostStatus = e[1];
    std::memcpy(host.bWWPN, e + 8, 8);
    std::memcpy(host.bHostAlias, e + 16, 16);
    std::memcpy(host.dwLUNOffset, e + 32, 4);
    m_hosts.PushBack(host);
  }
  return true;
}

bool MaintainHostAttributes::Execute(SCSIDevice& device, ScsiRequest& request) {
  uint32_t n = 0;
  for (Common::list<HOST_MODE_ATTRIBUTE>::const_iterator it = m_hosts.Begin(); it != m_hosts.End() && n < 127;
       ++it)
    ++n;
  std::vector<uint8_t> list(28 + size_t(n) * 40, 0);
  PutKey(list.data() + 4);
  PutNewKey(list.data() + 12, m_newKey);
  PutBigEndian(list.data() + 24, m_generation, 4);
  uint32_t i = 0;
  for (Common::list<HOST_MODE_ATTRIBUTE>::const_iterator it = m_hosts.Begin(); it != m_hosts.End() && i < n;
       ++it, ++i) {
    uint8_t* e = list.data() + 28 + 40 * i;
    e[0] = it->bHostModeNumber;
    // Byte 1 is 0x80 or 0, from hostStatusBit7 alone; bHostStatus and dwLUNOffset are not sent.
    e[1] = uint8_t((it->hostStatusBit7 & 1) << 7);
    std::memcpy(e + 8, it->bWWPN, 8);
    std::memcpy(e + 16, it->bHostAlias, 16);
  }
  return Send(device, request, 0x87, 0x19, uint32_t(list.size()), list.data(), uint32_t(list.size()));
}

bool SSP1ReportACL::Execute(SCSIDevice& device, ScsiRequest& request) {
  m_entries.Clear();
  std::vector<uint8_t> reply(kReplySize, 0);
  if (!Send(device, request, 0x86, 0x00, kReplySize, reply.data(), kReplySize)) return false;
  m_flag = reply[1] & 1;
  uint32_t count = uint32_t(GetBigEndian(reply.data() + 2, 2));
  // After the 32-byte header the reply has room for 63 records.
  if (count > (kReplySize - 32) / 40) count = (kReplySize - 32) / 40;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = reply.data() + 32 + 40 * i;
    SSP1_ACLENTRY entry;
    // The halves are stored in swapped order, and SSP1ManageACL swaps them back when it writes
    // them at bytes 24 and 32.
    std::memcpy(entry.bytes, e + 8, 8);
    std::memcpy(entry.bytes + 8, e, 8);
    m_entries.PushBack(entry);
  }
  return true;
}

bool SSP1ManageACL::Execute(SCSIDevice& device, ScsiRequest& request) {
  uint32_t n = 0;
  for (Common::list<SSP1_ACLENTRY>::const_iterator it = m_entries.Begin();
       it != m_entries.End() && n < kMaxEntries; ++it)
    ++n;
  // This header is 20 bytes, with the key at 0, the new key at 8 and no generation.
  std::vector<uint8_t> list(20 + size_t(n) * 40, 0);
  PutKey(list.data());
  PutNewKey(list.data() + 8, m_newKey);
  list[17] = uint8_t(0x80 + (m_enable ? 1 : 2));
  uint32_t i = 0;
  for (Common::list<SSP1_ACLENTRY>::const_iterator it = m_entries.Begin(); it != m_entries.End() && i < n;
       ++it, ++i) {
    uint8_t* e = list.data() + 20 + 40 * i;
    e[1] = 0x26;
    e[2] = uint8_t(it->bytes[16] & 1);
    e[10] = 0x01;
    e[11] = 0x1C;
    e[12] = 0x03;
    std::memcpy(e + 24, it->bytes + 8, 8);
    std::memcpy(e + 32, it->bytes, 8);
  }
  return Send(device, request, 0x87, 0x01, uint32_t(list.size()), list.data(), uint32_t(list.size()));
}
