/*
 * Builds control requests for the tests and sends them through the call cache to the simulated
 * library, returning the status, the buffers and the written-back fields in one Reply. SetUp
 * brings the module and the simulator to a known state, then a test may switch the cache on and
 * enumerate its handles through it. What actually reached the library is read from the simulator's
 * call log, which is shared by all helpers and keeps growing until a test clears it. Get and Put
 * access little-endian fields in the reply bytes.
 */
#include "tests/selk/support/SelkAccessFixture.h"

#include "selk/CacheControl.h"
#include "selk/CacheSwitches.h"
#include "selk/CallCache.h"
#include "tests/selksim/support/SelkBench.h"

namespace SelkAccessTest {

using SelkSim::Control::CallKind;

void Fixture::SetUp() {
  // The cache goes off before the new scenario is loaded, so loading does not run with the
  // switches an earlier test left on. The log is cleared last to drop whatever the loading
  // recorded.
  CacheOff();
  SelkBench::Load(Scenario());
  SelkSim::Control::ClearCallFaults();
  SelkSim::Control::ClearCallLog();
}

void Fixture::TearDown() {
  SelkSim::Control::ClearCallFaults();
  CacheOff();
}

nlohmann::json Fixture::Scenario() { return SelkBench::RichEstate(); }

void Fixture::CacheOn(bool virtualState, bool deviceCacheDefault) {
  // In these switches 2 means on and 1 means off; the first turns on the module itself.
  CacheModuleSwitches switches{2, static_cast<uint8_t>(virtualState ? 2 : 1),
                               static_cast<uint8_t>(deviceCacheDefault ? 2 : 1), 2};
  // A failed ASSERT returns only from this function, so the calling test runs on, already marked
  // as failed.
  ASSERT_EQ(0u, SetCacheModuleSwitches(&switches));
}

void Fixture::CacheOff() {
  CacheModuleSwitches switches{1, 1, 1, 1};
  SetCacheModuleSwitches(&switches);
}

std::vector<SELK_HANDLE> Fixture::Children(SELK_HANDLE parent, uint32_t kind) {
  std::vector<SELK_HANDLE> children;
  // The limit of 256 ends the loop even if the end status never comes. Any other failure skips
  // that index and goes on, so the position in the result can differ from the enumeration index.
  for (uint32_t index = 0; index < 256; ++index) {
    SELK_HANDLE child = nullptr;
    const uint32_t status = CacheEnumObject(parent, kind, index, &child, nullptr, nullptr);
    if (status == SELK_STATUS_NO_MORE_OBJECTS) break;
    if (status == 0) children.push_back(child);
  }
  return children;
}

std::vector<SELK_HANDLE> Fixture::Controllers() {
  SELK_HANDLE root = nullptr;
  EXPECT_EQ(0u, CacheOpenObject(nullptr, SELK_REFRESH_BIT | SELK_ROOT_HOST_CONTROLLERS, &root, 0, nullptr));
  std::vector<SELK_HANDLE> controllers = Children(root, SELK_KIND_HOST_DEVICE);
  // The root is closed only after its children have been listed; the callers go on using the
  // returned controller handles.
  SelkCloseObject(root);
  return controllers;
}

Reply Fixture::Read(SELK_HANDLE handle, uint8_t opcode, uint32_t block, uint16_t drive, uint32_t length,
                    uint32_t extra, uint32_t flags, uint32_t senseLength) {
  Reply reply;
  // Both buffers get their final size before the request takes their addresses; resizing them
  // before the call returns would leave the request with dangling pointers. A zero length is sent
  // as a null pointer.
  reply.data.assign(length, 0);
  reply.sense.assign(senseLength, 0);
  SelkBmicBlock request{};
  request.opcode = opcode;
  request.blockNumber = block;
  request.address = drive;
  request.data = length ? reply.data.data() : nullptr;
  request.dataLength = length;
  request.sense = senseLength ? reply.sense.data() : nullptr;
  request.senseLength = senseLength;
  request.extraParameter = extra;
  uint32_t size = sizeof(request);
  reply.status =
      CacheControlObject(handle, SELK_CONTROL_BMIC, SELK_DIRECTION_IN, flags, &request, &size, nullptr, 0);
  reply.scsiStatus = request.scsiStatus;
  reply.commandStatus = request.commandStatus;
  // Here the length is the one the call wrote back, while reply.sense keeps the size that was
  // asked for.
  reply.senseLength = request.senseLength;
  return reply;
}

Reply Fixture::Write(SELK_HANDLE handle, uint8_t opcode, uint32_t block, uint16_t drive,
                     std::vector<uint8_t> data, uint32_t flags) {
  Reply reply;
  reply.data = std::move(data);
  reply.sense.assign(32, 0);
  SelkBmicBlock request{};
  request.opcode = opcode;
  request.blockNumber = block;
  request.address = drive;
  request.data = reply.data.empty() ? nullptr : reply.data.data();
  request.dataLength = static_cast<uint32_t>(reply.data.size());
  request.sense = reply.sense.data();
  request.senseLength = 32;
  uint32_t size = sizeof(request);
  // Empty data means a command without transfer, so the direction has to be NONE and the data
  // pointer null.
  const uint32_t direction = reply.data.empty() ? SELK_DIRECTION_NONE : SELK_DIRECTION_OUT;
  reply.status = CacheControlObject(handle, SELK_CONTROL_BMIC, direction, flags, &request, &size, nullptr, 0);
  reply.scsiStatus = request.scsiStatus;
  reply.commandStatus = request.commandStatus;
  return reply;
}

Reply Fixture::ScsiRead(SELK_HANDLE handle, std::vector<uint8_t> cdb, uint32_t length, uint32_t flags) {
  Reply reply;
  reply.data.assign(length, 0);
  reply.sense.assign(32, 0);
  SelkScsiBlock request{};
  // The request points into the by-value cdb parameter, which lives until this function returns
  // and so outlasts the call.
  request.cdb = cdb.data();
  request.cdbLength = static_cast<uint8_t>(cdb.size());
  request.data = length ? reply.data.data() : nullptr;
  request.dataLength = length;
  request.sense = reply.sense.data();
  request.senseLength = 32;
  uint32_t size = sizeof(request);
  reply.status =
      CacheControlObject(handle, SELK_CONTROL_SCSI, SELK_DIRECTION_IN, flags, &request, &size, nullptr, 0);
  reply.scsiStatus = request.scsiStatus;
  reply.commandStatus = request.commandStatus;
  return reply;
}

std::vector<SelkSim::Control::LibraryCall> Fixture::Calls(CallKind kind) {
  std::vector<SelkSim::Control::LibraryCall> calls;
  for (const SelkSim::Control::LibraryCall& call : SelkSim::Control::CallLog()) {
    if (call.kind == kind) calls.push_back(call);
  }
  return calls;
}

uint64_t Get(const std::vector<uint8_t>& data, size_t offset, size_t width) {
  uint64_t value = 0;
  // Runs from the highest byte down: bytes 34 12 with width 2 give 0x12, then 0x1234. A field
  // reaching past the end throws through at().
  for (size_t i = width; i > 0; --i) value = (value << 8) | data.at(offset + i - 1);
  return value;
}

void Put(std::vector<uint8_t>& data, size_t offset, size_t width, uint64_t value) {
  // Bytes from the ninth on are written as 0, because shifting a 64-bit value by 64 or more is
  // undefined.
  for (size_t i = 0; i < width; ++i) data.at(offset + i) = i < 8 ? static_cast<uint8_t>(value >> (8 * i)) : 0;
}

}  // namespace SelkAccessTest
