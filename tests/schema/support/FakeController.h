#pragma once

// A controller transport that keeps logical-drive blocks and configurations
// in memory, logs every command and fails chosen opcodes on request; and the
// array controller and storage system classes wired to it. Stands in for the
// simulated controller in schema tests.

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "commands/BmicCommand.h"
#include "commands/DeviceInterfaces.h"
#include "schema/ArrayController.h"
#include "schema/StorageSystem.h"
#include "tests/selk/support/LibraryDouble.h"

namespace SchemaTest {

struct CommandRecord {
  uint8_t opcode;
  uint16_t address;
  uint32_t block;
  uint32_t extra;
};

typedef std::array<uint8_t, 512> Block;

class ControllerMemory {
 public:
  // Answers one command like a controller would.
  bool Handle(BmicRequest& request);

  // Commands of these opcodes fail with CHECK CONDITION, sense key 3.
  std::set<uint8_t> failing;
  // Commands of these (opcode, address) pairs fail the same way.
  std::set<std::pair<uint8_t, uint16_t>> failingAt;
  // Reads of these (drive, block) pairs fail.
  std::set<std::pair<uint16_t, uint32_t>> unreadable;
  // A failing read fills its reply all the same, as a controller that fails
  // after the transfer does: only the status tells the bytes are void.
  bool failedRepliesFilled = false;
  std::map<std::pair<uint16_t, uint32_t>, Block> blocks;
  std::map<uint16_t, _LOGICAL_DRIVE_CONFIG> configs;
  _IDENTIFY_CONTROLLER identify{};
  // IDENTIFY LOGICAL DRIVE replies by drive number; zeros for the others.
  std::map<uint16_t, _IDENTIFY_LOGICAL_DRIVE> logicalIdentify;
  _PHYSICAL_DRIVE_STATUS driveStatus{};
  std::vector<CommandRecord> log;
  int rescans = 0;
  bool rescanAnswer = true;

  // The commands of one opcode, in order.
  std::vector<CommandRecord> Of(uint8_t opcode) const;
  // A block with the given bytes at the given offsets.
  void Put(uint16_t drive, uint32_t block, size_t offset, const void* bytes, size_t length);
  Block& At(uint16_t drive, uint32_t block) { return blocks[{drive, block}]; }

 private:
  void Answer(BmicRequest& request);
};

class FakeArrayController : public Schema::ArrayController {
 public:
  FakeArrayController(ControllerMemory& memory, const char* key, uint16_t maxLogical = 32,
                      uint16_t maxPhysical = 128)
      : Schema::ArrayController(nullptr, 0, maxLogical, maxPhysical, key), m_memory(&memory) {}
  bool Send(BmicRequest& request) override { return m_memory->Handle(request); }
  bool Rescan() override {
    ++m_memory->rescans;
    return m_memory->rescanAnswer;
  }

 private:
  ControllerMemory* m_memory;
};

class FakeStorageSystem : public Schema::StorageSystem {
 public:
  FakeStorageSystem(ControllerMemory& memory, const char* serial)
      : Schema::StorageSystem(StorageSystemPath(), 32, 128, serial, "PRODUCT", "ATTR_VALUE_BUS_TYPE_FIBRE"),
        m_memory(&memory) {}
  bool Send(BmicRequest& request) override { return m_memory->Handle(request); }

 private:
  ControllerMemory* m_memory;
};

// An information write that reached the library.
struct SetInfoCall {
  SELK_HANDLE handle;
  uint32_t infoClass;
  uint32_t length;
};

// The library as the schema tests need it: information writes are recorded
// and succeed without reaching the library; every other call goes on to it.
class SetInfoRecorder : public SelkTest::LibraryDouble {
 public:
  uint32_t SetObjectInfo(SELK_HANDLE handle, uint32_t infoClass, uint32_t reserved, void* block,
                         uint32_t* length) override;
  std::vector<SetInfoCall> calls;
};

}  // namespace SchemaTest
