#pragma once

// The names under which devices are sold: array controllers, adapters and
// controllers of other families, enclosure processors, storage systems and
// storage enclosures. Each looks up one identifying attribute that discovery
// set in a table of its own and falls back to a generic name. Keys are
// compared byte for byte (product ids with their trailing blanks); the first
// row of a key wins. Nothing fails.

#include <cstddef>

#include "common/SharedPtr.h"
#include "common/String.h"
#include "core/Device.h"

// One row of a name table: identifying text -> marketing name.
struct MarketingNameRow {
  const char* key;
  const char* name;
};

// Keyed by the controller code names discovery sets
// ("ATTR_VALUE_CONTROLLER_NAME_...").
inline constexpr std::size_t kControllerMarketingNameRowCount = 44;
extern const MarketingNameRow kControllerMarketingNames[kControllerMarketingNameRowCount];
// Keyed by the decimal PCI subsystem id.
inline constexpr std::size_t kAdapterMarketingNameRowCount = 5;
extern const MarketingNameRow kAdapterMarketingNames[kAdapterMarketingNameRowCount];
// Keyed by the 16-character inquiry product id of the processor.
inline constexpr std::size_t kSEPMarketingNameRowCount = 7;
extern const MarketingNameRow kSEPMarketingNames[kSEPMarketingNameRowCount];
// Keyed by the storage-system code names ("ATTR_VALUE_STORAGE_SYSTEM_NAME_...").
inline constexpr std::size_t kStorageSystemMarketingNameRowCount = 7;
extern const MarketingNameRow kStorageSystemMarketingNames[kStorageSystemMarketingNameRowCount];
// Keyed by the enclosure's product id, or by a family product id.
inline constexpr std::size_t kEnclosureMarketingNameRowCount = 17;
extern const MarketingNameRow kEnclosureMarketingNames[kEnclosureMarketingNameRowCount];

// Product ids that fold into a family product id (GetEnclosureProductInfo).
struct ProductFamilyRow {
  const char* productId;
  const char* familyId;
};
inline constexpr std::size_t kProductFamilyRowCount = 16;
extern const ProductFamilyRow kProductFamilies[kProductFamilyRowCount];
// Boards whose product ids begin with these prefixes fold only below a
// controller of the Kelpie-Pyrewick firmware family.
inline constexpr char kInternalBoardPrefix[] = "TI ";
inline constexpr char kExternalBoardPrefix[] = "TX ";
inline constexpr char kInternalBoardFamilyId[] = "TALLIS INT BOARD";
inline constexpr char kExternalBoardFamilyId[] = "TALLIS EXT BOARD";

// "Tessar" ("Kelpie" for a remote controller) unless its code name has a row.
Common::string GetControllerMarketingName(const Common::shared_ptr<Core::Device>& controller);
// The row of its subsystem id; else its "ATTR_NAME_CONTROLLER_DESCRIPTION"
// (even when empty); else "Host Bus Adapter".
Common::string GetAdapterMarketingName(const Common::shared_ptr<Core::Device>& adapter);
// The row of its product id, else "SEP".
Common::string GetSEPMarketingName(const Common::shared_ptr<Core::Device>& sep);
// The row of its code name, else "Kelpie".
Common::string GetStorageSystemMarketingName(const Common::shared_ptr<Core::Device>& system);
// The row of its product id, else of its family product id, else "Storage
// Enclosure".
Common::string GetEnclosureMarketingName(const Common::shared_ptr<Core::Device>& enclosure);
// The family product id of an enclosure or processor: a prefixed board's
// family id below a controller of the Kelpie-Pyrewick family that is not a
// "ATTR_VALUE_CONTROLLER_NAME_TALLIS_SAS"; a listed product id's family id;
// else the product id itself; the empty text without one. Serialised by a
// lock of its own.
Common::string GetEnclosureProductInfo(const Common::shared_ptr<Core::Device>& device);
