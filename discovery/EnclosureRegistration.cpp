#include "discovery/DiscoveryRegistration.h"

void RegisterEnclosureDiscovery() {}
