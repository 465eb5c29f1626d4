#pragma once

// Shared helpers of the information-read tests: performing an operation on a
// device, discovering controllers and storage systems into a fresh root, and
// reading private attributes as text.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/SharedPtr.h"
#include "core/Device.h"
#include "core/DeviceOperation.h"
#include "core/OperationReturn.h"
#include "tests/discovery/support/DiscoveryBench.h"

namespace ReadTest {

// The size of the estates' drives, in blocks.
inline constexpr uint64_t kDriveBlocks = 100000000;

typedef DiscoveryTest::DevicePtr DevicePtr;
using DiscoveryTest::Perform;

// A new root with the local controllers discovered below it, in the estate's
// order (the estate must be loaded).
DevicePtr DiscoverControllers();
// A new root with the external storage systems discovered below it.
DevicePtr DiscoverStorageSystems();
// Drives of the given size in bays 1 to count, for a controller's
// "physicalDrives".
nlohmann::json Drives(size_t count, uint64_t blocks = 100000000);

// The estate's first local controller with its arrays and their logical
// drives, found by discovery under a new root. With ioBypassSupported the
// controller carries the controller read's I/O-bypass switch.
struct LogicalTree {
  DevicePtr root;
  DevicePtr controller;
  std::vector<DevicePtr> arrays;
};
LogicalTree DiscoverLogicalTree(bool ioBypassSupported = false);

// Publishes a physical drive under the controller as drive discovery does
// (unassigned by default) and answers it.
DevicePtr AddDrive(const DevicePtr& controller, uint16_t number, uint32_t kind = 2);

// The index-th direct child of the type; empty when there are fewer.
DevicePtr Child(const DevicePtr& device, const char* type, size_t index = 0);

// The private attribute's text; empty when it is missing.
std::string Private(const DevicePtr& device, const char* name);
// The text of the result's attribute; empty when it is missing.
std::string ResultText(const Core::OperationReturn& result, const char* name);

}  // namespace ReadTest
