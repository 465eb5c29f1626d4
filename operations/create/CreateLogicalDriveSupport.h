#pragma once

// Small helpers that the creation operations share: decimal attributes,
// controller lookups, the controller's RAID table, and the configuration
// and cache blocks written whole (past the structure, where large
// controllers keep their extended maps).

#include <cstdint>
#include <vector>

#include "commands/ControllerCommand.h"
#include "commands/ControllerStructures.h"
#include "commands/ControllerTraits.h"
#include "commands/DeviceInterfaces.h"
#include "common/CopyPtr.h"
#include "common/List.h"
#include "common/SharedPtr.h"
#include "common/String.h"
#include "core/Capability.h"
#include "core/Device.h"
#include "core/OperationReturn.h"

namespace CreateSupport {

// The decimal text as a number; text that is not a decimal number reads as
// 0, a number above maximum as maximum.
uint64_t ParseDecimal(const Common::string& text, uint64_t maximum);
uint64_t DecimalAttribute(Core::Device& device, const char* name, uint64_t maximum = UINT64_MAX);
// The private attribute held as an unsigned 16-bit number; 0 otherwise.
uint16_t PrivateUInt16(const Common::shared_ptr<Core::Device>& device, const char* name);

// The first array controller at or below the controlling device.
Common::shared_ptr<Core::Device> FirstArrayController(const Common::shared_ptr<Core::Device>& controlling);

// The drive numbers of the logical drives, ascending; drives without a
// number are left out.
Common::list<uint16_t> DriveNumbers(const Core::DeviceList& drives);

// The table's instance of the level, or null.
Common::shared_ptr<Core::Capability> OfferedLevel(const Common::shared_ptr<Core::Capability>& raidTable,
                                                  const Common::string& raid);
bool OffersStripeSize(const Common::shared_ptr<Core::Capability>& level, const Common::string& stripe);
// The level's "ATTR_NAME_STRIPE_SIZE" class, or null.
Common::shared_ptr<Core::Capability> StripeClass(const Common::shared_ptr<Core::Capability>& level);

// Set logical drive configuration (0x51) with the whole block.
bool WriteConfiguration(BMICDevice& device, uint16_t number,
                        const Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& block, Core::OperationReturn& result);

// Set controller cache configuration status (0xC0) with the whole block.
class SetWholeControllerCacheStatus : public SetControllerCommand<SetControllerCacheConfigStatusTrait> {
 public:
  explicit SetWholeControllerCacheStatus(const Common::copy_ptr<_CACHE_CONFIG_STATUS>& block)
      : SetControllerCommand<SetControllerCacheConfigStatusTrait>(block.Get(), block.ByteSize(), 0, 0) {}
};

// Turns the controller cache of one logical drive on or off in the block:
// with every drive off the disable flag is set and the map cleared.
void SetCacheEnabled(BMICDevice& controller, Common::copy_ptr<_CACHE_CONFIG_STATUS>& block, uint16_t number,
                     bool enable);

// The read share of the controller's cache in whole percent, from its
// cache configuration reply as read (0xC1); false for a reply too short or
// without a total. The settings form and the SSD cache's plan read it so.
bool CacheReadPercent(const std::vector<uint8_t>& cache, uint32_t& percent);
// The catalogue's value of a cache ratio of that read share,
// "ATTR_VALUE_CACHE_RATIO_<read>_<write>".
Common::string CacheRatioValue(uint32_t readPercent);

}  // namespace CreateSupport
