#pragma once

// The engine's own transports (selk/Transports.h) for the command tests,
// each wrapped so that it keeps what the commands sent before passing the
// request on unchanged: the tests exercise the transports the product uses.

#include <cstdint>
#include <vector>

#include "selk/Transports.h"

namespace CommandTest {

// Controller commands to a controller handle.
class RecordingBmicDevice : public ConcreteBMICDevice {
 public:
  explicit RecordingBmicDevice(SELK_HANDLE handle, uint8_t flag = 0, uint16_t maxLogical = 32,
                               uint16_t maxPhysical = 128)
      : ConcreteBMICDevice(handle, flag, maxLogical, maxPhysical) {}

  bool Send(BmicRequest& request) override {
    Record(request);
    return ConcreteBMICDevice::Send(request);
  }

  // One request as it was handed to the transport.
  struct Sent {
    uint8_t opcode;
    uint32_t length;
    uint32_t blockNumber;
    uint16_t address;
    uint32_t direction;
  };
  std::vector<Sent> sent;

 protected:
  void Record(const BmicRequest& request) {
    sent.push_back(
        Sent{request.opcode, request.length, request.blockNumber, request.address, request.direction});
  }
};

// SCSI commands through either SCSI transport, with the CDB of each.
template <class Transport>
class RecordingScsi : public Transport {
 public:
  using Transport::Transport;

  bool Send(ScsiRequest& request) override {
    cdbs.emplace_back(request.cdb, request.cdb + request.cdbLength);
    return Transport::Send(request);
  }

  std::vector<std::vector<uint8_t>> cdbs;
};

// To a controller or device handle (0x8002).
typedef RecordingScsi<ConcreteSCSIDevice> RecordingScsiDevice;
// To a unit behind a controller by its LUN address (0x8005).
typedef RecordingScsi<ConcretePassThruDevice> RecordingPassThruDevice;

// ATA commands to a drive the library presents directly.
class RecordingSelkDevice : public ConcreteSelkDevice {
 public:
  explicit RecordingSelkDevice(SELK_HANDLE handle) : ConcreteSelkDevice(handle) {}

  bool Send(AtaRequest& request) override {
    sent.push_back(request);
    return ConcreteSelkDevice::Send(request);
  }

  std::vector<AtaRequest> sent;
};

}  // namespace CommandTest
