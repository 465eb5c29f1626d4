/*
 * Builds the CDB of each SCSI command, sends it through SendCdb and decodes what comes back.
 * Simple commands transfer straight to or from the caller's buffer, while those that collect lists
 * receive into a zeroed local buffer and copy entries out after checking the reported lengths
 * against it. The length inside a CDB and the length given to SendCdb are written separately, so a
 * change of size has to touch both. ReadSOB, ReportPhysicalLunsType2 and ReadAutoRevNumber need
 * several exchanges in a fixed order; the first two size a later read from an earlier reply.
 */
#include "commands/ScsiCommands.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "commands/CdbSend.h"

namespace {

using namespace CdbSend;

// VPD page 0x83 into a 157-byte buffer.
constexpr uint32_t kVpd83Size = 157;

// The buffer is zeroed first so that bytes a short reply does not fill read as 0 in the walk. The
// 0x9D in the CDB is 157, the same as kVpd83Size.
bool ReadVpd83(SCSIDevice& device, ScsiRequest& request, uint8_t (&buffer)[kVpd83Size]) {
  std::memset(buffer, 0, sizeof buffer);
  const uint8_t cdb[6] = {0x12, 0x01, 0x83, 0x00, 0x9D, 0x00};
  return SendCdb(device, request, cdb, 6, kIn, buffer, kVpd83Size);
}

// The designation descriptors of a page 0x83 reply. A device may report a
// page longer than the 157 bytes asked for: the descriptors that lie wholly
// within the page and the bytes received are kept, and the walk ends at the
// first one that does not.
void WalkVpd83(const uint8_t (&buffer)[kVpd83Size], Common::list<VPDIdentifier>& out) {
  const uint32_t pageLength = buffer[3];
  if (buffer[1] != 0x83 || pageLength < 28) return;
  const uint32_t end = std::min<uint32_t>(4 + pageLength, kVpd83Size);
  // The first test must precede the second, which reads the length byte at + 3. A descriptor at 4
  // with length 16 takes bytes 4 to 23, so the next starts at 24; even a zero length advances by
  // 4, so the walk always ends.
  for (uint32_t at = 4; at + 4 <= end && at + 4 + buffer[at + 3] <= end;) {
    VPDIdentifier id;
    id.codeSet = buffer[at] & 0x0F;
    id.designatorType = buffer[at + 1] & 0x0F;
    id.association = (buffer[at + 1] >> 4) & 0x03;
    id.designatorLength = buffer[at + 3];
    id.designator = Common::string(reinterpret_cast<const char*>(buffer + at + 4), id.designatorLength);
    out.PushBack(id);
    at += 4 + id.designatorLength;
  }
}

}  // namespace

// Fills from the last byte backwards, lowest byte first: 0x1234 in 2 bytes gives 0x12, 0x34.
// Higher bytes that do not fit are dropped silently.
void PutBigEndian(uint8_t* at, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i, value >>= 8) at[i] = uint8_t(value);
}

uint64_t GetBigEndian(const uint8_t* at, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | at[i];
  return value;
}

bool QUMSScan::Execute(SCSIDevice& device, ScsiRequest& request) {
  const uint8_t cdb[16] = {0x02};
  return SendCdb(device, request, cdb, 16, kOutToController, nullptr, 0);
}

bool TestUnitReady::Execute(SCSIDevice& device, ScsiRequest& request) {
  const uint8_t cdb[6] = {};
  return SendCdb(device, request, cdb, 6, kNone, nullptr, 0);
}

bool ReportStandardInquiry::Execute(SCSIDevice& device, ScsiRequest& request) {
  const uint8_t cdb[6] = {0x12, 0, 0, 0, 0x5F, 0};
  return SendCdb(device, request, cdb, 6, kIn, m_buffer, 95);
}

bool VPDPage80::Execute(SCSIDevice& device, ScsiRequest& request) {
  const uint8_t cdb[6] = {0x12, 0x01, 0x80, 0, 0xFF, 0};
  return SendCdb(device, request, cdb, 6, kIn, m_buffer, 255);
}

bool VPDPage83::Execute(SCSIDevice& device, ScsiRequest& request) {
  // Cleared before the send so that a repeated command that fails does not still list the earlier
  // reply.
  m_identifiers.Clear();
  uint8_t buffer[kVpd83Size];
  if (!ReadVpd83(device, request, buffer)) return false;
  WalkVpd83(buffer, m_identifiers);
  return true;
}

bool VolumeIdentification::Execute(SCSIDevice& device, ScsiRequest& request) {
  uint8_t buffer[kVpd83Size];
  if (ReadVpd83(device, request, buffer)) {
    Common::list<VPDIdentifier> ids;
    WalkVpd83(buffer, ids);
    for (Common::list<VPDIdentifier>::iterator it = ids.Begin(); it != ids.End(); ++it) {
      const uint8_t* bytes = reinterpret_cast<const uint8_t*>(it->designator.CStr());
      // The top four bits of the first byte give the NAA format, and 6 is the 16-byte one. The
      // loop does not stop at a match, so a later matching descriptor replaces an earlier one.
      if (it->designatorType == 3 && it->designatorLength == 16 && (bytes[0] >> 4) == 6)
        std::memcpy(m_identifier.bytes, bytes, 16);
      else if (it->designatorType == 0 && it->designatorLength == 4)
        std::memcpy(m_identifier.bytes + 16, bytes, 4);
    }
  }
  // The outcome rests on these 16 bytes alone, not on the send or the vendor designator. A failed
  // send also arrives here and gives false only because the caller cleared the identifier
  // beforehand.
  for (int i = 0; i < 16; ++i)
    if (m_identifier.bytes[i] != 0) return true;
  return false;
}

bool SCSIIdentify::Execute(SCSIDevice& device, ScsiRequest& request) {
  const uint8_t cdb[6] = {0x12, 0, 0, 0, uint8_t(m_length), 0};
  return SendCdb(device, request, cdb, 6, kIn, m_buffer, m_length);
}

bool SCSIReadVPDPage::Execute(SCSIDevice& device, ScsiRequest& request) {
  const uint8_t cdb[6] = {0x12, 0x01, m_page, 0, uint8_t(m_length), 0};
  return SendCdb(device, request, cdb, 6, kIn, m_buffer, m_length);
}

bool SCSIModeSense::Execute(SCSIDevice& device, ScsiRequest& request) {
  uint8_t cdb[10] = {0x5A, 0x08, m_pageByte, m_subpage};
  PutBigEndian(cdb + 7, m_length, 2);
  return SendCdb(device, request, cdb, 10, kIn, m_buffer, m_length);
}

bool ModeSense10::Execute(SCSIDevice& device, ScsiRequest& request) {
  m_header = Common::string();
  m_pages.Clear();
  std::vector<uint8_t> reply(kReplySize, 0);
  const uint8_t cdb[10] = {0x5A, 0x00, 0x3F, 0, 0, 0, 0, 0xFC, 0x00, 0};
  if (!SendCdb(device, request, cdb, 10, kIn, reply.data(), kReplySize)) return false;
  const uint8_t* r = reply.data();
  if (r[0] == 0 && r[1] == 0 && r[6] == 0 && r[7] == 0) return false;
  // The mode data length leaves out its own 2 bytes, and the 8-byte header is followed by the
  // block descriptors. With 0x002E in bytes 0-1 and 8 in bytes 6-7, total is 48 and headerLength
  // 16, so pages fill bytes 16 to 47.
  const uint32_t total = 256u * r[0] + r[1] + 2;
  const uint32_t headerLength = 256u * r[6] + r[7] + 8;
  if (total <= headerLength) return false;
  // Both lengths come from the device and can exceed the 0xFC00 bytes received; without this test
  // the copy of the header would read past the reply.
  if (headerLength > kReplySize) {
    MarkInvalidReply();
    return false;
  }
  // The walk ends at a page that would run past the mode data or the bytes
  // received; the pages before it are kept.
  const uint32_t end = std::min<uint32_t>(total, kReplySize);
  Common::map<uint8_t, Common::string> pages;
  for (uint32_t at = headerLength; at + 2 <= end && at + r[at + 1] + 2u <= end;) {
    const uint32_t length = r[at + 1] + 2u;
    // The mask drops the two flag bits above the page code. The page's length byte leaves out its
    // own 2 header bytes, so a value of 0x0A stores 12 bytes.
    pages[uint8_t(r[at] & 0x3F)] = Common::string(reinterpret_cast<const char*>(r + at), length);
    at += length;
  }
  m_header = Common::string(reinterpret_cast<const char*>(r), headerLength);
  m_pages = pages;
  return true;
}

bool ModeSelect6::Execute(SCSIDevice& device, ScsiRequest& request) {
  const uint8_t cdb[6] = {0x15, 0, 0, 0, m_length, 0};
  // The cast is there because SendCdb takes one non-const buffer for both directions; here the
  // list is sent out.
  return SendCdb(device, request, cdb, 6, kOut, const_cast<uint8_t*>(m_list), m_length);
}

bool SCSIModeSelect::Execute(SCSIDevice& device, ScsiRequest& request) {
  uint8_t cdb[10] = {0x55, uint8_t((m_pf ? 0x10 : 0) | (m_sp ? 0x01 : 0))};
  PutBigEndian(cdb + 7, m_length, 2);
  return SendCdb(device, request, cdb, 10, kOut, const_cast<uint8_t*>(m_list), m_length);
}

bool SCSILogSelect::Execute(SCSIDevice& device, ScsiRequest& request) {
  // Byte 2 packs the page control above the page code: control 1 with page 0x0D gives 0x4D. The
  // masks keep an oversized value from spilling into the other field.
  uint8_t cdb[10] = {0x4C, uint8_t((m_pcr ? 0x02 : 0) | (m_sp ? 0x01 : 0)),
                     uint8_t((m_pageControl & 0x03) << 6 | (m_page & 0x3F)), m_subpage};
  // The CDB states a list length only when page and subpage are both 0; for a named page the field
  // stays 0.
  if (m_page == 0 && m_subpage == 0) PutBigEndian(cdb + 7, m_length, 2);
  return SendCdb(device, request, cdb, 10, kOut, const_cast<uint8_t*>(m_list), m_length);
}

void LogPageSet::Set(uint32_t page, bool value) {
  if (page >= 256) return;
  // Page 47, for example, is bit 7 of byte 5.
  if (value)
    bits[page / 8] = uint8_t(bits[page / 8] | 1u << (page % 8));
  else
    bits[page / 8] = uint8_t(bits[page / 8] & ~(1u << (page % 8)));
}

bool ReadSupportedLogPages::Execute(SCSIDevice& device, ScsiRequest& request) {
  uint8_t buffer[260] = {};
  const uint8_t cdb[10] = {0x4D, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0};
  const bool sent = SendCdb(device, request, cdb, 10, kIn, buffer, sizeof buffer);
  const uint32_t count = buffer[3];  // 4 + 255 stays inside the buffer
  // Bits are only added, so pages already marked in the caller's set stay marked.
  for (uint32_t i = 0; i < count; ++i) m_pages.Set(buffer[4 + i], true);
  return sent;
}

bool ReadWLLPage::Execute(SCSIDevice& device, ScsiRequest& request) {
  // 0x76 is page 0x36 with page control 1 (cumulative values) in the top two bits; 0x6F in the
  // next two commands is page 0x2F in the same way.
  const uint8_t cdb[10] = {0x4D, 0, 0x76, 0, 0, 0, 0, 0x10, 0x00, 0};
  return SendCdb(device, request, cdb, 10, kIn, m_buffer, 260);
}

bool ReadWLLSmartPageParam0::Execute(SCSIDevice& device, ScsiRequest& request) {
  const uint8_t cdb[10] = {0x4D, 0, 0x6F, 0, 0, 0, 0, 0x00, 0x10, 0};
  return SendCdb(device, request, cdb, 10, kIn, m_buffer, 16);
}

bool ReadWLLSmartPageParam4::Execute(SCSIDevice& device, ScsiRequest& request) {
  // Bytes 5-6 are the parameter pointer, here 4, where the reply is to start.
  const uint8_t cdb[10] = {0x4D, 0, 0x6F, 0, 0, 0, 0x04, 0x01, 0x00, 0};
  return SendCdb(device, request, cdb, 10, kIn, m_buffer, 12);
}

bool SCSIReadCapacity10::Execute(SCSIDevice& device, ScsiRequest& request) {
  uint8_t cdb[10] = {0x25};
  PutBigEndian(cdb + 2, m_lba, 4);
  // Received into a local so that a failed send leaves the caller's result unchanged.
  uint8_t reply[8] = {};
  if (!SendCdb(device, request, cdb, 10, kIn, reply, 8)) return false;
  m_result[0] = uint32_t(GetBigEndian(reply, 4));
  m_result[1] = uint32_t(GetBigEndian(reply + 4, 4));
  return true;
}

bool SCSIReadCapacity16::Execute(SCSIDevice& device, ScsiRequest& request) {
  uint8_t cdb[16] = {0x9E, 0x10};
  PutBigEndian(cdb + 2, m_lba, 8);
  cdb[13] = 0x20;
  if (!SendCdb(device, request, cdb, 16, kIn, m_result, 32)) return false;
  const uint64_t last = GetBigEndian(m_result, 8);
  const uint32_t blockLength = uint32_t(GetBigEndian(m_result + 8, 4));
  // Copied back with memcpy because the caller's byte buffer need not be aligned for a 64-bit
  // value.
  std::memcpy(m_result, &last, 8);
  std::memcpy(m_result + 8, &blockLength, 4);
  return true;
}

bool SCSIRead10::Execute(SCSIDevice& device, ScsiRequest& request) {
  uint8_t cdb[10] = {0x28};
  PutBigEndian(cdb + 2, m_lba, 4);
  // 4096 bytes become 8 blocks; the 2-byte field holds at most 65535 blocks, while SCSIRead16 has
  // 4 bytes for it.
  PutBigEndian(cdb + 7, m_count / 512, 2);
  return SendCdb(device, request, cdb, 10, kIn, m_buffer, m_count);
}

bool SCSIRead16::Execute(SCSIDevice& device, ScsiRequest& request) {
  uint8_t cdb[16] = {0x88};
  PutBigEndian(cdb + 2, m_lba, 8);
  PutBigEndian(cdb + 10, m_count / 512, 4);
  return SendCdb(device, request, cdb, 16, kIn, m_buffer, m_count);
}

ReadSOB::~ReadSOB() { Release(); }

void ReadSOB::Release() {
  delete[] m_buffer;
  m_buffer = nullptr;
  m_size = 0;
}

bool ReadSOB::Read(SCSIDevice& device, ScsiRequest& request, uint32_t size) {
  // The old buffer goes before the new one is made, so a pointer taken from GetBuffer does not
  // survive another read.
  Release();
  m_buffer = new uint8_t[size]();
  m_size = size;
  uint8_t cdb[10] = {0x3C, 0x05};
  // The length field has 3 bytes, which is why kMaxSize is 0xFFFFFF.
  PutBigEndian(cdb + 6, size, 3);
  if (!SendCdb(device, request, cdb, 10, kIn, m_buffer, size)) return false;
  uint32_t signature;
  std::memcpy(&signature, m_buffer + 4, 4);
  // The signature is compared in host order, so a match means its bytes arrived in the opposite
  // order to a little-endian host's.
  if (signature == 0x5A5AA5A5u) {
    // A big-endian buffer: its words are turned to host order.
    const uint32_t version = uint32_t(GetBigEndian(m_buffer, 4));
    // Only whole words are turned: a size of 1030 stops at 1028. Above version 1 just the first
    // 1024 bytes are treated as words and the rest stays as received.
    uint32_t end = size / 4 * 4;
    if (version > 1 && end > 1024) end = 1024;
    for (uint32_t at = 0; at + 4 <= end; at += 4) {
      const uint32_t word = uint32_t(GetBigEndian(m_buffer + at, 4));
      std::memcpy(m_buffer + at, &word, 4);
    }
  }
  return true;
}

// Reads until the size reported stops changing. If the first 1024 bytes report 5000, it reads
// 5000; if that reply reports 6000 it reads once more, and it ends when 6000 is reported again. A
// second read is made even when the first already reports 1024.
bool ReadSOB::Execute(SCSIDevice& device, ScsiRequest& request) {
  auto lengthOf = [this]() {
    uint32_t length;
    std::memcpy(&length, m_buffer + 8, 4);
    return length;
  };
  bool ok = Read(device, request, kFirstSize);
  uint32_t previous = ok ? lengthOf() : 0;
  for (int reads = 1; ok; ++reads) {
    const uint32_t size = lengthOf();
    // Checked before each further read: at least 12 bytes are needed because lengthOf reads bytes
    // 8 to 11, and reads counts those already done, so the eighth is the last.
    if (size < 12 || size > kMaxSize || reads >= kMaxReads) {
      MarkInvalidReply();
      ok = false;
      break;
    }
    ok = Read(device, request, size);
    if (!ok) break;
    const uint32_t reported = lengthOf();
    const bool changed = reported != previous;
    previous = reported;
    if (!changed) break;
  }
  // Read leaves its buffer allocated when the send fails, so it is freed here to keep GetBuffer
  // null after a failure.
  if (!ok) Release();
  return ok;
}

bool ReportPhysicalLuns::Execute(SCSIDevice& device, ScsiRequest& request) {
  m_luns.Clear();
  std::vector<uint8_t> reply(8008, 0);
  // 0x1F48 is 8008: an 8-byte header and 1000 addresses of 8 bytes.
  const uint8_t cdb[12] = {0xC3, 0, 0, 0, 0, 0, 0, 0, 0x1F, 0x48, 0, 0};
  if (!SendCdb(device, request, cdb, 12, kIn, reply.data(), 8008)) return false;
  uint32_t count = uint32_t(GetBigEndian(reply.data(), 4)) / 8;
  if (count > 1000) count = 1000;  // what the reply buffer holds
  for (uint32_t i = 0; i < count; ++i) {
    Lun lun;
    std::memcpy(lun.address, reply.data() + 8 + 8 * i, 8);
    m_luns.PushBack(lun);
  }
  return true;
}

bool ReportPhysicalLunsType2::Execute(SCSIDevice& device, ScsiRequest& request) {
  uint8_t head[8] = {};
  uint8_t cdb[12] = {0xC3, 0x02};
  PutBigEndian(cdb + 6, 8, 4);
  // The first exchange fetches just the header, to learn the list length; its byte 4 must be 2 or
  // the command fails without a second exchange.
  if (!SendCdb(device, request, cdb, 12, kIn, head, 8) || head[4] != 2) return false;
  const uint32_t listLength = uint32_t(GetBigEndian(head, 4));
  // Checked before the 8 header bytes are added, so the sum cannot wrap around and the allocation
  // stays below 100 KB.
  if (listLength / 24 > kMaxEntries) {
    MarkInvalidReply();
    return false;
  }
  const uint32_t size = listLength + 8;
  std::vector<uint8_t> reply(size, 0);
  PutBigEndian(cdb + 6, size, 4);
  if (!SendCdb(device, request, cdb, 12, kIn, reply.data(), size)) return false;
  for (uint32_t i = 0; i < listLength / 24; ++i) {
    PhysicalLunEntry entry;
    std::memcpy(entry.bytes, reply.data() + 8 + 24 * i, 24);
    m_entries.PushBack(entry);
  }
  return true;
}

bool ReadAutoRevNumber::Execute(SCSIDevice& device, ScsiRequest& request) {
  uint8_t image[256] = {};
  // Takes 64 rounds, each a write that carries the offset followed by a read whose bytes 3 to 6
  // are the data. A failure in any round leaves the result byte untouched.
  for (uint32_t offset = 0; offset < 256; offset += 4) {
    uint8_t out[512] = {0x90, 0x02, 0xAC, uint8_t(offset)};
    const uint8_t write[6] = {0x0A, 0xE0, 0x00, 0x90, 0x08, 0x00};
    if (!SendCdb(device, request, write, 6, kOut, out, sizeof out)) return false;
    uint8_t in[8] = {0x90, 0x02, 0xAC, uint8_t(offset)};
    const uint8_t read[6] = {0x08, 0x00, 0x00, 0x90, 0x08, 0x00};
    if (!SendCdb(device, request, read, 6, kIn, in, sizeof in)) return false;
    std::memcpy(image + offset, in + 3, 4);
  }
  for (uint32_t i = 0; i < 256; ++i) {
    if (image[i] == 0x73) {
      // An "s" at 10 takes byte 13; one at 253 has only two bytes after it and takes nothing. The
      // search ends at the first "s" either way, and the command still succeeds.
      if (i + 3 < 256) m_result = image[i + 3];
      break;
    }
  }
  return true;
}
