#pragma once

// The performance-monitoring sample (opcode 0xA8) and the layout of its
// reply.

#include <cstdint>

#include "commands/ByteOrder.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"

// The sample command: its option word is the block number (bit 8 resets the
// counters, bit 9 asks for raw counts, bits 10 and 11 are always set; bit 10
// takes the records' offsets from the reply). After a successful Perform the
// reply is in host order and its layout known; the record accessors answer
// null for a record that would end past the reply.
class SamplePMSData : public SenseControllerCommand<SamplePMSDataTrait> {
 public:
  static constexpr uint32_t kResetCounters = 0x100;
  static constexpr uint32_t kRawCounts = 0x200;
  static constexpr uint32_t kBaseOptions = 0xC00;

  explicit SamplePMSData(uint32_t options)
      : SenseControllerCommand<SamplePMSDataTrait>(options, 0), m_options(options) {}

  const uint8_t* GetVolumeData(uint16_t index) const;
  const uint8_t* GetPhysicalData(uint16_t index) const;
  uint32_t GetVolumeDataSize() const { return m_layout.firstConvertedLength; }
  uint32_t GetPhysicalDataSize() const { return m_layout.secondConvertedLength; }

 protected:
  bool Execute(BMICDevice& device, BmicRequest& request) override;
  void PostReceive() override;

 private:
  const uint8_t* Record(uint64_t offset, uint32_t size) const;

  uint32_t m_options;
  uint16_t m_maxLogical = 0;
  uint16_t m_maxPhysical = 0;
  ByteOrder::PerformanceSampleLayout m_layout;
};
