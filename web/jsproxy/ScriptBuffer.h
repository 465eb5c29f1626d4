#pragma once

// The tree writer's reply buffer and the two steps it spends most of its time
// in: telling whether a text may go into a script string as it is, and
// copying it. A reply is a few hundred thousand short pieces (names, values
// and the statements between them), so both work inline on a short piece
// without a call, and the buffer grows without clearing the room it adds.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "common/String.h"
#include "common/TextUtil.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ZAVOWEBCORE {

// Copies size bytes, sizeof(Block) <= size <= 2 * sizeof(Block), as two blocks that may overlap.
template <class Block>
inline void CopyHeadAndTail(char* to, const char* from, size_t size) {
  Block head;
  Block tail;
  std::memcpy(&head, from, sizeof(Block));
  std::memcpy(&tail, from + size - sizeof(Block), sizeof(Block));
  std::memcpy(to, &head, sizeof(Block));
  std::memcpy(to + size - sizeof(Block), &tail, sizeof(Block));
}

// Copies size bytes; the ranges do not overlap.
inline void CopyScriptBytes(char* to, const char* from, size_t size) {
  struct Sixteen {
    char bytes[16];
  };
  if (size > 32) {
    std::memcpy(to, from, size);
  } else if (size > 16) {
    CopyHeadAndTail<Sixteen>(to, from, size);
  } else if (size >= 8) {
    CopyHeadAndTail<uint64_t>(to, from, size);
  } else if (size >= 4) {
    CopyHeadAndTail<uint32_t>(to, from, size);
  } else if (size > 0) {
    const char first = from[0];
    const char middle = from[size / 2];
    const char last = from[size - 1];
    to[0] = first;
    to[size / 2] = middle;
    to[size - 1] = last;
  }
}

// The text is plain for a script string in every charset:
// Common::PlainScriptLength(text) == text.size().
inline bool IsPlainScriptText(std::string_view text) {
#if defined(__SSE2__)
  // Bits of the bytes that need a look: below 0x20 or from 0x80 (both below
  // 0x20 as signed bytes), quote, backslash and '<'.
  const auto special = [](__m128i v) {
    const __m128i found = _mm_or_si128(
        _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)), _mm_cmpeq_epi8(v, _mm_set1_epi8('"'))),
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\')), _mm_cmpeq_epi8(v, _mm_set1_epi8('<'))));
    return _mm_movemask_epi8(found);
  };
  const char* bytes = text.data();
  const size_t size = text.size();
  if (size >= 16) {
    int found = 0;
    for (size_t at = 0; at + 16 < size; at += 16) {
      found |= special(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at)));
    }
    // The last block may overlap the one before.
    found |= special(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + size - 16)));
    return found == 0;
  }
  // Up to sixteen bytes gathered into one block; pieces may overlap, and the
  // lanes no byte fills hold a plain 'A'.
  uint64_t low;
  uint64_t high;
  if (size >= 8) {
    std::memcpy(&low, bytes, 8);
    std::memcpy(&high, bytes + size - 8, 8);
  } else if (size >= 4) {
    uint32_t head;
    uint32_t tail;
    std::memcpy(&head, bytes, 4);
    std::memcpy(&tail, bytes + size - 4, 4);
    low = head | (uint64_t{tail} << 32);
    high = low;
  } else if (size > 0) {
    low = uint64_t{static_cast<unsigned char>(bytes[0])} |
          (uint64_t{static_cast<unsigned char>(bytes[size / 2])} << 8) |
          (uint64_t{static_cast<unsigned char>(bytes[size - 1])} << 16) | 0x4141414141000000ull;
    high = low;
  } else {
    return true;
  }
  return special(_mm_set_epi64x(static_cast<int64_t>(high), static_cast<int64_t>(low))) == 0;
#else
  return Common::PlainScriptLength(text) == text.size();
#endif
}

// The same for a text held in a string. A text that lives inside its string
// (Common::string::kInlineLength bytes at most) is looked at as the string's
// whole fixed buffer, the bytes past the text masked off, with no branch on
// its length.
inline bool IsPlainScriptText(const Common::string& text) {
#if defined(__SSE2__)
  static_assert(Common::string::kInlineLength == 31, "a string holds up to 32 bytes with its zero");
  const size_t size = text.Length();
  if (size <= Common::string::kInlineLength) {
    const auto special = [](const char* block) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
      const __m128i found = _mm_or_si128(
          _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)), _mm_cmpeq_epi8(v, _mm_set1_epi8('"'))),
          _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\')), _mm_cmpeq_epi8(v, _mm_set1_epi8('<'))));
      return static_cast<uint32_t>(_mm_movemask_epi8(found));
    };
    const char* bytes = text.CStr();
    const uint32_t found = special(bytes) | (special(bytes + 16) << 16);
    return (found & ((uint32_t{1} << size) - 1)) == 0;
  }
#endif
  return IsPlainScriptText(std::string_view(text.CStr(), text.Length()));
}

// A growing byte buffer. Growing keeps the bytes written and leaves the new
// room unwritten.
class ScriptBuffer {
 public:
  ScriptBuffer() = default;
  ScriptBuffer(const ScriptBuffer&) = delete;
  ScriptBuffer& operator=(const ScriptBuffer&) = delete;
  ScriptBuffer(ScriptBuffer&&) = default;
  ScriptBuffer& operator=(ScriptBuffer&&) = default;

  const char* data() const { return m_data.get(); }
  size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  std::string_view View() const { return std::string_view(m_data.get(), m_size); }
  void clear() { m_size = 0; }
  void reserve(size_t capacity) {
    if (capacity > m_capacity) Reallocate(capacity);
  }

  // The next count bytes, counted in the size from now on, for the caller to
  // write.
  char* Extend(size_t count) {
    if (m_capacity - m_size < count) Reallocate(std::max(m_capacity * 2, m_size + count));
    char* at = m_data.get() + m_size;
    m_size += count;
    return at;
  }
  // Drops the last count bytes.
  void Shrink(size_t count) { m_size -= count; }
  void Append(std::string_view text) { CopyScriptBytes(Extend(text.size()), text.data(), text.size()); }
  void Append(char c) { *Extend(1) = c; }
  char& back() { return m_data[m_size - 1]; }
  void pop_back() { --m_size; }

 private:
  void Reallocate(size_t capacity) {
    std::unique_ptr<char[]> bigger(new char[capacity]);
    if (m_size != 0) std::memcpy(bigger.get(), m_data.get(), m_size);
    m_data = std::move(bigger);
    m_capacity = capacity;
  }

  std::unique_ptr<char[]> m_data;
  size_t m_size = 0;
  size_t m_capacity = 0;
};

}  // namespace ZAVOWEBCORE
