#pragma once

// The maker's code-name tables as discovery reads them, and the small text
// helpers that several discoveries share. The tables are built from
// tables/VendorTables on first use and never change afterwards; not
// locked (discovery runs on one thread, under the engine lock).

#include <cstddef>
#include <cstdint>

#include "common/Map.h"
#include "common/String.h"
#include "tables/Selk.h"

namespace Discovery {

typedef Common::map<Common::string, Common::string> CodeNameTable;

// The code name of a PCI subsystem id (unsigned decimal text) or of a
// 16-character inquiry product id, compared byte for byte. A key not in the
// table gives "ATTR_VALUE_CONTROLLER_NAME_GENERIC" while the generic-controller
// capability is on, else the empty text.
Common::string ControllerNameFromSubsystemId(const Common::string& key);
// Whether the table names the key, so that its code name does not follow the
// generic-controller capability.
bool ControllerTableNames(const Common::string& key);
// The firmware family of a code name; the empty text for an unknown name
// (nothing is added to the table).
Common::string FirmwareFamilyFromControllerName(const Common::string& name);
// Key -> code name, in key order (built on the first call).
const CodeNameTable& ControllerNameTable();

// The storage-system code name of an exact 16-character product id; the
// empty text for any other text.
Common::string StorageSystemNameFromProductId(const Common::string& productId);
// Product id -> storage-system code name, in key order.
const CodeNameTable& StorageSystemNameTable();

// The field's bytes up to its first NUL, at most size bytes.
Common::string FixedFieldText(const void* field, size_t size);
// The handle's low 32 bits as unsigned decimal.
Common::string HandleText(SELK_HANDLE handle);
// Unsigned decimal text.
Common::string DecimalText(uint32_t value);
// Each byte as two upper-case hex digits, in order, without separators.
Common::string HexText(const uint8_t* bytes, size_t count);

// The subsystem id whose slot text gets a "b" appended.
bool IsSlotSuffixSubsystemId(uint32_t subsystemId);

}  // namespace Discovery
