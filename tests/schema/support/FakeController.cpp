/*
 * Answers controller commands from maps and structs in memory, so a test can prepare replies,
 * inject failures and inspect what was sent. Each request is logged, checked against the failure
 * sets and then answered by opcode; writes change the same maps that later reads consult. A
 * separate recorder notes information writes and reports success.
 */
#include "tests/schema/support/FakeController.h"

#include <cstring>

namespace SchemaTest {

bool ControllerMemory::Handle(BmicRequest& request) {
  // Logged before the failure check, so failed commands appear in the log too.
  log.push_back(CommandRecord{request.opcode, request.address, request.blockNumber, request.extraParameter});
  const bool blockUnreadable =
      request.opcode == 0x20 && unreadable.count({request.address, request.blockNumber}) != 0;
  if (failing.count(request.opcode) != 0 || failingAt.count({request.opcode, request.address}) != 0 ||
      blockUnreadable) {
    // Limited to direction 0, so a failing write leaves the stored blocks and configurations
    // unchanged.
    if (failedRepliesFilled && request.direction == 0) Answer(request);
    request.scsiStatus = 2;
    request.senseKey = 3;
    return false;
  }
  Answer(request);
  return true;
}

// Copies fixed sizes without consulting the request's length, so the caller's buffer must hold the
// whole reply, 512 bytes for a block.
void ControllerMemory::Answer(BmicRequest& request) {
  uint8_t* data = static_cast<uint8_t*>(request.data);
  switch (request.opcode) {
    case 0x20: {
      // Looks up with find, since indexing would add a block merely by reading it.
      auto found = blocks.find({request.address, request.blockNumber});
      if (found != blocks.end()) {
        std::memcpy(data, found->second.data(), 512);
      } else {
        std::memset(data, 0, 512);
      }
      break;
    }
    case 0x30:
      std::memcpy(blocks[{request.address, request.blockNumber}].data(), data, 512);
      break;
    case 0x50: {
      _LOGICAL_DRIVE_CONFIG config{};
      auto found = configs.find(request.address);
      if (found != configs.end()) {
        config = found->second;
      }
      std::memcpy(data, &config, sizeof(config));
      break;
    }
    case 0x51:
      std::memcpy(&configs[request.address], data, sizeof(_LOGICAL_DRIVE_CONFIG));
      break;
    case 0x10: {
      _IDENTIFY_LOGICAL_DRIVE volume{};
      auto found = logicalIdentify.find(request.address);
      if (found != logicalIdentify.end()) {
        volume = found->second;
      }
      std::memcpy(data, &volume, sizeof(volume));
      break;
    }
    case 0x11:
      std::memcpy(data, &identify, sizeof(identify));
      break;
    case 0x15:
      std::memcpy(data, &driveStatus, sizeof(driveStatus));
      break;
    // Other opcodes succeed with their buffer untouched.
    default:
      break;
  }
}

std::vector<CommandRecord> ControllerMemory::Of(uint8_t opcode) const {
  std::vector<CommandRecord> found;
  for (const CommandRecord& record : log) {
    if (record.opcode == opcode) {
      found.push_back(record);
    }
  }
  return found;
}

// Creates a zeroed block on first use. The offset plus length must stay within 512, as nothing
// checks it.
void ControllerMemory::Put(uint16_t drive, uint32_t block, size_t offset, const void* bytes, size_t length) {
  std::memcpy(At(drive, block).data() + offset, bytes, length);
}

uint32_t SetInfoRecorder::SetObjectInfo(SELK_HANDLE handle, uint32_t infoClass, uint32_t, void*,
                                        uint32_t* length) {
  calls.push_back(SetInfoCall{handle, infoClass, length != nullptr ? *length : 0});
  return 0;
}

}  // namespace SchemaTest
