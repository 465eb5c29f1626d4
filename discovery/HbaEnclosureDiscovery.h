#pragma once

// The enclosures behind a host bus adapter: the adapter visit of
// Operations::DiscoverStorageEnclosure (declared in
// StorageEnclosureDiscovery.h) rebuilds the adapter's SAS tree from the
// library's CSMI device records and makes one enclosure per enclosure
// processor on an expander, box number = the expander's depth below the
// adapter (1 for an expander on the adapter). Each enclosure holds its
// processor (Schema::SEP) for enclosure-processor discovery and is keyed by
// the processor's SAS address. Enclosures not found again are left to the
// re-enumeration. A tree deeper than 255 expanders (only a cyclic one) is cut
// there.

#include <cstdint>

#include "common/String.h"
#include "discovery/StorageEnclosureDiscovery.h"

namespace Discovery {

// The 18-character key of a SAS node: the port byte as two upper-case hex
// digits, then the 16 hex digits of a SAS address.
Common::string SasNodeKey(uint8_t port, const Common::string& sasAddressText);

}  // namespace Discovery
