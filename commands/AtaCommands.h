#pragma once

// ATA commands: to a drive the library presents directly (ATACommand on a
// SelkDevice), or wrapped in SCSI ATA PASS-THROUGH (16) for a drive behind a
// controller of the family (ScsiCommand subclasses). A caller's buffer must
// outlive the command.

#include <cstdint>

#include "commands/BmicCommand.h"
#include "common/CopyPtr.h"

// Swaps bytes i and i + 1 for every even i below length - 1.
void SwapBytePairs(uint8_t* buffer, uint32_t length);
// Puts IDENTIFY DEVICE data in reading order: the serial, firmware, model and
// world wide name words byte-swapped, the 48-bit sector count in host order.
void FixUpIdentifyData(uint8_t* data512);

// The completion of an ATA command is its bool result (no status record).
class ATACommand {
 public:
  virtual ~ATACommand();

  // Fills the request's cache bytes and timeout, runs Execute and, when it
  // succeeds, PostReceive. True when the library call succeeded and the
  // completion status is 0.
  bool Perform(SelkDevice& device);

  void SetCacheNoStore(uint8_t value) { m_noStore = value; }
  void SetCacheBypass(uint8_t value) { m_bypass = value; }
  void SetCacheMerge(uint8_t value) { m_merge = value; }
  void SetTimeout(uint32_t value) { m_timeout = value; }

 protected:
  virtual void PostReceive();
  virtual bool Execute(SelkDevice& device, AtaRequest& request) = 0;

  // Sends the command block with command byte `command`, sector count and LBA
  // low as given, data in.
  static bool SendIn(SelkDevice& device, AtaRequest& request, uint8_t command, uint8_t count, uint8_t lbaLow,
                     void* data, uint32_t length);

 private:
  uint8_t m_noStore = 0;
  uint8_t m_bypass = 0;
  uint8_t m_merge = 0;
  uint32_t m_timeout = 0;
};

// IDENTIFY DEVICE into a 512-byte buffer the command owns (bypasses the cache).
class ATAIdentify : public ATACommand {
 public:
  ATAIdentify();
  const Common::copy_ptr<uint8_t>& GetBuffer() const { return m_buffer; }

 protected:
  void PostReceive() override;
  bool Execute(SelkDevice& device, AtaRequest& request) override;

 private:
  Common::copy_ptr<uint8_t> m_buffer;
};

// READ LOG EXT of pageCount pages of a log into the caller's buffer.
class ATAReadLogExt : public ATACommand {
 public:
  ATAReadLogExt(uint8_t logAddress, uint8_t pageCount, uint8_t* buffer, uint16_t length);

 protected:
  bool Execute(SelkDevice& device, AtaRequest& request) override;

 private:
  uint8_t m_logAddress;
  uint8_t m_pageCount;
  uint8_t* m_buffer;
  uint16_t m_length;
};

// ATA PASS-THROUGH (16): byte 0 is 0x85; FillCdb fills the rest and the mode.
class SCSIATAPassThrough : public ScsiCommand {
 public:
  SCSIATAPassThrough(uint8_t* buffer, uint16_t length) : m_buffer(buffer), m_length(length) {}

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;
  virtual void FillCdb(uint8_t* cdb, ScsiRequest& request) = 0;

 private:
  uint8_t* m_buffer;
  uint16_t m_length;
};

class SCSIATAReadLogExt : public SCSIATAPassThrough {
 public:
  SCSIATAReadLogExt(uint8_t logAddress, uint8_t pageCount, uint8_t* buffer, uint16_t length)
      : SCSIATAPassThrough(buffer, length), m_logAddress(logAddress), m_pageCount(pageCount) {}

 protected:
  void FillCdb(uint8_t* cdb, ScsiRequest& request) override;

 private:
  uint8_t m_logAddress;
  uint8_t m_pageCount;
};

// IDENTIFY DEVICE through the pass-through, into a 512-byte buffer it holds
// (fixed up like ATAIdentify's). Bypasses the cache, timeout 15.
class SCSIATAIdentifyDevice : public ScsiCommand {
 public:
  SCSIATAIdentifyDevice();
  const Common::copy_ptr<uint8_t>& GetBuffer() const { return m_buffer; }

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  Common::copy_ptr<uint8_t> m_buffer;
};

// DOWNLOAD MICROCODE with offsets, in chunks of chunkSize bytes (a multiple
// of 512); stops at the first chunk that fails.
class SCSIATADownloadMicrocode : public ScsiCommand {
 public:
  SCSIATADownloadMicrocode(const uint8_t* image, uint32_t length, uint32_t chunkSize)
      : m_image(image), m_length(length), m_chunk(chunkSize) {}

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  bool SendChunk(SCSIDevice& device, ScsiRequest& request, uint32_t offset, uint32_t length);

  const uint8_t* m_image;
  uint32_t m_length;
  uint32_t m_chunk;
};
