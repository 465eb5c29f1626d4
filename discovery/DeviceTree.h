#pragma once

// The engine's one device tree and the entries through which every request
// and the diagnostic report reach it: the root (made, masked and discovered
// on first use), the start-up snapshot, rescans and re-enumerations with a
// predicate, and the top-level device of any device.
//
// Locking: every entry takes the engine lock (core/EngineLock.h) for its
// whole run, so that the report thread cannot interleave with a request. The
// devices' own mutexes are taken inside Core::Device. Predicates are borrowed
// for the call only. The tree and its snapshot are the running engine's
// (core/EngineState.h): nothing is released before the engine ends.

#include <cstdint>

#include "common/List.h"
#include "common/SharedPtr.h"
#include "common/String.h"
#include "core/Device.h"
#include "core/OperationReturn.h"

// The root; the first call makes it and runs the start-up discovery (masks,
// capability mask, a top-level rescan with bus-rescan switching, snapshot).
// Empty only when no root class is installed. Before the discovery it
// registers the library's change notices (selk/ChangeNotices.h): a change
// the discovery reads past is told all the same.
Common::shared_ptr<Core::Device> GetDeviceTreeRoot();
// The library's change notices counted when the start-up discovery began
// (0 before): the tree as discovered shows what they told.
uint64_t NoticesBeforeStartupDiscovery();
// The copy of the tree taken right after the start-up discovery.
Common::shared_ptr<Core::Device> GetDeviceTreeSnapshot();
// Re-enumerates the root; nothing (and no log line) before the root exists.
void RescanDeviceTree(bool switchBusRescan, Core::Device::ReenumeratePredicate& predicate);
// Resets the call cache of the device's top-level device, switches bus
// rescans off around the run when asked, puts the bus rescan type last chosen
// back in force afterwards (RestoreBusRescanType) and answers the
// re-enumeration's results; an empty list for an empty device.
Core::OperationReturnList ReenumerateDevice(Common::shared_ptr<Core::Device> device, bool switchBusRescan,
                                            Core::Device::ReenumeratePredicate& predicate);
// The nearest storage system, local array controller or other-maker
// controller at or above the device; the device itself when there is none
// (an empty pointer for an empty device).
Common::shared_ptr<Core::Device> FindTopLevelDevice(Common::shared_ptr<Core::Device> device);
bool IsTopLevelDevice(const Common::shared_ptr<Core::Device>& device);
// A deep copy without parent and associations; empty for an empty device.
Common::shared_ptr<Core::Device> CloneDeviceTree(Common::shared_ptr<Core::Device> device);

// Both matter only before the first GetDeviceTreeRoot of an engine:
// "VELKAZAVO" turns the product's capability switch on; the offline request
// the offline switch. They are the host's, kept for every engine it runs.
void SetStartupSourceName(const Common::string& name);
void RequestOfflineCapability();

// The steps of the start-up and of each re-enumeration; an operation that
// the device does not offer is skipped silently, results are dropped.
void ApplyControllerDiscoveryMask(const Common::shared_ptr<Core::Device>& root);
void ApplyCapabilityMask(const Common::shared_ptr<Core::Device>& root);
void ResetDeviceCache(const Common::shared_ptr<Core::Device>& device);
