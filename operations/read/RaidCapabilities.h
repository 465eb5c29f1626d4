#pragma once

// The RAID levels and stripe sizes a controller offers: one table by firmware
// family, each level further gated on what the controller's identify reply
// says it supports. Stripe sizes are counts of 512-byte blocks.

#include "common/SharedPtr.h"
#include "common/String.h"
#include "core/Capability.h"

struct RaidSupport {
  bool parity = true;  // RAID 5 and 50 (the "RAID with parity not supported" bit clear)
  bool dpx = false;    // RAID 6 and 60
  bool nWay = false;   // three-way mirrors (RAID 1TMZ and 10TMZ)
};

// The "ATTR_NAME_RAID" class: one instance per level the family offers and
// the support allows, in table order; below each an "ATTR_NAME_STRIPE_SIZE"
// class with its sizes ascending and one default. No instance for an unknown
// family.
Common::shared_ptr<Core::Capability> BuildRaidClass(const Common::string& family, const RaidSupport& support);
