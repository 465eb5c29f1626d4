/*
 * Collects or writes out bytes on the output side and hands back text on the input side, using
 * either memory or a C file handle. Both insertion operators end in the virtual Write, so a sink
 * supplies only that. The memory sink keeps pending chunks that logically follow its joined
 * string, and asking for the text merges the two. Read goes through a replaceable function pointer
 * to one of the virtual reading methods, which check AtEnd before touching their argument.
 */
#include "common/Stream.h"

#include <cstring>
#include <string>

#include "platform/ModulePath.h"

namespace Common {

namespace {

// The bytes of `text` from `position` to its end, zero bytes included.
string Rest(const string& text, size_t position) {
  // The test comes first because the unsigned subtraction would wrap for a position past the end.
  return position >= text.Length() ? string() : text.Substring(position, text.Length() - position);
}

}  // namespace

OutputStream& OutputStream::operator<<(const string& text) {
  Write(text.CStr(), text.Length());
  return *this;
}

OutputStream& OutputStream::operator<<(const char* text) {
  if (text != nullptr) Write(text, std::strlen(text));
  return *this;
}

OutputStreamToBuffer::OutputStreamToBuffer() : m_used(0) {}

OutputStreamToBuffer::~OutputStreamToBuffer() {
  // The list frees only its nodes; the character arrays they point to are released here.
  for (auto it = m_chunks.Begin(); it != m_chunks.End(); ++it) delete[] * it;
  m_chunks.Clear();
  m_buffer.Clear();
}

void OutputStreamToBuffer::Write(const void* data, size_t length) {
  const char* bytes = static_cast<const char*>(data);
  if (m_chunks.IsEmpty()) {
    m_chunks.PushBack(new char[kChunkSize]);
    m_used = 0;
  }
  while (length > 0) {
    // At least 1, since a chunk that fills up is followed at once by a new one, so every pass
    // makes progress.
    size_t room = kChunkSize - m_used;
    size_t count = length < room ? length : room;
    std::memcpy(*--m_chunks.End() + m_used, bytes, count);
    m_used += count;
    bytes += count;
    length -= count;
    // A full chunk is always followed by an empty one.
    if (m_used == kChunkSize) {
      m_chunks.PushBack(new char[kChunkSize]);
      m_used = 0;
    }
  }
}

void OutputStreamToBuffer::Sync() {
  if (m_chunks.IsEmpty()) return;
  // Taken before the loop, because Size counts the chunks that the loop removes.
  size_t total = Size();
  char* joined = new char[total];
  size_t at = m_buffer.Length();
  std::memcpy(joined, m_buffer.CStr(), at);
  while (!m_chunks.IsEmpty()) {
    char* chunk = *m_chunks.Begin();
    m_chunks.PopFront();
    // Only the last chunk is partly filled; the list is already empty when that one has been
    // popped.
    size_t count = m_chunks.IsEmpty() ? m_used : kChunkSize;
    std::memcpy(joined + at, chunk, count);
    at += count;
    delete[] chunk;
  }
  m_buffer.Assign(joined, total);
  // Size adds m_used to the joined length, so a leftover value would count those bytes twice.
  m_used = 0;
  delete[] joined;
}

const string& OutputStreamToBuffer::GetString() {
  Sync();
  return m_buffer;
}

size_t OutputStreamToBuffer::Size() const {
  size_t chunks = m_chunks.Size();
  // All chunks but the last are full. After 10000 bytes there are two chunks and m_used is 1808,
  // giving 8192 + 1808.
  size_t full = chunks >= 2 ? (chunks - 1) * kChunkSize : 0;
  return full + m_buffer.Length() + m_used;
}

bool OutputStreamToBuffer::IsEmpty() const { return Size() == 0; }

const char* OutputStreamToBuffer::CStr() {
  Sync();
  return m_buffer.CStr();
}

OutputStreamToFile::OutputStreamToFile(const string& fileName, bool append)
    : m_file(std::fopen(fileName.CStr(), append ? "ab" : "wb")) {}

OutputStreamToFile::OutputStreamToFile(bool append) : OutputStreamToFile(GetModulePath() + ".log", append) {}

OutputStreamToFile::~OutputStreamToFile() {
  if (m_file != nullptr) std::fclose(m_file);
}

void OutputStreamToFile::Write(const void* data, size_t length) {
  if (m_file == nullptr || length == 0) return;
  std::fwrite(data, length, 1, m_file);
  std::fflush(m_file);
}

string GetModulePath() {
  std::string path = Platform::ExecutablePath();
  return string(path.data(), path.size());
}

void InputStream::ReadCharReader(InputStream& stream, string& out) { stream.ReadChar(out); }

void InputStream::ReadLineReader(InputStream& stream, string& out) { stream.ReadLine(out); }

void InputStream::ReadAllReader(InputStream& stream, string& out) { stream.ReadAll(out); }

InputStream::InputStream() : m_reader(ReadAllReader) {}

void InputStream::SetReader(Reader reader) { m_reader = reader; }

void InputStream::Read(string& out) { m_reader(*this, out); }

InputStreamFromFile::InputStreamFromFile(const string& fileName)
    : m_file(std::fopen(fileName.CStr(), "rb")) {}

InputStreamFromFile::~InputStreamFromFile() {
  if (m_file != nullptr) std::fclose(m_file);
}

bool InputStreamFromFile::IsOpen() const { return m_file != nullptr; }

bool InputStreamFromFile::AtEnd() { return m_file == nullptr || std::feof(m_file) != 0; }

void InputStreamFromFile::ReadChar(string& out) {
  if (AtEnd()) return;
  int c = std::fgetc(m_file);
  if (c == EOF)
    out.Clear();
  else
    out = static_cast<char>(c);
}

void InputStreamFromFile::ReadLine(string& out) {
  if (AtEnd()) return;
  std::string line;
  // The int result keeps a 0xFF byte distinct from EOF.
  for (int c = std::fgetc(m_file); c != EOF && c != '\n'; c = std::fgetc(m_file)) {
    if (c != '\r') line.push_back(static_cast<char>(c));
  }
  out.Assign(line.data(), line.size());
}

void InputStreamFromFile::ReadAll(string& out) {
  if (AtEnd()) return;
  long start = std::ftell(m_file);
  // Stays -1 when the end cannot be found, which the end < start test below then catches.
  long end = -1;
  if (start >= 0 && std::fseek(m_file, 0, SEEK_END) == 0) end = std::ftell(m_file);
  if (start < 0 || std::fseek(m_file, start, SEEK_SET) != 0 || end < start) {
    out.Clear();
    return;
  }
  std::string bytes(static_cast<size_t>(end - start), '\0');
  size_t got = std::fread(bytes.data(), 1, bytes.size(), m_file);
  // Uses the count actually read, so a short read leaves no zero padding in the result.
  out.Assign(bytes.data(), got);
}

// Assigned in the body because m_buffer belongs to the DataBuffer base and cannot be named in this
// initialiser list.
InputStreamFromBuffer::InputStreamFromBuffer(const string& data) { m_buffer = data; }

bool InputStreamFromBuffer::IsOpen() const { return true; }

bool InputStreamFromBuffer::AtEnd() {
  Sync();
  return m_buffer.IsEmpty();
}

void InputStreamFromBuffer::ReadChar(string& out) {
  if (AtEnd()) return;
  out = m_buffer.CharAt(0);
  m_buffer = Rest(m_buffer, 1);
}

void InputStreamFromBuffer::ReadLine(string& out) {
  if (AtEnd()) return;
  size_t feed = m_buffer.Find('\n');
  if (feed == string::npos) {
    ReadAll(out);
    return;
  }
  // With "a\n\rb" the feed is at 1, out becomes "a", next moves from 2 to 3 and "b" remains.
  out = m_buffer.Substring(0, feed);
  size_t next = feed + 1;
  if (m_buffer.CharAt(next) == '\r' && next < m_buffer.Length()) ++next;
  m_buffer = Rest(m_buffer, next);
}

void InputStreamFromBuffer::ReadAll(string& out) {
  if (AtEnd()) return;
  out = m_buffer;
  m_buffer.Clear();
}

}  // namespace Common
