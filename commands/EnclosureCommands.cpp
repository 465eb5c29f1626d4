/*
 * Exchanges CDBs with enclosure processors, expanders and drives through SendCdb, to read identity
 * and settings, change them and download firmware. Reads fill a buffer the caller owns, and
 * several then turn its big-endian fields to host order in place. The ParseVersions methods send
 * nothing: they need a buffer that a successful Execute filled, and the page 7 one also needs page
 * 1 for the element count of each slot. The serial number and switch configuration writes wait for
 * the device, then restore the request so that it shows the write's result. Firmware goes out
 * whole, in fixed chunks or in chunks cut at record ends.
 */
#include "commands/EnclosureCommands.h"

#include <cstring>

#include "commands/CdbSend.h"
#include "commands/ScsiCommands.h"
#include "common/Convert.h"
#include "common/Synchronization.h"
#include "common/TraceLog.h"
#include "platform/Clock.h"

namespace {

using namespace CdbSend;

// Converts in place, so it may run only once per received reply: on a little-endian host a second
// call would swap the bytes back. memcpy allows for a field at an unaligned address.
void BigToHost16(uint8_t* at) {
  const uint16_t value = uint16_t(GetBigEndian(at, 2));
  std::memcpy(at, &value, 2);
}

void BigToHost32(uint8_t* at) {
  const uint32_t value = uint32_t(GetBigEndian(at, 4));
  std::memcpy(at, &value, 4);
}

void HostToBig16(uint8_t* at) {
  uint16_t value;
  std::memcpy(&value, at, 2);
  PutBigEndian(at, value, 2);
}

// Adds "(n) version" to a version text.
void AddVersion(Common::string& text, int& count, const Common::string& version) {
  // An empty version takes no number: 1.20, empty, 1.31 gives "(1) 1.20, (2) 1.31".
  if (version.IsEmpty()) return;
  ++count;
  if (!text.IsEmpty()) text += ", ";
  text += "(";
  text += Common::ToString(uint32_t(count)).CStr();
  text += ") ";
  text += version.CStr();
}

// Waits for the device to answer TEST UNIT READY, sleeping `step` ms between
// tries, until `limit` ms have been added up (counting from `start`).
void WaitUntilReady(SCSIDevice& device, uint32_t start, uint32_t step, uint32_t limit) {
  // Only the sleeps are counted, not the time the tests take. The device is tested at least once,
  // and running into the limit is not reported.
  uint32_t waited = start;
  while (!TestUnitReady().Perform(device) && waited < limit) {
    Platform::GetClock().SleepMilliseconds(step);
    waited += step;
  }
}

// The mutex is a function-local static, built on the first call. The initializer of
// kFirmwareMutexMade makes that call during static initialization.
Common::Synchronization::ProcessMutex& FirmwareMutex() {
  static Common::Synchronization::ProcessMutex mutex;
  return mutex;
}

// The process-wide lock is taken when the library loads, as the chunks of
// concurrent downloads rely on it.
[[maybe_unused]] const bool kFirmwareMutexMade = (FirmwareMutex(), true);

}  // namespace

// The size bounds the walk, so the field needs no terminating zero. A field of "v1.2" padded with
// spaces gives "1.2".
Common::string DigitsAndDots(const uint8_t* field, uint32_t size) {
  Common::string text;
  for (uint32_t i = 0; i < size; ++i) {
    const char c = char(field[i]);
    if ((c >= '0' && c <= '9') || c == '.') {
      const char one[2] = {c, 0};
      text += one;
    }
  }
  return text;
}

Common::string ReadEnclosureConfigurationDiagnosticPage::GetProductRevision() const {
  return DigitsAndDots(m_buffer + 44, 4);
}

bool ReadEnclosureConfigurationDiagnosticPage::Execute(SCSIDevice& device, ScsiRequest& request) {
  // The page is asked for with the buffer's own size, so that no device is
  // invited to send more than the buffer holds.
  uint8_t cdb[6] = {0x1C, 0x01, 0x01, 0, 0, 0x00};
  PutBigEndian(cdb + 3, kSize, 2);
  if (!SendCdb(device, request, cdb, 6, kIn, m_buffer, kSize)) return false;
  // Reached only after a successful transfer; a failed one leaves the buffer unconverted.
  BigToHost16(m_buffer + 2);
  BigToHost32(m_buffer + 4);
  return true;
}

bool ReadEnclosureSubcomponentVersions::Execute(SCSIDevice& device, ScsiRequest& request) {
  // The allocation length in byte 8, 0xA4, is 164 and has to match kSize.
  const uint8_t cdb[10] = {0x3C, 0x01, 0xD0, 0, 0, 0, 0, 0, 0xA4, 0};
  if (!SendCdb(device, request, cdb, 10, kIn, m_buffer, kSize)) return false;
  BigToHost16(m_buffer + 2);
  return true;
}

// Walks 8-byte records from byte 4 until one does not start with 0x10, and joins the versions of
// one kind into one numbered text. Call it once per object: a second call would append to the
// texts already there and number from 1 again.
bool ReadEnclosureSubcomponentVersions::ParseVersions() {
  int counts[kKinds] = {};
  for (uint32_t i = 0; i < 20; ++i) {
    const uint32_t record = 4 + 8 * i;
    if (m_buffer[record] != 0x10) break;
    // The version field spans into the next record; the last record's
    // field is cut at the end of the buffer.
    const uint32_t at = record + 4;
    // Record 18 has its field at 152 and gets all 8 bytes; record 19 has it at 160, where only 4
    // of the 164 are left.
    const uint32_t size = at + 8 <= kSize ? 8 : kSize - at;
    const Common::string version = DigitsAndDots(m_buffer + at, size);
    const uint8_t kind = m_buffer[record + 2];
    if (version.IsEmpty() || kind >= kKinds) continue;
    AddVersion(m_versions[kind], counts[kind], version);
  }
  return true;
}

bool ReadEnclosureSubcomponentVersions2::Execute(SCSIDevice& device, ScsiRequest& request) {
  uint8_t cdb[6] = {0x1C, 0x01, 0x07, 0, 0, 0x00};
  PutBigEndian(cdb + 3, kSize, 2);
  if (!SendCdb(device, request, cdb, 6, kIn, m_buffer, kSize)) return false;
  BigToHost16(m_buffer + 2);
  BigToHost32(m_buffer + 4);
  return true;
}

// Walks two pages in step: page 1 gives each slot's element count, page 7 holds the texts. Every
// slot has to be stepped over, even one whose version is not wanted, because the next slot's start
// depends on its lengths. The walk ends early, still returning true, once a header would lie
// outside its page.
bool ReadEnclosureSubcomponentVersions2::ParseVersions(const uint8_t* configuration) {
  // Used only as a flag: slots with 0 are skipped, the others have their text read.
  static const uint8_t kOffsets[kSlots] = {0, 0, 0, 4, 4, 4, 4, 0, 0, 0, 4, 0, 4, 0, 0, 0, 4, 0, 4, 4, 0, 0};
  const uint8_t* page = m_buffer + 8;
  const uint32_t pageSize = kSize - 8;
  const uint32_t enclosureLength = configuration[11];
  int counts[kSlots] = {};
  uint32_t start = 0;
  for (int slot = 0; slot < kSlots; ++slot) {
    // Page 1 has one 4-byte header per slot after the enclosure descriptor, whose length byte 11
    // holds; byte 1 of a header is the element count.
    const uint32_t header = 12 + enclosureLength + 4 * uint32_t(slot);
    if (header + 4 > ReadEnclosureConfigurationDiagnosticPage::kSize) break;
    const uint32_t elements = configuration[header + 1];
    if (start + 4 > pageSize) break;
    const uint32_t overall = page[start + 3];
    // A slot begins with an overall descriptor, a 4-byte header with the text length in byte 3 and
    // then the text; the element descriptors follow.
    const uint32_t first = start + overall + 4;
    if (first + 4 > pageSize) break;
    const uint32_t descriptor = page[first + 3];
    if (kOffsets[slot] != 0) {
      // An overall text stands for the whole slot and is taken once; the elements' own texts are
      // read only when there is none.
      if (overall > 0) {
        if (elements > 0 && start + 8 <= pageSize)
          AddVersion(m_versions[slot], counts[slot], DigitsAndDots(page + start + 4, 4));
      } else if (descriptor > 0) {
        for (uint32_t e = 0; e < elements; ++e) {
          // The first element's text length is applied to all elements of the slot. With start 0,
          // no overall text, a length of 4 and 2 elements, first is 4, the texts lie at 8 and 16,
          // and the next slot starts at 20.
          const uint32_t at = first + 4 + e * (descriptor + 4);
          if (at + 4 > pageSize) break;
          AddVersion(m_versions[slot], counts[slot], DigitsAndDots(page + at, 4));
        }
      }
    }
    start = first + (descriptor + 4) * elements;
  }
  // Slots 6 and 12 stand in for each other: if just one has a version, both report it.
  if (m_versions[6].IsEmpty())
    m_versions[6] = m_versions[12];
  else if (m_versions[12].IsEmpty())
    m_versions[12] = m_versions[6];
  return true;
}

bool ReadExpanderAsicRevision::Execute(SCSIDevice& device, ScsiRequest& request) {
  const uint8_t cdb[10] = {0x3C, 0x01, 0xD0, 0, 0, 0, 0, 0, 0x18, 0};
  if (!SendCdb(device, request, cdb, 10, kIn, m_buffer, 24)) return false;
  BigToHost32(m_buffer + 20);
  return true;
}

bool ReadChassisSerialNumber::Execute(SCSIDevice& device, ScsiRequest& request) {
  const uint8_t cdb[6] = {0x08, 0x00, 0x00, 0x93, 0x20, 0x00};
  return SendCdb(device, request, cdb, 6, kIn, m_buffer, 32);
}

// The 32 bytes are copied, so the caller's buffer is not needed after construction.
WriteChassisSerialNumber::WriteChassisSerialNumber(const uint8_t* serial32) {
  std::memcpy(m_serial, serial32, 32);
}

bool WriteChassisSerialNumber::Execute(SCSIDevice& device, ScsiRequest& request) {
  const uint8_t cdb[6] = {0x0A, 0xE0, 0x00, 0x93, 0x20, 0x00};
  if (!SendCdb(device, request, cdb, 6, kOut, m_serial, 32)) return false;
  // The readiness test runs commands of its own; the write's outcome is kept.
  const ScsiRequest written = request;
  Platform::GetClock().SleepMilliseconds(500);
  // Starts at 500 because the sleep above already used that much of the 30 s. The result stays
  // true even if the device is not ready by then.
  WaitUntilReady(device, 500, 500, 30000);
  Platform::GetClock().SleepMilliseconds(500);
  request = written;
  return true;
}

bool ReadSEPConfigurationMode::Execute(SCSIDevice& device, ScsiRequest& request) {
  const uint8_t cdb[10] = {0x26, 0, 0, 0, 0, 0, 0x11, 0, 0x04, 0};
  return SendCdb(device, request, cdb, 10, kIn, m_buffer, 4);
}

bool WriteSEPConfigurationMode::Execute(SCSIDevice& device, ScsiRequest& request) {
  const uint8_t cdb[10] = {0x27, 0, m_mode, 0, 0, 0, 0x10, 0, 0, 0};
  return SendCdb(device, request, cdb, 10, kOut, nullptr, 0);
}

bool ReadSEPZoning::Execute(SCSIDevice& device, ScsiRequest& request) {
  const uint8_t cdb[10] = {0x26, 0, 0, 0, 0, 0, 0x11, 0, 0x02, 0};
  return SendCdb(device, request, cdb, 10, kIn, m_buffer, 2);
}

bool WriteSEPZoning::Execute(SCSIDevice& device, ScsiRequest& request) {
  // These are the same CDBs that WriteSEPConfigurationMode sends for modes 2 and 0, so writing
  // either setting replaces the other.
  const uint8_t cdb[10] = {0x27, 0, uint8_t(m_on ? 0x02 : 0x00), 0, 0, 0, 0x10, 0, 0, 0};
  return SendCdb(device, request, cdb, 10, kOut, nullptr, 0);
}

bool ReadSwitchConfiguration::Execute(SCSIDevice& device, ScsiRequest& request) {
  const uint8_t cdb[10] = {0x3C, 0x01, 0x01, 0, 0, 0, 0, 0x01, 0x60, 0};
  if (!SendCdb(device, request, cdb, 10, kIn, m_buffer, 352)) return false;
  BigToHost16(m_buffer + 2);
  BigToHost16(m_buffer + 16);
  return true;
}

WriteSwitchConfiguration::WriteSwitchConfiguration(const uint8_t* configuration352) {
  std::memcpy(m_configuration, configuration352, 352);
}

// Takes the configuration in host order, as ReadSwitchConfiguration leaves it. The swap is done on
// a copy, so performing the command again does not swap m_configuration twice.
bool WriteSwitchConfiguration::Execute(SCSIDevice& device, ScsiRequest& request) {
  uint8_t wire[352];
  std::memcpy(wire, m_configuration, 352);
  HostToBig16(wire + 2);
  HostToBig16(wire + 16);
  const uint8_t cdb[10] = {0x3B, 0x01, 0x01, 0, 0, 0, 0, 0x01, 0x60, 0};
  if (!SendCdb(device, request, cdb, 10, kOut, wire, 352)) return false;
  const ScsiRequest written = request;
  WaitUntilReady(device, 0, 2000, 240000);
  request = written;
  return true;
}

// Sends one WRITE BUFFER command and repeats it on a unit attention or a full queue. A length of 0
// becomes a command without a data phase. Offset and length have 3 bytes each in the CDB, so
// neither can exceed 0xFFFFFF.
bool FlashSEPFirmware::SendChunk(SCSIDevice& device, ScsiRequest& request, uint8_t mode, uint32_t offset,
                                 const uint8_t* data, uint32_t length, bool withOffset) {
  uint8_t cdb[10] = {0x3B, mode};
  if (withOffset) PutBigEndian(cdb + 3, offset, 3);
  PutBigEndian(cdb + 6, length, 3);
  int unitAttentions = 0;
  int queueFull = 0;
  for (;;) {
    // The retry decisions below read these fields, so what an earlier try left must not survive
    // into the next.
    std::memset(request.sense, 0, ScsiCommand::kSenseBufferSize);
    request.senseLength = ScsiCommand::kSenseBufferSize;
    request.scsiStatus = 0;
    request.commandStatus = 0;
    request.libraryStatus = 0;
    if (SendCdb(device, request, cdb, 10, length == 0 ? kNone : kOut, const_cast<uint8_t*>(data), length))
      return true;
    const uint8_t* sense = static_cast<const uint8_t*>(request.sense);
    if (request.libraryStatus == 0 && (sense[2] & 0x0F) == 6 && unitAttentions < 10) {
      // The counter advances inside the Trace arguments; removing the call would also remove the
      // bound on the retries. The same holds for queueFull.
      Common::Trace("Unit Attention %d Retrying Command\n", ++unitAttentions);
      continue;
    }
    // Status 0x28 is TASK SET FULL. 12000 tries with 50 ms between them allow about 10 minutes.
    if (request.libraryStatus == 0 && request.scsiStatus == 0x28 && queueFull < 12000) {
      Common::Trace("Queue Full %d Retrying Command\n", ++queueFull);
      Platform::GetClock().SleepMilliseconds(50);
      continue;
    }
    m_failureInformation = uint32_t(GetBigEndian(sense + 3, 4));
    return false;
  }
}

bool FlashSEPFirmware::SendChunks(SCSIDevice& device, ScsiRequest& request, uint8_t mode, bool withOffset) {
  // With a chunk size of 0 the loop below would never advance.
  if (m_chunk == 0) return false;
  uint32_t offset = 0;
  // offset never passes m_length, so the subtraction cannot wrap. An image of 10000 bytes in
  // chunks of 4096 goes out at 0 and 4096, then 1808 bytes at 8192.
  while (m_length - offset >= m_chunk) {
    FirmwareMutex().Lock();
    const bool sent = SendChunk(device, request, mode, offset, m_image + offset, m_chunk, withOffset);
    // Released before the result is checked and before the pause, so a failure does not keep the
    // lock and other downloads can send in between.
    FirmwareMutex().Unlock();
    if (!sent) return false;
    offset += m_chunk;
    Platform::GetClock().SleepMilliseconds(50);
  }
  if (offset == m_length) return true;
  FirmwareMutex().Lock();
  const bool sent = SendChunk(device, request, mode, offset, m_image + offset, m_length - offset, withOffset);
  FirmwareMutex().Unlock();
  return sent;
}

// Ignores m_chunk: a chunk closes with the record that brings it to 0x2C00 bytes or more, so it
// can run over by part of a record. Records are checked as they are reached, so a malformed one
// can fail the download after earlier chunks were sent.
bool FlashSEPFirmware::SendRecords(SCSIDevice& device, ScsiRequest& request, uint8_t mode) {
  auto isBreak = [](uint8_t c) { return c == '\r' || c == '\n'; };
  auto hex = [](uint8_t c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  uint32_t at = 0;
  for (int i = 0; i < 2 && at < m_length && isBreak(m_image[at]); ++i) ++at;
  while (at < m_length) {
    const uint32_t begin = at;
    while (at - begin < 0x2C00 && at < m_length) {
      // A record: S, its type, two hex digits of its byte count, then the bytes.
      if (m_image[at] != 'S' || at + 4 > m_length) return false;
      const int high = hex(m_image[at + 2]);
      const int low = hex(m_image[at + 3]);
      if (high < 0 || low < 0) return false;
      // The count is in bytes, each written as two digits: "S113" has 0x13 = 19 bytes, so the
      // record is 4 + 38 = 42 characters long.
      const uint32_t length = 4 + 2 * uint32_t(high * 16 + low);
      if (length > m_length - at) return false;
      at += length;
      // Takes one line end, CR LF or a single character. A blank line after CR LF leaves a break
      // where the next S is expected and fails the download.
      for (int i = 0; i < 2 && at < m_length && isBreak(m_image[at]); ++i) ++at;
    }
    if (!SendChunk(device, request, mode, 0, m_image + begin, at - begin, false)) return false;
  }
  return true;
}

// By the SCSI standard, mode 0x07 downloads with offsets and saves, 0x0E does so but defers
// activation, and 0x0F activates deferred firmware.
bool FlashSEPFirmware::Execute(SCSIDevice& device, ScsiRequest& request) {
  switch (m_kind) {
    case 0:
      return SendChunk(device, request, 0x05, 0, m_image, m_length, false);
    case 1:
      return SendChunks(device, request, 0x07, false);
    case 2:
      return SendRecords(device, request, 0x07);
    case 3:
      return SendRecords(device, request, 0x0E);
    case 4:
      return SendChunks(device, request, 0x0E, true);
    case 5:
      return SendChunk(device, request, 0x0F, 0, m_image, m_length, false);
    default:
      return false;
  }
}

// Unlike FlashSEPFirmware, sends without retries, lock or pauses, and always puts the offset in
// the CDB. Kind 0 ignores the chunk size.
bool FlashPhysicalDriveFirmware::Execute(SCSIDevice& device, ScsiRequest& request) {
  auto send = [&](uint8_t mode, uint32_t offset, uint32_t length) {
    uint8_t cdb[10] = {0x3B, mode};
    PutBigEndian(cdb + 3, offset, 3);
    PutBigEndian(cdb + 6, length, 3);
    return SendCdb(device, request, cdb, 10, kOut, const_cast<uint8_t*>(m_image + offset), length);
  };
  if (m_kind == 0) return send(0x05, 0, m_length);
  if (m_kind != 1 || m_chunk == 0) return false;
  uint32_t offset = 0;
  while (m_length - offset >= m_chunk) {
    if (!send(0x07, offset, m_chunk)) return false;
    offset += m_chunk;
  }
  // An image that is an exact multiple of the chunk size ends here without an empty last chunk.
  return offset == m_length || send(0x07, offset, m_length - offset);
}
