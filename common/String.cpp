#include "common/String.h"

#include <strings.h>

#include <cstring>

namespace Common {

namespace {

const char kEmpty[] = "";

const char* OrEmpty(const char* text) { return text != nullptr ? text : kEmpty; }

size_t TextLength(const char* text, size_t length) {
  return length == string::npos ? std::strlen(OrEmpty(text)) : length;
}

char* NewText(const char* bytes, size_t length) {
  char* text = new char[length + 1];
  if (length != 0) {
    std::memcpy(text, bytes, length);
  }
  text[length] = '\0';
  return text;
}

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

size_t FindIn(const char* text, size_t length, const char* pattern, size_t n, size_t start, Matcher match) {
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

size_t ReverseFindIn(const char* text, size_t length, const char* pattern, size_t n, size_t start,
                     Matcher match) {
  if (n > length) {
    return string::npos;
  }
  if (start == string::npos || length == 0 || start > length - 1) {
    start = length == 0 ? 0 : length - 1;
  }
  if (start + n > length) {
    start = length - n;
  }
  for (size_t p = start + 1; p-- > 0;) {
    if (match(text + p, pattern, n)) {
      return p;
    }
  }
  return string::npos;
}

}  // namespace

// ---- string: storage --------------------------------------------------------

string::string() : m_length(new uint64_t(1)), m_count(new int32_t(1)), m_text(NewText(kEmpty, 0)) {}

string::string(char c) : m_length(new uint64_t(2)), m_count(new int32_t(1)), m_text(NewText(&c, 1)) {}

string::string(const char* text, size_t length)
    : m_length(nullptr), m_count(new int32_t(1)), m_text(nullptr) {
  const size_t n = TextLength(text, length);
  m_text = NewText(OrEmpty(text), n);
  m_length = new uint64_t(n + 1);
}

string::string(const char* text, size_t start, size_t count)
    : m_length(nullptr), m_count(new int32_t(1)), m_text(nullptr) {
  const char* from = text != nullptr ? text + start : kEmpty;
  const size_t n = TextLength(from, count);
  m_text = NewText(from, n);
  m_length = new uint64_t(n + 1);
}

string::string(const string& other) : m_length(other.m_length), m_count(other.m_count), m_text(other.m_text) {
  ++*m_count;
}

string::~string() { Release(); }

void string::Release() {
  if (--*m_count == 0) {
    delete m_length;
    delete m_count;
    delete[] m_text;
  }
}

// Drops this string's claim on its text; the caller installs new cells with
// Adopt right after.
void string::Detach() {
  if (--*m_count > 0) {
    m_count = new int32_t(1);
  } else {
    delete m_length;
    delete[] m_text;
    *m_count = 1;
  }
  m_length = nullptr;
  m_text = nullptr;
}

void string::Adopt(char* text, size_t length) {
  uint64_t* lengthCell = new uint64_t(length + 1);
  Detach();
  m_text = text;
  m_length = lengthCell;
}

string& string::operator=(const string& other) {
  if (m_count != other.m_count) {
    ++*other.m_count;
    Release();
    m_length = other.m_length;
    m_count = other.m_count;
    m_text = other.m_text;
  }
  return *this;
}

string& string::operator=(const char* text) { return Assign(text, npos); }

string& string::operator=(char c) { return Assign(&c, c == '\0' ? 0 : 1); }

string& string::Assign(const char* text, size_t length) {
  // Copy before letting go: the text may lie inside our own cells.
  const size_t n = TextLength(text, length);
  Adopt(NewText(OrEmpty(text), n), n);
  return *this;
}

void string::Clear() { Assign(kEmpty, 0); }

string& string::Append(const string& other) {
  const size_t left = Length();
  const size_t right = other.Length();
  char* text = new char[left + right + 1];
  std::memcpy(text, m_text, left);
  std::memcpy(text + left, other.m_text, right);
  text[left + right] = '\0';
  Adopt(text, left + right);
  return *this;
}

string& string::operator+=(const string& other) { return Append(other); }

string& string::operator+=(const char* text) { return Append(string(text)); }

// ---- string: access and comparison ------------------------------------------

size_t string::Length() const { return static_cast<size_t>(*m_length - 1); }

bool string::IsEmpty() const { return Length() == 0; }

const char* string::CStr() const { return m_text; }

char string::CharAt(size_t index) const { return index < Length() ? m_text[index] : '\0'; }

bool string::operator==(const string& other) const {
  return Length() == other.Length() && BytesEqual(m_text, other.m_text, Length());
}

bool string::operator==(const char* text) const {
  text = OrEmpty(text);
  return std::strlen(text) == Length() && std::strncmp(m_text, text, Length()) == 0;
}

bool string::operator!=(const string& other) const { return !(*this == other); }

bool string::operator!=(const char* text) const { return !(*this == text); }

bool string::operator<(const string& other) const { return std::strcmp(m_text, other.m_text) < 0; }

bool string::operator<(const char* text) const { return std::strcmp(m_text, OrEmpty(text)) < 0; }

// ---- string: search ---------------------------------------------------------

size_t string::Find(char c, size_t start) const { return FindIn(m_text, Length(), &c, 1, start, BytesEqual); }

size_t string::Find(const char* pattern, size_t start) const {
  pattern = OrEmpty(pattern);
  return FindIn(m_text, Length(), pattern, std::strlen(pattern), start, BytesEqual);
}

size_t string::Find(const string& pattern, size_t start) const {
  return FindIn(m_text, Length(), pattern.m_text, pattern.Length(), start, BytesEqual);
}

size_t string::ReverseFind(char c, size_t start) const {
  return ReverseFindIn(m_text, Length(), &c, 1, start, BytesEqual);
}

size_t string::ReverseFind(const char* pattern, size_t start) const {
  pattern = OrEmpty(pattern);
  return ReverseFindIn(m_text, Length(), pattern, std::strlen(pattern), start, BytesEqual);
}

size_t string::ReverseFind(const string& pattern, size_t start) const {
  return ReverseFindIn(m_text, Length(), pattern.m_text, pattern.Length(), start, BytesEqual);
}

// ---- string: editing and copies ---------------------------------------------

string& string::Replace(size_t position, size_t count, const string& replacement) {
  const size_t length = Length();
  if (position > length) {
    position = length;
  }
  if (count > length - position) {
    count = length - position;
  }
  const size_t r = replacement.Length();
  const size_t tail = length - position - count;
  const size_t total = position + r + tail;
  char* text = new char[total + 1];
  std::memcpy(text, m_text, position);
  std::memcpy(text + position, replacement.m_text, r);
  std::memcpy(text + position + r, m_text + position + count, tail);
  text[total] = '\0';
  Adopt(text, total);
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
  if (count == npos) {
    return string(m_text + position);
  }
  if (count > length - position) {
    count = length - position;
  }
  return string(m_text + position, count);
}

bool string::IsBlank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

string string::TrimLeft() const {
  const size_t length = Length();
  size_t first = 0;
  while (first < length && IsBlank(m_text[first])) {
    ++first;
  }
  return string(m_text + first);
}

string string::TrimRight() const {
  size_t end = Length();
  while (end > 0 && IsBlank(m_text[end - 1])) {
    --end;
  }
  return string(m_text, end);
}

string string::Trim() const { return TrimLeft().TrimRight(); }

string string::ToUpper() const {
  const size_t length = Length();
  char* text = NewText(m_text, length);
  for (size_t i = 0; i < length; ++i) {
    if (text[i] >= 'a' && text[i] <= 'z') {
      text[i] = static_cast<char>(text[i] - 'a' + 'A');
    }
  }
  string result;
  result.Adopt(text, length);
  return result;
}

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
istring::istring(const string& other) : m_text(other.CStr()) {}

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
