#pragma once

// Builders for hand-made device trees of the schema classes.

#include <cstdint>
#include <initializer_list>

#include "commands/DriveMap.h"
#include "common/List.h"
#include "common/SharedPtr.h"
#include "core/Device.h"
#include "tests/schema/support/FakeController.h"

namespace SchemaTest {

typedef Common::shared_ptr<Core::Device> DevicePtr;

// A new root owned through its own self handle.
DevicePtr MakeRoot();

// Publishes the device under the parent (attach or merge) and answers the
// device itself.
DevicePtr Attach(const DevicePtr& parent, Core::Device* device);

// A physical-drive map of `bytes` bytes with the given drives set.
PhysicalDriveMap DriveSet(size_t bytes, std::initializer_list<size_t> drives);

// An array with the given data drives, other maps empty, no records.
Core::Device* NewArray(uint16_t number, std::initializer_list<size_t> dataDrives,
                       int32_t spareRebuildMode = 0);

// A logical drive with the given number and no volume data.
Core::Device* NewLogicalDrive(uint16_t number);

// A pass-through target with the given LUN bytes (others zero).
PassThruTarget Target(void* handle, std::initializer_list<std::pair<int, uint8_t>> lunBytes);

void SetText(const DevicePtr& device, const char* name, const char* value);

}  // namespace SchemaTest
