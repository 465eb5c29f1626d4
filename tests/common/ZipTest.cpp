/*
 * Round-trips data through the archive, stream and checksum functions, and compares with minizip
 * and zlib called directly. Archives are built in an in-memory file or on disk, then listed and
 * read back by one shared checker; damaged, truncated and oversized input has to be refused. The
 * order is fixed: create, add entries, close, and then open for reading, since closing writes the
 * directory that reading starts from. Further down, the file's callback table is driven by hand,
 * and the stream and kept-bytes compressors are tested without an archive around them.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/Zip.h"
#include "tests/support/TempDir.h"

namespace {

using Common::string;
using Common::Compression::_ZipInMemoryFile;
namespace Zip = Common::Compression;

struct Entry {
  std::string name;
  std::string data;
};

std::string Compressible(size_t size) {
  std::string text;
  // The counter repeats every 100 lines, which gives the compressor long matches; the last line is
  // cut to reach the exact size.
  for (size_t i = 0; text.size() < size; ++i)
    text += "line " + std::to_string(i % 100) + " of the trace log\n";
  text.resize(size);
  return text;
}

std::string Random(size_t size) {
  std::string bytes(size, '\0');
  // A fixed seed gives the same bytes on each run. The state wraps at 32 bits, and the top byte is
  // taken because the low bits of such a generator repeat quickly.
  uint32_t state = 12345;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

std::vector<Entry> SampleEntries() {
  // Covers an empty entry, one of 1 MiB, and one with zero bytes, whose length 7 is given because
  // a literal would otherwise end at its first byte.
  return {
      {"first.txt", "hello, archive"},
      {"empty.bin", ""},
      {"dir/big.log", Compressible(1 << 20)},
      {"binary", std::string("\0\xFF\0\x01zip", 7)},
  };
}

void Write(_ZipInMemoryFile& file, const std::vector<Entry>& entries) {
  // A void helper, as gtest's ASSERT macros return without a value. A failed one leaves this
  // function and not the calling test.
  zipFile zip = Zip::CreateZipInMemory(file);
  ASSERT_NE(nullptr, zip);
  ASSERT_TRUE(file.IsOpen());
  for (const Entry& e : entries) {
    ASSERT_EQ(0, Zip::AddFileToZip(zip, string(e.name.c_str()), e.data.data(), e.data.size())) << e.name;
  }
  // CloseZip writes the central directory and closes the file, so the bytes are a readable archive
  // from here on.
  Zip::CloseZip(zip);
  EXPECT_FALSE(file.IsOpen());
}

std::string Archive(const std::vector<Entry>& entries) {
  _ZipInMemoryFile file;
  Write(file, entries);
  std::string bytes;
  file.GetContents(bytes);
  return bytes;
}

// Puts raw bytes into an in-memory file the way minizip writes one.
void Load(_ZipInMemoryFile& file, const std::string& bytes) {
  zlib_filefunc_def* f = file.GetFileFunctions();
  // Create mode starts the file afresh, and the close leaves the bytes in place but marks the file
  // as not open, the state in which a finished archive is left.
  voidpf stream = f->zopen_file(f->opaque, "", ZLIB_FILEFUNC_MODE_CREATE | ZLIB_FILEFUNC_MODE_WRITE);
  ASSERT_NE(nullptr, stream);
  ASSERT_EQ(bytes.size(), f->zwrite_file(f->opaque, stream, bytes.data(), bytes.size()));
  f->zclose_file(f->opaque, stream);
}

std::vector<std::string> Names(unzFile unzip) {
  Common::list<string> names;
  EXPECT_EQ(UNZ_END_OF_LIST_OF_FILE, Zip::ListZipFiles(unzip, names));
  std::vector<std::string> out;
  for (auto it = names.Begin(); it != names.End(); ++it) out.emplace_back(it->CStr());
  return out;
}

// Reads every entry back and compares it with what was written.
void ExpectEntries(unzFile unzip, const std::vector<Entry>& entries) {
  ASSERT_NE(nullptr, unzip);
  std::vector<std::string> expectedNames;
  for (const Entry& e : entries) expectedNames.push_back(e.name);
  EXPECT_EQ(expectedNames, Names(unzip));
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.name);
    uint64_t size = 0;
    ASSERT_TRUE(Zip::GetZipFileSize(unzip, string(e.name.c_str()), size));
    EXPECT_EQ(e.data.size(), size);
    // One byte too many, so that the returned count must come from the entry and not from the
    // buffer size; it also gives the empty entry a buffer.
    std::string buffer(e.data.size() + 1, '?');
    EXPECT_EQ(static_cast<int64_t>(e.data.size()),
              Zip::ReadZipFile(unzip, string(e.name.c_str()), buffer.data(), buffer.size()));
    buffer.resize(e.data.size());
    EXPECT_TRUE(buffer == e.data);
    unz_file_info info;
    // Depends on ReadZipFile leaving the entry current in the handle. The empty entry is marked as
    // deflated too.
    ASSERT_EQ(UNZ_OK, unzGetCurrentFileInfo(unzip, &info, nullptr, 0, nullptr, 0, nullptr, 0));
    EXPECT_EQ(static_cast<uLong>(Z_DEFLATED), info.compression_method);
  }
}

TEST(ZipTest, InMemoryArchiveRoundTrip) {
  const std::vector<Entry> entries = SampleEntries();
  _ZipInMemoryFile file;
  Write(file, entries);
  std::string bytes;
  file.GetContents(bytes);
  EXPECT_LT(bytes.size(), 100u * 1024u);  // the large entry really is deflated

  unzFile unzip = Zip::OpenZipInMemory(file);
  ExpectEntries(unzip, entries);

  // A preset value shows that a failed lookup leaves the size untouched.
  uint64_t size = 7;
  EXPECT_FALSE(Zip::GetZipFileSize(unzip, string("missing"), size));
  EXPECT_EQ(7u, size);
  char small[5];
  EXPECT_EQ(-1, Zip::ReadZipFile(unzip, string("missing"), small, sizeof(small)));
  // A short buffer takes the entry's first bytes.
  EXPECT_EQ(5, Zip::ReadZipFile(unzip, string("first.txt"), small, sizeof(small)));
  EXPECT_EQ("hello", std::string(small, 5));
  // Names are looked up without regard to case.
  for (const char* name : {"FIRST.TXT", "First.Txt"}) {
    SCOPED_TRACE(name);
    size = 0;
    EXPECT_TRUE(Zip::GetZipFileSize(unzip, string(name), size));
    EXPECT_EQ(14u, size);
    EXPECT_EQ(5, Zip::ReadZipFile(unzip, string(name), small, sizeof(small)));
  }
  Zip::CloseUnzip(unzip);
}

TEST(ZipTest, NewArchiveReplacesTheOldBytes) {
  _ZipInMemoryFile file;
  Write(file, SampleEntries());
  const std::vector<Entry> second = {{"only.txt", "second archive"}};
  // The second archive is much shorter. Were old bytes left behind it, the first archive's
  // directory would still be at the end and would be found instead.
  Write(file, second);
  unzFile unzip = Zip::OpenZipInMemory(file);
  ExpectEntries(unzip, second);
  Zip::CloseUnzip(unzip);
}

TEST(ZipTest, ArchivesOnDiskAndStreamedOut) {
  ZavoTest::TempDir dir;
  const std::vector<Entry> entries = SampleEntries();

  const std::string written = dir.Path() + "/written.zip";
  zipFile zip = Zip::CreateZipFile(string(written.c_str()));
  ASSERT_NE(nullptr, zip);
  for (const Entry& e : entries)
    EXPECT_EQ(0, Zip::AddFileToZip(zip, string(e.name.c_str()), e.data.data(), e.data.size()));
  Zip::CloseZip(zip);
  unzFile unzip = Zip::OpenZipFile(string(written.c_str()));
  ExpectEntries(unzip, entries);
  Zip::CloseUnzip(unzip);

  // The in-memory archive, streamed to a file, is read by minizip's own disk
  // file functions.
  _ZipInMemoryFile file;
  Write(file, entries);
  const std::string streamed = dir.Path() + "/streamed.zip";
  {
    std::ofstream out(streamed, std::ios::binary);
    file.WriteTo(out);
  }
  unzip = Zip::OpenZipFile(string(streamed.c_str()));
  ExpectEntries(unzip, entries);
  Zip::CloseUnzip(unzip);

  std::ifstream in(streamed, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(Zip::Checksum(bytes.data(), bytes.size()), Zip::FileChecksum(string(streamed.c_str())));
  // A missing file gives 0, which differs from the 1 that Checksum gives for no bytes.
  EXPECT_EQ(0u, Zip::FileChecksum(string((dir.Path() + "/missing.zip").c_str())));
  EXPECT_EQ(nullptr, Zip::OpenZipFile(string((dir.Path() + "/missing.zip").c_str())));
}

TEST(ZipTest, EntriesWrittenInPiecesReadBackWhole) {
  const std::vector<Entry> entries = SampleEntries();
  _ZipInMemoryFile file;
  zipFile zip = Zip::CreateZipInMemory(file);
  ASSERT_NE(nullptr, zip);
  for (const Entry& e : entries) {
    ASSERT_EQ(ZIP_OK, Zip::OpenZipEntry(zip, string(e.name.c_str()), nullptr));
    // Pieces of uneven sizes, the empty one included.
    for (size_t at = 0, piece = 0; at <= e.data.size(); at += piece, piece = piece * 3 + 1) {
      // Piece sizes run 0, 1, 4, 13, 40 and so on. For the 14 bytes of first.txt the writes are 0,
      // 1, 4 and then 9, as min cuts the 13 to what is left.
      const size_t length = std::min(piece, e.data.size() - at);
      ASSERT_EQ(ZIP_OK, Zip::WriteZipEntry(zip, e.data.data() + at, length));
      if (at == e.data.size()) break;
    }
    ASSERT_EQ(ZIP_OK, Zip::CloseZipEntry(zip));
  }
  EXPECT_EQ(ZIP_OK, Zip::CloseZip(zip));
  unzFile unzip = Zip::OpenZipInMemory(file);
  ExpectEntries(unzip, entries);
  Zip::CloseUnzip(unzip);
}

TEST(ZipTest, EntriesCarryTheirDate) {
  struct Row {
    Zip::ZipEntryTime time;
    Zip::ZipEntryTime stored;  // in two-second steps, within 1980 to 2107
  };
  // Odd seconds round down, as 59 becomes 58. A year outside the range is not clipped alone: the
  // whole time moves to the nearest end, so June 1970 turns into 1 January 1980, 00:00:00.
  const Row rows[] = {
      {{2024, 2, 29, 23, 59, 59}, {2024, 2, 29, 23, 59, 58}},
      {{1980, 1, 1, 0, 0, 0}, {1980, 1, 1, 0, 0, 0}},
      {{2000, 12, 31, 12, 30, 1}, {2000, 12, 31, 12, 30, 0}},
      {{1970, 6, 15, 10, 0, 0}, {1980, 1, 1, 0, 0, 0}},
      {{2200, 6, 15, 10, 0, 0}, {2107, 12, 31, 23, 59, 58}},
  };
  _ZipInMemoryFile file;
  zipFile zip = Zip::CreateZipInMemory(file);
  ASSERT_NE(nullptr, zip);
  for (size_t i = 0; i < std::size(rows); ++i) {
    const std::string name = "entry" + std::to_string(i);
    // Rows 0, 2 and 4 give their date through AddFileToZip, rows 1 and 3 through OpenZipEntry, so
    // both paths are covered.
    if (i % 2 == 0) {
      ASSERT_EQ(ZIP_OK, Zip::AddFileToZip(zip, string(name.c_str()), "x", 1, &rows[i].time));
    } else {
      ASSERT_EQ(ZIP_OK, Zip::OpenZipEntry(zip, string(name.c_str()), &rows[i].time));
      ASSERT_EQ(ZIP_OK, Zip::CloseZipEntry(zip));
    }
  }
  ASSERT_EQ(ZIP_OK, Zip::CloseZip(zip));
  unzFile unzip = Zip::OpenZipInMemory(file);
  ASSERT_NE(nullptr, unzip);
  ASSERT_EQ(UNZ_OK, unzGoToFirstFile(unzip));
  for (const Row& row : rows) {
    unz_file_info info;
    ASSERT_EQ(UNZ_OK, unzGetCurrentFileInfo(unzip, &info, nullptr, 0, nullptr, 0, nullptr, 0));
    const tm_unz& d = info.tmu_date;
    SCOPED_TRACE(row.time.year);
    // minizip counts months from 0 but gives the year in full.
    EXPECT_EQ((std::vector<unsigned>{d.tm_year, d.tm_mon + 1, d.tm_mday, d.tm_hour, d.tm_min, d.tm_sec}),
              (std::vector<unsigned>{unsigned(row.stored.year), unsigned(row.stored.month),
                                     unsigned(row.stored.day), unsigned(row.stored.hour),
                                     unsigned(row.stored.minute), unsigned(row.stored.second)}));
    unzGoToNextFile(unzip);
  }
  Zip::CloseUnzip(unzip);
}

// A file with a size limit fails writes past it as a full disk would: the
// entry that does not fit, or the directory, reports the failure.
TEST(ZipTest, AnArchivePastTheFilesLimitFails) {
  // Random bytes hardly shrink, so 100000 of them cannot fit under the 50000 limit even after
  // deflating.
  const std::string big = Random(100000);
  {
    _ZipInMemoryFile file;
    file.SetSizeLimit(50000);
    zipFile zip = Zip::CreateZipInMemory(file);
    ASSERT_NE(nullptr, zip);
    EXPECT_EQ(ZIP_OK, Zip::AddFileToZip(zip, string("small"), "abc", 3));
    EXPECT_NE(ZIP_OK, Zip::AddFileToZip(zip, string("big"), big.data(), big.size()));
    Zip::CloseZip(zip);
  }
  {
    // Room for the entry, not for the directory behind it.
    _ZipInMemoryFile file;
    // The local header takes 30 bytes and the name 1, within 40; the directory record needs at
    // least 46 more, so the failure shows up in CloseZip. Its result must be checked.
    file.SetSizeLimit(40);
    zipFile zip = Zip::CreateZipInMemory(file);
    ASSERT_NE(nullptr, zip);
    ASSERT_EQ(ZIP_OK, Zip::AddFileToZip(zip, string("e"), "", 0));
    EXPECT_NE(ZIP_OK, Zip::CloseZip(zip));
  }
}

TEST(ZipTest, EmptyFileWritesNothing) {
  _ZipInMemoryFile file;
  std::ostringstream out;
  file.WriteTo(out);
  EXPECT_TRUE(out.str().empty());
  std::string contents = "stale";
  file.GetContents(contents);
  EXPECT_TRUE(contents.empty());
  // Nothing to read: the open fails and the file does not count as open.
  EXPECT_EQ(nullptr, Zip::OpenZipInMemory(file));
  EXPECT_FALSE(file.IsOpen());
}

TEST(ZipTest, CorruptedArchivesAreRefused) {
  const std::string payload = Compressible(20000);
  const std::string good = Archive({{"a.txt", payload}});
  // Offsets from the archive's own fields: the end record (last 22 bytes)
  // gives the central directory; the local header's lengths give the data.
  const auto le16 = [&](size_t at) { return size_t{uint8_t(good[at])} | size_t{uint8_t(good[at + 1])} << 8; };
  const size_t end = good.size() - 22;
  // The 32-bit directory offset sits at 16 to 19 of the end record and is joined from two halves.
  const size_t central = le16(end + 16) | le16(end + 18) << 16;
  // Entry data begins after the 30 fixed bytes, the name and the extra field, whose lengths are at
  // 26 and 28. The name a.txt adds 5.
  const size_t data = 30 + le16(26) + le16(28);

  struct Case {
    const char* what;
    std::string bytes;
    bool opens;  // the directory still reads; the entry's data must not
  };
  const auto damaged = [&](std::initializer_list<std::pair<size_t, char>> changes) {
    std::string bytes = good;
    for (const auto& [at, value] : changes) bytes[at] = value;
    return bytes;
  };
  const char flippedByte = static_cast<char>(good[data + 40] ^ 0x55);
  const char crcByte = static_cast<char>(good[14] ^ 0x01);
  // 20000 is 0x4E20, so the low byte goes from 0x20 to 0x21 and declares 20001 bytes without a
  // carry.
  const char sizeByte = static_cast<char>(good[22] + 1);
  // Offsets 14 and 22 are checksum and size in the local header; 16, 24 and 42 to 45 past
  // `central` are checksum, size and local header offset in the directory. 0x7F in the highest
  // byte of an offset points far beyond the data.
  const Case cases[] = {
      {"garbage", "this is not a zip archive at all, just text", false},
      {"truncated", good.substr(0, good.size() / 2), false},
      {"end record cut", good.substr(0, good.size() - 12), false},
      {"central directory offset out of range", damaged({{end + 19, '\x7F'}}), false},
      {"deflated data damaged", damaged({{data + 40, flippedByte}}), true},
      // Both headers agree on a wrong checksum or a larger size.
      {"checksum mismatch", damaged({{14, crcByte}, {central + 16, crcByte}}), true},
      {"declared size too large", damaged({{22, sizeByte}, {central + 24, sizeByte}}), true},
      {"local header offset out of range", damaged({{central + 45, '\x7F'}}), true},
      {"local header differs from the directory", damaged({{central + 24, sizeByte}}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    _ZipInMemoryFile file;
    Load(file, c.bytes);
    unzFile unzip = Zip::OpenZipInMemory(file);
    if (!c.opens) {
      EXPECT_EQ(nullptr, unzip);
      Zip::CloseUnzip(unzip);
      continue;
    }
    ASSERT_NE(nullptr, unzip);
    // Roomy enough for the 20001 bytes that some cases declare, so a refusal cannot be blamed on a
    // short buffer.
    std::string buffer(payload.size() + 16, '\0');
    EXPECT_EQ(-1, Zip::ReadZipFile(unzip, string("a.txt"), buffer.data(), buffer.size()));
    Zip::CloseUnzip(unzip);
  }

  // The undamaged bytes, loaded the same way, read back.
  _ZipInMemoryFile file;
  // Control run: without it, a fault in Load could make each damaged case pass.
  Load(file, good);
  unzFile unzip = Zip::OpenZipInMemory(file);
  ExpectEntries(unzip, {{"a.txt", payload}});
  Zip::CloseUnzip(unzip);
}

TEST(ZipTest, NullHandlesDoNothing) {
  // 0 is also ZIP_OK, so adding to a null archive looks like success; the handle has to be checked
  // after creating it.
  EXPECT_EQ(0, Zip::AddFileToZip(nullptr, string("a"), "x", 1));
  Zip::CloseZip(nullptr);
  Zip::CloseUnzip(nullptr);
  Common::list<string> names;
  names.PushBack(string("stale"));
  EXPECT_NE(UNZ_OK, Zip::ListZipFiles(nullptr, names));
  EXPECT_TRUE(names.IsEmpty());
  uint64_t size = 0;
  EXPECT_FALSE(Zip::GetZipFileSize(nullptr, string("a"), size));
  char buffer[4];
  EXPECT_EQ(-1, Zip::ReadZipFile(nullptr, string("a"), buffer, sizeof(buffer)));
}

// The file functions seen as minizip sees them.
class InMemoryFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    f_ = file_.GetFileFunctions();
    // Read and write together, so one stream serves both directions in the tests; it has a single
    // position shared by them.
    stream_ = Open(ZLIB_FILEFUNC_MODE_CREATE | ZLIB_FILEFUNC_MODE_WRITE | ZLIB_FILEFUNC_MODE_READ);
    ASSERT_NE(nullptr, stream_);
  }
  voidpf Open(int mode) { return f_->zopen_file(f_->opaque, "", mode); }
  uLong Write(const std::string& bytes) {
    return f_->zwrite_file(f_->opaque, stream_, bytes.data(), bytes.size());
  }
  uLong Read(std::string& bytes) { return f_->zread_file(f_->opaque, stream_, bytes.data(), bytes.size()); }
  // The callback takes an unsigned offset, so -10 arrives as a huge number and has to be read back
  // as signed.
  long Seek(int64_t offset, int origin) {
    return f_->zseek_file(f_->opaque, stream_, static_cast<uLong>(offset), origin);
  }
  long Tell() { return f_->ztell_file(f_->opaque, stream_); }
  std::string Contents() {
    std::string bytes;
    file_.GetContents(bytes);
    return bytes;
  }

  _ZipInMemoryFile file_;
  zlib_filefunc_def* f_ = nullptr;
  voidpf stream_ = nullptr;
};

TEST_F(InMemoryFileTest, ReadsWritesAndSeeksLikeAFile) {
  EXPECT_TRUE(file_.IsOpen());
  EXPECT_EQ(5000u, Write(std::string(5000, 'x')));
  EXPECT_EQ(5000, Tell());

  EXPECT_EQ(0, Seek(100, ZLIB_FILEFUNC_SEEK_SET));
  EXPECT_EQ(0, Seek(10, ZLIB_FILEFUNC_SEEK_CUR));
  EXPECT_EQ(110, Tell());
  EXPECT_EQ(0, Seek(-10, ZLIB_FILEFUNC_SEEK_CUR));
  EXPECT_EQ(100, Tell());

  std::string bytes(4900, '\0');
  EXPECT_EQ(4900u, Read(bytes));  // ends exactly at the end
  EXPECT_EQ(std::string(4900, 'x'), bytes);
  std::string one(1, '\0');
  EXPECT_EQ(0u, Read(one));  // one byte further fails
  EXPECT_EQ(5000, Tell());

  EXPECT_EQ(0, Seek(0, ZLIB_FILEFUNC_SEEK_END));
  EXPECT_EQ(5000, Tell());
  // From the end the offset counts backwards: 5000 - 22 = 4978. fseek would take a negative offset
  // for that.
  EXPECT_EQ(0, Seek(22, ZLIB_FILEFUNC_SEEK_END));
  EXPECT_EQ(4978, Tell());

  EXPECT_EQ(0, f_->zclose_file(f_->opaque, stream_));
  EXPECT_FALSE(file_.IsOpen());
  EXPECT_EQ(5000u, Contents().size());  // closing keeps the bytes
}

TEST_F(InMemoryFileTest, NegativePositionsAreRefused) {
  Write("0123456789");
  ASSERT_EQ(0, Seek(4, ZLIB_FILEFUNC_SEEK_SET));
  // From position 4 in 10 bytes: 4 - 5 and 10 - 11 both give -1. INT64_MIN cannot be negated and
  // INT64_MAX + 4 does not fit, so the range has to be checked before the sum is made.
  const struct {
    int64_t offset;
    int origin;
  } refused[] = {
      {-1, ZLIB_FILEFUNC_SEEK_SET},
      {-5, ZLIB_FILEFUNC_SEEK_CUR},
      {11, ZLIB_FILEFUNC_SEEK_END},
      {INT64_MIN, ZLIB_FILEFUNC_SEEK_END},
      {INT64_MAX, ZLIB_FILEFUNC_SEEK_CUR},  // would overflow
      {0, 3},                               // no such origin
  };
  for (const auto& r : refused) {
    EXPECT_EQ(-1, Seek(r.offset, r.origin)) << r.offset << " from " << r.origin;
    EXPECT_EQ(4, Tell());
  }
  std::string bytes(3, '\0');
  EXPECT_EQ(3u, Read(bytes));
  EXPECT_EQ("456", bytes);
}

TEST_F(InMemoryFileTest, WritingPastTheEndZeroFillsTheGap) {
  // Leave stale bytes in the heap, then start a new file over them.
  Write(std::string(4096, 'S'));
  stream_ = Open(ZLIB_FILEFUNC_MODE_CREATE | ZLIB_FILEFUNC_MODE_WRITE);
  ASSERT_NE(nullptr, stream_);
  EXPECT_TRUE(Contents().empty());

  ASSERT_EQ(0, Seek(100, ZLIB_FILEFUNC_SEEK_SET));
  std::string bytes(1, '\0');
  EXPECT_EQ(0u, Read(bytes));  // nothing there yet
  EXPECT_EQ(3u, Write("abc"));
  ASSERT_EQ(0, Seek(9000, ZLIB_FILEFUNC_SEEK_SET));  // past the end and the buffer
  EXPECT_EQ(2u, Write("yz"));
  EXPECT_EQ(9002, Tell());

  // 103 bytes end after `abc`, so 8897 zeros fill the gap up to 9000; an `S` there would be left
  // from the first file.
  const std::string expected = std::string(100, '\0') + "abc" + std::string(9000 - 103, '\0') + "yz";
  EXPECT_TRUE(Contents() == expected);
}

TEST_F(InMemoryFileTest, OpenModes) {
  Write("keep");
  f_->zclose_file(f_->opaque, stream_);
  // Opening an existing file keeps its bytes; reading needs no buffer of its own.
  stream_ = Open(ZLIB_FILEFUNC_MODE_EXISTING | ZLIB_FILEFUNC_MODE_WRITE | ZLIB_FILEFUNC_MODE_READ);
  ASSERT_NE(nullptr, stream_);
  EXPECT_EQ("keep", Contents());
  stream_ = Open(ZLIB_FILEFUNC_MODE_EXISTING | ZLIB_FILEFUNC_MODE_READ);
  ASSERT_NE(nullptr, stream_);
  EXPECT_TRUE(file_.IsOpen());
  EXPECT_EQ("keep", Contents());
}

TEST(ZipTest, FileFunctionsWithoutAnObjectFail) {
  _ZipInMemoryFile file;
  zlib_filefunc_def table = *file.GetFileFunctions();
  char byte = 0;
  // With a null opaque there is no object to work on. `&byte` serves as a non-null stream, so it
  // is the missing object that makes the calls fail: 0 where bytes are counted, -1 where a
  // position or status is due, null for a stream.
  EXPECT_EQ(nullptr, table.zopen_file(nullptr, "", ZLIB_FILEFUNC_MODE_CREATE | ZLIB_FILEFUNC_MODE_WRITE));
  EXPECT_EQ(0u, table.zread_file(nullptr, &byte, &byte, 1));
  EXPECT_EQ(0u, table.zwrite_file(nullptr, &byte, &byte, 1));
  EXPECT_EQ(-1, table.ztell_file(nullptr, &byte));
  EXPECT_EQ(-1, table.zseek_file(nullptr, &byte, 0, ZLIB_FILEFUNC_SEEK_SET));
  // A file never opened has no stream.
  EXPECT_EQ(0u, table.zwrite_file(table.opaque, nullptr, &byte, 1));
  EXPECT_EQ(-1, table.ztell_file(table.opaque, nullptr));
}

std::string Deflated(const std::string& data, bool* ok = nullptr) {
  // `output` owns the sink, so the raw pointer and the reference to its text hold until the
  // function returns. The result is copied by length because compressed data may contain zero
  // bytes.
  auto* sink = new Common::OutputStreamToBuffer();
  Common::shared_ptr<Common::OutputStream> output(sink);
  Common::shared_ptr<Common::InputStream> input(
      new Common::InputStreamFromBuffer(string(data.data(), data.size())));
  const bool done = Zip::Deflate(input, output);
  if (ok != nullptr) *ok = done;
  const string& out = sink->GetString();
  return std::string(out.CStr(), out.Length());
}

bool Inflated(const std::string& data, std::string& result) {
  auto* sink = new Common::OutputStreamToBuffer();
  Common::shared_ptr<Common::OutputStream> output(sink);
  Common::shared_ptr<Common::InputStream> input(
      new Common::InputStreamFromBuffer(string(data.data(), data.size())));
  const bool done = Zip::Inflate(input, output);
  const string& out = sink->GetString();
  // Filled on failure too, which lets a test check that nothing was put out.
  result.assign(out.CStr(), out.Length());
  return done;
}

TEST(CompressionTest, DeflateAndInflateRoundTrip) {
  const std::string inputs[] = {"", "abc", Compressible(3 << 20), Random(200000)};
  for (const std::string& data : inputs) {
    SCOPED_TRACE(data.size());
    bool ok = false;
    const std::string compressed = Deflated(data, &ok);
    ASSERT_TRUE(ok);
    // A standard zlib stream.
    std::vector<Bytef> plain(data.size() + 1);
    // uncompress takes the room available here and puts the real length in its place. Decoding
    // with zlib itself keeps an error shared by Deflate and Inflate from going unnoticed.
    uLongf plainSize = plain.size();
    ASSERT_EQ(Z_OK, uncompress(plain.data(), &plainSize, reinterpret_cast<const Bytef*>(compressed.data()),
                               compressed.size()));
    EXPECT_EQ(data.size(), plainSize);

    std::string back;
    ASSERT_TRUE(Inflated(compressed, back));
    EXPECT_TRUE(back == data);
  }
  EXPECT_LT(Deflated(Compressible(3 << 20)).size(), 100000u);
}

TEST(CompressionTest, InflateRefusesBadOrOversizedData) {
  const std::string compressed = Deflated(Compressible(100000));
  std::string damaged = compressed;
  damaged[damaged.size() / 2] ^= 0x5A;
  const std::string cases[] = {
      "",
      "not zlib data",
      compressed.substr(0, compressed.size() / 2),
      damaged,
      Deflated(std::string(0x800001, 'z')),  // one byte more than 8 MiB
  };
  for (const std::string& data : cases) {
    std::string out;
    EXPECT_FALSE(Inflated(data, out)) << data.size();
    // Nothing reaches the output on failure, not even the part of a cut or oversized stream that
    // decoded well, so a caller does not get half a result.
    EXPECT_TRUE(out.empty());
  }
  std::string out;
  EXPECT_TRUE(Inflated(Deflated(std::string(0x800000, 'z')), out));
  EXPECT_EQ(0x800000u, out.size());

  Common::shared_ptr<Common::InputStream> none;
  Common::shared_ptr<Common::OutputStream> sink(new Common::OutputStreamToBuffer());
  EXPECT_FALSE(Zip::Deflate(none, sink));
  EXPECT_FALSE(Zip::Inflate(none, sink));
}

TEST(CompressionTest, DeflatedBytesReadBackWhatWasWritten) {
  struct Row {
    const char* name;
    std::string data;
    bool compresses;
  };
  const Row rows[] = {
      {"nothing", "", false},
      {"a few bytes", "abc", false},
      {"compressible over many blocks", Compressible(3 << 20), true},
      {"incompressible over several blocks", Random(300000), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Pieces grow 1, 8, 57, 400 and so on; the modulus keeps them at 100003 bytes or less. The
    // empty row makes no Write call at all before Finish.
    Zip::DeflatedBytes kept;
    // In pieces of uneven sizes.
    for (size_t at = 0, piece = 1; at < row.data.size(); at += piece, piece = piece * 7 % 100003 + 1)
      kept.Write(row.data.data() + at, std::min(piece, row.data.size() - at));
    std::ostringstream early;
    EXPECT_FALSE(kept.WriteTo(early));  // not finished yet
    kept.Finish();
    EXPECT_EQ(kept.Size(), row.data.size());
    if (row.compresses) EXPECT_LT(kept.DeflatedSize(), row.data.size() / 10);
    std::ostringstream out;
    // Writing out does not use the data up: the same bytes are read again below after the move.
    EXPECT_TRUE(kept.WriteTo(out));
    EXPECT_TRUE(out.str() == row.data);
    // Read again, into the other kind of stream, after a move.
    Zip::DeflatedBytes moved(std::move(kept));
    Common::OutputStreamToBuffer buffer;
    EXPECT_TRUE(moved.WriteTo(buffer));
    EXPECT_TRUE(std::string(buffer.GetString().CStr(), buffer.GetString().Length()) == row.data);
    // Writes after the end are dropped; cleared, it takes a new text.
    moved.Write("more", 4);
    EXPECT_EQ(moved.Size(), row.data.size());
    // Clear also lifts the finished state, or the next Write would be dropped like the one above.
    moved.Clear();
    moved.Write("new", 3);
    moved.Finish();
    std::ostringstream again;
    EXPECT_TRUE(moved.WriteTo(again));
    EXPECT_EQ(again.str(), "new");
  }
}

TEST(CompressionTest, Checksums) {
  EXPECT_EQ(1u, Zip::Checksum(nullptr, 0));
  // Adler-32 by hand: the low half is 1 + 97 + 98 + 99 = 295 = 0x127, the high half the sum of the
  // running values, 98 + 196 + 295 = 589 = 0x24D.
  EXPECT_EQ(0x024D0127u, Zip::Checksum("abc", 3));
  const std::string big = Random(300000);  // several read chunks
  ZavoTest::TempDir dir;
  const std::string path = dir.Path() + "/data.bin";
  {
    std::ofstream out(path, std::ios::binary);
    out.write(big.data(), static_cast<std::streamsize>(big.size()));
  }
  EXPECT_EQ(Zip::Checksum(big.data(), big.size()), Zip::FileChecksum(string(path.c_str())));
  EXPECT_EQ(static_cast<uint32_t>(adler32(1, reinterpret_cast<const Bytef*>(big.data()), big.size())),
            Zip::Checksum(big.data(), big.size()));
  // Continued in pieces, from nothing on.
  uint32_t running = Zip::Checksum(nullptr, 0);
  // Five pieces: four of 70001 bytes and a last one of 19996. The start is the checksum of
  // nothing, 1, and not 0.
  for (size_t at = 0; at < big.size(); at += 70001)
    running = Zip::ContinueChecksum(running, big.data() + at, std::min<size_t>(70001, big.size() - at));
  EXPECT_EQ(Zip::Checksum(big.data(), big.size()), running);
}

}  // namespace
