#include "discovery/DiscoveryRegistration.h"

void RegisterPeripheralDiscovery() {}
