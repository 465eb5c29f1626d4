/*
 * Gives byte strings value semantics over two storages chosen by length alone: up to 31 bytes sit
 * in the object, longer texts in a counted block. Constructors fill fresh room, mostly through
 * MakeRoom. Edits build a complete new string in a local and hand it over through TakeFrom, or
 * write into the inline buffer when the result still fits there. Since m_length tells which union
 * member is live, old storage must be released before the length changes. Searches share two
 * scanners that take the comparison as a parameter; istring wraps a string and passes them the
 * case-blind one.
 */
#include "common/String.h"

#include <strings.h>

#include <cstddef>
#include <cstring>

#include "common/BlockPool.h"

namespace Common {

namespace {

const char kEmpty[] = "";

const char* OrEmpty(const char* text) { return text != nullptr ? text : kEmpty; }

// An explicit length is taken as it stands and may cover zero bytes; npos measures up to the first
// one.
size_t TextLength(const char* text, size_t length) {
  return length == string::npos ? std::strlen(OrEmpty(text)) : length;
}

// Changes only A to Z, so the result does not depend on the locale and bytes outside ASCII must
// match exactly.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool BytesEqual(const char* a, const char* b, size_t n) { return n == 0 || std::memcmp(a, b, n) == 0; }

bool BytesEqualNoCase(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) {
      return false;
    }
  }
  return true;
}

using Matcher = bool (*)(const char*, const char*, size_t);

// Tries each position from start to the last one where the pattern still fits. An empty pattern
// matches at start itself, which may equal the length.
size_t FindIn(const char* text, size_t length, const char* pattern, size_t n, size_t start, Matcher match) {
  // The length test comes first because length - n would wrap around for a pattern longer than the
  // text. With length 5 and n 2 the last usable start is 3, so a start of 4 answers npos.
  if (length < n || start > length - n) {
    return string::npos;
  }
  for (size_t p = start; p < length - n + 1; ++p) {
    if (match(text + p, pattern, n)) {
      return p;
    }
  }
  return string::npos;
}

// Walks down from start to 0. start limits where a match begins, not where it ends. An empty
// pattern matches at once at the adjusted start.
size_t ReverseFindIn(const char* text, size_t length, const char* pattern, size_t n, size_t start,
                     Matcher match) {
  if (n > length) {
    return string::npos;
  }
  // npos and starts past the end become the last byte's position. The empty text gets 0, as length
  // - 1 would wrap; only an empty pattern gets this far with it.
  if (start == string::npos || length == 0 || start > length - 1) {
    start = length == 0 ? 0 : length - 1;
  }
  // Pull the start back to where the pattern still fits. For "ab" in "abcab" the default start
  // becomes 4, 4 + 2 exceeds 5, and the search begins at 3, where it matches.
  if (start + n > length) {
    start = length - n;
  }
  // The unsigned counter starts one too high and is lowered inside the test, so position 0 is
  // tried too and the loop still ends.
  for (size_t p = start + 1; p-- > 0;) {
    if (match(text + p, pattern, n)) {
      return p;
    }
  }
  return string::npos;
}

}  // namespace

// ---- string: storage --------------------------------------------------------

string::string(char c) : m_length(0) {
  char* text = MakeRoom(1);
  text[0] = c;
}

// Reached from the inline constructor for a null text or one over 31 bytes. It overwrites the
// storage without releasing it, so it fits construction only.
void string::Make(const char* text, size_t length) {
  m_length = 0;
  const size_t n = TextLength(text, length);
  if (n != 0) {
    std::memcpy(MakeRoom(n), OrEmpty(text), n);
  } else {
    m_storage.inlineText[0] = '\0';
  }
}

// npos counts from text + start: "abcdef" with start 2 gives "cdef". The caller must keep start
// within the text.
string::string(const char* text, size_t start, size_t count) : m_length(0) {
  const char* from = text != nullptr ? text + start : kEmpty;
  const size_t n = TextLength(from, count);
  if (n != 0) {
    std::memcpy(MakeRoom(n), from, n);
  } else {
    m_storage.inlineText[0] = '\0';
  }
}

// The old storage is overwritten without a look, so a block still held here would be lost. Only
// the terminator is written; the caller fills the length bytes before it.
char* string::MakeRoom(size_t length) {
  // Set before IsInline is asked, because that test reads it: 31 stays in the 32-byte buffer, 32
  // takes a block.
  m_length = length;
  char* text = m_storage.inlineText;
  if (!IsInline()) {
    // One allocation: the count, then the text.
    void* memory = AllocateSmall(BlockBytes(length));
    m_storage.block = static_cast<Block*>(memory);
    m_storage.block->count = 1;
    text = m_storage.block->text;
  }
  text[length] = '\0';
  return text;
}

// Gives up this string's share and frees the block with the last one. Length and storage keep
// their old values, so a caller that goes on using the string must set both; a second Release
// would lower the count twice.
void string::Release() {
  if (!IsInline() && --m_storage.block->count == 0) {
    // A block's text never changes length: m_length gives its size.
    FreeSmall(m_storage.block, BlockBytes(m_length));
  }
}

// A block's count stays as it is, since one holder replaces another. other must be a different
// string, because this one's storage is released before other's is read.
void string::TakeFrom(string& other) {
  Release();
  m_length = other.m_length;
  if (other.IsInline()) {
    std::memcpy(m_storage.inlineText, other.m_storage.inlineText, m_length + 1);
  } else {
    m_storage.block = other.m_storage.block;
  }
  // Emptied so that other's destructor does not release the block now held here.
  other.m_length = 0;
  other.m_storage.inlineText[0] = '\0';
}

// When both strings already hold the same block nothing is done: a block's length is fixed, so the
// lengths agree too.
string& string::AssignCounted(const string& other) {
  if (this == &other) {
    return *this;
  }
  if (other.IsInline()) {
    Release();
    m_length = other.m_length;
    m_storage = other.m_storage;
  } else if (IsInline() || m_storage.block != other.m_storage.block) {
    // Hold on to the other's block first: it may be the last holder of ours.
    ++other.m_storage.block->count;
    Release();
    m_length = other.m_length;
    m_storage.block = other.m_storage.block;
  }
  return *this;
}

string& string::operator=(const char* text) { return Assign(text, npos); }

// No zero byte follows c in memory, so the length is passed explicitly and never as npos.
string& string::operator=(char c) { return Assign(&c, c == '\0' ? 0 : 1); }

string& string::Assign(const char* text, size_t length) {
  // Copy before letting go: the text may lie inside our own storage.
  string made(text, TextLength(text, length));
  TakeFrom(made);
  return *this;
}

// Only this string's share is dropped; copies holding the same block keep their text.
void string::Clear() {
  Release();
  m_length = 0;
  m_storage.inlineText[0] = '\0';
}

// The combined length picks the path: 20 + 11 bytes stay inline, while 20 + 12 need a block of 4 +
// 32 + 1 bytes. A long string gets a new block on every append, as other strings may share the old
// one.
string& string::Append(const string& other) {
  const size_t left = Length();
  const size_t right = other.Length();
  if (right == 0) {
    return *this;
  }
  if (left + right <= kInlineLength) {
    // Both texts are inline; appending a string to itself reads bytes
    // below those it writes.
    std::memcpy(m_storage.inlineText + left, other.m_storage.inlineText, right);
    m_length = left + right;
    m_storage.inlineText[m_length] = '\0';
    return *this;
  }
  string made;
  char* text = made.MakeRoom(left + right);
  std::memcpy(text, CStr(), left);
  std::memcpy(text + left, other.CStr(), right);
  // The old storage is let go only after both copies, so other may be this string itself.
  TakeFrom(made);
  return *this;
}

string& string::operator+=(const string& other) { return Append(other); }

string& string::operator+=(const char* text) {
  text = OrEmpty(text);
  const size_t left = Length();
  // Measured before any write: if text lies in this string's own buffer, the first byte added
  // overwrites the terminator it ends at.
  const size_t right = std::strlen(text);
  if (right == 0) {
    return *this;
  }
  if (left + right <= kInlineLength) {
    // Both texts fit here; the text may lie in this string's own buffer,
    // before the bytes written.
    std::memmove(m_storage.inlineText + left, text, right);
    m_length = left + right;
    m_storage.inlineText[m_length] = '\0';
    return *this;
  }
  string made;
  char* out = made.MakeRoom(left + right);
  std::memcpy(out, CStr(), left);
  std::memcpy(out + left, text, right);
  // text may point into the block released here, so it has to be copied before this call.
  TakeFrom(made);
  return *this;
}

// ---- string: access and comparison ------------------------------------------

char string::CharAt(size_t index) const { return index < Length() ? Text()[index] : '\0'; }

// Strings that differ only after a zero byte are equivalent in this order, though == tells them
// apart.
bool string::operator<(const string& other) const { return std::strcmp(Text(), other.Text()) < 0; }

bool string::operator<(const char* text) const { return std::strcmp(Text(), OrEmpty(text)) < 0; }

// ---- string: search ---------------------------------------------------------

size_t string::Find(char c, size_t start) const { return FindIn(Text(), Length(), &c, 1, start, BytesEqual); }

size_t string::Find(const char* pattern, size_t start) const {
  pattern = OrEmpty(pattern);
  return FindIn(Text(), Length(), pattern, std::strlen(pattern), start, BytesEqual);
}

size_t string::Find(const string& pattern, size_t start) const {
  return FindIn(Text(), Length(), pattern.Text(), pattern.Length(), start, BytesEqual);
}

size_t string::ReverseFind(char c, size_t start) const {
  return ReverseFindIn(Text(), Length(), &c, 1, start, BytesEqual);
}

size_t string::ReverseFind(const char* pattern, size_t start) const {
  pattern = OrEmpty(pattern);
  return ReverseFindIn(Text(), Length(), pattern, std::strlen(pattern), start, BytesEqual);
}

size_t string::ReverseFind(const string& pattern, size_t start) const {
  return ReverseFindIn(Text(), Length(), pattern.Text(), pattern.Length(), start, BytesEqual);
}

// ---- string: editing and copies ---------------------------------------------

string& string::Replace(size_t position, size_t count, const string& replacement) {
  const size_t length = Length();
  if (position > length) {
    position = length;
  }
  // Compared by subtraction, since position + count would wrap for a count of npos.
  if (count > length - position) {
    count = length - position;
  }
  const size_t r = replacement.Length();
  const size_t tail = length - position - count;
  const char* old = Text();
  string made;
  // Replacing 2 bytes at 1 of "abcde" with "X" gives position 1, r 1 and tail 2: room for 4 bytes,
  // filled with "a", "X" and "de".
  char* text = made.MakeRoom(position + r + tail);
  std::memcpy(text, old, position);
  std::memcpy(text + position, replacement.Text(), r);
  std::memcpy(text + position + r, old + position + count, tail);
  TakeFrom(made);
  return *this;
}

string& string::Replace(size_t position, size_t count, const char* replacement) {
  return Replace(position, count, string(replacement));
}

string string::Substring(size_t position, size_t count) const {
  const size_t length = Length();
  if (position > length) {
    position = length;
  }
  // Handled before the clipping below, which would turn npos into the whole remainder, zero bytes
  // included.
  if (count == npos) {
    return string(Text() + position);
  }
  if (count > length - position) {
    count = length - position;
  }
  return string(Text() + position, count);
}

bool string::IsBlank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

string string::TrimLeft() const {
  const size_t length = Length();
  const char* text = Text();
  size_t first = 0;
  while (first < length && IsBlank(text[first])) {
    ++first;
  }
  return string(text + first);
}

// end is one past the last byte kept; a text of blanks alone brings it to 0 and gives the empty
// string.
string string::TrimRight() const {
  size_t end = Length();
  const char* text = Text();
  while (end > 0 && IsBlank(text[end - 1])) {
    --end;
  }
  return string(text, end);
}

string string::Trim() const { return TrimLeft().TrimRight(); }

string string::ToUpper() const {
  const size_t length = Length();
  // Built from pointer and length because the copy constructor would share a long block, and the
  // writes below would then change the text of every holder.
  string result(Text(), length);
  char* text = result.IsInline() ? result.m_storage.inlineText : result.m_storage.block->text;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] >= 'a' && text[i] <= 'z') {
      text[i] = static_cast<char>(text[i] - 'a' + 'A');
    }
  }
  return result;
}

// The copy may share left's block; += puts a longer result into new storage, so left keeps its
// text. A null or empty right leaves just the copy.
string operator+(const string& left, const char* right) {
  string result(left);
  result += right;
  return result;
}

string operator+(const char* left, const string& right) {
  string result(left);
  result += right;
  return result;
}

string operator+(const string& left, const string& right) {
  string result(left);
  result += right;
  return result;
}

// ---- istring ----------------------------------------------------------------

istring::istring() = default;
istring::istring(char c) : m_text(c) {}
istring::istring(const char* text, size_t length) : m_text(text, length) {}
istring::istring(const char* text, size_t start, size_t count) : m_text(text, start, count) {}
istring::istring(const istring& other) = default;
// Passing CStr drops the known length and copies a long text instead of sharing its block. Wrap
// keeps both.
istring::istring(const string& other) : m_text(other.CStr()) {}

// Assigns to m_text directly, as constructing from the string would go through CStr.
istring istring::Wrap(const string& text) {
  istring result;
  result.m_text = text;
  return result;
}

istring::operator string() const { return m_text; }

istring& istring::operator=(const istring& other) {
  m_text = other.m_text;
  return *this;
}

istring& istring::operator=(const char* text) {
  m_text = text;
  return *this;
}

istring& istring::operator=(const string& other) {
  m_text.Assign(other.CStr());
  return *this;
}

istring& istring::operator=(char c) {
  m_text = c;
  return *this;
}

istring& istring::Assign(const char* text, size_t length) {
  m_text.Assign(text, length);
  return *this;
}

void istring::Clear() { m_text.Clear(); }

istring& istring::Append(const istring& other) {
  m_text.Append(other.m_text);
  return *this;
}

istring& istring::operator+=(const istring& other) {
  m_text.Append(other.m_text);
  return *this;
}

// All of other's bytes are added, even those after a zero byte, unlike construction and assignment
// from a string.
istring& istring::operator+=(const string& other) {
  m_text.Append(other);
  return *this;
}

istring& istring::operator+=(const char* text) {
  m_text += text;
  return *this;
}

size_t istring::Length() const { return m_text.Length(); }

bool istring::IsEmpty() const { return m_text.IsEmpty(); }

const char* istring::CStr() const { return m_text.CStr(); }

char istring::CharAt(size_t index) const { return m_text.CharAt(index); }

// Comparing with other.m_text selects the string overload; comparing with other would call this
// operator again.
bool istring::operator==(const istring& other) const { return *this == other.m_text; }

bool istring::operator==(const string& other) const {
  return Length() == other.Length() && strncasecmp(CStr(), other.CStr(), Length()) == 0;
}

bool istring::operator==(const char* text) const {
  text = OrEmpty(text);
  return std::strlen(text) == Length() && strncasecmp(CStr(), text, Length()) == 0;
}

bool istring::operator!=(const istring& other) const { return !(*this == other); }

bool istring::operator!=(const string& other) const { return !(*this == other); }

bool istring::operator!=(const char* text) const { return !(*this == text); }

// Texts that differ only in case are equivalent here, so a container ordered by this operator
// treats them as one key.
bool istring::operator<(const istring& other) const { return strcasecmp(CStr(), other.CStr()) < 0; }

bool istring::operator<(const string& other) const { return strcasecmp(CStr(), other.CStr()) < 0; }

bool istring::operator<(const char* text) const { return strcasecmp(CStr(), OrEmpty(text)) < 0; }

size_t istring::Find(char c, size_t start) const {
  return FindIn(CStr(), Length(), &c, 1, start, BytesEqualNoCase);
}

size_t istring::Find(const char* pattern, size_t start) const {
  pattern = OrEmpty(pattern);
  return FindIn(CStr(), Length(), pattern, std::strlen(pattern), start, BytesEqualNoCase);
}

size_t istring::Find(const string& pattern, size_t start) const {
  return FindIn(CStr(), Length(), pattern.CStr(), pattern.Length(), start, BytesEqualNoCase);
}

// m_text leads to the string overload, which holds the actual search; passing pattern itself would
// recurse.
size_t istring::Find(const istring& pattern, size_t start) const { return Find(pattern.m_text, start); }

size_t istring::ReverseFind(char c, size_t start) const {
  return ReverseFindIn(CStr(), Length(), &c, 1, start, BytesEqualNoCase);
}

size_t istring::ReverseFind(const char* pattern, size_t start) const {
  pattern = OrEmpty(pattern);
  return ReverseFindIn(CStr(), Length(), pattern, std::strlen(pattern), start, BytesEqualNoCase);
}

size_t istring::ReverseFind(const string& pattern, size_t start) const {
  return ReverseFindIn(CStr(), Length(), pattern.CStr(), pattern.Length(), start, BytesEqualNoCase);
}

size_t istring::ReverseFind(const istring& pattern, size_t start) const {
  return ReverseFind(pattern.m_text, start);
}

istring& istring::Replace(size_t position, size_t count, const char* replacement) {
  m_text.Replace(position, count, replacement);
  return *this;
}

istring& istring::Replace(size_t position, size_t count, const string& replacement) {
  m_text.Replace(position, count, replacement);
  return *this;
}

istring& istring::Replace(size_t position, size_t count, const istring& replacement) {
  m_text.Replace(position, count, replacement.m_text);
  return *this;
}

// Wrap lets the result keep zero bytes that a counted range covers.
istring istring::Substring(size_t position, size_t count) const {
  return Wrap(m_text.Substring(position, count));
}

bool istring::IsBlank(char c) { return string::IsBlank(c); }

istring istring::TrimLeft() const { return Wrap(m_text.TrimLeft()); }

istring istring::TrimRight() const { return Wrap(m_text.TrimRight()); }

istring istring::Trim() const { return Wrap(m_text.Trim()); }

istring istring::ToUpper() const { return Wrap(m_text.ToUpper()); }

istring operator+(const istring& left, const istring& right) {
  istring result(left);
  result += right;
  return result;
}

istring operator+(const istring& left, const string& right) {
  istring result(left);
  result += right;
  return result;
}

// left passes through the converting constructor and is cut at its first zero byte, while right is
// added at full length.
istring operator+(const string& left, const istring& right) {
  istring result(left);
  result += right;
  return result;
}

istring operator+(const istring& left, const char* right) {
  istring result(left);
  result += right;
  return result;
}

istring operator+(const char* left, const istring& right) {
  istring result(left);
  result += right;
  return result;
}

}  // namespace Common
