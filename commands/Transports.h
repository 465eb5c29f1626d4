#pragma once

// Interim: the transports over library handles, as far as the device classes
// build, copy and query them. Sending through the library belongs to the
// device-information library access, which replaces this file; until then
// every send answers false and leaves the request untouched.

#include <cstdint>

#include "commands/DeviceInterfaces.h"
#include "common/Map.h"
#include "selk/Selk.h"

// Controller commands to a controller handle. Copies share nothing: the copy
// takes the handle, the flag, both maxima and the transfer sizes learned.
class ConcreteBMICDevice : public BMICDevice {
 public:
  ConcreteBMICDevice(SELK_HANDLE handle, uint8_t flag, uint16_t maxLogicalDrives, uint16_t maxPhysicalDrives);

  SELK_HANDLE GetHandle() const { return m_handle; }
  // Later commands go to the new handle; null is kept.
  void SetHandle(SELK_HANDLE handle) { m_handle = handle; }

  uint8_t GetFlag() override;
  uint16_t GetMaxLogicalDrives() override;
  uint16_t GetMaxPhysicalDrives() override;
  bool Send(BmicRequest& request) override;
  uint32_t GetTransferSize(const uint8_t& opcode) override;
  void SetTransferSize(const uint8_t& opcode, const uint32_t& size) override;

 private:
  SELK_HANDLE m_handle;
  uint8_t m_flag;
  uint16_t m_maxLogicalDrives;
  uint16_t m_maxPhysicalDrives;
  Common::map<uint8_t, uint32_t> m_transferSizes;
};

// SCSI commands to the object behind a handle (null is accepted; such a device
// sends nothing useful). The destructor does not close the handle.
class ConcreteSCSIDevice : public SCSIDevice {
 public:
  explicit ConcreteSCSIDevice(SELK_HANDLE handle);

  SELK_HANDLE GetHandle() const { return m_handle; }
  void SetHandle(SELK_HANDLE handle) { m_handle = handle; }

  bool Send(ScsiRequest& request) override;
  // Always 0.
  uint32_t GetMaxTransferLength() override;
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

// SCSI commands to a unit behind a controller, by its LUN address.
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

// ATA commands to a drive of another maker's controller.
class ConcreteSelkDevice : public SelkDevice {
 public:
  explicit ConcreteSelkDevice(SELK_HANDLE handle);

  SELK_HANDLE GetHandle() const { return m_handle; }

  bool Send(AtaRequest& request) override;

 private:
  SELK_HANDLE m_handle;
};
