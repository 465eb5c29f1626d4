/*
 * Declares thin commands that differ in the numbers packed into their block number. Two bases do
 * the packing and override Execute: the sense base receives a reply into its own block, and the
 * set base sends a copy of the caller's block. The derived classes fix the sub-function or action,
 * except the destroy command, which takes it from its caller.
 */
#pragma once

// The controller-cache and SSD-cache commands: their block number carries a
// sub-function (or action) in the high 16 bits and an index (or operand) in
// the low 16, and the low byte of their address is 1.

#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"

class SenseControllerCacheConfigStatusBase : public SenseControllerCommand<SenseSSDCacheLUNTrait> {
 public:
  // Index 2 with sub-function 3 gives 0x00030002. The 16-bit index cannot spill into the
  // sub-function.
  SenseControllerCacheConfigStatusBase(uint16_t index, uint32_t subFunction)
      : SenseControllerCommand<SenseSSDCacheLUNTrait>((subFunction << 16) | index, 0) {}

 protected:
  bool Execute(BMICDevice& device, BmicRequest& request) override;
};

class SenseControllerCacheRamInfo : public SenseControllerCacheConfigStatusBase {
 public:
  explicit SenseControllerCacheRamInfo(uint16_t index) : SenseControllerCacheConfigStatusBase(index, 3) {}
};

class SenseControllerCacheConfigStatistics : public SenseControllerCacheConfigStatusBase {
 public:
  explicit SenseControllerCacheConfigStatistics(uint16_t index)
      : SenseControllerCacheConfigStatusBase(index, 1) {}
};

class SetSSDCacheConfigBase : public SetControllerCommand<SetSSDCacheLUNTrait> {
 public:
  // The block is copied during construction, so the caller's own may change or go away before
  // Perform.
  SetSSDCacheConfigBase(const LogicalDriveBlock& block, uint32_t action, uint16_t operand)
      : SetControllerCommand<SetSSDCacheLUNTrait>(&block, sizeof(block), (action << 16) | operand, 0) {}

 protected:
  bool Execute(BMICDevice& device, BmicRequest& request) override;
};

class SetSSDCacheConfigCreate : public SetSSDCacheConfigBase {
 public:
  SetSSDCacheConfigCreate(const LogicalDriveBlock& block, uint16_t operand)
      : SetSSDCacheConfigBase(block, 1, operand) {}
};

class SetSSDCacheChangeParameters : public SetSSDCacheConfigBase {
 public:
  SetSSDCacheChangeParameters(const LogicalDriveBlock& block, uint16_t operand)
      : SetSSDCacheConfigBase(block, 5, operand) {}
};

// destroyType: 2 forced, 3 safe.
class SetSSDCacheDestroy : public SetSSDCacheConfigBase {
 public:
  // The type serves as the action and the cache drive as the operand: a safe destroy of drive 4
  // gives 0x00030004.
  SetSSDCacheDestroy(const LogicalDriveBlock& block, uint16_t cacheLun, uint32_t destroyType)
      : SetSSDCacheConfigBase(block, destroyType, cacheLun) {}
};
