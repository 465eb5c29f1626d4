#pragma once

// The controller command templates. A trait (ControllerTraits.h) binds the
// opcode, the offset of the reply's own total length (0: none), the block
// structure and its byte-order converter at compile time.
//
// Sizing of a data-in block: a block is never smaller than 512 bytes, so
// every data-in command transfers at least 512 bytes; it grows to the size
// remembered for the trait on the transport. When the trait has a length
// offset and no size is remembered, the first exchange is a probe with the
// current block (a logical-drive command probes only on a controller past 32
// logical or 128 physical drives). A controller command sends again only when
// the reply's length says the block must grow; a logical-drive command always
// sends again after its probe, so its probe costs one exchange more. Sizes
// are remembered per trait, not per opcode (traits of one opcode differ in
// their replies), and only sizes of successful replies: a failed probe
// returns its failure at once, without a second exchange, and the command's
// retry probes again rather than read a reply whose size nobody learned. At
// most kMaxTransferSize bytes are ever allocated (a larger length fails the
// command as an invalid reply).

#include <cstring>

#include "commands/BmicCommand.h"
#include "commands/ByteOrder.h"
#include "commands/ControllerStructures.h"
#include "common/CopyPtr.h"
#include "common/String.h"

constexpr uint32_t kMaxTransferSize = 1u << 20;
// The smallest block a data-in command transfers.
constexpr uint32_t kMinDataInSize = 512;

// The key under which a trait's reply size is remembered.
template <class Trait>
constexpr uint32_t TraitKey() {
  return uint32_t(Trait::Opcode) | (uint32_t(Trait::Variant) << 8);
}

// The block, data and sizing shared by the two templates.
template <class Trait>
class BlockCommand : public BmicCommand {
 public:
  typedef typename Trait::Structure Structure;

  // The first byte of the block; the block's size is GetDataSize().
  uint8_t* GetData() { return m_block.Get(); }
  uint32_t GetDataSize() const { return uint32_t(m_block.ByteSize()); }
  // The block as its structure (a block is never smaller than it).
  Structure* Data() { return reinterpret_cast<Structure*>(m_block.Get()); }
  // A copy of the structure's part of the block.
  Common::copy_ptr<Structure> Block() const {
    Common::copy_ptr<Structure> copy;
    std::memcpy(static_cast<void*>(copy.Get()), m_block.Get(), sizeof(Structure));
    return copy;
  }
  // A copy of the whole block, whose byte size may run past the structure
  // (to the extended maps of large controllers).
  Common::copy_ptr<Structure> WholeBlock() const {
    return Common::copy_ptr<Structure>::CopyOf(m_block.Get(), m_block.ByteSize());
  }

 protected:
  // mode 0: a zeroed block of the structure's size, at least 512 bytes;
  // mode 1: a copy of the caller's bytes (at least the structure's size);
  // mode 2: a zeroed 512-byte block that is never sent.
  BlockCommand(uint32_t mode, uint32_t blockNumber, uint32_t extraParameter, const void* data = nullptr,
               size_t size = 0)
      : m_blockNumber(blockNumber), m_extraParameter(extraParameter), m_block(NewBlock(0)), m_mode(mode) {
    size_t blockSize = mode == 2 ? 512 : mode == 0 ? FirstDataInSize() : sizeof(Structure);
    if (data != nullptr && size > blockSize) blockSize = size;
    m_block = NewBlock(blockSize);
    if (data != nullptr) std::memcpy(m_block.Get(), data, size);
  }

  static Common::copy_ptr<uint8_t> NewBlock(size_t size) {
    return Common::copy_ptr<uint8_t>(new uint8_t[size == 0 ? 1 : size](), size);
  }

  static constexpr uint32_t FirstDataInSize() {
    return sizeof(Structure) < kMinDataInSize ? kMinDataInSize : uint32_t(sizeof(Structure));
  }

  // Sizes the block for a data-in exchange and sends it. probe: whether the
  // trait may probe on this device; sendAfterProbe: whether a successful
  // probe is followed by the exchange proper even when the block holds the
  // reply already.
  bool SendSized(BMICDevice& device, BmicRequest& request, bool probe, bool sendAfterProbe) {
    constexpr uint32_t key = TraitKey<Trait>();
    uint32_t size = device.GetTraitTransferSize(key);
    bool haveReply = false;
    bool probeResult = false;
    if (size == 0) {
      size = FirstDataInSize();
      if (probe && Trait::LengthOffset != 0) {
        probeResult = SendBlock(device, request);
        if (!probeResult) return false;
        haveReply = true;
        if (size_t(Trait::LengthOffset) + 4 <= m_block.ByteSize()) {
          const uint32_t length = ByteOrder::ReadLittle32(m_block.Get() + Trait::LengthOffset);
          if (length > kMaxTransferSize) {
            MarkInvalidReply();
            return false;
          }
          if (length > 0) size = length;
        }
        device.SetTraitTransferSize(key, size);
      }
    }
    if (m_block.ByteSize() < size) {
      m_block = NewBlock(size);
      haveReply = false;
    }
    if (haveReply && !sendAfterProbe) return probeResult;
    const bool sent = SendBlock(device, request);
    if (sent) device.SetTraitTransferSize(key, size);
    return sent;
  }

  bool SendBlock(BMICDevice& device, BmicRequest& request) {
    request.data = m_block.Get();
    request.length = uint32_t(m_block.ByteSize());
    request.extraParameter = m_extraParameter;
    return device.Send(request);
  }

  bool SendUnsized(BMICDevice& device, BmicRequest& request) {
    if (m_mode == 2) {
      request.data = nullptr;
      request.length = 0;
      request.extraParameter = m_extraParameter;
      return device.Send(request);
    }
    return SendBlock(device, request);
  }

  void ConvertToHost() { Trait::Convert(m_block.Get(), ByteOrder::kToHost); }
  void ConvertToController() { Trait::Convert(m_block.Get(), ByteOrder::kToController); }

  uint32_t m_blockNumber;
  uint32_t m_extraParameter;
  Common::copy_ptr<uint8_t> m_block;
  uint32_t m_mode;
};

// A command addressed to the controller by a block number and a drive byte.
template <class Trait>
class ControllerCommand : public BlockCommand<Trait> {
 protected:
  ControllerCommand(uint32_t mode, uint32_t blockNumber, uint8_t driveByte, uint32_t extraParameter,
                    const void* data = nullptr, size_t size = 0)
      : BlockCommand<Trait>(mode, blockNumber, extraParameter, data, size), m_driveByte(driveByte) {}

  bool Execute(BMICDevice& device, BmicRequest& request) override {
    request.opcode = Trait::Opcode;
    request.address = uint16_t((uint16_t(m_driveByte) << 8) | (request.address & 0xFF));
    request.blockNumber = this->m_blockNumber;
    request.direction = this->m_mode;
    request.data = nullptr;
    request.length = 0;
    if (this->m_mode == 0) return this->SendSized(device, request, true, false);
    return this->SendUnsized(device, request);
  }

  uint8_t m_driveByte;
};

// A command addressed to one logical drive.
template <class Trait>
class LogicalDriveCommand : public BlockCommand<Trait> {
 protected:
  LogicalDriveCommand(uint32_t mode, uint16_t logicalDrive, uint32_t blockNumber, uint32_t extraParameter,
                      const void* data = nullptr, size_t size = 0)
      : BlockCommand<Trait>(mode, blockNumber, extraParameter, data, size), m_logicalDrive(logicalDrive) {}

  bool Execute(BMICDevice& device, BmicRequest& request) override {
    request.opcode = Trait::Opcode;
    request.address = m_logicalDrive;
    request.blockNumber = this->m_blockNumber;
    request.direction = this->m_mode;
    request.data = nullptr;
    request.length = 0;
    if (this->m_mode == 0) {
      // Controllers within 32 logical and 128 physical drives never need more
      // than the structure.
      const bool big = device.GetMaxLogicalDrives() > 32 || device.GetMaxPhysicalDrives() > 128;
      return this->SendSized(device, request, big, true);
    }
    return this->SendUnsized(device, request);
  }

  uint16_t m_logicalDrive;
};

template <class Trait>
class SenseControllerCommand : public ControllerCommand<Trait> {
 public:
  SenseControllerCommand(uint32_t blockNumber, uint32_t extraParameter)
      : ControllerCommand<Trait>(0, blockNumber, 0, extraParameter) {}

 protected:
  SenseControllerCommand(uint32_t blockNumber, uint8_t driveByte, uint32_t extraParameter)
      : ControllerCommand<Trait>(0, blockNumber, driveByte, extraParameter) {}
  void PostReceive() override { this->ConvertToHost(); }
};

template <class Trait>
class SetControllerCommand : public ControllerCommand<Trait> {
 public:
  SetControllerCommand(const typename Trait::Structure& block, uint32_t blockNumber, uint32_t extraParameter)
      : ControllerCommand<Trait>(1, blockNumber, 0, extraParameter, &block, sizeof(block)) {}
  // size bytes from data (a shorter copy is padded with zeros to the structure).
  SetControllerCommand(const void* data, size_t size, uint32_t blockNumber, uint32_t extraParameter)
      : ControllerCommand<Trait>(1, blockNumber, 0, extraParameter, data, size) {}

 protected:
  SetControllerCommand(const void* data, size_t size, uint32_t blockNumber, uint8_t driveByte,
                       uint32_t extraParameter)
      : ControllerCommand<Trait>(1, blockNumber, driveByte, extraParameter, data, size) {}
  void PreSend() override { this->ConvertToController(); }
};

template <class Trait>
class NoTransferControllerCommand : public ControllerCommand<Trait> {
 public:
  NoTransferControllerCommand(uint32_t blockNumber, uint32_t extraParameter)
      : ControllerCommand<Trait>(2, blockNumber, 0, extraParameter) {}
};

template <class Trait>
class SenseLogicalDriveCommand : public LogicalDriveCommand<Trait> {
 public:
  SenseLogicalDriveCommand(uint16_t logicalDrive, uint32_t blockNumber, uint32_t extraParameter)
      : LogicalDriveCommand<Trait>(0, logicalDrive, blockNumber, extraParameter) {}

 protected:
  void PostReceive() override { this->ConvertToHost(); }
};

template <class Trait>
class SetLogicalDriveCommand : public LogicalDriveCommand<Trait> {
 public:
  SetLogicalDriveCommand(uint16_t logicalDrive, const typename Trait::Structure& block, uint32_t blockNumber,
                         uint32_t extraParameter)
      : LogicalDriveCommand<Trait>(1, logicalDrive, blockNumber, extraParameter, &block, sizeof(block)) {}
  // A copy of the whole block at its size, which may run past the structure
  // (a block sensed from a controller that grew it).
  SetLogicalDriveCommand(uint16_t logicalDrive, const Common::copy_ptr<typename Trait::Structure>& block,
                         uint32_t blockNumber, uint32_t extraParameter)
      : LogicalDriveCommand<Trait>(1, logicalDrive, blockNumber, extraParameter, block.Get(),
                                   block.ByteSize()) {}

 protected:
  void PreSend() override { this->ConvertToController(); }
};

template <class Trait>
class NoTransferLogicalDriveCommand : public LogicalDriveCommand<Trait> {
 public:
  NoTransferLogicalDriveCommand(uint16_t logicalDrive, uint32_t blockNumber, uint32_t extraParameter)
      : LogicalDriveCommand<Trait>(2, logicalDrive, blockNumber, extraParameter) {}
};

// The block number of a physical drive's command: the index's low byte in
// the most significant byte; the high byte travels as the drive byte.
inline uint32_t PhysicalDriveBlockNumber(uint16_t index) { return uint32_t(index & 0xFF) << 24; }

// With N = 1, a transport whose flag is set (a storage system) takes the
// block number's bytes reversed; the reversal happens once per command
// object, so performing it again does not undo it.
template <class Trait, int N>
class SensePhysicalDriveCommand : public SenseControllerCommand<Trait> {
 public:
  SensePhysicalDriveCommand(uint16_t index, uint32_t extraParameter)
      : SenseControllerCommand<Trait>(PhysicalDriveBlockNumber(index), uint8_t(index >> 8), extraParameter) {}

 protected:
  bool Execute(BMICDevice& device, BmicRequest& request) override {
    if (!m_adjusted) {
      m_adjusted = true;
      if (N == 1 && device.GetFlag() != 0) this->m_blockNumber = ByteOrder::Swap32(this->m_blockNumber);
    }
    return SenseControllerCommand<Trait>::Execute(device, request);
  }

 private:
  bool m_adjusted = false;
};

template <class Trait, int N>
class SetPhysicalDriveCommand : public SetControllerCommand<Trait> {
 public:
  SetPhysicalDriveCommand(const typename Trait::Structure& block, uint16_t index, uint32_t extraParameter)
      : SetControllerCommand<Trait>(&block, sizeof(block), PhysicalDriveBlockNumber(index),
                                    uint8_t(index >> 8), extraParameter) {}

 protected:
  bool Execute(BMICDevice& device, BmicRequest& request) override {
    if (!m_adjusted) {
      m_adjusted = true;
      if (N == 1 && device.GetFlag() != 0) this->m_blockNumber = ByteOrder::Swap32(this->m_blockNumber);
    }
    return SetControllerCommand<Trait>::Execute(device, request);
  }

 private:
  bool m_adjusted = false;
};

// The number of configured logical drives in an IDENTIFY CONTROLLER reply:
// bConfiguredLogicalDrives, or wExtendedLogicalUnitCount when that is 0xFF.
uint16_t ConfiguredLogicalDriveCount(const _IDENTIFY_CONTROLLER& identify);
// The controller's drive limits from IDENTIFY CONTROLLER; a member left 0
// (by an old controller, or a reply that never came) gives the small
// controller's 32 logical and 128 physical drives.
uint16_t MaxLogicalDrives(const _IDENTIFY_CONTROLLER& identify);
uint16_t MaxPhysicalDrives(const _IDENTIFY_CONTROLLER& identify);

// A volume's lasting identity from an IDENTIFY LOGICAL DRIVE reply, in
// upper-case hexadecimal as the volume records give it: it outlives the
// drive number, which a drive made after a delete may take again. Empty when
// all its bytes are zero (a controller that keeps no identity).
Common::string VolumeIdentifierText(const _IDENTIFY_LOGICAL_DRIVE& identify);
