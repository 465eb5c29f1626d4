#pragma once

// Transports for the command tests: they forward a command's request record
// to the simulated library through its C API, as the engine's transports do,
// and count what they send.

#include <cstdint>
#include <map>
#include <vector>

#include "commands/DeviceInterfaces.h"
#include "selk/Selk.h"

namespace CommandTest {

class SimBmicDevice : public BMICDevice {
 public:
  SimBmicDevice(SELK_HANDLE handle, uint8_t flag = 0, uint16_t maxLogical = 32, uint16_t maxPhysical = 128)
      : handle_(handle), flag_(flag), maxLogical_(maxLogical), maxPhysical_(maxPhysical) {}

  uint8_t GetFlag() override { return flag_; }
  uint16_t GetMaxLogicalDrives() override { return maxLogical_; }
  uint16_t GetMaxPhysicalDrives() override { return maxPhysical_; }
  bool Send(BmicRequest& request) override;
  uint32_t GetTransferSize(const uint8_t& opcode) override;
  void SetTransferSize(const uint8_t& opcode, const uint32_t& size) override;
  uint32_t GetTraitTransferSize(const uint32_t& key) override;
  void SetTraitTransferSize(const uint32_t& key, const uint32_t& size) override;

  // Every request as sent: (opcode, data length, block number, address).
  struct Sent {
    uint8_t opcode;
    uint32_t length;
    uint32_t blockNumber;
    uint16_t address;
    uint32_t direction;
  };
  std::vector<Sent> sent;
  std::map<uint32_t, uint32_t> sizes;

 private:
  SELK_HANDLE handle_;
  uint8_t flag_;
  uint16_t maxLogical_;
  uint16_t maxPhysical_;
};

// SCSI commands to a handle (0x8002), or, with a LUN address, to a device
// behind the controller (0x8005).
class SimScsiDevice : public SCSIDevice {
 public:
  explicit SimScsiDevice(SELK_HANDLE handle) : handle_(handle) {}
  SimScsiDevice(SELK_HANDLE controller, const uint8_t (&lunAddress)[8]);

  bool Send(ScsiRequest& request) override;
  uint32_t GetMaxTransferLength() override { return 0; }
  bool Rescan() override { return false; }

  std::vector<std::vector<uint8_t>> cdbs;

 private:
  SELK_HANDLE handle_;
  bool passThrough_ = false;
  uint8_t lun_[8] = {};
};

// ATA commands to a drive the library presents directly (its 16-byte
// command block travels as the CDB of 0x8002).
class SimSelkDevice : public SelkDevice {
 public:
  explicit SimSelkDevice(SELK_HANDLE handle) : handle_(handle) {}
  bool Send(AtaRequest& request) override;
  std::vector<AtaRequest> sent;

 private:
  SELK_HANDLE handle_;
};

}  // namespace CommandTest
