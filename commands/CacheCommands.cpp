/*
 * Both overrides set the address's low byte before calling the template's Execute, which keeps
 * that byte, puts the drive byte above it and sends.
 */
#include "commands/CacheCommands.h"

bool SenseControllerCacheConfigStatusBase::Execute(BMICDevice& device, BmicRequest& request) {
  request.address = uint16_t((request.address & 0xFF00) | 1);
  return SenseControllerCommand<SenseSSDCacheLUNTrait>::Execute(device, request);
}

bool SetSSDCacheConfigBase::Execute(BMICDevice& device, BmicRequest& request) {
  request.address = uint16_t((request.address & 0xFF00) | 1);
  return SetControllerCommand<SetSSDCacheLUNTrait>::Execute(device, request);
}
