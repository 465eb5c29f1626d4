#include "discovery/DiscoveryRegistration.h"

void RegisterLogicalConfigurationDiscovery() {}
