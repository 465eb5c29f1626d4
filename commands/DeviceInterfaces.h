#pragma once

// The command layer's device interfaces: the three targets a command is
// performed on, the request records they take, and the two forwarders that
// hand every call of a child device to its parent.

#include <cstdint>

// One controller (BMIC) command as handed to a transport. The caller owns the
// record and the data block it points to for the duration of Send; Send
// writes only the result fields and the data block.
struct BmicRequest {
  uint32_t direction = 0;  // 0 data in, 1 data out, 2 no data
  uint8_t opcode = 0;
  uint32_t blockNumber = 0;
  uint16_t address = 0;  // drive or logical-drive number
  uint32_t extraParameter = 0;
  void* data = nullptr;  // null and length 0 for direction 2
  uint32_t length = 0;
  uint32_t timeout = 0;
  // Sense buffer (null for none); senseLength is its size in, the bytes the
  // library wrote out.
  void* sense = nullptr;
  uint32_t senseLength = 0;
  // Call-cache controls: keep no copy of the reply, do not answer from the
  // cache, merge the reply into the cached copy.
  uint8_t noStore = 0;
  uint8_t bypass = 0;
  uint8_t merge = 0;
  // Results.
  uint32_t libraryStatus = 0;
  uint16_t commandStatus = 0;
  uint8_t scsiStatus = 0;
  uint8_t senseKey = 0;
  uint8_t asc = 0;
  uint8_t ascq = 0;
  // A transport either decodes sense key, ASC and ASCQ into the three fields
  // above or leaves them 0 and returns the fixed-format sense in the buffer.
};

// One SCSI command (a CDB with an optional data block).
struct ScsiRequest {
  uint8_t cdb[16] = {};
  uint8_t cdbLength = 0;
  uint32_t mode =
      0;  // 0 data in, 1 data in from the controller, 2 data out, 3 data out to the controller, 4 no data
  void* data = nullptr;
  uint32_t length = 0;
  uint32_t timeout = 0;
  void* sense = nullptr;  // as in BmicRequest
  uint32_t senseLength = 0;
  uint8_t noStore = 0;
  uint8_t bypass = 0;
  uint8_t merge = 0;
  // Results.
  uint32_t libraryStatus = 0;
  uint16_t commandStatus = 0;
  uint8_t scsiStatus = 0;
  uint8_t senseKey = 0;
  uint8_t asc = 0;
  uint8_t ascq = 0;
};

// One ATA command passed straight to a drive (its 16-byte command block goes
// to the library as the CDB).
struct AtaRequest {
  uint8_t commandBlock[16] = {};
  uint32_t direction = 0;
  void* data = nullptr;
  uint32_t length = 0;
  // Results.
  uint32_t libraryStatus = 0;
  uint8_t status = 0;  // the exchange's SCSI status; nonzero: the command failed
  // Set by the command: the library timeout and the call cache's control
  // bytes; written by the transport: the command status and the length the
  // library returned in its sense-length field.
  uint32_t timeout = 0;
  uint8_t noStore = 0;
  uint8_t bypass = 0;
  uint8_t merge = 0;
  uint16_t commandStatus = 0;
  uint32_t senseLength = 0;
};

// A target of controller commands. A device class reaches it by a dynamic cast
// from Core::Device; a failed cast means the device takes no such commands.
class BMICDevice {
 public:
  // 1 for a storage system's transport, 0 for a local controller's.
  virtual uint8_t GetFlag() = 0;
  virtual uint16_t GetMaxLogicalDrives() = 0;
  virtual uint16_t GetMaxPhysicalDrives() = 0;
  // True when the command reached the controller and succeeded; fills the
  // request's result fields.
  virtual bool Send(BmicRequest& request) = 0;
  // The reply size remembered for the opcode; 0 when none is known.
  virtual uint32_t GetTransferSize(const uint8_t& opcode) = 0;
  virtual void SetTransferSize(const uint8_t& opcode, const uint32_t& size) = 0;
  virtual ~BMICDevice();
  // The reply size remembered for one command trait (its key: opcode in bits
  // 0-7, the trait's variant above); 0 when none is known. The command
  // templates remember sizes here, and only sizes of successful replies. The
  // defaults remember nothing (every first sense of a trait probes again).
  virtual uint32_t GetTraitTransferSize(const uint32_t& traitKey);
  virtual void SetTraitTransferSize(const uint32_t& traitKey, const uint32_t& size);
  // The transport that the commands finally reach: this one, or for a
  // forwarding device its parent's; null when they reach none.
  virtual BMICDevice* Transport();
};

// A target of SCSI commands.
class SCSIDevice {
 public:
  virtual bool Send(ScsiRequest& request) = 0;
  // The largest length of one transfer; 0 means no limit.
  virtual uint32_t GetMaxTransferLength() = 0;
  // Asks for a rescan of the bus behind the device; true on success.
  virtual bool Rescan() = 0;
  virtual ~SCSIDevice();
};

// A target of ATA commands sent to drives behind another maker's controller.
class SelkDevice {
 public:
  virtual bool Send(AtaRequest& request) = 0;
  virtual ~SelkDevice();
};

namespace Core {
class Device;
}

// What a forwarder remembers of the casts that find its parent's interface:
// its own device, and the parent it last forwarded to (by address and
// dynamic type) with that parent's interface. A copy remembers nothing.
template <class Interface>
struct ForwardLink {
  ForwardLink() = default;
  ForwardLink(const ForwardLink&) {}
  ForwardLink& operator=(const ForwardLink&) {
    self = nullptr;
    selfKnown = false;
    parent = nullptr;
    parentType = nullptr;
    side = nullptr;
    return *this;
  }

  Core::Device* self = nullptr;
  bool selfKnown = false;
  const void* parent = nullptr;
  const void* parentType = nullptr;
  Interface* side = nullptr;
};

// The BMIC side of a device without a transport of its own: every call goes to
// the device's parent when the parent is a BMICDevice (which may forward in
// turn). A device without a parent, or under one that takes no controller
// commands, answers 0 or false and leaves the request untouched. It keeps
// only the link to its parent's interface.
class BMICForwardDevice : public BMICDevice {
 public:
  uint8_t GetFlag() override;
  uint16_t GetMaxLogicalDrives() override;
  uint16_t GetMaxPhysicalDrives() override;
  bool Send(BmicRequest& request) override;
  uint32_t GetTransferSize(const uint8_t& opcode) override;
  void SetTransferSize(const uint8_t& opcode, const uint32_t& size) override;
  uint32_t GetTraitTransferSize(const uint32_t& traitKey) override;
  void SetTraitTransferSize(const uint32_t& traitKey, const uint32_t& size) override;
  BMICDevice* Transport() override;

 private:
  ForwardLink<BMICDevice> m_link;
};

// The same forwarding for the SCSI side.
class SCSIForwardDevice : public SCSIDevice {
 public:
  bool Send(ScsiRequest& request) override;
  uint32_t GetMaxTransferLength() override;
  bool Rescan() override;

 private:
  ForwardLink<SCSIDevice> m_link;
};
