#pragma once
// Byte streams: output to memory or a file, input from a file or a string.
// A stream is used by one thread at a time. Failures are silent: an output
// file that did not open drops what is written, an input file that did not
// open is at its end at once.
//
// Stream objects live in the memory pool (GlobalStaticAllocator): `new`
// answers null only when the heap is out of memory.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "common/Allocator.h"
#include "common/List.h"
#include "common/String.h"

namespace Common {

class OutputStream : public GlobalStaticAllocator {
 public:
  virtual ~OutputStream() = default;
  // Writes `length` bytes of `data`.
  virtual void Write(const void* data, size_t length) = 0;
  // Writes the string's bytes over its full length, zero bytes included.
  OutputStream& operator<<(const string& text);
  // Writes the text up to its zero byte; null writes nothing.
  OutputStream& operator<<(const char* text);
};

// Holds data in a string; Sync brings pending data into it.
class DataBuffer {
 public:
  virtual ~DataBuffer() = default;
  virtual void Sync() {}

 protected:
  string m_buffer;
};

// Collects written bytes in memory. Writing never moves collected bytes: they
// go into 8192-byte chunks that are joined into one string only when the
// text is asked for.
class OutputStreamToBuffer : public DataBuffer, public OutputStream {
 public:
  static constexpr size_t kChunkSize = 8192;

  OutputStreamToBuffer();
  ~OutputStreamToBuffer() override;
  OutputStreamToBuffer(const OutputStreamToBuffer&) = delete;
  OutputStreamToBuffer& operator=(const OutputStreamToBuffer&) = delete;

  void Write(const void* data, size_t length) override;
  // Joins the chunks into the string.
  void Sync() override;
  // Everything written so far; valid until the next write or Sync.
  const string& GetString();
  size_t Size() const;
  bool IsEmpty() const;
  // The text of GetString (stops at the first zero byte for C callers).
  const char* CStr();

 private:
  list<char*> m_chunks;
  uint64_t m_used;  // bytes used in the last chunk
};

// Writes to a file, flushing after every write. Write errors are not reported.
class OutputStreamToFile : public OutputStream {
 public:
  // Opens the file to append ("ab") or anew ("wb").
  OutputStreamToFile(const string& fileName, bool append);
  // The log file beside the executable: GetModulePath() + ".log".
  explicit OutputStreamToFile(bool append);
  OutputStreamToFile(const char*) = delete;  // a name alone would pick the flag constructor
  ~OutputStreamToFile() override;
  OutputStreamToFile(const OutputStreamToFile&) = delete;
  OutputStreamToFile& operator=(const OutputStreamToFile&) = delete;

  void Write(const void* data, size_t length) override;

 private:
  FILE* m_file;  // null when the file did not open
};

// Full path of the process's executable (not of the engine library); empty
// when it cannot be found.
string GetModulePath();

class InputStream : public GlobalStaticAllocator {
 public:
  // Reads from the stream into the string through one of its reading operations.
  using Reader = void (*)(InputStream& stream, string& out);
  static void ReadCharReader(InputStream& stream, string& out);
  static void ReadLineReader(InputStream& stream, string& out);
  static void ReadAllReader(InputStream& stream, string& out);

  InputStream();
  virtual ~InputStream() = default;

  virtual bool IsOpen() const = 0;
  // The source is not open or is exhausted.
  virtual bool AtEnd() = 0;
  // Each reading operation leaves `out` as it was when the stream is at its end.
  virtual void ReadChar(string& out) = 0;
  // A line without its line feed.
  virtual void ReadLine(string& out) = 0;
  virtual void ReadAll(string& out) = 0;

  // The reader is ReadAllReader until replaced.
  void SetReader(Reader reader);
  void Read(string& out);

 private:
  Reader m_reader;
};

// Reads a file opened "rb". A read that reaches the end sets the end mark:
// AtEnd turns true only after such a read.
class InputStreamFromFile : public InputStream {
 public:
  explicit InputStreamFromFile(const string& fileName);
  ~InputStreamFromFile() override;
  InputStreamFromFile(const InputStreamFromFile&) = delete;
  InputStreamFromFile& operator=(const InputStreamFromFile&) = delete;

  bool IsOpen() const override;
  bool AtEnd() override;
  // The next character; a zero byte, or a read that meets the end, gives the
  // empty string.
  void ReadChar(string& out) override;
  // Characters up to the next line feed or the end; carriage returns are
  // dropped, the line feed is consumed.
  void ReadLine(string& out) override;
  // All bytes from the current position to the end.
  void ReadAll(string& out) override;

 private:
  FILE* m_file;  // null when the file did not open
};

// Reads from a string; the data not yet read is the buffer string.
class InputStreamFromBuffer : public DataBuffer, public InputStream {
 public:
  explicit InputStreamFromBuffer(const string& data);

  bool IsOpen() const override;
  bool AtEnd() override;
  // The first character; a zero byte gives the empty string.
  void ReadChar(string& out) override;
  // The text before the first line feed (all of it when there is none); the
  // line feed and one carriage return right after it are dropped.
  void ReadLine(string& out) override;
  void ReadAll(string& out) override;
};

}  // namespace Common
