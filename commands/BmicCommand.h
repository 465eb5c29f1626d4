#pragma once

// Interim: the least of the command layer's controller commands that the
// device classes send: the command base with its retry rule, the outcome
// report, and the handful of commands they use. The command layer completes
// and replaces this file (its status names, block sizing and byte-order
// conversion are not here: the engine runs on a little-endian host).

#include <cstdint>

#include "commands/ControllerStructures.h"
#include "commands/DeviceInterfaces.h"
#include "common/CopyPtr.h"

namespace Core {
class OperationReturn;
}

// A controller command with its data block and its completion status. The
// command owns its block. Not locked: one thread uses a command.
class BmicCommand {
 public:
  static constexpr uint8_t kDefaultRetryLimit = 60;

  virtual ~BmicCommand();

  // Sends the command; while the controller answers CHECK CONDITION with unit
  // attention, not ready with ASC 0x04 or illegal request with ASC 0x04, sends
  // it again, up to 1 + the retry limit attempts. When the retry limit is not
  // 0 each such answer is followed by the trace line "BMIC COMMAND RETRY" and
  // a 2000 ms wait on the process clock. True when the last attempt succeeded.
  bool Perform(BMICDevice& device);

  // Retries after the first attempt; 0 means a single attempt.
  void SetRetryLimit(uint8_t limit) { m_retryLimit = limit; }

  // The status of the last attempt.
  uint32_t GetLibraryStatus() const { return m_request.libraryStatus; }
  uint16_t GetCommandStatus() const { return m_request.commandStatus; }
  uint8_t GetScsiStatus() const { return m_request.scsiStatus; }
  uint8_t GetSenseKey() const { return m_request.senseKey; }
  uint8_t GetAsc() const { return m_request.asc; }
  uint8_t GetAscq() const { return m_request.ascq; }

 protected:
  // direction: 0 data in, 1 data out, 2 no data.
  BmicCommand(uint32_t direction, uint8_t opcode, uint32_t blockNumber, uint16_t address,
              uint32_t extraParameter);

  // The data block the request points at (null and 0 for no data).
  void SetData(void* data, uint32_t length);

  // Runs before the first attempt of every Perform.
  virtual void Prepare(BMICDevice& device);

  BmicRequest m_request;

 private:
  bool ShouldRetry() const;

  uint8_t m_retryLimit;
};

// A controller command with a typed data block of the trait's structure.
template <class Trait>
class BmicBlockCommand : public BmicCommand {
 public:
  typedef typename Trait::Structure Structure;

  // The block: zero-filled for a sense before the reply arrives.
  Structure* Data() { return m_block.Get(); }
  const Common::copy_ptr<Structure>& Block() const { return m_block; }

 protected:
  BmicBlockCommand(uint32_t direction, uint32_t blockNumber, uint16_t address, uint32_t extraParameter)
      : BmicCommand(direction, Trait::kOpcode, blockNumber, address, extraParameter) {
    SetData(m_block.Get(), sizeof(Structure));
  }

 private:
  Common::copy_ptr<Structure> m_block;
};

// One 512-byte block of a logical drive.
struct LogicalDriveBlock {
  uint8_t bytes[512];
};

struct ReadLogicalDriveTrait {
  static constexpr uint8_t kOpcode = 0x20;
  typedef LogicalDriveBlock Structure;
};

struct WriteLogicalDriveTrait {
  static constexpr uint8_t kOpcode = 0x30;
  typedef LogicalDriveBlock Structure;
};

struct SenseLogicalDriveConfigurationTrait {
  static constexpr uint8_t kOpcode = 0x50;
  typedef _LOGICAL_DRIVE_CONFIG Structure;
};

struct SetLogicalDriveConfigurationTrait {
  static constexpr uint8_t kOpcode = 0x51;
  typedef _LOGICAL_DRIVE_CONFIG Structure;
};

struct IdentifyControllerTrait {
  static constexpr uint8_t kOpcode = 0x11;
  typedef _IDENTIFY_CONTROLLER Structure;
};

struct IdentifyPhysicalDriveTrait {
  static constexpr uint8_t kOpcode = 0x15;
  typedef _PHYSICAL_DRIVE_STATUS Structure;
};

struct SetSSDCacheLUNTrait {
  static constexpr uint8_t kOpcode = 0xC0;
  typedef LogicalDriveBlock Structure;
};

// Reads a block addressed to one logical drive.
template <class Trait>
class SenseLogicalDriveCommand : public BmicBlockCommand<Trait> {
 public:
  SenseLogicalDriveCommand(uint16_t logicalDrive, uint32_t blockNumber, uint32_t extraParameter)
      : BmicBlockCommand<Trait>(0, blockNumber, logicalDrive, extraParameter) {}
};

// Writes a copy of the caller's block addressed to one logical drive.
template <class Trait>
class SetLogicalDriveCommand : public BmicBlockCommand<Trait> {
 public:
  SetLogicalDriveCommand(uint16_t logicalDrive, const typename Trait::Structure& block, uint32_t blockNumber,
                         uint32_t extraParameter)
      : BmicBlockCommand<Trait>(1, blockNumber, logicalDrive, extraParameter) {
    *this->Data() = block;
  }
};

// Reads a controller block.
template <class Trait>
class SenseControllerCommand : public BmicBlockCommand<Trait> {
 public:
  SenseControllerCommand(uint32_t blockNumber, uint32_t extraParameter)
      : BmicBlockCommand<Trait>(0, blockNumber, 0, extraParameter) {}
};

// Reads the block of one physical drive by its 16-bit index: the low byte of
// the index travels in the most significant byte of the block number and the
// high byte as the drive byte; with Reverse 1, a transport whose flag is set
// (a storage system) takes the block number's bytes reversed.
template <class Trait, int Reverse>
class SensePhysicalDriveCommand : public BmicBlockCommand<Trait> {
 public:
  SensePhysicalDriveCommand(uint16_t drive, uint32_t extraParameter)
      : BmicBlockCommand<Trait>(0, static_cast<uint32_t>(drive & 0xFF) << 24,
                                static_cast<uint16_t>(drive >> 8), extraParameter) {}

 protected:
  // Adjusts the block number once, so that performing the command again does
  // not reverse it back.
  void Prepare(BMICDevice& device) override {
    if (Reverse == 1 && !m_adjusted && device.GetFlag() != 0) {
      const uint32_t number = this->m_request.blockNumber;
      this->m_request.blockNumber =
          (number >> 24) | ((number >> 8) & 0xFF00) | ((number << 8) & 0xFF0000) | (number << 24);
    }
    m_adjusted = true;
  }

 private:
  bool m_adjusted = false;
};

// The SSD-cache destroy request: dissolves the caching pair of a cache
// logical drive. destroyType: 2 forced, 3 safe.
class SetSSDCacheDestroy : public BmicBlockCommand<SetSSDCacheLUNTrait> {
 public:
  SetSSDCacheDestroy(const LogicalDriveBlock& block, uint16_t cacheLun, uint32_t destroyType);
};

// Performs the command on the device only while the result is still a
// success. On failure writes "ATTR_NAME_LOW_LEVEL_STATUS" (a nonzero library
// status) or the SCSI status attributes into the result and sets its status to
// "ATTR_VALUE_STATUS_FAILURE". True when the result is a success afterwards.
bool PerformBmicCommandAndReport(BmicCommand& command, BMICDevice& device, Core::OperationReturn& result);
