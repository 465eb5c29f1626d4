/*
 * Gives the schema code one set of texts for telling device classes apart. The attribute name and
 * the first three type texts point at the device model's own constants, while the others are
 * arrays defined here. Being inline, each constant is one object shared by every source file that
 * includes the header.
 */
#pragma once

// The "ATTR_NAME_TYPE" texts of the device classes. Code tells device classes
// apart by these texts, never by the class. The device model walks by the
// first few itself, so those come from it.

#include "core/Device.h"

namespace Schema {

// An alias and not a copy: a change of the text in the device model reaches the schema code
// without an edit here.
inline constexpr const char* ATTR_NAME_TYPE = Core::Device::ATTR_NAME_TYPE;

inline constexpr const char* ATTR_VALUE_TYPE_MOD_ROOT = Core::Device::ATTR_VALUE_TYPE_MOD_ROOT;
inline constexpr const char* ATTR_VALUE_TYPE_STORAGE_SYSTEM = Core::Device::ATTR_VALUE_TYPE_STORAGE_SYSTEM;
inline constexpr const char* ATTR_VALUE_TYPE_ARRAY_CONTROLLER =
    Core::Device::ATTR_VALUE_TYPE_ARRAY_CONTROLLER;
// From here on the constants are arrays, so sizeof gives the text's length plus its terminator;
// for the pointers above it gives the size of a pointer.
inline constexpr char ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER[] = "ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER";
inline constexpr char ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER[] = "ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER";
inline constexpr char ATTR_VALUE_TYPE_HBA[] = "ATTR_VALUE_TYPE_HBA";
inline constexpr char ATTR_VALUE_TYPE_EXTERNAL_ARRAY_CONTROLLER[] =
    "ATTR_VALUE_TYPE_EXTERNAL_ARRAY_CONTROLLER";
inline constexpr char ATTR_VALUE_TYPE_PAIRED_CONTROLLER[] = "ATTR_VALUE_TYPE_PAIRED_CONTROLLER";
inline constexpr char ATTR_VALUE_TYPE_INITIATOR[] = "ATTR_VALUE_TYPE_INITIATOR";
inline constexpr char ATTR_VALUE_TYPE_REMOTE_VOLUME[] = "ATTR_VALUE_TYPE_REMOTE_VOLUME";
inline constexpr char ATTR_VALUE_TYPE_ARRAY[] = "ATTR_VALUE_TYPE_ARRAY";
inline constexpr char ATTR_VALUE_TYPE_LOGICAL_DRIVE[] = "ATTR_VALUE_TYPE_LOGICAL_DRIVE";
inline constexpr char ATTR_VALUE_TYPE_MIRROR_GROUP[] = "ATTR_VALUE_TYPE_MIRROR_GROUP";
inline constexpr char ATTR_VALUE_TYPE_PARITY_GROUP[] = "ATTR_VALUE_TYPE_PARITY_GROUP";
inline constexpr char ATTR_VALUE_TYPE_DISK_EXTENT[] = "ATTR_VALUE_TYPE_DISK_EXTENT";
inline constexpr char ATTR_VALUE_TYPE_PHYSICAL_DRIVE[] = "ATTR_VALUE_TYPE_PHYSICAL_DRIVE";
inline constexpr char ATTR_VALUE_TYPE_NON_TESSAR_PHYSICAL_DRIVE[] =
    "ATTR_VALUE_TYPE_NON_TESSAR_PHYSICAL_DRIVE";
inline constexpr char ATTR_VALUE_TYPE_TAPE_DRIVE[] = "ATTR_VALUE_TYPE_TAPE_DRIVE";
inline constexpr char ATTR_VALUE_TYPE_STORAGE_ENCLOSURE[] = "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE";
inline constexpr char ATTR_VALUE_TYPE_DRIVE_CAGE[] = "ATTR_VALUE_TYPE_DRIVE_CAGE";
inline constexpr char ATTR_VALUE_TYPE_SEP[] = "ATTR_VALUE_TYPE_SEP";
inline constexpr char ATTR_VALUE_TYPE_EXPANDER[] = "ATTR_VALUE_TYPE_EXPANDER";
// This text is also the beginning of "ATTR_VALUE_TYPE_PHYSICAL_DRIVE", so a comparison has to
// cover the whole text and not just a prefix.
inline constexpr char ATTR_VALUE_TYPE_PHY[] = "ATTR_VALUE_TYPE_PHY";

}  // namespace Schema
