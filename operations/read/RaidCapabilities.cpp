/*
 * Builds a tree of choices from two constant tables: the RAID class holds level instances, and
 * each level holds its own stripe-size class. The firmware family picks a Generation row, which
 * fixes the stripe sizes, the two defaults and whether nested levels exist; RaidSupport then
 * filters the Level rows. A level must pass both tests to appear. For the MIREFOLD family with
 * only parity supported, the result is RAID 0, 1, 10, 5 and 50.
 */
#include "operations/read/RaidCapabilities.h"

#include <cstdint>
#include <cstring>

#include "discovery/CodeNames.h"

namespace {

// Names the RaidSupport field a level depends on; kAlways depends on none.
enum Gate { kAlways, kParity, kDpx, kNWay };

// Stripe sizes of a controller generation, ascending, 0-terminated.
const uint16_t kEarlyStripes[] = {16, 32, 64, 128, 256, 0};
// The closing 0 ends the loop in BuildRaidClass, so a new size goes before it. Sizes count
// 512-byte blocks: 16 is 8 KiB and 1024 is 512 KiB.
const uint16_t kLaterStripes[] = {16, 32, 64, 128, 256, 512, 1024, 0};

// Both defaults must occur in the row's stripe list, since a default is marked by comparing it
// with each size; a value outside the list would leave the class without one.
struct Generation {
  const char* family;
  const uint16_t* stripes;
  uint16_t mirrorDefault;  // RAID 0 and the mirrors
  uint16_t parityDefault;
  bool nested;  // RAID 50 and 60
};

// Family texts are matched whole and must be unique: the search does not stop at a match, so a
// later duplicate row would replace the earlier one.
const Generation kGenerations[] = {
    {"ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PARALLEL_SCSI", kEarlyStripes, 128, 32, false},
    {"ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_CALLOWAY", kEarlyStripes, 128, 32, false},
    {"ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_CORRIN", kEarlyStripes, 128, 32, false},
    {"ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_KELPIE", kEarlyStripes, 128, 32, false},
    {"ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_ORMSBY", kLaterStripes, 256, 128, true},
    {"ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_MIREFOLD", kLaterStripes, 256, 128, true},
    {"ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_VANTREL", kLaterStripes, 512, 128, true},
    {"ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_SAS", kLaterStripes, 512, 128, true},
    {"ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_BELLWORT", kLaterStripes, 512, 128, true},
    {"ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_KELPIE_PYREWICK", kLaterStripes, 512, 128, true},
};

// parity chooses which default stripe size applies, and nested ties the level to families that
// offer RAID 50 and 60. Neither replaces the gate: RAID 60 needs dpx support and a nested family.
struct Level {
  const char* value;
  Gate gate;
  bool parity;
  bool nested;
};

// In the order the levels are offered.
const Level kLevels[] = {
    {"ATTR_VALUE_RAID_0", kAlways, false, false},   {"ATTR_VALUE_RAID_1", kAlways, false, false},
    {"ATTR_VALUE_RAID_1TMZ", kNWay, false, false},  {"ATTR_VALUE_RAID_10", kAlways, false, false},
    {"ATTR_VALUE_RAID_10TMZ", kNWay, false, false}, {"ATTR_VALUE_RAID_5", kParity, true, false},
    {"ATTR_VALUE_RAID_50", kParity, true, true},    {"ATTR_VALUE_RAID_6", kDpx, true, false},
    {"ATTR_VALUE_RAID_60", kDpx, true, true},
};

// A gate without its own case falls to the default and is allowed, so a new gate needs a case here
// to have an effect.
bool Allowed(Gate gate, const RaidSupport& support) {
  switch (gate) {
    case kParity:
      return support.parity;
    case kDpx:
      return support.dpx;
    case kNWay:
      return support.nWay;
    default:
      return true;
  }
}

Common::shared_ptr<Core::Capability> NewClass(const char* name, const char* type) {
  return Common::shared_ptr<Core::Capability>(new CapabilityClass(
      name, type, Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE, Core::Capability::ATTR_VALUE_ACTION_NONE,
      Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED));
}

}  // namespace

Common::shared_ptr<Core::Capability> BuildRaidClass(const Common::string& family,
                                                    const RaidSupport& support) {
  Common::shared_ptr<Core::Capability> raid =
      NewClass("ATTR_NAME_RAID", Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING);
  const Generation* generation = nullptr;
  for (const Generation& row : kGenerations) {
    if (family == row.family) generation = &row;
  }
  // An unknown family yields the empty class rather than a null pointer, so callers can publish it
  // like the others.
  if (generation == nullptr) return raid;
  for (const Level& level : kLevels) {
    // On the KELPIE family, RAID 50 is dropped here even when parity is supported, because that
    // row is not nested; RAID 5 stays.
    if (!Allowed(level.gate, support) || (level.nested && !generation->nested)) continue;
    const uint16_t preferred = level.parity ? generation->parityDefault : generation->mirrorDefault;
    Common::shared_ptr<Core::Capability> stripes =
        NewClass("ATTR_NAME_STRIPE_SIZE", Core::Capability::ATTR_VALUE_INSTANCE_TYPE_NUMERIC);
    for (const uint16_t* size = generation->stripes; *size != 0; ++size) {
      // Exactly one size equals preferred: on the ORMSBY family that is 128 for RAID 5 and 256 for
      // RAID 0.
      stripes->AddInstance(Discovery::DecimalText(*size), *size == preferred, false);
    }
    Common::shared_ptr<Core::Capability> instance(new CapabilityInstance(level.value, false, false));
    Core::CapabilityPublisher::Publish(*instance, stripes);
    Core::CapabilityPublisher::Publish(*raid, instance);
  }
  return raid;
}
