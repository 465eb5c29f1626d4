#include "discovery/DiscoveryRegistration.h"

void RegisterDriveDiscovery() {}
