#pragma once

// The transport devices: each turns one command request into one call of
// the library's control entry (CacheControlObject) on a library handle. A
// transport never opens or closes its handle; whoever found the handle owns
// it. Send fills the request's result fields only: the low-level status when
// the library call fails (the other result fields then keep their earlier
// values), otherwise command status, SCSI status and the returned sense
// length; it returns true exactly when the call and the SCSI status are 0.
// Not locked: transports run on the thread that performs the command.

#include <cstdint>

#include "commands/DeviceInterfaces.h"
#include "common/Map.h"
#include "tables/Selk.h"

// The process-wide command-timing switch (off unless set): when on, Send
// writes one trace line with the seconds each library call took.
void SetCommandTimingSwitch(uint8_t on);
bool IsCommandTimingOn();

// Controller (BMIC) commands to a controller handle, control code 0x8001.
// Copies take every field, with a map of their own.
class ConcreteBMICDevice : public BMICDevice {
 public:
  ConcreteBMICDevice(SELK_HANDLE handle, uint8_t flag, uint16_t maxLogicalDrives, uint16_t maxPhysicalDrives);

  SELK_HANDLE GetHandle() const { return m_handle; }
  // Later commands go to the new handle; null is kept.
  void SetHandle(SELK_HANDLE handle) { m_handle = handle; }

  uint8_t GetFlag() override;
  uint16_t GetMaxLogicalDrives() override;
  uint16_t GetMaxPhysicalDrives() override;
  // Direction 1 for mode 0, 2 for mode 1, 3 otherwise.
  bool Send(BmicRequest& request) override;
  // 0 for an opcode never set (and 0 is recorded for it).
  uint32_t GetTransferSize(const uint8_t& opcode) override;
  void SetTransferSize(const uint8_t& opcode, const uint32_t& size) override;
  // Remembered for the life of this transport (copies take their own); 0 for
  // a trait never set, without recording it. A later size replaces the
  // earlier one.
  uint32_t GetTraitTransferSize(const uint32_t& traitKey) override;
  void SetTraitTransferSize(const uint32_t& traitKey, const uint32_t& size) override;

 private:
  SELK_HANDLE m_handle;
  uint8_t m_flag;
  uint16_t m_maxLogicalDrives;
  uint16_t m_maxPhysicalDrives;
  Common::map<unsigned char, unsigned int> m_transferSizes;
  Common::map<unsigned int, unsigned int> m_traitTransferSizes;
};

// SCSI commands to a controller handle, control code 0x8002. Requests to the
// controller itself (modes 1 and 3) are sent only when the handle's class-8
// record says the controller takes them; otherwise Send returns false with
// command and SCSI status 0 (or the read's status as low-level status).
class ConcreteSCSIDevice : public SCSIDevice {
 public:
  explicit ConcreteSCSIDevice(SELK_HANDLE handle);

  SELK_HANDLE GetHandle() const { return m_handle; }
  void SetHandle(SELK_HANDLE handle) { m_handle = handle; }

  bool Send(ScsiRequest& request) override;
  // Always 0.
  uint32_t GetMaxTransferLength() override;
  // True without action when bus rescans are switched off; otherwise writes
  // the rescan trigger (class 0x6001), waits 100 ms on the process clock and
  // sends the controller's scan command. False when either fails.
  bool Rescan() override;

 private:
  SELK_HANDLE m_handle;
};

// The address of a unit behind a controller: the controller's handle and the
// unit's 8-byte LUN address.
struct PassThruTarget {
  SELK_HANDLE handle = nullptr;
  uint8_t lunAddress[8] = {};
};

// SCSI commands to a unit behind a controller by its LUN address, control
// code 0x8005. With a null handle Send returns false and writes nothing.
class ConcretePassThruDevice : public SCSIDevice {
 public:
  // Null handle, LUN address of eight zero bytes.
  ConcretePassThruDevice();
  explicit ConcretePassThruDevice(const PassThruTarget& target);

  const PassThruTarget& GetTarget() const { return m_target; }

  bool Send(ScsiRequest& request) override;
  // Always 0.
  uint32_t GetMaxTransferLength() override;
  // Always false: a unit behind a controller has no bus of its own to rescan.
  bool Rescan() override;

 private:
  PassThruTarget m_target;
};

// SCSI commands wrapped into the 16-byte vendor CDB 0xC5 with a target byte,
// sent with control code 0x8002 to a controller handle. Its controller side
// refuses every command (false) and reports no limits (0). A request CDB
// longer than 12 bytes does not fit the wrapper: refused, nothing sent.
class ConcreteC5PassThroughDevice : public BMICDevice, public SCSIDevice {
 public:
  ConcreteC5PassThroughDevice(SELK_HANDLE handle, uint8_t target);

  SELK_HANDLE GetHandle() const { return m_handle; }
  void SetHandle(SELK_HANDLE handle) { m_handle = handle; }

  uint8_t GetFlag() override { return 0; }
  uint16_t GetMaxLogicalDrives() override { return 0; }
  uint16_t GetMaxPhysicalDrives() override { return 0; }
  bool Send(BmicRequest&) override { return false; }
  uint32_t GetTransferSize(const uint8_t&) override { return 0; }
  void SetTransferSize(const uint8_t&, const uint32_t&) override {}

  bool Send(ScsiRequest& request) override;
  uint32_t GetMaxTransferLength() override { return 0; }
  bool Rescan() override { return false; }

 private:
  SELK_HANDLE m_handle;
  uint8_t m_target;
};

// 16-byte ATA pass-through blocks to other makers' controllers and drives,
// control code 0x8002, without a sense buffer, with the request's timeout and
// cache bytes. The request's status gets the SCSI status of the reply; its
// command status and sense length are the library's figures.
class ConcreteSelkDevice : public SelkDevice {
 public:
  explicit ConcreteSelkDevice(SELK_HANDLE handle);

  SELK_HANDLE GetHandle() const { return m_handle; }
  void SetHandle(SELK_HANDLE handle) { m_handle = handle; }

  // Direction 1 for ATA direction 0, 2 for 1, 3 otherwise.
  bool Send(AtaRequest& request) override;

 private:
  SELK_HANDLE m_handle;
};
