#pragma once

// The general SCSI commands: inquiry and vital product data, volume
// identification, capacity, mode and log pages, media reads, unit-ready test,
// the controller's physical LUN reports, its serial output buffer, a drive
// cage's revision read and the controller bus-scan trigger. A command is run
// with ScsiCommand::Perform; results live in the command or in the storage
// its caller passed in (which must outlive the command). Every reply walk is
// bounded by the buffer it reads; a reply whose own lengths break those
// bounds fails the command with SCSIStatus::kInvalidReply.

#include <cstdint>

#include "commands/BmicCommand.h"
#include "common/List.h"
#include "common/Map.h"
#include "common/String.h"

// Asks the controller behind the handle to scan its buses.
class QUMSScan : public ScsiCommand {
 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;
};

class TestUnitReady : public ScsiCommand {
 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;
};

// Standard inquiry data, 95 bytes into the caller's buffer.
class ReportStandardInquiry : public ScsiCommand {
 public:
  explicit ReportStandardInquiry(uint8_t* buffer95) : m_buffer(buffer95) {}

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  uint8_t* m_buffer;
};

// VPD page 0x80 (unit serial number), 255 bytes into the caller's buffer.
class VPDPage80 : public ScsiCommand {
 public:
  explicit VPDPage80(uint8_t* buffer255) : m_buffer(buffer255) {}

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  uint8_t* m_buffer;
};

// One designation descriptor of VPD page 0x83.
struct VPDIdentifier {
  uint8_t codeSet = 0;
  uint8_t designatorType = 0;
  uint8_t association = 0;
  uint8_t designatorLength = 0;
  Common::string designator;
};

// VPD page 0x83 (device identification). A reply that is not page 0x83 or
// whose page length is below 28 lists nothing and still succeeds.
class VPDPage83 : public ScsiCommand {
 public:
  typedef Common::list<VPDIdentifier>::iterator iterator;
  iterator Begin() { return m_identifiers.Begin(); }
  iterator End() { return m_identifiers.End(); }

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  Common::list<VPDIdentifier> m_identifiers;
};

// Bytes 0-15: a 16-byte NAA identifier (type 6); bytes 16-19: a 4-byte vendor
// specific designator. The caller clears it before the command.
struct VolumeIdentifier {
  uint8_t bytes[20];
};

// Reads VPD page 0x83 into the caller's identifier; succeeds only when an
// NAA type 6 identifier was found.
class VolumeIdentification : public ScsiCommand {
 public:
  explicit VolumeIdentification(VolumeIdentifier& identifier) : m_identifier(identifier) {}

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  VolumeIdentifier& m_identifier;
};

// Standard inquiry of length bytes (the CDB carries the low byte only).
class SCSIIdentify : public ScsiCommand {
 public:
  SCSIIdentify(uint8_t* buffer, uint32_t length) : m_buffer(buffer), m_length(length) {}

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  uint8_t* m_buffer;
  uint32_t m_length;
};

class SCSIReadVPDPage : public ScsiCommand {
 public:
  SCSIReadVPDPage(uint8_t* buffer, uint32_t length, uint8_t page)
      : m_buffer(buffer), m_length(length), m_page(page) {}

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  uint8_t* m_buffer;
  uint32_t m_length;
  uint8_t m_page;
};

// MODE SENSE(10) of one page, block descriptors disabled; pageByte carries
// the page control in bits 7-6.
class SCSIModeSense : public ScsiCommand {
 public:
  SCSIModeSense(uint8_t* buffer, uint32_t length, uint8_t pageByte, uint8_t subpage)
      : m_buffer(buffer), m_length(length), m_pageByte(pageByte), m_subpage(subpage) {}

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  uint8_t* m_buffer;
  uint32_t m_length;
  uint8_t m_pageByte;
  uint8_t m_subpage;
};

// MODE SENSE(10) of every page: the header (mode parameter header and block
// descriptors) and each page, its own two header bytes included, by page
// code (a later page of a code replaces an earlier one).
class ModeSense10 : public ScsiCommand {
 public:
  static constexpr uint32_t kReplySize = 0xFC00;
  typedef Common::map<uint8_t, Common::string>::iterator iterator;

  Common::string GetHeader() const { return m_header; }
  iterator Begin() { return m_pages.Begin(); }
  iterator End() { return m_pages.End(); }

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  Common::string m_header;
  Common::map<uint8_t, Common::string> m_pages;
};

class ModeSelect6 : public ScsiCommand {
 public:
  ModeSelect6(const uint8_t* list, uint8_t length) : m_list(list), m_length(length) {}

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  const uint8_t* m_list;
  uint8_t m_length;
};

class SCSIModeSelect : public ScsiCommand {
 public:
  SCSIModeSelect(const uint8_t* list, uint32_t length, uint8_t pf, uint8_t sp)
      : m_list(list), m_length(length), m_pf(pf), m_sp(sp) {}

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  const uint8_t* m_list;
  uint32_t m_length;
  uint8_t m_pf;
  uint8_t m_sp;
};

class SCSILogSelect : public ScsiCommand {
 public:
  SCSILogSelect(const uint8_t* list, uint32_t length, uint8_t page, uint8_t subpage, uint8_t pcr, uint8_t sp,
                uint8_t pageControl)
      : m_list(list),
        m_length(length),
        m_page(page),
        m_subpage(subpage),
        m_pcr(pcr),
        m_sp(sp),
        m_pageControl(pageControl) {}

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  const uint8_t* m_list;
  uint32_t m_length;
  uint8_t m_page, m_subpage, m_pcr, m_sp, m_pageControl;
};

// 256 bits, bit n for log page n (least significant bit first).
struct LogPageSet {
  uint8_t bits[32];

  // Indexes of 256 or more are ignored.
  void Set(uint32_t page, bool value);
  bool IsSet(uint32_t page) const { return page < 256 && (bits[page / 8] >> (page % 8) & 1) != 0; }
};

// The supported log pages. The set is filled from the zeroed reply buffer
// whatever the send gave; the result is the send's.
class ReadSupportedLogPages : public ScsiCommand {
 public:
  explicit ReadSupportedLogPages(LogPageSet& pages) : m_pages(pages) {}

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  LogPageSet& m_pages;
};

// Log page 0x36, 260 bytes.
class ReadWLLPage : public ScsiCommand {
 public:
  explicit ReadWLLPage(uint8_t* buffer260) : m_buffer(buffer260) {}

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  uint8_t* m_buffer;
};

// Log page 0x2F from parameter 0, 16 bytes.
class ReadWLLSmartPageParam0 : public ScsiCommand {
 public:
  explicit ReadWLLSmartPageParam0(uint8_t* buffer16) : m_buffer(buffer16) {}

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  uint8_t* m_buffer;
};

// Log page 0x2F from parameter 4, 12 bytes.
class ReadWLLSmartPageParam4 : public ScsiCommand {
 public:
  explicit ReadWLLSmartPageParam4(uint8_t* buffer12) : m_buffer(buffer12) {}

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  uint8_t* m_buffer;
};

// Result: {last LBA, block length}, host order.
class SCSIReadCapacity10 : public ScsiCommand {
 public:
  SCSIReadCapacity10(uint32_t lba, uint32_t (&result)[2]) : m_lba(lba), m_result(result) {}

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  uint32_t m_lba;
  uint32_t (&m_result)[2];
};

// Result: 32 bytes; the last LBA (64-bit) at 0 and the block length (32-bit)
// at 8 in host order, the rest as received.
class SCSIReadCapacity16 : public ScsiCommand {
 public:
  SCSIReadCapacity16(uint64_t lba, uint8_t* result32) : m_lba(lba), m_result(result32) {}

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  uint64_t m_lba;
  uint8_t* m_result;
};

// Reads byteCount bytes from the LBA (the CDB asks for byteCount / 512 blocks).
class SCSIRead10 : public ScsiCommand {
 public:
  SCSIRead10(uint32_t lba, uint8_t* buffer, uint32_t byteCount)
      : m_lba(lba), m_buffer(buffer), m_count(byteCount) {}

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  uint32_t m_lba;
  uint8_t* m_buffer;
  uint32_t m_count;
};

class SCSIRead16 : public ScsiCommand {
 public:
  SCSIRead16(uint64_t lba, uint8_t* buffer, uint32_t byteCount)
      : m_lba(lba), m_buffer(buffer), m_count(byteCount) {}

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  uint64_t m_lba;
  uint8_t* m_buffer;
  uint32_t m_count;
};

// The controller's serial output buffer, read in the size it reports (at most
// kMaxReads reads and kMaxSize bytes; a header shorter than 12 bytes or a size
// that keeps changing fails the command as an invalid reply).
class ReadSOB : public ScsiCommand {
 public:
  static constexpr uint32_t kFirstSize = 1024;
  static constexpr uint32_t kMaxSize = 0xFFFFFF;
  static constexpr int kMaxReads = 8;

  ~ReadSOB() override;
  // The last successful reply, owned by the command; null when none.
  const uint8_t* GetBuffer() const { return m_buffer; }
  uint32_t GetSize() const { return m_size; }

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  bool Read(SCSIDevice& device, ScsiRequest& request, uint32_t size);
  void Release();

  uint8_t* m_buffer = nullptr;
  uint32_t m_size = 0;
};

// The controller's physical LUNs, 8-byte addresses (at most 1000).
class ReportPhysicalLuns : public ScsiCommand {
 public:
  struct Lun {
    uint8_t address[8];
  };
  typedef Common::list<Lun>::iterator iterator;
  iterator Begin() { return m_luns.Begin(); }
  iterator End() { return m_luns.End(); }

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  Common::list<Lun> m_luns;
};

// One 24-byte entry of the extended physical LUN report: bytes 0-7 the LUN
// address, byte 16 the device type.
struct PhysicalLunEntry {
  uint8_t bytes[24];
};

// The extended physical LUN report (24-byte entries), at most kMaxEntries.
class ReportPhysicalLunsType2 : public ScsiCommand {
 public:
  static constexpr uint32_t kMaxEntries = 4096;
  typedef Common::list<PhysicalLunEntry>::iterator iterator;
  iterator Begin() { return m_entries.Begin(); }
  iterator End() { return m_entries.End(); }

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  Common::list<PhysicalLunEntry> m_entries;
};

// The drive cage's auto-revision number: the byte three places after the
// first "s" of a 256-byte vendor area read 4 bytes per exchange. The result
// byte is left alone when the area holds no "s" with three bytes after it.
class ReadAutoRevNumber : public ScsiCommand {
 public:
  explicit ReadAutoRevNumber(uint8_t& result) : m_result(result) {}

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  uint8_t& m_result;
};

// Big-endian fields of CDBs and replies.
void PutBigEndian(uint8_t* at, uint64_t value, int bytes);
uint64_t GetBigEndian(const uint8_t* at, int bytes);
