#pragma once
// Zip archives in memory or on disk (minizip over zlib), whole-stream deflate
// and inflate, and Adler-32 checksums.
//
// Handles are minizip's own (zipFile, unzFile): null when opening failed; the
// caller closes every non-null handle with CloseZip or CloseUnzip. An archive
// and its in-memory file are used by one thread at a time.

#include <minizip/ioapi.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/List.h"
#include "common/SharedPtr.h"
#include "common/Stream.h"
#include "common/String.h"

namespace Common::Compression {

// A growable heap buffer that minizip reads and writes through its file
// functions instead of a disk file. Creating an archive on it (create mode)
// drops its earlier bytes; the bytes stay after the archive is closed and
// are freed by the destructor. Not copyable.
class _ZipInMemoryFile {
 public:
  _ZipInMemoryFile();
  virtual ~_ZipInMemoryFile();
  _ZipInMemoryFile(const _ZipInMemoryFile&) = delete;
  _ZipInMemoryFile& operator=(const _ZipInMemoryFile&) = delete;

  // The bytes of the file; nothing when it is empty. A written archive is
  // complete only after CloseZip.
  void WriteTo(std::ostream& out) const;
  void GetContents(std::string& out) const;
  // True from a successful open of an archive until it is closed. Add entries
  // only while true; close the archive before reading it only when still true.
  bool IsOpen() const;
  // The most bytes the file may hold: a write that would pass it fails (as
  // on a full disk), and so does the entry or archive being written.
  // Unlimited until set.
  void SetSizeLimit(uint64_t bytes);

  // The table minizip is given for this file, made on the first request and
  // owned by this object. Its functions behave like a disk file's, except:
  // seeking to a negative position fails and leaves the position unchanged;
  // seeking past the end succeeds, a read there fails, and a write there
  // zero-fills the gap; seeking from the end moves back by the offset.
  zlib_filefunc_def* GetFileFunctions();

 private:
  static voidpf ZCALLBACK Open(voidpf opaque, const char* name, int mode);
  static uLong ZCALLBACK Read(voidpf opaque, voidpf stream, void* target, uLong count);
  static uLong ZCALLBACK Write(voidpf opaque, voidpf stream, const void* source, uLong count);
  static long ZCALLBACK Tell(voidpf opaque, voidpf stream);
  static long ZCALLBACK Seek(voidpf opaque, voidpf stream, uLong offset, int origin);
  static int ZCALLBACK Close(voidpf opaque, voidpf stream);
  static int ZCALLBACK TestError(voidpf opaque, voidpf stream);

  bool Allocate();

  unsigned char* m_data;  // null until first opened for writing
  uint64_t m_capacity;
  uint64_t m_sizeLimit;
  int64_t m_position;  // -1 before the first open
  uint64_t m_size;
  bool m_open;
  zlib_filefunc_def* m_fileFunctions;
};

// Opens a new archive on the file (its earlier bytes are dropped).
zipFile CreateZipInMemory(_ZipInMemoryFile& file);
// Creates (or truncates) an archive file on disk.
zipFile CreateZipFile(const string& path);
// The local time an entry carries. Zip keeps it in two-second steps from
// 1980 to 2107; a time outside those years is stored as the nearest end.
struct ZipEntryTime {
  int year = 1980;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Adds one entry, deflated at zlib's default level, with no extra field or
// comment, dated with the time (no time: a zero date, which is no real
// date). Answers 0 on success, else minizip's error; 0 and nothing done for
// a null handle.
int AddFileToZip(zipFile zip, const string& name, const void* data, size_t length,
                 const ZipEntryTime* time = nullptr);
// An entry written in pieces: opened (as AddFileToZip adds one), written any
// number of times, then closed. Each answers 0 or minizip's error; after an
// error the entry is damaged and the archive is to be dropped, though the
// entry must still be closed.
int OpenZipEntry(zipFile zip, const string& name, const ZipEntryTime* time);
int WriteZipEntry(zipFile zip, const void* data, size_t length);
int CloseZipEntry(zipFile zip);
// Writes the central directory and closes the archive; nothing (0) for null.
// Answers 0, or minizip's error when the directory could not be written.
int CloseZip(zipFile zip);

unzFile OpenZipFile(const string& path);
// Opens the archive held in the file; null when it holds none.
unzFile OpenZipInMemory(_ZipInMemoryFile& file);
// Replaces names with the entries' names in archive order (names longer than
// 1023 bytes are cut). Answers the last minizip result: UNZ_END_OF_LIST_OF_FILE
// after a full walk, another code when the walk failed.
int ListZipFiles(unzFile unzip, list<string>& names);
// Entries are looked up by name without regard to case.
// Stores the entry's uncompressed size; false when there is no such entry.
bool GetZipFileSize(unzFile unzip, const string& name, uint64_t& size);
// Reads the entry's first bytes, up to length, into buffer. Answers the
// number of bytes read, or -1 when the handle is null, the entry is missing
// or its data is damaged (bad compressed data, or a checksum mismatch once
// the whole entry was read).
int64_t ReadZipFile(unzFile unzip, const string& name, void* buffer, size_t length);
void CloseUnzip(unzFile unzip);

// Compresses all remaining data of input into output as one zlib stream
// (RFC 1950). The input's reader is set to read everything. False on a zlib
// error or a null stream.
bool Deflate(const shared_ptr<InputStream>& input, const shared_ptr<OutputStream>& output);
// Decompresses one zlib stream of input into output. False when the data is
// not one complete stream or inflates to more than 8 MiB; nothing is written
// then.
bool Inflate(const shared_ptr<InputStream>& input, const shared_ptr<OutputStream>& output);

// Bytes kept deflated in memory, for large texts that are kept long and read
// seldom: written in pieces (deflated on the way at zlib's fastest level),
// finished, then read back any number of times by inflating them into a
// stream. Not copyable; one thread at a time.
class DeflatedBytes : public OutputStream {
 public:
  DeflatedBytes();
  ~DeflatedBytes() override;
  DeflatedBytes(DeflatedBytes&& other) noexcept;
  DeflatedBytes& operator=(DeflatedBytes&& other) noexcept;
  DeflatedBytes(const DeflatedBytes&) = delete;
  DeflatedBytes& operator=(const DeflatedBytes&) = delete;

  // Throws std::bad_alloc when zlib has no memory; writes after Finish are
  // dropped.
  void Write(const void* data, size_t length) override;
  // Ends the writing; nothing reads back before it.
  void Finish();
  // Write the inflated bytes; false (after writing what inflated) when the
  // writing was not finished or the bytes are damaged.
  bool WriteTo(OutputStream& out) const;
  bool WriteTo(std::ostream& out) const;
  // The bytes written, and what they take deflated.
  uint64_t Size() const { return m_size; }
  uint64_t DeflatedSize() const { return m_deflated; }
  // Drops the bytes; the object takes new writes.
  void Clear();

 private:
  static constexpr size_t kBlock = 65536;
  bool Produce(int flush);
  template <class Sink>
  bool Inflate(Sink&& sink) const;

  z_stream* m_stream;  // while writing; null before the first write and after Finish
  std::vector<std::unique_ptr<unsigned char[]>> m_blocks;
  uint64_t m_size;
  uint64_t m_deflated;
  bool m_finished;
};

// Adler-32 of the bytes, started from 1: zero bytes give 1.
uint32_t Checksum(const void* bytes, size_t length);
// The Adler-32 of bytes that follow those whose Adler-32 is checksum:
// ContinueChecksum(Checksum(a), b) is the checksum of a followed by b.
uint32_t ContinueChecksum(uint32_t checksum, const void* bytes, size_t length);
// Adler-32 of the whole file; 0 when it does not open.
uint32_t FileChecksum(const string& path);

}  // namespace Common::Compression
