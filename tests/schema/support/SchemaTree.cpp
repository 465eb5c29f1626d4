/*
 * Builds small device trees from real schema objects, without discovery. A test makes a root,
 * attaches arrays or logical drives beneath it and sets attributes as needed.
 */
#include "tests/schema/support/SchemaTree.h"

#include "schema/Array.h"
#include "schema/DezOraz.h"
#include "schema/LogicalDrive.h"

namespace SchemaTest {

DevicePtr MakeRoot() { return (new Schema::DezOraz())->GetSelf(); }

DevicePtr Attach(const DevicePtr& parent, Core::Device* device) {
  // Takes ownership of the raw pointer, so the caller must not delete it or wrap it again.
  DevicePtr held(device);
  Core::DevicePublisher::Publish(*parent, held);
  return held;
}

PhysicalDriveMap DriveSet(size_t bytes, std::initializer_list<size_t> drives) {
  // The map is sized in bits: 16 bytes make room for drives 0 to 127.
  PhysicalDriveMap map(bytes * 8);
  for (size_t drive : drives) {
    map.Set(drive, true);
  }
  return map;
}

Core::Device* NewArray(uint16_t number, std::initializer_list<size_t> dataDrives, int32_t spareRebuildMode) {
  const PhysicalDriveMap empty(16 * 8);
  return new Schema::Array(number, PhysicalDriveMap(4 * 8), DriveSet(16, dataDrives), empty, empty, empty,
                           empty, Common::list<LogicalDriveVolumeRecord>(), spareRebuildMode, false);
}

Core::Device* NewLogicalDrive(uint16_t number) {
  return new Schema::LogicalDrive(number, "", "", "", "", nullptr, false, "");
}

PassThruTarget Target(void* handle, std::initializer_list<std::pair<int, uint8_t>> lunBytes) {
  PassThruTarget target;
  target.handle = handle;
  // Each pair is a byte index and its value; the index is not checked.
  for (const auto& byte : lunBytes) {
    target.lunAddress[byte.first] = byte.second;
  }
  return target;
}

void SetText(const DevicePtr& device, const char* name, const char* value) {
  device->SetAttribute(Core::Attribute(name, value));
}

}  // namespace SchemaTest
