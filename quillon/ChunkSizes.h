#pragma once
// Follows the framing of a chunked body as its bytes come, to tell how much
// data its chunks announce before that data comes: a chunk that cannot fit
// the body's limit is refused as soon as its size line is seen, not held
// open while its data is awaited. It only reads sizes; a body it cannot
// read is left to the HTTP library, which refuses it itself.

#include <cstdint>
#include <string_view>

namespace Quillon {

class ChunkSizes {
 public:
  // Takes the body's next bytes.
  void Take(std::string_view bytes);
  // `count` bytes went by unseen: they are followed only while they lie
  // inside one chunk's data; otherwise the framing is lost.
  void Skip(uint64_t count);
  // Whether it still knows where the body is: false once the body ended,
  // or a byte was unseen or unread.
  bool Following() const { return m_state != State::kEnded && m_state != State::kLost; }
  // The data the chunks announced so far; a size past 64 bits, or a sum
  // past them, is the largest number.
  uint64_t Announced() const { return m_announced; }

 private:
  enum class State { kSize, kExtension, kData, kDataEnd, kDataEndLf, kTrailer, kTrailerLine, kEnded, kLost };
  void EndSizeLine();

  State m_state = State::kSize;
  uint64_t m_size = 0;       // of the chunk whose line is read
  int m_digits = 0;          // its digits, leading zeros left out
  bool m_sized = false;      // a digit came
  uint64_t m_remaining = 0;  // of the chunk's data
  uint64_t m_announced = 0;
};

}  // namespace Quillon
