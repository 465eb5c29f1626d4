#pragma once

// SCSI commands of enclosure processors, expanders and drive enclosures: SES
// pages 1 and 7, the vendor version buffers, the chassis serial number, the
// SEP configuration mode and zoning, the blade switch configuration and the
// firmware downloads. Sent on the SEP's or expander's SCSI transport. The
// caller's buffers must outlive the command. Every walk of a reply stays
// inside the buffer it reads.

#include <cstdint>

#include "commands/BmicCommand.h"
#include "common/String.h"

class ReadEnclosureConfigurationDiagnosticPage : public ScsiCommand {
 public:
  static constexpr uint32_t kSize = 1032;
  explicit ReadEnclosureConfigurationDiagnosticPage(uint8_t* buffer1032) : m_buffer(buffer1032) {}
  // The enclosure descriptor's product revision (bytes 44-47), digits and dots.
  Common::string GetProductRevision() const;

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  uint8_t* m_buffer;
};

// The versions of up to 7 subcomponent kinds from the vendor buffer D0.
class ReadEnclosureSubcomponentVersions : public ScsiCommand {
 public:
  static constexpr uint32_t kSize = 164;
  static constexpr int kKinds = 7;
  explicit ReadEnclosureSubcomponentVersions(uint8_t* buffer164) : m_buffer(buffer164) {}
  bool ParseVersions();
  const Common::string& GetVersion(int kind) const { return m_versions[kind]; }

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  uint8_t* m_buffer;
  Common::string m_versions[kKinds];
};

// The versions of 22 element slots from SES page 7, located with page 1.
class ReadEnclosureSubcomponentVersions2 : public ScsiCommand {
 public:
  static constexpr uint32_t kSize = 1032;
  static constexpr int kSlots = 22;
  explicit ReadEnclosureSubcomponentVersions2(uint8_t* buffer1032) : m_buffer(buffer1032) {}
  // configurationPage: the 1032 bytes ReadEnclosureConfigurationDiagnosticPage read.
  bool ParseVersions(const uint8_t* configurationPage);
  const Common::string& GetVersion(int slot) const { return m_versions[slot]; }

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  uint8_t* m_buffer;
  Common::string m_versions[kSlots];
};

class ReadExpanderAsicRevision : public ScsiCommand {
 public:
  explicit ReadExpanderAsicRevision(uint8_t* buffer24) : m_buffer(buffer24) {}

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  uint8_t* m_buffer;
};

class ReadChassisSerialNumber : public ScsiCommand {
 public:
  explicit ReadChassisSerialNumber(uint8_t* buffer32) : m_buffer(buffer32) {}

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  uint8_t* m_buffer;
};

// After a successful write waits (on the process clock) for the enclosure to
// become ready again, up to 30 s; the result is the write's.
class WriteChassisSerialNumber : public ScsiCommand {
 public:
  explicit WriteChassisSerialNumber(const uint8_t* serial32);

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  uint8_t m_serial[32];
};

// Reply byte 0: the saved mode, byte 1: the current one (0-7).
class ReadSEPConfigurationMode : public ScsiCommand {
 public:
  explicit ReadSEPConfigurationMode(uint8_t* buffer4) : m_buffer(buffer4) {}

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  uint8_t* m_buffer;
};

class WriteSEPConfigurationMode : public ScsiCommand {
 public:
  explicit WriteSEPConfigurationMode(uint8_t mode) : m_mode(mode) {}

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  uint8_t m_mode;
};

// Zoning is on when reply byte 0 is 2 and byte 1 is 0.
class ReadSEPZoning : public ScsiCommand {
 public:
  explicit ReadSEPZoning(uint8_t* buffer2) : m_buffer(buffer2) {}

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  uint8_t* m_buffer;
};

class WriteSEPZoning : public ScsiCommand {
 public:
  explicit WriteSEPZoning(uint8_t on) : m_on(on) {}

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  uint8_t m_on;
};

class ReadSwitchConfiguration : public ScsiCommand {
 public:
  explicit ReadSwitchConfiguration(uint8_t* buffer352) : m_buffer(buffer352) {}

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  uint8_t* m_buffer;
};

// After a successful write waits for readiness, up to 240 s.
class WriteSwitchConfiguration : public ScsiCommand {
 public:
  explicit WriteSwitchConfiguration(const uint8_t* configuration352);

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  uint8_t m_configuration[352];
};

// Downloads SEP firmware of a kind (0-5). Chunks of kinds 1 and 4 are sent
// under one process-wide lock. S-record chunks (kinds 2, 3) end on record
// boundaries; a record whose length runs past the image fails the download.
class FlashSEPFirmware : public ScsiCommand {
 public:
  FlashSEPFirmware(uint32_t kind, const uint8_t* image, uint32_t length, uint32_t chunkSize)
      : m_kind(kind), m_image(image), m_length(length), m_chunk(chunkSize) {}
  // The INFORMATION field of the last failed chunk (0 until then).
  uint32_t GetFailureInformation() const { return m_failureInformation; }

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  bool SendChunk(SCSIDevice& device, ScsiRequest& request, uint8_t mode, uint32_t offset, const uint8_t* data,
                 uint32_t length, bool withOffset);
  bool SendChunks(SCSIDevice& device, ScsiRequest& request, uint8_t mode, bool withOffset);
  bool SendRecords(SCSIDevice& device, ScsiRequest& request, uint8_t mode);

  uint32_t m_kind;
  const uint8_t* m_image;
  uint32_t m_length;
  uint32_t m_chunk;
  uint32_t m_failureInformation = 0;
};

class FlashPhysicalDriveFirmware : public ScsiCommand {
 public:
  FlashPhysicalDriveFirmware(uint32_t kind, const uint8_t* image, uint32_t length, uint32_t chunkSize)
      : m_kind(kind), m_image(image), m_length(length), m_chunk(chunkSize) {}

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  uint32_t m_kind;
  const uint8_t* m_image;
  uint32_t m_length;
  uint32_t m_chunk;
};

// Only the digits and dots of a field, in order.
Common::string DigitsAndDots(const uint8_t* field, uint32_t size);
