#include "discovery/DiscoveryRegistration.h"

void RegisterOtherVendorDiscovery() {}
