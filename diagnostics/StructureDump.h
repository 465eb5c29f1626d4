#pragma once

// The structure dump engine: a payload structure of the dictionary becomes a
// subtree of the diagnostic data tree, one node per member that is not
// reserved, each with its name, type, size, offset and value text.
//
// Node shapes (attribute maps keep their keys in byte order):
// - "ATTR_NAME_MEMBER": "ATTR_NAME_NAME", "ATTR_NAME_OFFSET", "ATTR_NAME_SIZE",
//   "ATTR_NAME_TYPE", "ATTR_NAME_VALUE";
// - "ATTR_NAME_MEMBER_STRUCTURE": the same without a value, one
//   "ATTR_NAME_MEMBER_STRUCTURE_INSTANCE" child per element;
// - "ATTR_NAME_MEMBER_STRUCTURE_INSTANCE": "ATTR_NAME_OFFSET" (from the start
//   of the member), "ATTR_NAME_SIZE", and the element's member nodes.
// Offsets count from the start of the structure (or element) that declares
// the member. Numbers are unsigned 64-bit values.
//
// The tree is built without a lock: the caller must be its only user while it
// builds it. The dictionary and the type proxies are only read.

#include <cstdint>

#include "common/SharedPtr.h"
#include "common/String.h"
#include "core/AttributeComposite.h"

// The value text of a member that holds a secret (the controller
// parameters' option-ROM password), whatever its bytes.
constexpr char kMaskedMemberValue[] = "********";

// Sets "ATTR_NAME_SIZE" in the parent's map (a parent whose value is not a
// map gets a map of that one entry) and appends the member nodes of the named
// structure behind the parent's children. payload must hold the structure's
// whole size; a name the dictionary lacks adds size 0 and no child.
void DumpStructure(const char* name, const unsigned char* payload,
                   Common::shared_ptr<Core::AttributeComposite> parent);

// The same over a block of `length` bytes: a block shorter than the
// structure is dumped from a zero-padded copy, so nothing beyond it is read.
// Answers whether the block held the whole structure.
bool DumpStructure(const char* name, const unsigned char* payload, std::uint64_t length,
                   Common::shared_ptr<Core::AttributeComposite> parent);

// The first direct child whose "ATTR_NAME_NAME" text equals name; when none
// does, a new empty node that belongs to no tree (never an empty pointer).
Common::shared_ptr<Core::AttributeComposite> FindMemberByName(
    Common::shared_ptr<Core::AttributeComposite> node, const char* name);

// The key of a fan or power-supply module status byte, by its two low bits:
// OK, DEGRADED, FAILED, MISSING.
const char* DumpFanModuleStatus(std::uint8_t status);
const char* DumpPowerSupplyModuleStatus(std::uint8_t status);
