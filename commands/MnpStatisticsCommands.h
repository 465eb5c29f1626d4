#pragma once

// The monitoring-and-performance (MNP) statistics a controller keeps in a
// physical drive's reserved information sector: read (0xA0 in), written back
// (0xF3 out) and reset (0xA0 out). The block number carries, from the most
// significant byte, the drive number's low byte, the statistics set (0 since
// the factory, 1 since the last reset), the sub-function and 0; the drive
// number's high byte travels as the drive byte. Every send rebuilds it, so a
// sense sent again after SetSubfunction carries the new sub-function.

#include <cstdint>

#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"

// The statistics block SENSE_MNP_STATISTICS: dwPredictiveFailureErrors.
constexpr size_t kMnpPredictiveFailureOffset = 208;

inline uint32_t MnpBlockNumber(uint16_t drive, uint8_t set, uint8_t subFunction) {
  return PhysicalDriveBlockNumber(drive) | uint32_t(set) << 16 | uint32_t(subFunction) << 8;
}

class SenseMNPStatistics : public SensePhysicalDriveCommand<SenseMNPStatisticsTrait, 0> {
 public:
  SenseMNPStatistics(uint16_t drive, uint8_t set, uint8_t subFunction)
      : SensePhysicalDriveCommand<SenseMNPStatisticsTrait, 0>(drive, 0),
        m_drive(drive),
        m_set(set),
        m_subFunction(subFunction) {}
  void SetSubfunction(uint8_t subFunction) { m_subFunction = subFunction; }

 protected:
  bool Execute(BMICDevice& device, BmicRequest& request) override {
    this->m_blockNumber = MnpBlockNumber(m_drive, m_set, m_subFunction);
    return SensePhysicalDriveCommand<SenseMNPStatisticsTrait, 0>::Execute(device, request);
  }

 private:
  uint16_t m_drive;
  uint8_t m_set;
  uint8_t m_subFunction;
};

template <class Trait>
class MnpStatisticsWrite : public SetPhysicalDriveCommand<Trait, 0> {
 public:
  MnpStatisticsWrite(uint16_t drive, uint8_t set, uint8_t subFunction, const ControllerBlock<512>& block)
      : SetPhysicalDriveCommand<Trait, 0>(block, drive, 0),
        m_drive(drive),
        m_set(set),
        m_subFunction(subFunction) {}

 protected:
  bool Execute(BMICDevice& device, BmicRequest& request) override {
    this->m_blockNumber = MnpBlockNumber(m_drive, m_set, m_subFunction);
    return SetPhysicalDriveCommand<Trait, 0>::Execute(device, request);
  }

 private:
  uint16_t m_drive;
  uint8_t m_set;
  uint8_t m_subFunction;
};

// Writes a statistics block back (sub-function 8).
class SetMNPStatistics : public MnpStatisticsWrite<SetMNPStatisticsTrait> {
 public:
  SetMNPStatistics(uint16_t drive, uint8_t set, uint8_t subFunction, const ControllerBlock<512>& block)
      : MnpStatisticsWrite<SetMNPStatisticsTrait>(drive, set, subFunction, block) {}
};

// Resets all statistics (sub-function 0x84, the block carries the guard
// text) or erases the MNP data (0x10, a zeroed block).
class ResetMNPStatistics : public MnpStatisticsWrite<ResetMNPStatisticsTrait> {
 public:
  ResetMNPStatistics(uint16_t drive, uint8_t set, uint8_t subFunction, const ControllerBlock<512>& block)
      : MnpStatisticsWrite<ResetMNPStatisticsTrait>(drive, set, subFunction, block) {}
};
