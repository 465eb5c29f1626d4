#pragma once

// The controller command that only the diagnostics send.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "commands/BmicCommand.h"

// GET LOGGED IN DEVICES (opcode 0xD8): the host initiators logged in to the
// controller. Each attempt reads the 8-byte header, then the whole list of
// the announced count. Reply (integers big-endian): dwInitiatorCount at 0,
// dwListLength at 4, one 16-byte initiatorID per initiator from 8 on. The
// reply keeps the controller's byte order.
//
// A count whose list would pass the command layer's transfer cap fails the
// command as an invalid reply, before anything is allocated for it. The
// controller may fill less than it announced: the rest of the block is zero.
class GetLoggedInDevices : public BmicCommand {
 public:
  static constexpr std::size_t kHeaderSize = 8;
  static constexpr std::size_t kEntrySize = 16;

  // target: the port whose initiators are listed (0 or 1), sent in the block
  // number's most significant byte. The second argument is not used.
  explicit GetLoggedInDevices(const std::uint8_t& target, std::uint32_t unused = 0);

  std::uint32_t BlockNumber() const { return m_blockNumber; }
  // The data block: 2040 zero bytes before a send, then the header and the
  // list that the last attempt read.
  const std::uint8_t* GetData() const { return m_block.data(); }
  std::size_t GetDataSize() const { return m_block.size(); }

 protected:
  bool Execute(BMICDevice& device, BmicRequest& request) override;

 private:
  std::uint32_t m_blockNumber;
  std::vector<std::uint8_t> m_block;
};
