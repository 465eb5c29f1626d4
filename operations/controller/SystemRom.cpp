/*
 * Keeps images of two boot orders held in system ROM variables, edits them in memory and writes
 * them back. Variables are read and written through Transfer, which makes one library control
 * call. The Find, Add and SetFirst functions load the image first and give up when that fails; the
 * two Move functions do not load, so their callers must have done it. After a boot order is
 * written its loaded flag is dropped, so that later answers come from the ROM and not from the
 * edited image. Both images belong to the current engine state.
 */
#include "operations/controller/SystemRom.h"

#include <cstring>

#include "common/Convert.h"
#include "core/EngineState.h"
#include "operations/controller/IplTable.h"
#include "selk/Library.h"
#include "selk/RomVariables.h"
#include "tables/Selk.h"

namespace {

constexpr size_t kOrderRecordSize = 8;
constexpr size_t kControllerOrderSize = 256;
constexpr size_t kDeviceOrderSize = 16;
constexpr uint8_t kFreePlace = 0xFF;

struct ControllerOrder {
  uint8_t image[kControllerOrderSize] = {};
  // Bytes the next write sends: 256 after a load, 8 while the first record of an empty order is
  // being stored.
  uint64_t length = kControllerOrderSize;
  bool loaded = false;
};

struct DeviceOrder {
  uint8_t image[kDeviceOrderSize] = {kFreePlace};
  uint64_t length = kDeviceOrderSize;
  bool loaded = false;
};

// The boot orders as the running engine last read them from the system
// ROM (core/EngineState.h).
struct BootOrders {
  ControllerOrder controllers;
  DeviceOrder devices;
};
const Core::EngineState::PartKind kBootOrders;

BootOrders& Orders() { return Core::EngineState::Current().Part<BootOrders>(kBootOrders); }
ControllerOrder& Controllers() { return Orders().controllers; }
DeviceOrder& Devices() { return Orders().devices; }

// Shared by reads and writes; only the direction differs. The length is cut to 32 bits for the
// library's block, and the caller's length is never changed. No device is named in the call, since
// the variable belongs to the system.
bool Transfer(const char* name, void* buffer, const uint64_t* length, uint32_t direction) {
  if (!EVsSupported()) return false;
  SelkRomVariableBlock block = {};
  block.name = name;
  block.data = buffer;
  block.dataLength = uint32_t(*length);
  uint32_t size = sizeof block;
  return Selk::TheLibrary().ControlObject(nullptr, SELK_CONTROL_ROM_VARIABLE, direction, &block, &size,
                                          nullptr, 0) == SELK_STATUS_SUCCESS;
}

uint32_t StoredId(const uint8_t* record) {
  return uint32_t(record[0]) << 24 | uint32_t(record[1]) << 16 | uint32_t(record[2]) << 8 |
         uint32_t(record[3]);
}

// A record holds the subsystem identifier in bytes 0 to 3, highest byte first, and the slot in
// byte 4. Both must agree, as two controllers of the same model can share an identifier.
bool Matches(const uint8_t* record, uint8_t slot, uint32_t subsystemId) {
  return record[4] == slot && StoredId(record) == subsystemId;
}

bool FirstInImage(uint8_t slot, uint32_t subsystemId) {
  const ControllerOrder& order = Controllers();
  return order.loaded && order.length != 0 && Matches(order.image, slot, subsystemId);
}

}  // namespace

bool ReadRomVariable(const char* name, void* buffer, const uint64_t* length) {
  return Transfer(name, buffer, length, SELK_DIRECTION_IN);
}

bool WriteRomVariable(const char* name, const void* buffer, const uint64_t* length) {
  // The library's block has one data pointer for both directions, hence the cast; in this
  // direction the buffer is the source.
  return Transfer(name, const_cast<void*>(buffer), length, SELK_DIRECTION_OUT);
}

bool LoadControllerBootOrder() {
  ControllerOrder& order = Controllers();
  if (order.loaded) return true;
  // Read into a scratch copy: a refused read leaves the image unloaded.
  uint8_t image[kControllerOrderSize] = {};
  const uint64_t length = kControllerOrderSize;
  if (!ReadRomVariable("QVHORD", image, &length)) return false;
  std::memcpy(order.image, image, sizeof image);
  order.length = kControllerOrderSize;
  order.loaded = true;
  return true;
}

bool StoreControllerBootOrder() {
  ControllerOrder& order = Controllers();
  // Without this the load below would return at once and keep the edited image.
  order.loaded = false;
  const bool written = WriteRomVariable("QVHORD", order.image, &order.length);
  // The load stands first so that it runs even after a refused write; the image then shows what
  // the ROM really holds.
  return LoadControllerBootOrder() && written;
}

int32_t FindControllerBootRecord(uint8_t slot, uint32_t subsystemId) {
  if (!LoadControllerBootOrder()) return -1;
  const ControllerOrder& order = Controllers();
  // A loaded order has 256 / 8 = 32 places, so the answer fits the uint8_t that the move takes.
  for (uint64_t place = 0; place < order.length / kOrderRecordSize; ++place) {
    if (Matches(order.image + place * kOrderRecordSize, slot, subsystemId)) return int32_t(place);
  }
  return -1;
}

uint16_t AddControllerBootRecord(uint32_t subsystemId, uint8_t slot, uint8_t pciBus, uint8_t pciFunction) {
  if (!LoadControllerBootOrder()) return 0xFFFF;
  ControllerOrder& order = Controllers();
  // One nonzero byte anywhere in the image counts as an existing record, and the order is then
  // left alone.
  for (uint64_t i = 0; i < order.length; ++i) {
    if (order.image[i] != 0) return 0xFFFF;
  }
  const uint32_t stored = Common::ToBigEndian32(subsystemId);
  std::memcpy(order.image, &stored, 4);
  order.image[4] = slot;
  order.image[5] = pciBus;
  order.image[6] = pciFunction;
  order.image[7] = 1;
  // Limits the write to the new record; the reload afterwards sets the length back to 256.
  order.length = kOrderRecordSize;
  StoreControllerBootOrder();
  return 0;
}

void MoveControllerBootRecordToFront(uint8_t place) {
  ControllerOrder& order = Controllers();
  const size_t count = kControllerOrderSize / kOrderRecordSize;
  if (place >= count) return;
  uint8_t moved[kControllerOrderSize] = {};
  std::memcpy(moved, order.image + place * kOrderRecordSize, kOrderRecordSize);
  size_t next = 1;
  // The other records keep their order and close the gap: moving place 3 turns 0, 1, 2, 3, 4 into
  // 3, 0, 1, 2, 4.
  for (size_t old = 0; old < count; ++old) {
    if (old == place) continue;
    std::memcpy(moved + next * kOrderRecordSize, order.image + old * kOrderRecordSize, kOrderRecordSize);
    ++next;
  }
  // With a marker at old place 1, moving place 3 first gives 3, 0, 1, 2; exchanging places 1 and 2
  // gives 3, 1, 0, 2, so the marker is second again.
  if (StoredId(order.image + kOrderRecordSize) == kBootOrderMarkerSubsystemId) {
    uint8_t swap[kOrderRecordSize];
    std::memcpy(swap, moved + kOrderRecordSize, kOrderRecordSize);
    std::memcpy(moved + kOrderRecordSize, moved + 2 * kOrderRecordSize, kOrderRecordSize);
    std::memcpy(moved + 2 * kOrderRecordSize, swap, kOrderRecordSize);
  }
  std::memcpy(order.image, moved, sizeof moved);
}

bool SetFirstInControllerBootOrder(uint8_t slot, uint32_t subsystemId) {
  const int32_t place = FindControllerBootRecord(slot, subsystemId);
  if (place < 0) return false;
  bool written = true;
  if (place > 0) {
    ControllerOrder& order = Controllers();
    MoveControllerBootRecordToFront(uint8_t(place));
    written = WriteRomVariable("QVHORD", order.image, &order.length);
    // The order is read back even after a refused write, and the answer below is taken from that
    // fresh image. If the read fails, the image stays unloaded and FirstInImage answers false.
    order.loaded = false;
    LoadControllerBootOrder();
  }
  return written && FirstInImage(slot, subsystemId);
}

bool LoadBootDeviceOrder() {
  DeviceOrder& order = Devices();
  if (order.loaded) return true;
  uint8_t image[kDeviceOrderSize] = {};
  const uint64_t length = kDeviceOrderSize;
  if (!ReadRomVariable("QVHIPL", image, &length)) return false;
  std::memcpy(order.image, image, sizeof image);
  order.length = kDeviceOrderSize;
  // The image holds only positions in this table, so names can be looked up only once the table
  // has been loaded too.
  Collection::IPLTable::Load();
  order.loaded = true;
  return true;
}

Common::list<Common::string> GetBootDeviceOrder() {
  Common::list<Common::string> names;
  if (!LoadBootDeviceOrder()) return names;
  const DeviceOrder& order = Devices();
  for (uint64_t place = 0; place < order.length; ++place) {
    if (order.image[place] == kFreePlace) continue;
    names.PushBack(Common::string(Collection::IPLTable::GetEntry(order.image[place]).name));
  }
  return names;
}

void MoveBootDeviceToFront(uint8_t place) {
  DeviceOrder& order = Devices();
  if (place >= kDeviceOrderSize) return;
  uint8_t moved[kDeviceOrderSize] = {};
  moved[0] = order.image[place];
  size_t next = 1;
  for (size_t old = 0; old < kDeviceOrderSize; ++old) {
    if (old != place) moved[next++] = order.image[old];
  }
  std::memcpy(order.image, moved, size_t(order.length));
}

// Only the first place with this name moves. A device that is already first is written again all
// the same, and the answer tells only whether the write was accepted.
bool SetFirstInBootDeviceOrder(const Common::string& name) {
  if (!LoadBootDeviceOrder()) return false;
  DeviceOrder& order = Devices();
  for (uint64_t place = 0; place < order.length; ++place) {
    if (order.image[place] == kFreePlace) continue;
    if (Common::string(Collection::IPLTable::GetEntry(order.image[place]).name) != name) continue;
    MoveBootDeviceToFront(uint8_t(place));
    const bool written = WriteRomVariable("QVHIPL", order.image, &order.length);
    order.loaded = false;
    return written;
  }
  return false;
}

void UnloadSystemRomImages() {
  // Fresh structures have loaded false, which is what makes the next use read the variables again.
  Controllers() = ControllerOrder();
  Devices() = DeviceOrder();
  Collection::IPLTable::Clear();
}
