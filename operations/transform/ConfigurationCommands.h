#pragma once

// Logical-drive configuration writes (set 0x51, change 0x54, join/split
// 0x5E) that send the whole block the controller sensed, extended drive maps
// past the structure included.

#include "commands/ControllerCommand.h"
#include "commands/ControllerStructures.h"
#include "commands/ControllerTraits.h"
#include "common/CopyPtr.h"

template <class Trait>
class WholeConfigurationCommand : public LogicalDriveCommand<Trait> {
 public:
  WholeConfigurationCommand(uint16_t number, const Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& block)
      : LogicalDriveCommand<Trait>(1, number, 0, 0, block.Get(), block.ByteSize()) {}

 protected:
  void PreSend() override { this->ConvertToController(); }
};
