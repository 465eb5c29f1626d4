/*
 * Runs a state machine over chunked framing: size line, data, line end and the next size line,
 * until a zero size leads to the trailer lines and the end. Take reads bytes and Skip accounts for
 * data that Take was not given, so both must be called in body order. State lasts between calls,
 * so a size line may be split across buffers.
 */
#include "quillon/ChunkSizes.h"

#include <algorithm>
#include <limits>

namespace Quillon {
namespace {

int SizeDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr uint64_t kLargest = std::numeric_limits<uint64_t>::max();

}  // namespace

void ChunkSizes::Take(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size() && Following(); ++i) {
    const char c = bytes[i];
    switch (m_state) {
      case State::kSize:
        if (const int digit = SizeDigit(c); digit >= 0) {
          m_sized = true;
          // Leading zeros are not counted: "001a" has 2 digits and gives 26.
          if (m_digits > 0 || digit != 0) ++m_digits;
          // Past 16 digits it does not fit 64 bits.
          m_size = m_digits > 16 ? kLargest : m_size * 16 + uint64_t(digit);
          break;
        }
        if (!m_sized) {
          m_state = State::kLost;
          break;
        }
        // Compares by subtraction because the sum itself could wrap. Chunks "1a" and "5" announce
        // 26, then 31.
        m_announced = m_size > kLargest - m_announced ? kLargest : m_announced + m_size;
        if (c == '\n')
          EndSizeLine();
        else
          m_state = State::kExtension;
        break;
      case State::kExtension:
        if (c == '\n') EndSizeLine();
        break;
      case State::kData: {
        const uint64_t taken = std::min<uint64_t>(m_remaining, bytes.size() - i);
        m_remaining -= taken;
        // The loop's own ++i covers the last byte: with 10 remaining and 4 bytes left, i moves by
        // 3 here and 6 remain.
        i += taken - 1;
        if (m_remaining == 0) m_state = State::kDataEnd;
        break;
      }
      case State::kDataEnd:
        m_state = c == '\r' ? State::kDataEndLf : c == '\n' ? State::kSize : State::kLost;
        break;
      case State::kDataEndLf:
        m_state = c == '\n' ? State::kSize : State::kLost;
        break;
      case State::kTrailer:
        // A line's first byte: an empty line ends the body.
        m_state = c == '\n' ? State::kEnded : c == '\r' ? State::kTrailer : State::kTrailerLine;
        break;
      case State::kTrailerLine:
        if (c == '\n') m_state = State::kTrailer;
        break;
      case State::kEnded:
      case State::kLost:
        break;
    }
  }
}

void ChunkSizes::EndSizeLine() {
  m_remaining = m_size;
  m_state = m_size == 0 ? State::kTrailer : State::kData;
  m_size = 0;
  m_digits = 0;
  m_sized = false;
}

void ChunkSizes::Skip(uint64_t count) {
  if (count == 0 || !Following()) return;
  // Skipping exactly to the chunk's end is still followed; one byte more loses the framing.
  if (m_state == State::kData && count <= m_remaining) {
    m_remaining -= count;
    if (m_remaining == 0) m_state = State::kDataEnd;
    return;
  }
  m_state = State::kLost;
}

}  // namespace Quillon
