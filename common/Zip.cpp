/*
 * Gives minizip a heap buffer to use as a file, wraps its archive calls, and deflates streams and
 * long-kept bytes with zlib. CreateZipInMemory and OpenZipInMemory hand minizip a table of static
 * callbacks, which find their _ZipInMemoryFile through the opaque pointer. An archive is written
 * in a fixed order: create, then open, write and close each entry, then CloseZip; AddFileToZip
 * does the entry part in one call. DeflatedBytes keeps one deflate stream running across Write
 * calls, and Finish must end it before WriteTo can inflate the blocks again.
 */
#include "common/Zip.h"

#include <zlib.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace Common::Compression {

namespace {

// The growth step of the in-memory file. Inside DeflatedBytes members the name means that class's
// own kBlock of 65536 instead.
constexpr uint64_t kBlock = 4096;
constexpr size_t kDeflateBufferSize = 65536;
constexpr size_t kInflateBufferSize = 0x800000;

_ZipInMemoryFile* FileOf(voidpf opaque) { return static_cast<_ZipInMemoryFile*>(opaque); }

// zlib counts input in 32-bit pieces; refills the stream from the rest.
void Feed(z_stream& stream, const unsigned char*& next, size_t& remaining) {
  // Refills only once zlib has used up its piece, as replacing next_in earlier would lose unread
  // input. With a 64-bit size_t, 5 GiB is fed as 4294967295 bytes and then 1073741825.
  if (stream.avail_in == 0 && remaining != 0) {
    const uInt piece = remaining > UINT_MAX ? UINT_MAX : static_cast<uInt>(remaining);
    stream.next_in = const_cast<Bytef*>(next);
    stream.avail_in = piece;
    next += piece;
    remaining -= piece;
  }
}

}  // namespace

_ZipInMemoryFile::_ZipInMemoryFile()
    : m_data(nullptr),
      m_capacity(0),
      m_sizeLimit(std::numeric_limits<uint64_t>::max()),
      m_position(-1),
      m_size(0),
      m_open(false),
      m_fileFunctions(nullptr) {}

_ZipInMemoryFile::~_ZipInMemoryFile() {
  std::free(m_data);
  m_data = nullptr;
  m_capacity = 0;
  m_position = -1;
  m_size = 0;
  delete m_fileFunctions;
}

void _ZipInMemoryFile::WriteTo(std::ostream& out) const {
  // m_data may still be null while the size is 0, so the buffer is touched only when it holds
  // bytes.
  if (m_size > 0) out.write(reinterpret_cast<const char*>(m_data), static_cast<std::streamsize>(m_size));
}

void _ZipInMemoryFile::GetContents(std::string& out) const {
  if (m_size > 0) {
    out.assign(reinterpret_cast<const char*>(m_data), m_size);
  } else {
    out.clear();
  }
}

bool _ZipInMemoryFile::IsOpen() const { return m_open; }

// Compared only when Write runs, so a limit below the present size drops nothing already held.
void _ZipInMemoryFile::SetSizeLimit(uint64_t bytes) { m_sizeLimit = bytes; }

zlib_filefunc_def* _ZipInMemoryFile::GetFileFunctions() {
  if (m_fileFunctions == nullptr) {
    // The table carries this object's address, so the object must outlive every archive handle
    // opened through it.
    m_fileFunctions = new zlib_filefunc_def{Open, Read, Write, Tell, Seek, Close, TestError, this};
  }
  return m_fileFunctions;
}

bool _ZipInMemoryFile::Allocate() {
  // The old buffer goes first; if malloc then fails, the file is left empty with a null m_data,
  // which makes Open report failure.
  std::free(m_data);
  m_data = static_cast<unsigned char*>(std::malloc(kBlock));
  m_capacity = m_data != nullptr ? kBlock : 0;
  m_position = 0;
  m_size = 0;
  return m_data != nullptr;
}

voidpf ZCALLBACK _ZipInMemoryFile::Open(voidpf opaque, const char*, int mode) {
  _ZipInMemoryFile* file = FileOf(opaque);
  if (file == nullptr) return nullptr;
  if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) {
    // Opening for change keeps the bytes and the position. Only Allocate moves the position to 0,
    // so a later reader has to seek before it reads.
    if ((mode & ZLIB_FILEFUNC_MODE_EXISTING) != 0) {
      if (file->m_data == nullptr) file->Allocate();
    } else if ((mode & ZLIB_FILEFUNC_MODE_CREATE) != 0) {
      file->Allocate();
    }
  }
  // A read-only open of a file that was never written fails, and leaves the
  // file not open.
  file->m_open = file->m_data != nullptr;
  // The callbacks only test this pointer against null. Write may move the buffer and leave the
  // pointer stale, so the data must be reached through opaque, never through the stream argument.
  return file->m_data;
}

uLong ZCALLBACK _ZipInMemoryFile::Read(voidpf opaque, voidpf stream, void* target, uLong count) {
  _ZipInMemoryFile* file = FileOf(opaque);
  if (file == nullptr || stream == nullptr || file->m_position < 0) return 0;
  const uint64_t position = static_cast<uint64_t>(file->m_position);
  // All or nothing: with 100 bytes held, reading 20 at position 90 fails since 90 > 100 - 20, and
  // no partial count is given. Testing count first keeps the subtraction from wrapping.
  if (count > file->m_size || position > file->m_size - count) return 0;
  if (count != 0) std::memcpy(target, file->m_data + position, count);
  file->m_position += static_cast<int64_t>(count);
  return count;
}

uLong ZCALLBACK _ZipInMemoryFile::Write(voidpf opaque, voidpf stream, const void* source, uLong count) {
  _ZipInMemoryFile* file = FileOf(opaque);
  if (file == nullptr || stream == nullptr || file->m_position < 0) return 0;
  const uint64_t position = static_cast<uint64_t>(file->m_position);
  // Tested before the sum, so that end cannot wrap and still fits the signed position stored
  // below.
  if (count > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) - position) return 0;
  const uint64_t end = position + count;
  // Refused before anything changes, so a write over the limit leaves bytes, size and position as
  // they were.
  if (end > file->m_sizeLimit) return 0;
  if (file->m_capacity < end) {
    // Grown by half again at least, so that an archive written in pieces is
    // not copied once per piece; realloc can move large blocks without a
    // copy.
    uint64_t capacity = (end + kBlock - 1) / kBlock * kBlock;
    // With 40960 bytes held and end at 41000, rounding gives 45056, a growth of 4096. That is less
    // than half of 40960, so the capacity becomes 40960 + 20480 = 61440.
    const uint64_t half = file->m_capacity / 2;
    if (capacity - file->m_capacity < half) capacity = file->m_capacity + half;
    // Kept in a separate pointer: when realloc fails, the old block is still valid and m_data must
    // go on owning it.
    auto* grown = static_cast<unsigned char*>(std::realloc(file->m_data, capacity));
    if (grown == nullptr) return 0;
    file->m_data = grown;
    file->m_capacity = capacity;
  }
  // A write behind the end must not expose whatever the buffer held there.
  if (position > file->m_size) std::memset(file->m_data + file->m_size, 0, position - file->m_size);
  // Must follow the zero fill, which needs the old size. A write that ends inside the file, such
  // as a header rewritten in place, leaves the size alone.
  if (end > file->m_size) file->m_size = end;
  if (count != 0) std::memcpy(file->m_data + position, source, count);
  file->m_position = static_cast<int64_t>(end);
  return count;
}

long ZCALLBACK _ZipInMemoryFile::Tell(voidpf opaque, voidpf stream) {
  _ZipInMemoryFile* file = FileOf(opaque);
  if (file == nullptr || stream == nullptr) return -1;
  return static_cast<long>(file->m_position);
}

long ZCALLBACK _ZipInMemoryFile::Seek(voidpf opaque, voidpf stream, uLong offset, int origin) {
  _ZipInMemoryFile* file = FileOf(opaque);
  if (file == nullptr || stream == nullptr) return -1;
  // Offsets arrive unsigned; a value of 2^63 or more stands for a negative one.
  const int64_t signedOffset = static_cast<int64_t>(offset);
  int64_t position;
  bool overflow;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
      position = signedOffset;
      overflow = false;
      break;
    case ZLIB_FILEFUNC_SEEK_CUR:
      overflow = __builtin_add_overflow(file->m_position, signedOffset, &position);
      break;
    case ZLIB_FILEFUNC_SEEK_END:
      // With 100 bytes held, an offset of 30 gives position 70, where fseek would give 130.
      overflow = __builtin_sub_overflow(static_cast<int64_t>(file->m_size), signedOffset, &position);
      break;
    default:
      return -1;
  }
  // The result is checked before it is stored, so a refused seek leaves Read and Write working at
  // the old position.
  if (overflow || position < 0) return -1;
  file->m_position = position;
  return 0;
}

int ZCALLBACK _ZipInMemoryFile::Close(voidpf opaque, voidpf) {
  _ZipInMemoryFile* file = FileOf(opaque);
  if (file == nullptr) return -1;
  // The buffer stays as it is, which is what lets OpenZipInMemory read the archive just written.
  file->m_open = false;
  return 0;
}

// No error is remembered between calls; a failed Read or Write shows only in the count it
// returned.
int ZCALLBACK _ZipInMemoryFile::TestError(voidpf opaque, voidpf) { return opaque == nullptr ? -1 : 0; }

zipFile CreateZipInMemory(_ZipInMemoryFile& file) {
  return zipOpen2("", APPEND_STATUS_CREATE, nullptr, file.GetFileFunctions());
}

zipFile CreateZipFile(const string& path) { return zipOpen(path.CStr(), APPEND_STATUS_CREATE); }

int AddFileToZip(zipFile zip, const string& name, const void* data, size_t length, const ZipEntryTime* time) {
  if (zip == nullptr) return 0;
  const int opened = OpenZipEntry(zip, name, time);
  // No entry was opened, so there is none to close.
  if (opened != ZIP_OK) return opened;
  const int written = WriteZipEntry(zip, data, length);
  // The entry is closed either way; a failed write must not read as success.
  const int closed = CloseZipEntry(zip);
  return written != ZIP_OK ? written : closed;
}

int OpenZipEntry(zipFile zip, const string& name, const ZipEntryTime* time) {
  if (zip == nullptr) return 0;
  zip_fileinfo info{};
  if (time != nullptr) {
    ZipEntryTime t = *time;
    // The whole date is replaced, not just the year: June 1975 becomes the first moment of 1980.
    // Zip stores the year in seven bits counted from 1980, so 1980 + 127 = 2107 is the last, and
    // 58 is the last even second.
    if (t.year < 1980) t = ZipEntryTime{1980, 1, 1, 0, 0, 0};
    if (t.year > 2107) t = ZipEntryTime{2107, 12, 31, 23, 59, 58};
    // As in struct tm, the month counts from 0; minizip takes the full year.
    info.tmz_date.tm_year = static_cast<uInt>(t.year);
    info.tmz_date.tm_mon = static_cast<uInt>(t.month - 1);
    info.tmz_date.tm_mday = static_cast<uInt>(t.day);
    info.tmz_date.tm_hour = static_cast<uInt>(t.hour);
    info.tmz_date.tm_min = static_cast<uInt>(t.minute);
    info.tmz_date.tm_sec = static_cast<uInt>(t.second);
  }
  return zipOpenNewFileInZip(zip, name.CStr(), time != nullptr ? &info : nullptr, nullptr, 0, nullptr, 0,
                             nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION);
}

int WriteZipEntry(zipFile zip, const void* data, size_t length) {
  if (zip == nullptr) return 0;
  int result = ZIP_OK;
  const char* next = static_cast<const char*>(data);
  // minizip takes an unsigned count, so longer data goes in pieces, and the first failing piece
  // ends the loop with its error. A length of 0 never touches data and answers ZIP_OK.
  while (length != 0 && result == ZIP_OK) {
    const unsigned piece = length > UINT_MAX ? UINT_MAX : static_cast<unsigned>(length);
    result = zipWriteInFileInZip(zip, next, piece);
    next += piece;
    length -= piece;
  }
  return result;
}

int CloseZipEntry(zipFile zip) { return zip != nullptr ? zipCloseFileInZip(zip) : 0; }

int CloseZip(zipFile zip) { return zip != nullptr ? zipClose(zip, nullptr) : 0; }

unzFile OpenZipFile(const string& path) { return unzOpen(path.CStr()); }

// The path can be null because the Open callback ignores its name argument.
unzFile OpenZipInMemory(_ZipInMemoryFile& file) { return unzOpen2(nullptr, file.GetFileFunctions()); }

int ListZipFiles(unzFile unzip, list<string>& names) {
  // Cleared before the walk starts, so after a failure the list holds just the names reached until
  // then.
  names.Clear();
  int result = unzGoToFirstFile(unzip);
  while (result == UNZ_OK) {
    char name[1024];
    unz_file_info info;  // this minizip does not accept a null record
    result = unzGetCurrentFileInfo(unzip, &info, name, sizeof(name), nullptr, 0, nullptr, 0);
    if (result != UNZ_OK) break;
    // minizip adds the terminator only when the name leaves room for it. A name of 1030 bytes
    // fills all 1024, and this keeps the first 1023.
    name[sizeof(name) - 1] = '\0';
    names.PushBack(string(name));
    result = unzGoToNextFile(unzip);
  }
  return result;
}

// Entry names are compared without case, as on the system the archives were
// first made for (minizip's own default follows the build platform).
constexpr int kIgnoreCase = 2;

bool GetZipFileSize(unzFile unzip, const string& name, uint64_t& size) {
  // Finding the entry also makes it the archive's current one, so a walk under way on the same
  // handle loses its place.
  if (unzLocateFile(unzip, name.CStr(), kIgnoreCase) != UNZ_OK) return false;
  unz_file_info info;
  if (unzGetCurrentFileInfo(unzip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  size = info.uncompressed_size;
  return true;
}

int64_t ReadZipFile(unzFile unzip, const string& name, void* buffer, size_t length) {
  if (unzip == nullptr || unzLocateFile(unzip, name.CStr(), kIgnoreCase) != UNZ_OK) return -1;
  unz_file_info info;
  if (unzGetCurrentFileInfo(unzip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return -1;
  if (unzOpenCurrentFile(unzip) != UNZ_OK) return -1;
  // The count comes back as an int, hence the INT_MAX cap. The smaller of buffer and entry then
  // decides: a buffer of 1000 for an entry of 300 asks for 300.
  size_t wanted = length < INT_MAX ? length : INT_MAX;
  if (info.uncompressed_size < wanted) wanted = info.uncompressed_size;
  const int read = unzReadCurrentFile(unzip, buffer, static_cast<unsigned>(wanted));
  // minizip checks the CRC only when the whole entry was read; data that ends
  // early has to be caught by its length.
  const int closed = unzCloseCurrentFile(unzip);
  // The close result counts too, as that is where a CRC mismatch is reported. An empty entry
  // passes with a count of 0.
  if (read < 0 || closed != UNZ_OK || static_cast<size_t>(read) != wanted) return -1;
  return read;
}

void CloseUnzip(unzFile unzip) {
  if (unzip != nullptr) unzClose(unzip);
}

bool Deflate(const shared_ptr<InputStream>& input, const shared_ptr<OutputStream>& output) {
  if (input.Get() == nullptr || output.Get() == nullptr) return false;
  std::vector<unsigned char> buffer(kDeflateBufferSize);
  z_stream stream{};
  if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK) return false;

  // Must live until deflateEnd, because next and the stream point into its text.
  string data;
  input->SetReader(InputStream::ReadAllReader);
  input->Read(data);
  const unsigned char* next = reinterpret_cast<const unsigned char*>(data.CStr());
  size_t remaining = data.Length();

  // Each call offers the whole buffer afresh and writes out what deflate put there, so output may
  // already have bytes when a later call fails.
  auto produce = [&](int flush) {
    stream.next_out = buffer.data();
    stream.avail_out = static_cast<uInt>(buffer.size());
    const int result = deflate(&stream, flush);
    const size_t produced = buffer.size() - stream.avail_out;
    if (produced != 0) output->Write(buffer.data(), produced);
    return result;
  };

  bool ok = true;
  Feed(stream, next, remaining);
  // Uses up the input without forcing output. Empty input skips this loop, and the finishing loop
  // still writes a valid stream.
  while (ok && stream.avail_in != 0) {
    ok = produce(Z_NO_FLUSH) == Z_OK;
    Feed(stream, next, remaining);
  }
  while (ok) {
    const int result = produce(Z_FINISH);
    if (result == Z_STREAM_END) break;
    // Z_OK after Z_FINISH means that the buffer filled up with more to come, so the loop goes
    // round again.
    ok = result == Z_OK;
  }
  deflateEnd(&stream);
  return ok;
}

bool Inflate(const shared_ptr<InputStream>& input, const shared_ptr<OutputStream>& output) {
  if (input.Get() == nullptr || output.Get() == nullptr) return false;
  std::vector<unsigned char> buffer(kInflateBufferSize);
  string data;
  input->SetReader(InputStream::ReadAllReader);
  input->Read(data);
  // avail_in is a 32-bit count and the data is handed over in one go, so a longer length would be
  // cut by the cast.
  if (data.Length() > UINT_MAX) return false;  // far beyond what fits in the output

  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return false;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.CStr()));
  stream.avail_in = static_cast<uInt>(data.Length());
  stream.next_out = buffer.data();
  stream.avail_out = static_cast<uInt>(buffer.size());
  // One call has to reach the end. Input that stops early or a result larger than the buffer gives
  // another code, and output is left untouched.
  const bool ok = inflate(&stream, Z_FINISH) == Z_STREAM_END;
  if (ok) output->Write(buffer.data(), stream.total_out);
  inflateEnd(&stream);
  return ok;
}

DeflatedBytes::DeflatedBytes() : m_stream(nullptr), m_size(0), m_deflated(0), m_finished(false) {}

DeflatedBytes::~DeflatedBytes() { Clear(); }

// zlib's inner state points back at its z_stream, so the struct stays at its heap address and only
// the pointer moves. The source is reset to a fresh object, so its destructor does not end the
// same stream.
DeflatedBytes::DeflatedBytes(DeflatedBytes&& other) noexcept
    : m_stream(other.m_stream),
      m_blocks(std::move(other.m_blocks)),
      m_size(other.m_size),
      m_deflated(other.m_deflated),
      m_finished(other.m_finished) {
  other.m_stream = nullptr;
  other.m_blocks.clear();
  other.m_size = other.m_deflated = 0;
  other.m_finished = false;
}

DeflatedBytes& DeflatedBytes::operator=(DeflatedBytes&& other) noexcept {
  if (this != &other) {
    // Frees this object's own stream and blocks before taking the others. On self-assignment that
    // would destroy the source, hence the test above.
    Clear();
    m_stream = other.m_stream;
    m_blocks = std::move(other.m_blocks);
    m_size = other.m_size;
    m_deflated = other.m_deflated;
    m_finished = other.m_finished;
    other.m_stream = nullptr;
    other.m_blocks.clear();
    other.m_size = other.m_deflated = 0;
    other.m_finished = false;
  }
  return *this;
}

void DeflatedBytes::Clear() {
  if (m_stream != nullptr) {
    // deflateEnd frees what zlib holds behind the struct, so it has to come before the delete.
    deflateEnd(m_stream);
    delete m_stream;
    m_stream = nullptr;
  }
  // Swapping with an empty vector also frees the vector's own storage, which clear() would keep.
  std::vector<std::unique_ptr<unsigned char[]>>().swap(m_blocks);
  m_size = 0;
  m_deflated = 0;
  m_finished = false;
}

// Deflates what the stream holds into the blocks, a new block whenever the
// last is full; with Z_FINISH until the stream's end.
bool DeflatedBytes::Produce(int flush) {
  int result;
  do {
    // The fill of the last block follows from the total: at 70000 deflated bytes, 70000 - 65536 =
    // 4464 are used and 61072 remain.
    const size_t used = m_deflated % kBlock;
    // A block offered earlier may have received nothing. At 65536 bytes with two blocks present,
    // the second is still empty and is used instead of adding a third.
    if (used == 0 && m_deflated / kBlock == m_blocks.size()) m_blocks.emplace_back(new unsigned char[kBlock]);
    m_stream->next_out = m_blocks.back().get() + used;
    m_stream->avail_out = static_cast<uInt>(kBlock - used);
    result = deflate(m_stream, flush);
    m_deflated += kBlock - used - m_stream->avail_out;
    // Z_BUF_ERROR only says that no progress was possible, as when the pass before filled its
    // block exactly and left nothing pending.
    if (result != Z_OK && result != Z_BUF_ERROR && result != Z_STREAM_END) return false;
  } while (m_stream->avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
  return true;
}

void DeflatedBytes::Write(const void* data, size_t length) {
  // An empty write returns before a stream is made, so an object given no bytes never allocates
  // zlib's state.
  if (m_finished || length == 0) return;
  if (m_stream == nullptr) {
    m_stream = new z_stream{};
    if (deflateInit(m_stream, Z_BEST_SPEED) != Z_OK) {
      delete m_stream;
      m_stream = nullptr;
      throw std::bad_alloc();
    }
  }
  const unsigned char* next = static_cast<const unsigned char*>(data);
  size_t remaining = length;
  // Produce repeats until deflate leaves output room, by which time the piece is used up. The
  // caller's buffer is therefore not needed after the return.
  while (remaining != 0 || m_stream->avail_in != 0) {
    Feed(*m_stream, next, remaining);
    if (!Produce(Z_NO_FLUSH)) throw std::bad_alloc();
  }
  // Counted once all of it is taken; Inflate later compares its output with this total.
  m_size += length;
}

void DeflatedBytes::Finish() {
  if (m_finished) return;
  // Set before the work, so a second call does nothing even when this one throws.
  m_finished = true;
  if (m_stream == nullptr) return;  // nothing written
  const bool ended = Produce(Z_FINISH);
  // The stream is released before the throw below, so a failed ending leaks nothing.
  deflateEnd(m_stream);
  delete m_stream;
  m_stream = nullptr;
  if (!ended) throw std::bad_alloc();
}

template <class Sink>
bool DeflatedBytes::Inflate(Sink&& sink) const {
  if (!m_finished) return false;
  // With nothing written no stream was ever made, so there are no blocks to inflate and the empty
  // result is complete.
  if (m_size == 0) return true;
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return false;
  std::vector<unsigned char> buffer(kBlock);
  int result = Z_OK;
  for (size_t block = 0; block < m_blocks.size() && result != Z_STREAM_END; ++block) {
    const uint64_t start = uint64_t(block) * kBlock;
    stream.next_in = m_blocks[block].get();
    // Only the last block can be partly filled: 70000 deflated bytes are fed as 65536 and then
    // 4464.
    stream.avail_in = static_cast<uInt>(m_deflated - start < kBlock ? m_deflated - start : kBlock);
    do {
      stream.next_out = buffer.data();
      stream.avail_out = static_cast<uInt>(buffer.size());
      result = inflate(&stream, Z_NO_FLUSH);
      // Z_BUF_ERROR is let through, as it comes up when the output buffer filled exactly and the
      // block has nothing more to give.
      if (result != Z_OK && result != Z_BUF_ERROR && result != Z_STREAM_END) {
        inflateEnd(&stream);
        return false;
      }
      const size_t produced = buffer.size() - stream.avail_out;
      // Pieces go out before the end of the stream is verified, so a false result can follow bytes
      // already delivered.
      if (produced != 0) sink(buffer.data(), produced);
    } while (stream.avail_out == 0 && result != Z_STREAM_END);
  }
  // The end marker shows that the stream is whole, and the length must also match what Write
  // counted.
  const bool complete = result == Z_STREAM_END && stream.total_out == m_size;
  inflateEnd(&stream);
  return complete;
}

bool DeflatedBytes::WriteTo(OutputStream& out) const {
  return Inflate([&](const unsigned char* bytes, size_t length) { out.Write(bytes, length); });
}

bool DeflatedBytes::WriteTo(std::ostream& out) const {
  return Inflate([&](const unsigned char* bytes, size_t length) {
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(length));
  });
}

uint32_t Checksum(const void* bytes, size_t length) {
  return static_cast<uint32_t>(adler32_z(adler32(0L, Z_NULL, 0), static_cast<const Bytef*>(bytes), length));
}

// Continues from the given value instead of 1, so the pieces must be passed in their original
// order.
uint32_t ContinueChecksum(uint32_t checksum, const void* bytes, size_t length) {
  return static_cast<uint32_t>(adler32_z(checksum, static_cast<const Bytef*>(bytes), length));
}

uint32_t FileChecksum(const string& path) {
  FILE* file = std::fopen(path.CStr(), "rb");
  if (file == nullptr) return 0;
  // Starts from 1, so an empty file gives 1, unlike the 0 for one that does not open.
  uLong adler = adler32(0L, Z_NULL, 0);
  unsigned char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), file)) != 0) adler = adler32_z(adler, buffer, n);
  std::fclose(file);
  return static_cast<uint32_t>(adler);
}

}  // namespace Common::Compression
