#pragma once
// The maker's model tables that the engine's discovery and the simulated
// device library share: plain constant rows, nothing that allocates or holds
// state, so both sides link them without sharing anything else.
//
// Texts are compared byte for byte. Product ids are exactly 16 characters,
// blank-padded, as a SCSI inquiry reports them.

#include <cstddef>
#include <cstdint>

namespace VendorTables {

// A controller model: key -> code name -> firmware family. The key is either
// a PCI subsystem id written as unsigned decimal ("%u" of the 32-bit value:
// subsystem vendor id in the upper 16 bits, subsystem device id in the lower)
// or the 16-character inquiry product id of an external controller. One key is
// listed twice with the same name; no code name has two families.
struct ControllerModelRow {
  const char* key;
  const char* codeName;        // "ATTR_VALUE_CONTROLLER_NAME_..."
  const char* firmwareFamily;  // "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_..."
};
inline constexpr std::size_t kControllerModelRowCount = 69;
extern const ControllerModelRow kControllerModelRows[kControllerModelRowCount];

// The subsystem id whose slot text discovery writes with a "b" suffix.
inline constexpr uint32_t kSlotSuffixSubsystemId = 0x1C6D0300u;

// A controller's board id (dwBoardID of IDENTIFY CONTROLLER) is its PCI
// subsystem id with the two 16-bit halves exchanged.
inline constexpr uint32_t BoardIdFromSubsystemId(uint32_t subsystemId) {
  return (subsystemId >> 16) | (subsystemId << 16);
}

// The local-NVRAM layout generation of a controller, keyed by its board id
// with the halves exchanged (that is, by its subsystem id). 40 keys.
enum class NvramGeneration { kDunmore, kQuorn, kTarrow, kMirefold };
struct NvramGenerationRow {
  uint32_t key;
  NvramGeneration generation;
};
inline constexpr std::size_t kNvramGenerationRowCount = 40;
extern const NvramGenerationRow kNvramGenerationRows[kNvramGenerationRowCount];

// The maker's host bus adapter boards: six consecutive PCI subsystem ids.
inline constexpr uint32_t kHostBusAdapterFirstSubsystemId = 0x7A5E0A00u;
inline constexpr uint32_t kHostBusAdapterSubsystemIdCount = 6;
inline constexpr bool IsHostBusAdapterSubsystemId(uint32_t subsystemId) {
  return subsystemId >= kHostBusAdapterFirstSubsystemId &&
         subsystemId - kHostBusAdapterFirstSubsystemId < kHostBusAdapterSubsystemIdCount;
}

// External storage systems: 16-character product id -> code name
// ("ATTR_VALUE_STORAGE_SYSTEM_NAME_..."). 16 product ids, 7 code names. The
// product ids of the systems' controllers are also keys of the controller
// table; the others are product ids of the external boxes themselves.
struct StorageSystemModelRow {
  const char* productId;
  const char* codeName;
};
inline constexpr std::size_t kStorageSystemModelRowCount = 16;
extern const StorageSystemModelRow kStorageSystemModelRows[kStorageSystemModelRowCount];

// Product ids of the maker's enclosure boards that controllers of the
// Kelpie-Pyrewick family report as enclosures.
inline constexpr std::size_t kEnclosureBoardProductIdCount = 2;
extern const char* const kEnclosureBoardProductIds[kEnclosureBoardProductIdCount];

// 16-character inquiry product ids of the enclosure models whose
// processors offer configuration modes, and of those that offer zoning.
inline constexpr std::size_t kConfigurationModeEnclosureCount = 2;
extern const char* const kConfigurationModeEnclosures[kConfigurationModeEnclosureCount];
inline constexpr std::size_t kZoningEnclosureCount = 3;
extern const char* const kZoningEnclosures[kZoningEnclosureCount];

// The maker's enclosure models: 16-character inquiry product id -> the model
// name shown for an enclosure or its processor. A product id without a row is
// shown as itself.
struct EnclosureModelRow {
  const char* productId;
  const char* modelName;
};
inline constexpr std::size_t kEnclosureModelRowCount = 4;
extern const EnclosureModelRow kEnclosureModelRows[kEnclosureModelRowCount];

// Enclosure processors whose subcomponent versions come from the vendor
// version buffer: three model names of the table above.
inline constexpr std::size_t kVersionBufferEnclosureModelCount = 3;
extern const char* const kVersionBufferEnclosureModels[kVersionBufferEnclosureModelCount];
// Enclosure processors whose versions come from the SES configuration and
// element descriptor pages: two product ids without a model row, trimmed.
inline constexpr std::size_t kElementDescriptorEnclosureCount = 2;
extern const char* const kElementDescriptorEnclosures[kElementDescriptorEnclosureCount];

// The text that guards a reset of all of a drive's monitoring-and-performance
// statistics: 80 printable characters at the start of the reset block,
// followed by a zero byte.
inline constexpr std::size_t kMnpResetGuardLength = 80;
extern const char kMnpResetGuardText[kMnpResetGuardLength + 1];

// The 16-character inquiry product id of the maker's SAS expander card, whose
// enclosure processor reports the expander's ASIC revision in its version
// buffer.
extern const char kExpanderCardProductId[17];

// The supported models that start-up allows discovery to show: every
// controller code name of the model table except the three oldest parallel
// SCSI models, and every storage-system code name.
inline constexpr std::size_t kStartupAllowedControllerNameCount = 40;
extern const char* const kStartupAllowedControllerNames[kStartupAllowedControllerNameCount];
inline constexpr std::size_t kStartupAllowedStorageSystemNameCount = 7;
extern const char* const kStartupAllowedStorageSystemNames[kStartupAllowedStorageSystemNameCount];

}  // namespace VendorTables
