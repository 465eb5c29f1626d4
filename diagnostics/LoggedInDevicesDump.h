#pragma once

// The host initiators logged in to a controller as
// "LOGGED_IN_DEVICES_BUFFER": the initiator count, the list length and one
// identifier per initiator, shown as the hex text of a world-wide name (SAS
// controllers and fibre buses) or as a text (others). A count that passes
// the end of the reply is cut there, and the list says so
// ("ATTR_NAME_CUT_AT_BLOCK_END": the identifiers shown).

#include <cstdint>

#include "commands/DeviceInterfaces.h"
#include "common/SharedPtr.h"
#include "common/String.h"
#include "core/AttributeComposite.h"

namespace Operations {
class ReadDeviceDiagnosticInfo;
}

// target: the port whose initiators are listed; sas: identifiers are
// world-wide names; busType: the controller's "ATTR_VALUE_BUS_TYPE_" key
// ("ATTR_VALUE_BUS_TYPE_FIBRE" also means world-wide names).
void DumpLoggedInDevices(Operations::ReadDeviceDiagnosticInfo& operation, BMICDevice* device,
                         Common::shared_ptr<Core::AttributeComposite> parent, std::uint8_t target,
                         std::uint8_t sas, const Common::string& busType);
