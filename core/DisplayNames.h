#pragma once

// Display texts built from device attributes: the name of a controller or
// storage system, and the display text of one attribute value. With a string
// mapper the texts are in the mapper's language; without one (the diagnostic
// report) they are fixed English texts. Nothing fails: missing attributes
// read as empty texts, a missing translation keeps the key, and a device no
// rule names is "Unknown Controller".

#include "common/SharedPtr.h"
#include "common/String.h"

namespace Core {
class Device;
}

namespace KORVCOMMON {
class StringMapper;
}

// The device whose names a display name uses: the device itself or the
// nearest ancestor with a controller or box name; for a box (a storage
// system), the first present array controller below it, or null when there
// is none.
Common::shared_ptr<Core::Device> ResolveNamedController(const Common::shared_ptr<Core::Device>& device);

// The display name of the controller that the device belongs to (the mapper
// may be null).
Common::string FormatControllerName(const Common::shared_ptr<Core::Device>& device,
                                    const Common::shared_ptr<KORVCOMMON::StringMapper>& mapper);

// The display text of one attribute value of a device of the given type:
// block counts as capacities (common/Capacity.h: one convention for every
// size but a physical drive's total blocks, which read as its marketing
// size), 0-based numbers 1-based, percentages with their sign, and other
// values translated when they are message keys (the mapper may be null).
Common::string FormatAttributeValue(const Common::string& name, const Common::string& value,
                                    const Common::string& deviceType,
                                    const Common::shared_ptr<KORVCOMMON::StringMapper>& mapper);
