/*
 * Fetches a list of unknown length in two sends of one request: the header gives the count, which
 * sizes the block for the second.
 */
#include "diagnostics/LoggedInDevices.h"

#include "commands/ControllerCommand.h"

namespace {

std::uint32_t BigEndian32(const std::uint8_t* at) {
  return (std::uint32_t(at[0]) << 24) | (std::uint32_t(at[1]) << 16) | (std::uint32_t(at[2]) << 8) |
         std::uint32_t(at[3]);
}

}  // namespace

GetLoggedInDevices::GetLoggedInDevices(const std::uint8_t& target, std::uint32_t)
    : m_blockNumber(std::uint32_t(target) << 24), m_block(2040, 0) {}

bool GetLoggedInDevices::Execute(BMICDevice& device, BmicRequest& request) {
  if (m_block.size() < kHeaderSize) m_block.assign(kHeaderSize, 0);
  request.direction = 0;
  request.opcode = 0xD8;
  request.blockNumber = m_blockNumber;
  request.address = 0;
  request.data = m_block.data();
  request.length = kHeaderSize;
  if (!device.Send(request)) return false;

  // Computed in 64 bits because a count of 0xFFFFFFFF would wrap in 32; a count of 3 gives 56
  // bytes.
  const std::uint64_t length = std::uint64_t(BigEndian32(m_block.data())) * kEntrySize + kHeaderSize;
  if (length > kMaxTransferSize) {
    MarkInvalidReply();
    return false;
  }
  m_block.assign(std::size_t(length), 0);
  // The resize may have moved the block, so the request needs the new pointer as well as the new
  // length.
  request.direction = 0;
  request.data = m_block.data();
  request.length = std::uint32_t(length);
  return device.Send(request);
}
