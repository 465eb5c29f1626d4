#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Common {

// Byte string with value semantics. Texts of up to kInlineLength bytes live
// in the object itself (no allocation, copies copy them); longer texts live in
// one counted block shared between copies, so copying and assigning take
// constant time. Every operation that changes a string first gives it storage
// of its own, so other holders keep the old text. The reference count is a
// plain integer: a string and all strings sharing its storage are used by one
// thread at a time (or under their owner's lock).
//
// Positions, lengths and counts are unsigned 64-bit; npos (-1) passed as a
// length or count means "up to the zero byte", and a search answers npos when
// nothing was found.
//
// The text may contain zero bytes when built with an explicit length. The
// length is then authoritative for equality with another string, the searches,
// Append, Replace and Substring with a count; operations that take or copy a
// NUL-terminated text stop at the first zero byte.
//
// A null text pointer is taken as the empty text.
class string {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);
  // The longest text held without an allocation.
  static constexpr size_t kInlineLength = 31;

  string() : m_length(0) { m_storage.inlineText[0] = '\0'; }
  // One-character string; its length is 1 even for the zero byte.
  string(char c);
  // Copies length bytes of text (npos: up to its zero byte). Inline for a
  // text that fits the object, so that a literal's length is known when
  // compiling.
  string(const char* text, size_t length = npos) {
    if (text != nullptr) {
      if (length == npos) {
        const size_t n = std::strlen(text);
        if (n <= kInlineLength) {
          m_length = n;
          std::memcpy(m_storage.inlineText, text, n + 1);
          return;
        }
      } else if (length <= kInlineLength) {
        m_length = length;
        std::memcpy(m_storage.inlineText, text, length);
        m_storage.inlineText[length] = '\0';
        return;
      }
    }
    Make(text, length);
  }
  // Copies count bytes starting at text + start (npos: up to the zero byte).
  string(const char* text, size_t start, size_t count);
  string(const string& other) : m_length(other.m_length) {
    if (other.IsInline()) {
      // The whole fixed buffer: a few moves, where copying just the text
      // is a call.
      m_storage = other.m_storage;
    } else {
      m_storage.block = other.m_storage.block;
      ++m_storage.block->count;
    }
  }
  ~string() {
    if (!IsInline()) Release();
  }

  string& operator=(const string& other) {
    // Two texts in their objects: the whole buffer, as the copy does.
    if (IsInline() && other.IsInline()) {
      m_storage = other.m_storage;
      m_length = other.m_length;
      return *this;
    }
    return AssignCounted(other);
  }
  string& operator=(const char* text);
  // The character taken as a NUL-terminated text: the zero byte gives the
  // empty string (unlike the constructor).
  string& operator=(char c);

  // Copies length bytes of text (npos: up to its zero byte). The bytes may
  // lie inside this string's own text.
  string& Assign(const char* text, size_t length = npos);
  void Clear();
  // Appends the other string's bytes (its full length); appending a string
  // to itself doubles it.
  string& Append(const string& other);
  string& operator+=(const string& other);
  string& operator+=(const char* text);

  size_t Length() const { return m_length; }
  bool IsEmpty() const { return m_length == 0; }
  // The text with its terminating zero byte; valid while this string holds
  // the same storage (until it is changed, assigned or destroyed).
  const char* CStr() const { return Text(); }
  // Character at index, read only. The index equal to the length gives the
  // terminating zero byte; an index beyond it also gives the zero byte.
  char CharAt(size_t index) const;

  // Same length and same bytes over that length (zero bytes included).
  bool operator==(const string& other) const {
    return m_length == other.m_length && (m_length == 0 || std::memcmp(Text(), other.Text(), m_length) == 0);
  }
  // Same length as the NUL-terminated text and the same bytes.
  bool operator==(const char* text) const {
    if (text == nullptr) return m_length == 0;
    return std::strlen(text) == m_length && std::memcmp(Text(), text, m_length) == 0;
  }
  bool operator!=(const string& other) const { return !(*this == other); }
  bool operator!=(const char* text) const { return !(*this == text); }
  // Byte-wise order of the NUL-terminated texts (strcmp); the key order of
  // Common::map.
  bool operator<(const string& other) const;
  bool operator<(const char* text) const;

  // Smallest position at or after start where the pattern occurs, or npos.
  size_t Find(char c, size_t start = 0) const;
  size_t Find(const char* pattern, size_t start = 0) const;
  size_t Find(const string& pattern, size_t start = 0) const;
  // Largest position at or before start where the pattern occurs, or npos.
  size_t ReverseFind(char c, size_t start = npos) const;
  size_t ReverseFind(const char* pattern, size_t start = npos) const;
  size_t ReverseFind(const string& pattern, size_t start = npos) const;

  // Replaces count bytes at position with the replacement; a range reaching
  // past the end is cut at the end. Zero bytes survive. Returns *this.
  string& Replace(size_t position, size_t count, const string& replacement);
  string& Replace(size_t position, size_t count, const char* replacement);
  // count bytes from position (npos: up to the next zero byte); a range
  // reaching past the end is cut at the end.
  string Substring(size_t position, size_t count = npos) const;

  // True for tab, line feed, carriage return and space only.
  static bool IsBlank(char c);
  string TrimLeft() const;
  string TrimRight() const;
  string Trim() const;
  // Every byte a to z made upper case; other bytes unchanged.
  string ToUpper() const;

  // Hexadecimal texts (defined with the number conversions in Convert.cpp).
  // ParseHex32 answers the result code of Common::ParseHex32.
  int32_t ParseHex32(uint32_t& value) const;
  unsigned char HexPairToByte() const;
  string HexToText() const;
  void HexToBytes(unsigned char* buffer, size_t count) const;

  // Every occurrence of the pattern replaced, searching on after each
  // replacement (defined with the text utilities in TextUtil.cpp).
  string& ReplaceAll(const string& pattern, const string& replacement);

 private:
  // A long text and the number of strings holding it.
  struct Block {
    int32_t count;
    char text[1];  // length + 1 bytes, the last one zero
  };
  // The text in the object (length <= kInlineLength) or its block.
  union Storage {
    char inlineText[kInlineLength + 1];
    Block* block;
  };

  static size_t BlockBytes(size_t length) { return offsetof(Block, text) + length + 1; }
  bool IsInline() const { return m_length <= kInlineLength; }
  const char* Text() const { return IsInline() ? m_storage.inlineText : m_storage.block->text; }
  // On a string that holds nothing (just constructed empty or released):
  // room for length bytes and the zero byte, written; answers the text.
  char* MakeRoom(size_t length);
  void Release();
  // The general case of the text constructor.
  void Make(const char* text, size_t length);
  // Assignment where either side holds a block.
  string& AssignCounted(const string& other);
  // Takes over the other's storage; the other is left empty.
  void TakeFrom(string& other);

  Storage m_storage;
  size_t m_length;
};

string operator+(const string& left, const char* right);
string operator+(const char* left, const string& right);
string operator+(const string& left, const string& right);

// The same string with case-insensitive comparison and search (ASCII letters).
// Shares storage like Common::string; converting to Common::string shares too.
class istring {
 public:
  static constexpr size_t npos = string::npos;

  istring();
  istring(char c);
  istring(const char* text, size_t length = npos);
  istring(const char* text, size_t start, size_t count);
  istring(const istring& other);
  // Copies the string's text up to its first zero byte.
  istring(const string& other);

  // Shares the storage.
  operator string() const;

  istring& operator=(const istring& other);
  istring& operator=(const char* text);
  // Taken as its NUL-terminated text.
  istring& operator=(const string& other);
  istring& operator=(char c);

  istring& Assign(const char* text, size_t length = npos);
  void Clear();
  istring& Append(const istring& other);
  istring& operator+=(const istring& other);
  istring& operator+=(const string& other);
  istring& operator+=(const char* text);

  size_t Length() const;
  bool IsEmpty() const;
  const char* CStr() const;
  char CharAt(size_t index) const;

  // Equal lengths and the same bytes ignoring case.
  bool operator==(const istring& other) const;
  bool operator==(const string& other) const;
  bool operator==(const char* text) const;
  bool operator!=(const istring& other) const;
  bool operator!=(const string& other) const;
  bool operator!=(const char* text) const;
  // Case-insensitive order of the NUL-terminated texts.
  bool operator<(const istring& other) const;
  bool operator<(const string& other) const;
  bool operator<(const char* text) const;

  size_t Find(char c, size_t start = 0) const;
  size_t Find(const char* pattern, size_t start = 0) const;
  size_t Find(const string& pattern, size_t start = 0) const;
  size_t Find(const istring& pattern, size_t start = 0) const;
  size_t ReverseFind(char c, size_t start = npos) const;
  size_t ReverseFind(const char* pattern, size_t start = npos) const;
  size_t ReverseFind(const string& pattern, size_t start = npos) const;
  size_t ReverseFind(const istring& pattern, size_t start = npos) const;

  istring& Replace(size_t position, size_t count, const char* replacement);
  istring& Replace(size_t position, size_t count, const string& replacement);
  istring& Replace(size_t position, size_t count, const istring& replacement);
  istring Substring(size_t position, size_t count = npos) const;

  static bool IsBlank(char c);
  istring TrimLeft() const;
  istring TrimRight() const;
  istring Trim() const;
  istring ToUpper() const;

 private:
  static istring Wrap(const string& text);

  string m_text;
};

istring operator+(const istring& left, const istring& right);
istring operator+(const istring& left, const string& right);
istring operator+(const string& left, const istring& right);
istring operator+(const istring& left, const char* right);
istring operator+(const char* left, const istring& right);

}  // namespace Common
