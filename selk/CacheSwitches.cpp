/*
 * Reads and changes the call cache's switches through small records whose bytes each ask (0) or
 * set. Both functions follow one path: a record that sets something may be withheld, then the
 * reply stamp moves, then a null record is refused, then the bytes are handled in order. That
 * order matters, because a later byte sees what an earlier one has just done. The values live in
 * the running engine's tables and in the handle's cache state, and dropping or clearing is left to
 * the cache itself.
 */
#include "selk/CacheSwitches.h"

#include "core/PassMemo.h"
#include "selk/CacheState.h"
#include "selk/CacheTransactions.h"
#include "selk/ChangingCalls.h"
#include "selk/Library.h"

using namespace SelkCache;

namespace {

// Off answers 1 rather than 0, since 0 in a record means a query.
uint8_t Flag(bool on) { return on ? 2 : 1; }

// A byte of a module request: 0 queries, 2 sets on (while the module is
// on), anything else sets off.
void Apply(uint8_t& request, bool& value, bool moduleOn) {
  // A byte that sets is not written back, so a 2 sent while the module is off stays 2 in the
  // record although the switch ends off.
  if (request == 0) {
    request = Flag(value);
    return;
  }
  value = request == 2 && moduleOn;
}

}  // namespace

uint32_t SetCacheModuleSwitches(CacheModuleSwitches* request) {
  // The bytes joined by OR give 0 just when all four are queries, so a pure query is not withheld.
  if (request != nullptr &&
      (request->cacheModule | request->virtualState | request->deviceCacheDefault |
       request->inheritFromParent) != 0 &&
      WithholdsLibraryChange("switches the call cache")) {
    return kChangeWithheld;
  }
  RepliesChangedEverywhere();
  if (request == nullptr) {
    return kCacheNullArgument;
  }
  Switches& switches = GetSwitches();
  if (request->cacheModule == 0) {
    request->cacheModule = Flag(switches.cacheModule);
  } else {
    const bool on = request->cacheModule == 2;
    // Setting the value it already has keeps the tables and their replies.
    if (on != switches.cacheModule) {
      DropAll();
    }
    switches.cacheModule = on;
    if (!on) {
      switches.virtualState = false;
      switches.deviceCacheDefault = false;
      switches.inheritFromParent = false;
      switches.rescansSwitchedOff = false;
      uint32_t allowed = 1;
      // Runs for each set to off, even when the module was off before. The option is written only
      // if it could be read and is not 1 already.
      if (Selk::TheLibrary().Option(SELK_OPTION_BUS_RESCAN, &allowed, 0) == SELK_STATUS_SUCCESS &&
          allowed != 1) {
        Selk::SetBusRescanOption(1);
      }
    }
  }
  // These follow the module byte and see its new value: the record 1, 2, 0, 0 turns the module
  // off, leaves virtualState off and reads deviceCacheDefault back as 1.
  Apply(request->virtualState, switches.virtualState, switches.cacheModule);
  Apply(request->deviceCacheDefault, switches.deviceCacheDefault, switches.cacheModule);
  Apply(request->inheritFromParent, switches.inheritFromParent, switches.cacheModule);
  // The root's cache settings describe them.
  Core::SettingChanged(&switches, (switches.cacheModule ? 1u : 0u) | (switches.virtualState ? 2u : 0u) |
                                      (switches.deviceCacheDefault ? 4u : 0u) |
                                      (switches.inheritFromParent ? 8u : 0u));
  return SELK_STATUS_SUCCESS;
}

uint32_t SetDeviceCacheSwitches(DeviceCacheSwitches* request) {
  // A nonzero inherited byte changes nothing, so it does not count as a change here.
  if (request != nullptr && (request->deviceCache != 0 || request->contents != 0) &&
      WithholdsLibraryChange("switches a device's call cache")) {
    return kChangeWithheld;
  }
  RepliesChangedEverywhere();
  if (request == nullptr) {
    return kCacheNullArgument;
  }
  _CACHE_STATE* state = FindState(request->handle);
  if (state == nullptr) {
    return kCacheNoState;
  }
  if (request->deviceCache == 0) {
    request->deviceCache = Flag(state->deviceCache);
  } else {
    const bool on = request->deviceCache == 2;
    if (on != state->deviceCache) {
      SetHandleDeviceCache(request->handle, on);
    }
    // Cut from the parent even when the value stayed the same. It precedes the inherited query, so
    // a record that sets deviceCache and asks for inherited reads 1.
    state->inherited = false;
  }
  if (request->inherited == 0) {
    request->inherited = Flag(state->inherited);
  }
  if (request->contents == 0) {
    // Tests the switch as the first byte left it: with deviceCache 1 and contents 3, switching off
    // has already cleared the handle and this branch is passed over.
    request->contents = Flag(state->HasEntries());
  } else if ((request->contents == 3 || request->contents == 4) && state->deviceCache) {
    ClearHandleCaches(request->handle, request->contents == 4);
  }
  return SELK_STATUS_SUCCESS;
}
